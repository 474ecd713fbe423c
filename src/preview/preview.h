#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capabilities/capabilities.h"
#include "claude_config/claude_config.h"
#include "codex_config/codex_config.h"
#include "common/client.h"
#include "common/environment.h"
#include "common/json.h"
#include "common/result.h"
#include "compatibility/compatibility.h"
#include "models/models.h"
#include "paths/paths.h"
#include "vscode_config/vscode_config.h"

// The setup preview: what an import would configure, what it cannot vouch for,
// and whether it must not run. It only reads.
namespace ferrolink::preview {

struct SetupPreview {
    /// Whether the import switches Claude Code's on-demand tool loading on.
    bool tool_search_enabled = false;
    /// The combined verdict on tool search for the selected models.
    capabilities::State tool_search_state = capabilities::State::Unknown;
    std::string summary;
    std::vector<std::string> warnings;
    /// When set, the import refuses with exactly this message.
    std::optional<std::string> blocked;
    std::vector<std::string> details;
};

/// {"toolSearchEnabled","toolSearchState","summary","warnings","blocked","details"}
/// in that order; `blocked` is null when the import may run.
Json to_json(const SetupPreview& preview);

/// One client's paths and the files of it that both the preview and the import's
/// changes judge, read once at the start of an operation, so that the two agree on
/// every byte and the import edits what the preview checked.
struct ClientFiles {
    /// The client's own paths (for claude-vscode, with VS Code's configuration directory).
    paths::Paths paths;
    /// config.toml, for a Codex client.
    std::optional<codex_config::Config> codex;
    /// settings.json, for Claude Code in the terminal and in VS Code.
    std::optional<claude_config::Settings> claude;
    /// VS Code's user settings, for claude-vscode.
    std::optional<vscode_config::Settings> vscode;
};

/// Works out the client's paths from the start-up `paths` and reads its files; the
/// message of the first that cannot be read or used.
Result<ClientFiles> read_client(const paths::Paths& paths, Client client);

/// The preview of importing `selection` into the client's `files`. The selection's
/// options are the caller's to check, once per operation.
Result<SetupPreview> preview(const ClientFiles& files, const models::PreparedSelection& selection);

/// The blocking reason of an import into a Claude client that takes `models`, whose
/// messages route the station reports as unsupported (`capabilities::State::Unsupported`).
std::string unsupported_route_message(const std::vector<std::string>& models);

using compatibility::version_before;

namespace detail {

/// One variable as the process lists it; neither part need be UTF-8.
struct EnvironmentEntry {
    std::string name;
    std::string value;
};

/// What the preview reads besides the client's files. For sandboxed paths the
/// environment is never consulted.
struct Surroundings {
    std::function<compatibility::Compatibility(const paths::Paths&, Client)> inspect;
    Environment environment;
    /// Every variable, in the order the process environment lists them.
    std::function<std::vector<EnvironmentEntry>()> environment_entries;

    /// The real client detection and process environment.
    static Surroundings current();
};

Result<SetupPreview> preview(const ClientFiles& files, const models::PreparedSelection& selection,
                             const Surroundings& surroundings);

}  // namespace detail

}  // namespace ferrolink::preview
