/*
 * Holds the one table of names and values that the JSON benchmark programs loop over when they
 * build their edits, so that each sets the same members in the same order.
 */
#pragma once

// The environment of the side-by-side edit (side_by_side/common.py holds the
// same values for the generators and verify.py): 26 variables in byte order of
// their names.

#include <array>
#include <string_view>
#include <utility>

namespace ferrolink::bench {

// An empty value is still written, as a member holding an empty string; it does not mean removal.
// The views point at string literals, so they stay valid for the whole run. The size is part of
// the type: a 27th entry without raising it does not compile.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 26> environment = {{
    {"ANTHROPIC_API_KEY", ""},
    {"ANTHROPIC_AUTH_TOKEN", "sk-bench-0123456789abcdef0123456789abcdef"},
    {"ANTHROPIC_BASE_URL", "https://relay.invalid"},
    {"ANTHROPIC_CUSTOM_HEADERS", ""},
    {"ANTHROPIC_DEFAULT_FABLE_MODEL", "bench-model-2"},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "claude-haiku-4-5"},
    {"ANTHROPIC_DEFAULT_OPUS_MODEL", "claude-opus-4-1"},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL", "claude-sonnet-4-5"},
    {"ANTHROPIC_MODEL", ""},
    {"ANTHROPIC_SMALL_FAST_MODEL", ""},
    {"CLAUDE_CODE_AUTO_MODE_SERVER", "0"},
    {"CLAUDE_CODE_DISABLE_ARTIFACT", "1"},
    {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
    {"CLAUDE_CODE_OAUTH_REFRESH_TOKEN", ""},
    {"CLAUDE_CODE_OAUTH_SCOPES", ""},
    {"CLAUDE_CODE_OAUTH_TOKEN", ""},
    {"CLAUDE_CODE_SUBAGENT_MODEL", ""},
    {"CLAUDE_CODE_SUBAGENT_MODEL_FORCE", ""},
    {"CLAUDE_CODE_USE_ANTHROPIC_AWS", ""},
    {"CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD", ""},
    {"CLAUDE_CODE_USE_BEDROCK", ""},
    {"CLAUDE_CODE_USE_FOUNDRY", ""},
    {"CLAUDE_CODE_USE_GATEWAY", ""},
    {"CLAUDE_CODE_USE_MANTLE", ""},
    {"CLAUDE_CODE_USE_VERTEX", ""},
    {"ENABLE_TOOL_SEARCH", "false"},
}};

}  // namespace ferrolink::bench
