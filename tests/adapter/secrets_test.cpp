#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "adapter/adapter.h"

namespace ferrolink::adapter {
namespace {

using paths::FileKind;

// An empty list and no list mean different things: the first is a readable text without keys, the
// second a text that could not be read as its kind.
struct SecretCase {
    const char* name;
    FileKind kind;
    std::string text;
    /// The secrets as written, in text order; nothing: the text is not of the kind.
    std::optional<std::vector<std::string>> secrets;
};

using Found = std::vector<std::string>;

std::optional<std::vector<std::string>> secrets_in(const SecretCase& c) {
    auto ranges = secret_ranges(c.kind, c.text);
    if (!ranges) return std::nullopt;
    std::vector<std::string> values;
    // Ranges are half-open, so begin 10 and end 13 cover the three bytes of "top". The quotes lie
    // outside the range, as the expected strings show.
    for (const TextRange& range : *ranges)
        values.push_back(c.text.substr(range.begin, range.end - range.begin));
    return values;
}

TEST(SecretRanges, FindsEveryKeyTheClientsKeepAndNothingElse) {
    const SecretCase cases[] = {
        {"Codex: this system's provider and any other, not a mere mention", FileKind::CodexConfig,
         "# sk-in-a-comment\nexperimental_bearer_token = \"top\"\n"
         "[model_providers.ferrolink]\nexperimental_bearer_token = \"ours\"\n"
         "[model_providers.my-relay]\nexperimental_bearer_token = 'theirs'\nname = \"sk-named\"\n",
         Found{"top", "ours", "theirs"}},
        {"Codex: providers written inline", FileKind::CodexConfig,
         "model_providers = { a = { experimental_bearer_token = \"inline\" } }\n", Found{"inline"}},
        {"Codex: no providers", FileKind::CodexConfig, "model = \"gpt-5\"\n", Found{}},
        {"Codex: not TOML", FileKind::CodexConfig, "model = \n", std::nullopt},
        {"Codex: sign-in file", FileKind::CodexAuth,
         R"({"OPENAI_API_KEY": "sk-a", "tokens": {"id_token": "i", "refresh_token": "r"}, "last_refresh": "t"})",
         Found{"sk-a", "i", "r"}},
        {"Claude Code: the key, older keys and tokens, whatever their value",
         FileKind::ClaudeSettings,
         R"({"apiKey": "k0", "env": {"ANTHROPIC_AUTH_TOKEN": "k1", "ANTHROPIC_API_KEY": "", "CLAUDE_CODE_OAUTH_TOKEN": 7, "ANTHROPIC_BASE_URL": "u", "MY_VAR": "k1"}, "model": "m"})",
         Found{"k0", "k1", "", "7"}},
        {"Claude Code: custom headers, which often carry another provider's bearer",
         FileKind::ClaudeSettings,
         R"({"env": {"ANTHROPIC_CUSTOM_HEADERS": "Authorization: Bearer sk-other\nX-Team: a"}})",
         Found{"Authorization: Bearer sk-other\\nX-Team: a"}},
        {"Claude Code: blank file", FileKind::ClaudeSettings, "\xEF\xBB\xBF\n", Found{}},
        {"Claude Code: not JSON", FileKind::ClaudeSettings, "{\"env\": {", std::nullopt},
        {"VS Code: the value beside a credential's name, in either order", FileKind::ClaudeVscode,
         "{\n  // settings\n  \"claudeCode.environmentVariables\": [\n"
         "    {\"name\": \"ANTHROPIC_BASE_URL\", \"value\": \"u\"},\n"
         "    {\"value\": \"k1\", \"name\": \"ANTHROPIC_AUTH_TOKEN\"},\n"
         "    {\"name\": \"ANTHROPIC_API_KEY\", \"value\": \"k2\"},\n"
         "    {\"name\": \"ANTHROPIC_CUSTOM_HEADERS\", \"value\": \"Authorization: Bearer k3\"},\n"
         "  ],\n}\n",
         Found{"k1", "k2", "Authorization: Bearer k3"}},
        // Any shape VS Code reads: only the credentials are hidden, however the file repeats.
        {"VS Code: each of a repeated list on its own", FileKind::ClaudeVscode,
         R"({"claudeCode.environmentVariables": [{"name": "A", "value": "a"}],
             "claudeCode.environmentVariables": [{"name": "ANTHROPIC_AUTH_TOKEN", "value": "k"}]})",
         Found{"k"}},
        {"VS Code: a repeated key elsewhere hides nothing more", FileKind::ClaudeVscode,
         "\xEF\xBB\xBF{\"a\": 1, \"a\": 2, \"claudeCode.environmentVariables\": ["
         "{\"name\": \"ANTHROPIC_BASE_URL\", \"value\": \"http://127.0.0.1:8619\"},"
         "{\"name\": \"ANTHROPIC_API_KEY\", \"value\": \"sk-k\"}]}",
         Found{"sk-k"}},
        {"VS Code: an entry naming a credential in any of its names, an escaped name, and "
         "values of any kind",
         FileKind::ClaudeVscode,
         R"({"claudeCode.environmentVariables": [
             {"name": "ANTHROPIC_AUTH_TOKEN", "value": "v1", "name": "X", "value": "v2"},
             {"n\u0061me": "ANTHROPIC\u005fAPI_KEY", "value": {"deep": ["v3", 4]}},
             "not an entry", ["ANTHROPIC_API_KEY"], {"name": 5, "value": "plain"}],
             "nested": {"claudeCode.environmentVariables": [
                 {"name": "ANTHROPIC_API_KEY", "value": "not read by VS Code"}]}})",
         Found{"v1", "v2", "v3", "4"}},
        {"Claude desktop: the profile's key", FileKind::ClaudeDesktopProfile,
         R"({"inferenceGatewayBaseUrl": "u", "inferenceGatewayApiKey": "k"})", Found{"k"}},
        {"Claude desktop: an older setup's key", FileKind::ClaudeThreepConfig,
         R"({"deploymentMode": "3p", "enterpriseConfig": {"inferenceGatewayApiKey": "k"}})",
         Found{"k"}},
        {"files without keys are not read", FileKind::CodexCatalog, "not JSON", Found{}},
    };
    for (const auto& c : cases) EXPECT_EQ(secrets_in(c), c.secrets) << c.name;
}

}  // namespace
}  // namespace ferrolink::adapter
