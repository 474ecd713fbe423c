#include <algorithm>
#include <array>

#include "claude_config/claude_config.h"

namespace ferrolink::claude_config {

namespace {

// ANTHROPIC_AUTH_TOKEN carries the station's key; the others are blanked by every import.
// Custom headers often carry an "Authorization: Bearer …" line of another provider.
constexpr std::array<std::string_view, 5> credential_variables = {
    "ANTHROPIC_AUTH_TOKEN",
    "ANTHROPIC_API_KEY",
    "ANTHROPIC_CUSTOM_HEADERS",
    "CLAUDE_CODE_OAUTH_TOKEN",
    "CLAUDE_CODE_OAUTH_REFRESH_TOKEN",
};

}  // namespace

bool holds_credential(std::string_view name) {
    return std::ranges::find(credential_variables, name) != credential_variables.end();
}

std::optional<std::vector<TextRange>> settings_secrets(std::string_view text) {
    std::vector<JsonPath> paths{{"apiKey"}};
    for (std::string_view name : credential_variables) paths.push_back({"env", std::string(name)});
    return patch::locate_settings_values(text, paths);
}

}  // namespace ferrolink::claude_config
