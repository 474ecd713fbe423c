/*
 * Decodes setup options from JSON, converts option modes to and from their wire names, and checks
 * the options against a client. `decode` looks at the form only, and a member that is absent keeps
 * its default. Whether the values suit the client and the selected models is left to `validate`,
 * which `decode` does not call. The conversions go by position, so each name array must keep the
 * order of its enumerators.
 */
#include "setup_options/setup_options.h"

#include <algorithm>
#include <array>

namespace ferrolink::setup_options {

namespace {

constexpr std::array<std::string_view, 5> claude_roles = {"haiku", "sonnet", "opus", "fable",
                                                          "subagent"};

template <class Enum, std::size_t N>
std::optional<Enum> from_wire(const std::array<std::string_view, N>& names, std::string_view text) {
    const auto found = std::ranges::find(names, text);
    if (found == names.end()) return std::nullopt;
    // The index becomes the value: the name at index 1 gives the enumerator with value 1. This
    // holds only while the enumerators count up from zero without gaps.
    return static_cast<Enum>(found - names.begin());
}

template <class Enum, std::size_t N>
std::string_view to_wire(const std::array<std::string_view, N>& names, Enum value) {
    // `at` throws `std::out_of_range` for a value that has no name, where `[]` would read past the
    // array.
    return names.at(static_cast<std::size_t>(value));
}

bool contains(const auto& range, std::string_view value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

// An object of any role names, each naming a model id.
Result<std::map<std::string, std::string>> decode_claude_models(const Json& value,
                                                                std::string where) {
    auto reader = ObjectReader::open(value, std::move(where));
    if (!reader) return fail(reader.error());
    std::map<std::string, std::string> roles;
    for (const auto& [role, model] : value.items()) {
        // A model that the reader does not accept as a string fails the whole decode; role names
        // are not checked until `validate`.
        auto id = reader->string(role);
        if (!id) return fail(id.error());
        roles.emplace(role, std::move(*id));
    }
    return roles;
}

Result<void> decode_members(ObjectReader& reader, SetupOptions& options) {
    if (reader.has("claudeModels")) {
        auto models = reader.any("claudeModels");
        if (!models) return fail(models.error());
        auto roles = decode_claude_models(**models, reader.name_of("claudeModels"));
        if (!roles) return fail(roles.error());
        options.claude_models = std::move(*roles);
    }
    if (reader.has("artifactMode")) {
        auto mode = reader.enumeration("artifactMode", artifact_from_wire);
        if (!mode) return fail(mode.error());
        options.artifact_mode = *mode;
    }
    if (reader.has("webSearch")) {
        auto mode = reader.enumeration("webSearch", web_search_from_wire);
        if (!mode) return fail(mode.error());
        options.web_search = *mode;
    }
    // Comes last, once each known member that is present has been read.
    return reader.finish();
}

}  // namespace

std::string_view wire_name(ToolSearchMode mode) {
    return to_wire(tool_search_names, mode);
}
std::string_view wire_name(ArtifactMode mode) {
    return to_wire(artifact_names, mode);
}
std::string_view wire_name(WebSearchMode mode) {
    return to_wire(web_search_names, mode);
}

std::optional<ToolSearchMode> tool_search_from_wire(std::string_view text) {
    return from_wire<ToolSearchMode>(tool_search_names, text);
}
std::optional<ArtifactMode> artifact_from_wire(std::string_view text) {
    return from_wire<ArtifactMode>(artifact_names, text);
}
std::optional<WebSearchMode> web_search_from_wire(std::string_view text) {
    return from_wire<WebSearchMode>(web_search_names, text);
}

Result<SetupOptions> SetupOptions::decode(const Json& value, std::string where) {
    auto reader = ObjectReader::open(value, std::move(where));
    if (!reader) return fail(reader.error());
    SetupOptions options;
    // The options are returned only when all members decoded, so a caller never gets a half-filled
    // set.
    if (auto decoded = decode_members(*reader, options); !decoded) return fail(decoded.error());
    return options;
}

Result<void> SetupOptions::validate(Client client,
                                    const std::vector<std::string>& selected_models) const {
    for (const auto& [role, model] : claude_models) {
        // Both halves must hold: `haiku` with a model that was not selected is refused, and so is
        // an unknown role with a selected one. This runs before the client is looked at, so a bad
        // role for Codex gets this message and not the Codex one.
        if (!contains(claude_roles, role) || !contains(selected_models, model)) {
            return fail("用途模型必须来自本次已勾选的模型，请重新选择。");
        }
    }
    // An empty map and `Preserve` count as no choice and pass for each client.
    const bool claude_code_choices =
        !claude_models.empty() || artifact_mode != ArtifactMode::Preserve;
    if (is_codex_family(client)) {
        if (claude_code_choices) return fail("Codex 不接受 Claude 专用配置。");
        return {};
    }
    // Codex clients have returned above, so any web search choice that gets here is for another
    // client.
    if (web_search != WebSearchMode::Preserve) return fail("此联网搜索设置仅适用于 Codex。");
    if (client == Client::ClaudeDesktop && claude_code_choices) {
        return fail("Claude 桌面版不读取 Claude Code 的用途模型与 Artifact 开关。");
    }
    return {};
}

}  // namespace ferrolink::setup_options
