#pragma once

#include "desktop/dispatcher.h"
#include "models/models.h"

// One factory per command; register_commands lists them all.
namespace ferrolink::desktop {

Command app_status_command();
Command discover_models_command();
/// `cancel_discovery`: no arguments; stops the discovery in flight, which then answers
/// `models::discovery_cancelled_message`. Answers {"cancelled": whether one was running}.
Command cancel_discovery_command();
Command preview_config_command();
/// `preview_changes`: takes the `input` of import_config and answers {"files": [...]},
/// one `file_change` per file the import would write, from the changes `adapter::prepare`
/// gives the import. Nothing is written and no lock is taken.
Command preview_changes_command();
Command restore_points_command();
/// `preview_restore`: takes the arguments of restore_config and answers {"files": [...]},
/// one `file_change` per file of the restore point, from what it holds now to what the
/// restore would put back. Nothing is written and no lock is taken.
Command preview_restore_command();
Command restore_config_command();
Command import_config_command();
Command keyring_status_command();
Command saved_key_command();
Command saved_keys_command();
Command forget_key_command();
/// `remembered_choices`: no arguments; the record of the choices of the last import per
/// station and client (`choices::to_json`).
Command remembered_choices_command();
/// `migrate_choices`: {"record": the window's own record}; adds its entries for the
/// stations and clients not remembered yet and answers the record as now kept.
Command migrate_choices_command();

/// Refuses any argument, for the commands that take none.
Result<void> expect_no_arguments(const Json& args);

/// The single argument `input` of the commands that take one, still to be decoded.
Result<const Json*> input_argument(const Json& args);

/// The key kept for the station at `base_url`, for a discovery that asked for it; a
/// message when there is none (also when it vanished since the page looked).
Result<std::string> kept_key(AppState& state, std::string_view base_url);

/// Keeps a key the station has just accepted, as the user asked, and tells the page in
/// `response` whether that worked ("keyRemembered", and "keyringMessage" when not). A
/// keyring that fails never fails the discovery it follows.
void remember_key(AppState& state, const std::string& root, const std::string& key, Json& response);

/// The `input` of the commands that take a selection, decoded.
Result<models::SelectionInput> selection_input(const Json& args);

}  // namespace ferrolink::desktop
