#pragma once

#include "desktop/dispatcher.h"
#include "models/selection.h"

// One factory per command; register_commands lists them all.
namespace ferrolink::desktop {

Command app_status_command();
Command discover_models_command();
Command preview_config_command();
Command restore_points_command();
Command restore_config_command();
Command import_config_command();

/// Refuses any argument, for the commands that take none.
Result<void> expect_no_arguments(const Json& args);

/// The single argument `input` of the commands that take one, still to be decoded.
Result<const Json*> input_argument(const Json& args);

/// The `input` of the commands that take a selection, decoded.
Result<models::SelectionInput> selection_input(const Json& args);

}  // namespace ferrolink::desktop
