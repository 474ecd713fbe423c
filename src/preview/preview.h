#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capabilities/capabilities.h"
#include "codex_config/codex_config.h"
#include "common/client.h"
#include "common/environment.h"
#include "common/json.h"
#include "common/result.h"
#include "compatibility/compatibility.h"
#include "models/models.h"
#include "paths/paths.h"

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

/// The preview of importing `selection` into the client's files under `paths`
/// (the start-up paths; the client's own are worked out here).
Result<SetupPreview> preview(const paths::Paths& paths, const models::PreparedSelection& selection);

/// As above for a Codex client whose config.toml the operation has read already,
/// so that one operation reads it once.
Result<SetupPreview> preview(const paths::Paths& paths, const models::PreparedSelection& selection,
                             const codex_config::Config& codex);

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

/// `codex`: config.toml as the operation read it; read here when null.
Result<SetupPreview> preview(const paths::Paths& paths, const models::PreparedSelection& selection,
                             const Surroundings& surroundings,
                             const codex_config::Config* codex = nullptr);

}  // namespace detail

}  // namespace ferrolink::preview
