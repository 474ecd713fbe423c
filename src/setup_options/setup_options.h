#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "common/result.h"

namespace ferrolink::setup_options {

/// Claude Code's on-demand tool loading.
enum class ToolSearchMode { Auto, Disabled, Enabled };
/// Claude Code's Artifact switch; Preserve leaves the client's setting alone.
enum class ArtifactMode { Preserve, Disabled, Enabled };
/// Codex's web_search setting; Preserve keeps a valid existing one.
enum class WebSearchMode { Preserve, Disabled, Cached, Live };

/// Each enumeration's wire texts, indexed by its value.
inline constexpr std::array<std::string_view, 3> tool_search_names = {"auto", "disabled",
                                                                      "enabled"};
inline constexpr std::array<std::string_view, 3> artifact_names = {"preserve", "disabled",
                                                                   "enabled"};
inline constexpr std::array<std::string_view, 4> web_search_names = {"preserve", "disabled",
                                                                     "cached", "live"};

std::string_view wire_name(ToolSearchMode mode);
std::string_view wire_name(ArtifactMode mode);
std::string_view wire_name(WebSearchMode mode);
std::optional<ToolSearchMode> tool_search_from_wire(std::string_view text);
std::optional<ArtifactMode> artifact_from_wire(std::string_view text);
std::optional<WebSearchMode> web_search_from_wire(std::string_view text);

/// The per-client options of a selection.
struct SetupOptions {
    /// Role name to model id, in ascending role order.
    std::map<std::string, std::string> claude_models;
    ArtifactMode artifact_mode = ArtifactMode::Preserve;
    WebSearchMode web_search = WebSearchMode::Preserve;

    /// Decodes the `options` object strictly; every member is optional. `where`
    /// names the object in messages ("input.options").
    static Result<SetupOptions> decode(const Json& value, std::string where);

    /// Whether these options fit the client and the ticked models.
    Result<void> validate(Client client, const std::vector<std::string>& selected_models) const;

    bool operator==(const SetupOptions&) const = default;
};

}  // namespace ferrolink::setup_options
