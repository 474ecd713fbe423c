#include <algorithm>
#include <array>

#include "claude_config/claude_config.h"

namespace ferrolink::claude_config {

namespace {

// Each name is used twice, in the id prefix matched_model() looks for and, in capitals, in the
// variable name, so it must be spelt in lower case as in the model ids.
constexpr std::array<std::string_view, 4> matched_roles = {"haiku", "sonnet", "opus", "fable"};
constexpr std::string_view subagent_role = "subagent";
constexpr std::string_view anthropic_prefix = "anthropic/";

// The switches that send Claude Code to a cloud provider instead of a base URL.
constexpr std::array<std::string_view, 7> provider_switches = {
    "CLAUDE_CODE_USE_BEDROCK",
    "CLAUDE_CODE_USE_VERTEX",
    "CLAUDE_CODE_USE_FOUNDRY",
    "CLAUDE_CODE_USE_GATEWAY",
    "CLAUDE_CODE_USE_MANTLE",
    "CLAUDE_CODE_USE_ANTHROPIC_AWS",
    "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD",
};

// Blanked on every import, with the switches: each would otherwise send another
// credential, header or model, whether set in the file or inherited from the shell.
constexpr std::array<std::string_view, 8> other_credentials = {
    "ANTHROPIC_API_KEY",        "ANTHROPIC_MODEL",
    "ANTHROPIC_CUSTOM_HEADERS", "ANTHROPIC_SMALL_FAST_MODEL",
    "CLAUDE_CODE_OAUTH_TOKEN",  "CLAUDE_CODE_OAUTH_REFRESH_TOKEN",
    "CLAUDE_CODE_OAUTH_SCOPES", "CLAUDE_CODE_SUBAGENT_MODEL_FORCE",
};

// ANTHROPIC_MODEL and its like are caught here, which is why provider_names does not repeat them.
constexpr std::array<std::string_view, 3> provider_prefixes = {"ANTHROPIC_", "AWS_",
                                                               "VERTEX_REGION_"};

// Provider variables besides the switches and the prefixed families.
constexpr std::array<std::string_view, 8> provider_names = {
    "CLAUDE_CODE_SUBAGENT_MODEL",
    "CLAUDE_CODE_SUBAGENT_MODEL_FORCE",
    "CLOUD_ML_REGION",
    "GOOGLE_APPLICATION_CREDENTIALS",
    "CLAUDE_CODE_OAUTH_TOKEN",
    "CLAUDE_CODE_OAUTH_REFRESH_TOKEN",
    "CLAUDE_CODE_OAUTH_SCOPES",
    "CLAUDE_CODE_API_KEY_HELPER_TTL_MS",
};

bool contains(const auto& names, std::string_view name) {
    return std::ranges::find(names, name) != std::ranges::end(names);
}

std::string_view without_anthropic_prefix(std::string_view id) {
    if (id.starts_with(anthropic_prefix)) id.remove_prefix(anthropic_prefix.size());
    return id;
}

// The default when it belongs to the family, else the family's only member;
// with none or several to choose from, the default again.
std::string matched_model(const models::PreparedSelection& selection, std::string_view role) {
    // The closing hyphen keeps the match to whole family names: for "opus", both "claude-opus-x"
    // and "anthropic/claude-opus-x" fit, but "claude-opusx" does not.
    const std::string family = "claude-" + std::string(role) + "-";
    const std::string* only = nullptr;
    std::size_t count = 0;
    for (const auto& id : selection.selected_models) {
        if (!without_anthropic_prefix(id).starts_with(family)) continue;
        // Full ids are compared, prefix included, and the default wins wherever it stands in the
        // list, even after other members were counted.
        if (id == selection.default_model) return id;
        only = &id;
        ++count;
    }
    return count == 1 ? *only : selection.default_model;
}

std::string variable_for_role(std::string_view role) {
    if (role == subagent_role) return "CLAUDE_CODE_SUBAGENT_MODEL";
    std::string name = "ANTHROPIC_DEFAULT_";
    // Plain ASCII arithmetic does not depend on the locale; "opus" gives
    // ANTHROPIC_DEFAULT_OPUS_MODEL.
    for (char c : role) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return name + "_MODEL";
}

}  // namespace

RoleModels role_models(const models::PreparedSelection& selection) {
    const auto& chosen = selection.options.claude_models;
    RoleModels roles;
    for (std::string_view role : matched_roles) {
        auto found = chosen.find(std::string(role));
        roles[std::string(role)] =
            found != chosen.end() ? found->second : matched_model(selection, role);
    }
    auto subagent = chosen.find(std::string(subagent_role));
    // The empty text still becomes an entry, so environment() blanks CLAUDE_CODE_SUBAGENT_MODEL
    // instead of leaving it out.
    roles[std::string(subagent_role)] = subagent != chosen.end() ? subagent->second : "";
    return roles;
}

std::vector<std::string> blanked_variables() {
    std::vector<std::string> names(provider_switches.begin(), provider_switches.end());
    names.insert(names.end(), other_credentials.begin(), other_credentials.end());
    std::ranges::sort(names);
    return names;
}

EnvironmentMap environment(const models::PreparedSelection& selection, bool tool_search) {
    EnvironmentMap variables;
    for (const auto& name : blanked_variables()) variables[name] = "";
    variables["ANTHROPIC_BASE_URL"] = selection.root;
    variables["ANTHROPIC_AUTH_TOKEN"] = selection.api_key;
    variables["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
    variables["CLAUDE_CODE_AUTO_MODE_SERVER"] = "0";
    variables["ENABLE_TOOL_SEARCH"] = tool_search ? "true" : "false";
    for (const auto& [role, model] : role_models(selection)) {
        variables[variable_for_role(role)] = model;
    }
    switch (selection.options.artifact_mode) {
        case setup_options::ArtifactMode::Preserve:
            break;
        case setup_options::ArtifactMode::Disabled:
            variables["CLAUDE_CODE_DISABLE_ARTIFACT"] = "1";
            break;
        case setup_options::ArtifactMode::Enabled:
            variables["CLAUDE_CODE_DISABLE_ARTIFACT"] = "0";
            break;
    }
    return variables;
}

// Not the same set as the keys of environment(): AWS_REGION matches by prefix without being
// written there, while ENABLE_TOOL_SEARCH is written but does not match.
bool is_provider_variable(std::string_view name) {
    auto starts = [&](std::string_view prefix) { return name.starts_with(prefix); };
    return std::ranges::any_of(provider_prefixes, starts) || contains(provider_switches, name) ||
           contains(provider_names, name) ||
           (name.starts_with("CLAUDE_CODE_SKIP_") && name.ends_with("_AUTH"));
}

}  // namespace ferrolink::claude_config
