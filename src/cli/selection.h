#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/session.h"
#include "common/json.h"

// What import, diff and switch send for one client: the discovery's key, and for the
// models and options the ticks given on the command line, or those remembered for the
// station.
namespace ferrolink::cli {

/// The `input` of discover_models: the typed key (kept when --remember-key asks), or
/// with --saved-key the request to use the kept one; the client's files are read for
/// `models` only.
Json discovery_input(const Options& options, const std::string& key);

/// Asks the station for its models, with the spinner: nothing when Ctrl-C cancelled it.
std::optional<Result<Json>> discover(Session& session, const Options& options,
                                     const std::string& key);

/// The models, default, tool search and options given on the command line, in the
/// shape of remembered choices: {"selectedModels","defaultModel","toolSearch","options"}.
Json given_choices(const Options& options);

/// The choices remembered for the client at the station in `record` (the answer of
/// remembered_choices), or null.
Json remembered_for(const Json& record, const std::string& root, Client client);

/// The `input` argument of preview_config, preview_changes and import_config: what the
/// window sends for the same ticks and choices, for `client` when given (another client
/// of the discovery's family) and keeping the session when asked.
Json selection_input(const Json& choices, const Json& discovery,
                     std::optional<Client> client = std::nullopt, bool keep_session = false);

/// Whether the prepared changes write nothing: every file already holds its contents.
bool writes_nothing(const Json& changes);

/// Model ids joined for a line, each as it may be shown.
std::string listed(const std::vector<std::string>& ids);

/// The model ids of a list of choices, joined for a line, with the default named.
std::string models_line(const Json& choices);

}  // namespace ferrolink::cli
