/*
 * Covers the two steps that setup options pass through. decode turns JSON into typed options, or
 * into an error that names the offending member by its full path; validate then judges the options
 * against the chosen client and the ticked models. decode is given no client, so a well-formed
 * setting for the wrong tool is refused only by validate. The messages are compared word for word.
 */
#include "setup_options/setup_options.h"

#include <gtest/gtest.h>

namespace ferrolink::setup_options {
namespace {

// Cases that need a model which was not ticked use "m3".
const std::vector<std::string> ticked = {"m1", "m2"};

// On failure it records the error and falls back to defaults, since ASSERT cannot be used in a
// function that returns a value.
SetupOptions decoded(std::string_view text) {
    auto options = SetupOptions::decode(Json::parse(text), "input.options");
    EXPECT_TRUE(options.has_value()) << options.error();
    return options.value_or(SetupOptions{});
}

TEST(SetupOptionsDecode, TakesEveryMemberAsOptional) {
    EXPECT_EQ(decoded("{}"), SetupOptions{});
    const SetupOptions full = decoded(
        R"({"claudeModels":{"sonnet":"m1","haiku":"m2"},"artifactMode":"enabled","webSearch":"live"})");
    // std::map orders its keys, so the order of roles in the JSON plays no part.
    EXPECT_EQ(full.claude_models,
              (std::map<std::string, std::string>{{"haiku", "m2"}, {"sonnet", "m1"}}));
    EXPECT_EQ(full.artifact_mode, ArtifactMode::Enabled);
    EXPECT_EQ(full.web_search, WebSearchMode::Live);
}

TEST(SetupOptionsDecode, RefusesWhatItDoesNotKnow) {
    // The path given to decode is the prefix of each message, down to nested members such as
    // claudeModels.opus. Values are case-sensitive, and toolSearch is refused as a member although
    // ToolSearchMode has wire names of its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"webSearch":"Live"})", R"(参数 input.options.webSearch 的值 "Live" 无效)"},
        {R"({"artifactMode":"off"})", R"(参数 input.options.artifactMode 的值 "off" 无效)"},
        {R"({"webSearch":true})", "参数 input.options.webSearch 应为字符串"},
        {R"({"claudeModels":{"opus":7}})", "参数 input.options.claudeModels.opus 应为字符串"},
        {R"({"claudeModels":["m1"]})", "参数 input.options.claudeModels 应为 JSON 对象"},
        {R"({"toolSearch":"auto"})", "未知参数 input.options.toolSearch"},
        {R"([])", "参数 input.options 应为 JSON 对象"},
    };
    for (const auto& [text, message] : cases) {
        auto options = SetupOptions::decode(Json::parse(text), "input.options");
        ASSERT_FALSE(options.has_value()) << text;
        EXPECT_EQ(options.error(), message) << text;
    }
}

TEST(SetupOptionsDecode, WireNamesRoundTrip) {
    for (auto mode : {WebSearchMode::Preserve, WebSearchMode::Disabled, WebSearchMode::Cached,
                      WebSearchMode::Live}) {
        EXPECT_EQ(web_search_from_wire(wire_name(mode)), mode);
    }
    EXPECT_EQ(wire_name(ToolSearchMode::Auto), "auto");
    EXPECT_EQ(tool_search_from_wire("enabled"), ToolSearchMode::Enabled);
    EXPECT_EQ(wire_name(ArtifactMode::Preserve), "preserve");
    // Unknown or differently capitalised names give nullopt, not a default mode.
    EXPECT_EQ(tool_search_from_wire("Auto"), std::nullopt);
}

constexpr const char* role_message = "用途模型必须来自本次已勾选的模型，请重新选择。";
constexpr const char* codex_message = "Codex 不接受 Claude 专用配置。";
constexpr const char* web_message = "此联网搜索设置仅适用于 Codex。";
constexpr const char* desktop_message =
    "Claude 桌面版不读取 Claude Code 的用途模型与 Artifact 开关。";

// One row: the options are JSON text that goes through decode before validate sees them.
struct ValidateCase {
    const char* name;
    Client client;
    const char* options;
    const char* message;  // nullptr: accepted
};

TEST(SetupOptionsValidate, ChecksInOrderWithTheirMessages) {
    // Rows with two faults fix the order of the checks. A role naming unticked "m3" gets
    // role_message even for Codex, while ticked "m1" gets as far as codex_message. On the desktop
    // client, web search together with artifact mode gives web_message, so that check precedes the
    // desktop one.
    const std::vector<ValidateCase> cases = {
        {"defaults for every client", Client::CodexDesktop, "{}", nullptr},
        {"claude code roles and artifact", Client::Claude,
         R"({"claudeModels":{"opus":"m1","subagent":"m2"},"artifactMode":"disabled"})", nullptr},
        {"vscode artifact", Client::ClaudeVscode, R"({"artifactMode":"enabled"})", nullptr},
        {"codex web search", Client::Codex, R"({"webSearch":"cached"})", nullptr},
        {"role names are case-sensitive", Client::Claude, R"({"claudeModels":{"Sonnet":"m1"}})",
         role_message},
        {"role model not ticked", Client::Claude, R"({"claudeModels":{"haiku":"m3"}})",
         role_message},
        {"codex role check comes first", Client::Codex, R"({"claudeModels":{"haiku":"m3"}})",
         role_message},
        {"codex with roles", Client::Codex, R"({"claudeModels":{"haiku":"m1"}})", codex_message},
        {"codex with artifact", Client::CodexDesktop, R"({"artifactMode":"enabled"})",
         codex_message},
        {"claude with web search", Client::Claude, R"({"webSearch":"disabled"})", web_message},
        {"desktop with web search", Client::ClaudeDesktop,
         R"({"webSearch":"live","artifactMode":"enabled"})", web_message},
        {"desktop with roles", Client::ClaudeDesktop, R"({"claudeModels":{"opus":"m1"}})",
         desktop_message},
        {"desktop with artifact", Client::ClaudeDesktop, R"({"artifactMode":"disabled"})",
         desktop_message},
    };
    for (const auto& row : cases) {
        auto result = decoded(row.options).validate(row.client, ticked);
        if (row.message == nullptr) {
            EXPECT_TRUE(result.has_value()) << row.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result.has_value()) << row.name;
            EXPECT_EQ(result.error(), row.message) << row.name;
        }
    }
}

}  // namespace
}  // namespace ferrolink::setup_options
