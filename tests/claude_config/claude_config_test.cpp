#include "claude_config/claude_config.h"

#include <gtest/gtest.h>

#include "selection.h"
#include "support.h"

namespace ferrolink::claude_config {
namespace {

using setup_options::ArtifactMode;
using testing::claude_selection;

// One row of the role table. expected is compared as a whole map, so a row has to list all five
// roles, including a sub-agent that stays empty.
struct RoleCase {
    std::string name;
    std::vector<std::string> selected;
    std::string default_model;
    std::map<std::string, std::string> chosen;
    RoleModels expected;
};

// A family takes the user's choice first, then the single selected model that matches it, and
// otherwise the default. With claude-sonnet-4-5 as the default and claude-opus-4-1 beside it, opus
// gets claude-opus-4-1, while haiku and fable, which match nothing, get the Sonnet model. The
// sub-agent has no such fallback and stays empty unless chosen.
TEST(RoleModels, MatchesEachFamilyOrFallsBackToTheDefault) {
    // Two matches count as no match: with claude-haiku-4-5, claude-haiku-3-5 and the default
    // gpt-5, the haiku role becomes gpt-5 instead of either Haiku model.
    const RoleCase cases[] = {
        {"one model per family, the default among them",
         {"claude-sonnet-4-5", "claude-opus-4-1"},
         "claude-sonnet-4-5",
         {},
         {{"fable", "claude-sonnet-4-5"},
          {"haiku", "claude-sonnet-4-5"},
          {"opus", "claude-opus-4-1"},
          {"sonnet", "claude-sonnet-4-5"},
          {"subagent", ""}}},
        {"the anthropic/ prefix is looked through and kept",
         {"gpt-5", "anthropic/claude-haiku-4-5"},
         "gpt-5",
         {},
         {{"fable", "gpt-5"},
          {"haiku", "anthropic/claude-haiku-4-5"},
          {"opus", "gpt-5"},
          {"sonnet", "gpt-5"},
          {"subagent", ""}}},
        {"two candidates without the default: the default",
         {"claude-haiku-4-5", "claude-haiku-3-5", "gpt-5"},
         "gpt-5",
         {},
         {{"fable", "gpt-5"},
          {"haiku", "gpt-5"},
          {"opus", "gpt-5"},
          {"sonnet", "gpt-5"},
          {"subagent", ""}}},
        {"two candidates, the default one of them",
         {"claude-haiku-4-5", "claude-haiku-3-5"},
         "claude-haiku-3-5",
         {},
         {{"fable", "claude-haiku-3-5"},
          {"haiku", "claude-haiku-3-5"},
          {"opus", "claude-haiku-3-5"},
          {"sonnet", "claude-haiku-3-5"},
          {"subagent", ""}}},
        {"other case and no trailing hyphen are no candidates",
         {"Claude-Haiku-4", "claude-haiku", "anthropic/claude-fable", "m"},
         "m",
         {},
         {{"fable", "m"}, {"haiku", "m"}, {"opus", "m"}, {"sonnet", "m"}, {"subagent", ""}}},
        {"a choice wins over matching, the sub-agent only by choice",
         {"claude-opus-4-1", "gpt-5", "claude-haiku-4-5"},
         "claude-opus-4-1",
         {{"opus", "gpt-5"}, {"subagent", "claude-haiku-4-5"}},
         {{"fable", "claude-opus-4-1"},
          {"haiku", "claude-haiku-4-5"},
          {"opus", "gpt-5"},
          {"sonnet", "claude-opus-4-1"},
          {"subagent", "claude-haiku-4-5"}}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(role_models(claude_selection(c.selected, c.default_model, c.chosen)), c.expected);
    }
}

// The variables that carry the route and the role models; every other provider
// variable the import writes must be blank.
bool carries_the_route(const std::string& name) {
    // The _MODEL pattern is narrow on purpose of the check: ANTHROPIC_DEFAULT_OPUS_MODEL passes,
    // but ANTHROPIC_MODEL and CLAUDE_CODE_SUBAGENT_MODEL_FORCE do not, so those two must be
    // written blank.
    return name == "ANTHROPIC_BASE_URL" || name == "ANTHROPIC_AUTH_TOKEN" ||
           name == "CLAUDE_CODE_SUBAGENT_MODEL" ||
           (name.starts_with("ANTHROPIC_DEFAULT_") && name.ends_with("_MODEL"));
}

// The settings the import makes besides the provider setup, with the value each takes.
bool is_import_setting(const std::string& name) {
    // These names lie outside is_provider_variable, as the ProviderVariable test confirms. A
    // further setting written by the import has to be added here, or the routing test rejects it
    // as unexpected.
    return name == "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC" ||
           name == "CLAUDE_CODE_AUTO_MODE_SERVER" || name == "ENABLE_TOOL_SEARCH" ||
           name == "CLAUDE_CODE_DISABLE_ARTIFACT";
}

// Works in two directions: first the variables that must carry a value are looked up by name, then
// every variable in the map is walked to show that nothing else carries provider data.
TEST(Environment, BlanksOtherProvidersAndRoutesEveryRoleToTheStation) {
    // The sub-agent is chosen and the artifact mode is not Preserve, so both optional values are
    // present in the map under test.
    const auto selection =
        claude_selection({"claude-sonnet-4-5", "claude-haiku-4-5"}, "claude-sonnet-4-5",
                         {{"subagent", "claude-haiku-4-5"}}, ArtifactMode::Disabled);
    const EnvironmentMap variables = environment(selection, true);

    EXPECT_EQ(variables.at("ANTHROPIC_BASE_URL"), selection.root);
    EXPECT_EQ(variables.at("ANTHROPIC_AUTH_TOKEN"), selection.api_key);
    for (const auto& [role, model] : role_models(selection)) {
        std::string upper = role;
        // Works only for role names made of the letters a to z, where it shifts each one to its
        // ASCII capital: opus becomes OPUS and so ANTHROPIC_DEFAULT_OPUS_MODEL. The sub-agent's
        // variable follows another pattern and ignores the result.
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        const std::string name = role == "subagent" ? "CLAUDE_CODE_SUBAGENT_MODEL"
                                                    : "ANTHROPIC_DEFAULT_" + upper + "_MODEL";
        EXPECT_EQ(variables.at(name), model) << role;
    }

    // Counts the CLAUDE_CODE_USE_ names, because the checks inside the loop would also pass if
    // none of them had been written.
    std::size_t switches = 0;
    for (const auto& [name, value] : variables) {
        SCOPED_TRACE(name);
        // Nothing but the provider setup and the import's own settings.
        EXPECT_TRUE(is_provider_variable(name) || is_import_setting(name));
        // Blank means present with an empty value. The route and role variables are exempt here
        // because they were compared with their exact values above.
        if (is_provider_variable(name) && !carries_the_route(name)) {
            EXPECT_EQ(value, "");
        }
        // Asks holds_credential separately, so a credential is caught whichever group its name
        // falls into. Only the token for the station may have a value.
        if (holds_credential(name) && name != "ANTHROPIC_AUTH_TOKEN") {
            EXPECT_EQ(value, "");
        }
        if (name.starts_with("CLAUDE_CODE_USE_")) {
            EXPECT_TRUE(is_provider_variable(name));
            ++switches;
        }
    }
    EXPECT_GT(switches, 0u) << "the switches to a cloud provider are written, blank";
    // The loop sees just the names that are in the map, so a credential left out altogether would
    // go unnoticed there. These two must be written, even though they are blank.
    EXPECT_TRUE(variables.contains("ANTHROPIC_API_KEY"));
    EXPECT_TRUE(variables.contains("CLAUDE_CODE_OAUTH_TOKEN"));
}

// Covers the three artifact modes and both values of the tool search flag. The switch is phrased
// as a disable flag, so Disabled gives "1" and Enabled gives "0".
TEST(Environment, ArtifactModeAndToolSearchFlag) {
    struct Case {
        ArtifactMode mode;
        bool tool_search;
        // std::nullopt means the variable must be absent, which differs from being present and
        // blank.
        std::optional<std::string> artifact;
        std::string tool_search_value;
    };
    const Case cases[] = {
        {ArtifactMode::Preserve, false, std::nullopt, "false"},
        {ArtifactMode::Disabled, true, "1", "true"},
        {ArtifactMode::Enabled, false, "0", "false"},
    };
    for (const auto& c : cases) {
        auto variables = environment(claude_selection({"m"}, "m", {}, c.mode), c.tool_search);
        auto artifact = variables.find("CLAUDE_CODE_DISABLE_ARTIFACT");
        // Turns the lookup into an optional, so that absence and value are compared in one step
        // and end() is never dereferenced.
        EXPECT_EQ(artifact == variables.end() ? std::nullopt : std::optional(artifact->second),
                  c.artifact);
        EXPECT_EQ(variables.at("ENABLE_TOOL_SEARCH"), c.tool_search_value);
        EXPECT_EQ(variables.at("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), "1");
        EXPECT_EQ(variables.at("CLAUDE_CODE_AUTO_MODE_SERVER"), "0");
        // The Artifact switch is the only variable that comes and goes with the options.
        auto without_artifact = variables;
        // Erasing does nothing under Preserve, where the key is absent. In the other modes it
        // removes one entry, which must bring the map down to the size it has under Preserve.
        without_artifact.erase("CLAUDE_CODE_DISABLE_ARTIFACT");
        EXPECT_EQ(
            without_artifact.size(),
            environment(claude_selection({"m"}, "m", {}, ArtifactMode::Preserve), false).size());
    }
}

// Pins where the name matching begins and ends, with near misses next to the accepted names.
// Matching is case-sensitive.
TEST(ProviderVariable, RecognisesRoutingAndCredentialNames) {
    // Some names match by prefix: the bare ANTHROPIC_ is accepted, but ANTHROPIC without the
    // underscore is not. The cloud switches match in full, so CLAUDE_CODE_USE_BEDROCK_X fails. A
    // CLAUDE_CODE_SKIP_ name must also end in AUTH, with or without a provider in between.
    const std::pair<std::string_view, bool> cases[] = {
        {"ANTHROPIC_", true},
        {"ANTHROPIC_API_KEY", true},
        {"AWS_PROFILE", true},
        {"VERTEX_REGION_CLAUDE_3_5", true},
        {"CLAUDE_CODE_USE_BEDROCK", true},
        {"CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD", true},
        {"CLAUDE_CODE_SUBAGENT_MODEL", true},
        {"CLOUD_ML_REGION", true},
        {"GOOGLE_APPLICATION_CREDENTIALS", true},
        {"CLAUDE_CODE_API_KEY_HELPER_TTL_MS", true},
        {"CLAUDE_CODE_SKIP_AUTH", true},
        {"CLAUDE_CODE_SKIP_BEDROCK_AUTH", true},
        {"anthropic_api_key", false},
        {"ANTHROPIC", false},
        {"AWS", false},
        {"VERTEX_REGION", false},
        {"CLAUDE_CODE_SKIP_", false},
        {"CLAUDE_CODE_SKIP_AUTH_X", false},
        {"CLAUDE_CODE_USE_BEDROCK_X", false},
        {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", false},
        {"CLAUDE_CODE_AUTO_MODE_SERVER", false},
        {"ENABLE_TOOL_SEARCH", false},
        {"CLAUDE_CODE_DISABLE_ARTIFACT", false},
        {"MY_VAR", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(is_provider_variable(name), expected) << name;
}

// One run of settings_change. The flag fails decides whether after is read as the new file text or
// as the error message.
struct SettingsCase {
    std::string name;
    // std::nullopt stands for a home without a settings file, not for an empty file.
    std::optional<std::string> before;
    std::string after;  // or the message, with {file} standing for the file's path
    bool fails = false;
};

void check_settings(const SettingsCase& c, const models::PreparedSelection& selection) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    const auto file = home.paths().claude_dir / "settings.json";
    if (c.before) testing::write_file(file, *c.before);
    auto settings = read_settings(home.paths());
    auto change = settings ? settings_change(*settings, selection, false)
                           : Result<storage::Change>(std::unexpected(settings.error()));
    if (c.fails) {
        ASSERT_FALSE(change);
        std::string message = c.after;
        if (auto at = message.find("{file}"); at != std::string::npos) {
            message.replace(at, 6, file.string());
        }
        EXPECT_EQ(change.error(), message);
        return;
    }
    ASSERT_TRUE(change) << change.error();
    EXPECT_EQ(change->kind, paths::FileKind::ClaudeSettings);
    EXPECT_EQ(change->before, c.before);
    EXPECT_EQ(change->after, c.after);
}

// With no file to follow, the result is indented by two spaces, has its env names in alphabetical
// order and ends without a newline.
TEST(SettingsChange, NewFileHoldsExactlyTheImportedKeys) {
    const auto selection =
        claude_selection({"claude-opus-4-1"}, "claude-opus-4-1", {{"subagent", "claude-opus-4-1"}},
                         ArtifactMode::Enabled);
    check_settings({"no settings file yet", std::nullopt, R"({
  "model": "claude-opus-4-1",
  "modelPicker": {
    "replaceBuiltInOptions": true,
    "options": [
      {
        "model": "claude-opus-4-1",
        "label": "claude-opus-4-1",
        "description": "通过所选中转站调用"
      }
    ]
  },
  "availableModels": [
    "claude-opus-4-1"
  ],
  "env": {
    "ANTHROPIC_API_KEY": "",
    "ANTHROPIC_AUTH_TOKEN": "sk-relay-0123456789",
    "ANTHROPIC_BASE_URL": "https://relay.example.com",
    "ANTHROPIC_CUSTOM_HEADERS": "",
    "ANTHROPIC_DEFAULT_FABLE_MODEL": "claude-opus-4-1",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL": "claude-opus-4-1",
    "ANTHROPIC_DEFAULT_OPUS_MODEL": "claude-opus-4-1",
    "ANTHROPIC_DEFAULT_SONNET_MODEL": "claude-opus-4-1",
    "ANTHROPIC_MODEL": "",
    "ANTHROPIC_SMALL_FAST_MODEL": "",
    "CLAUDE_CODE_AUTO_MODE_SERVER": "0",
    "CLAUDE_CODE_DISABLE_ARTIFACT": "0",
    "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
    "CLAUDE_CODE_OAUTH_REFRESH_TOKEN": "",
    "CLAUDE_CODE_OAUTH_SCOPES": "",
    "CLAUDE_CODE_OAUTH_TOKEN": "",
    "CLAUDE_CODE_SUBAGENT_MODEL": "claude-opus-4-1",
    "CLAUDE_CODE_SUBAGENT_MODEL_FORCE": "",
    "CLAUDE_CODE_USE_ANTHROPIC_AWS": "",
    "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD": "",
    "CLAUDE_CODE_USE_BEDROCK": "",
    "CLAUDE_CODE_USE_FOUNDRY": "",
    "CLAUDE_CODE_USE_GATEWAY": "",
    "CLAUDE_CODE_USE_MANTLE": "",
    "CLAUDE_CODE_USE_VERTEX": "",
    "ENABLE_TOOL_SEARCH": "false"
  }
})"},
                   selection);
}

// Old provider settings and variables go, the ones the import sets keep their
// place, and the user's own (MY_VAR, the artifact switch under "preserve",
// permissions) stay as they were.
TEST(SettingsChange, TakesOverProviderKeysOfAnExistingFile) {
    // The defaults of claude_selection apply: the artifact mode is Preserve, and no sub-agent is
    // chosen, so CLAUDE_CODE_SUBAGENT_MODEL comes out blank.
    const auto selection =
        claude_selection({"claude-sonnet-4-5", "anthropic/claude-haiku-4-5"}, "claude-sonnet-4-5");
    // The json delimiter is needed because the permissions contain )" which would end a plain raw
    // string. In env, AWS_PROFILE disappears because the import does not write it, whereas
    // CLAUDE_CODE_USE_BEDROCK is one it writes and is blanked where it stood. New names follow the
    // old ones, and the four-space indent and final newline are kept.
    check_settings({"an existing file with other settings and old providers",
                    R"json({
    "$schema": "https://json.schemastore.org/claude-code-settings.json",
    "apiKeyHelper": "~/bin/relay-key.sh",
    "model": "opus",
    "permissions": {
        "allow": [
            "Bash(npm run test:*)"
        ],
        "deny": [
            "Read(./.env)"
        ]
    },
    "env": {
        "AWS_PROFILE": "work",
        "CLAUDE_CODE_USE_BEDROCK": "1",
        "MY_VAR": "keep me",
        "CLAUDE_CODE_DISABLE_ARTIFACT": "1",
        "ANTHROPIC_API_KEY": "sk-old"
    },
    "fallbackModel": "sonnet",
    "includeCoAuthoredBy": false
}
)json",
                    R"json({
    "$schema": "https://json.schemastore.org/claude-code-settings.json",
    "model": "claude-sonnet-4-5",
    "permissions": {
        "allow": [
            "Bash(npm run test:*)"
        ],
        "deny": [
            "Read(./.env)"
        ]
    },
    "env": {
        "CLAUDE_CODE_USE_BEDROCK": "",
        "MY_VAR": "keep me",
        "CLAUDE_CODE_DISABLE_ARTIFACT": "1",
        "ANTHROPIC_API_KEY": "",
        "ANTHROPIC_AUTH_TOKEN": "sk-relay-0123456789",
        "ANTHROPIC_BASE_URL": "https://relay.example.com",
        "ANTHROPIC_CUSTOM_HEADERS": "",
        "ANTHROPIC_DEFAULT_FABLE_MODEL": "claude-sonnet-4-5",
        "ANTHROPIC_DEFAULT_HAIKU_MODEL": "anthropic/claude-haiku-4-5",
        "ANTHROPIC_DEFAULT_OPUS_MODEL": "claude-sonnet-4-5",
        "ANTHROPIC_DEFAULT_SONNET_MODEL": "claude-sonnet-4-5",
        "ANTHROPIC_MODEL": "",
        "ANTHROPIC_SMALL_FAST_MODEL": "",
        "CLAUDE_CODE_AUTO_MODE_SERVER": "0",
        "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
        "CLAUDE_CODE_OAUTH_REFRESH_TOKEN": "",
        "CLAUDE_CODE_OAUTH_SCOPES": "",
        "CLAUDE_CODE_OAUTH_TOKEN": "",
        "CLAUDE_CODE_SUBAGENT_MODEL": "",
        "CLAUDE_CODE_SUBAGENT_MODEL_FORCE": "",
        "CLAUDE_CODE_USE_ANTHROPIC_AWS": "",
        "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD": "",
        "CLAUDE_CODE_USE_FOUNDRY": "",
        "CLAUDE_CODE_USE_GATEWAY": "",
        "CLAUDE_CODE_USE_MANTLE": "",
        "CLAUDE_CODE_USE_VERTEX": "",
        "ENABLE_TOOL_SEARCH": "false"
    },
    "includeCoAuthoredBy": false,
    "modelPicker": {
        "replaceBuiltInOptions": true,
        "options": [
            {
                "model": "claude-sonnet-4-5",
                "label": "claude-sonnet-4-5",
                "description": "通过所选中转站调用"
            },
            {
                "model": "anthropic/claude-haiku-4-5",
                "label": "anthropic/claude-haiku-4-5",
                "description": "通过所选中转站调用"
            }
        ]
    },
    "availableModels": [
        "claude-sonnet-4-5",
        "anthropic/claude-haiku-4-5"
    ]
}
)json"},
                   selection);
}

// Refused as it is read, before any change is made.
TEST(SettingsChange, RefusesFilesItCannotPatch) {
    constexpr std::string_view not_objects =
        "Claude Code 设置及 env 必须是 JSON 对象，未修改配置。";
    const SettingsCase cases[] = {
        {"env is a string", R"({"env": "x"})", std::string(not_objects), true},
        {"not an object", "[]", std::string(not_objects), true},
        {"not JSON", "{\n  \"model\": \"opus\",\n}",
         "Claude Code 设置不是有效 JSON（{file} 第 3 行第 1 列），配置尚未写入。", true},
        {"unreadable", "{\"model\": \"\xff\"}", "无法读取 {file}，请检查文件权限与 UTF-8 编码。",
         true},
    };
    const auto selection = claude_selection({"claude-sonnet-4-5"}, "claude-sonnet-4-5");
    for (const auto& c : cases) check_settings(c, selection);
}

}  // namespace
}  // namespace ferrolink::claude_config
