/*
 * Tests the two uses of VS Code's user settings: looking up the Claude directory set there, and
 * rewriting the file with the station's environment. Most cases are rows of a table, each run in a
 * temporary home where its settings text is first written. The lookup goes through
 * claude_dir_override; the rewrite goes through read and then change, and check_change compares
 * the resulting text or the error message. The expected array elements are built from
 * station_environment by station_elements, so a change to the variables written must be matched in
 * that table.
 */
#include "vscode_config/vscode_config.h"

#include <gtest/gtest.h>

#include "selection.h"
#include "support.h"

namespace ferrolink::vscode_config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view bom = "\xEF\xBB\xBF";

// The settings file's text, or nothing for no file.
using Contents = std::optional<std::string>;

// An empty `message` means the lookup must succeed, and `dir` is then compared: none there is a
// success that found no override. When a message is given, `dir` is not looked at.
struct OverrideCase {
    std::string name;
    Contents settings;
    std::optional<std::string> dir;  // the override, when there is one
    std::string message;             // when it fails
};

// Names are matched with their case, and elements of other shapes are passed over. Once an entry
// is named CLAUDE_CONFIG_DIR it must hold a string, either empty, which counts as no override, or
// an absolute path. Two such entries are refused even when they agree.
TEST(ClaudeDirOverride, TakesVsCodesOwnConfigurationDirectory) {
    const std::string not_array = "claudeCode.environmentVariables 必须是数组。";
    const std::string not_string = "VS Code 的 CLAUDE_CONFIG_DIR 必须是字符串。";
    const std::string not_absolute =
        "VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。";
    // Lines and columns count from 1, and a column is a character, not a byte: in `"名字": 1 "b": 2`
    // the quote before b is the ninth character, though each wide character takes three bytes.
    // {file} stands for the settings path, which is known only once the case has its home.
    auto invalid = [](int line, int column) {
        return "VS Code 用户设置不是有效 JSONC（{file} 第 " + std::to_string(line) + " 行第 " +
               std::to_string(column) + " 列），未修改配置。";
    };
    const OverrideCase cases[] = {
        {"no settings file", std::nullopt, std::nullopt, ""},
        {"a blank file", " \n\t", std::nullopt, ""},
        {"no environment variables", R"({"editor.fontSize": 14})", std::nullopt, ""},
        {"an empty array", R"({"claudeCode.environmentVariables": []})", std::nullopt, ""},
        {"only other variables, other shapes and another case",
         R"({"claudeCode.environmentVariables": ["CLAUDE_CONFIG_DIR", {"name": "MY_VAR", "value": "1"},
             {"name": "claude_config_dir", "value": "/x"}, {"value": "/y"}]})",
         std::nullopt, ""},
        {"the empty text",
         R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CONFIG_DIR", "value": ""}]})",
         std::nullopt, ""},
        {"an absolute directory, with comments, trailing commas and byte-order marks",
         std::string(bom) + std::string(bom) + R"({
    // where Claude Code keeps its settings in VS Code
    "claudeCode.environmentVariables": [
        {"name": "CLAUDE_CONFIG_DIR", "value": "/Users/me/.claude-work", /* mine */},
    ],
})",
         "/Users/me/.claude-work", ""},
        {"a home-relative directory",
         R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CONFIG_DIR", "value": "~/claude"}]})",
         std::nullopt, not_absolute},
        {"a number",
         R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CONFIG_DIR", "value": 5}]})",
         std::nullopt, not_string},
        {"no value", R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CONFIG_DIR"}]})",
         std::nullopt, not_string},
        {"a NUL inside the path",
         R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CONFIG_DIR", "value": "/a\u0000/b"}]})",
         std::nullopt, "VS Code 的 CLAUDE_CONFIG_DIR 不是有效路径。"},
        {"two entries with the same value",
         R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CONFIG_DIR", "value": "/c"},
             {"name": "CLAUDE_CONFIG_DIR", "value": "/c"}]})",
         std::nullopt, "VS Code 中有重复的 CLAUDE_CONFIG_DIR，请合并后再导入。"},
        {"null", R"({"claudeCode.environmentVariables": null})", std::nullopt, not_array},
        {"an object", R"({"claudeCode.environmentVariables": {}})", std::nullopt, not_array},
        {"unquoted names", "{editor: 1}", std::nullopt, invalid(1, 2)},
        {"single-quoted strings", "{\"a\": 'b'}", std::nullopt, invalid(1, 7)},
        {"a missing comma, after two byte-order marks and wide characters",
         std::string(bom) + std::string(bom) + "{\n\"名字\": 1 \"b\": 2}", std::nullopt,
         invalid(2, 9)},
        {"only a byte-order mark and blanks", std::string(bom) + "  \n", std::nullopt,
         invalid(2, 1)},
        {"only comments", "// nothing here yet\n", std::nullopt, invalid(2, 1)},
        {"not an object", "[]", std::nullopt, "VS Code 用户设置必须是对象，未修改配置。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that no settings file from an earlier case is found by a
        // later one.
        testing::TempHome home;
        if (c.settings) testing::write_file(home.paths().vscode_settings, *c.settings);
        auto dir = claude_dir_override(home.paths());
        if (!c.message.empty()) {
            // An ASSERT, because error() has no message to read after a success. It leaves the
            // whole test, so the remaining cases do not run.
            ASSERT_FALSE(dir);
            EXPECT_EQ(dir.error(), testing::replace_all(c.message, "{file}",
                                                        home.paths().vscode_settings.string()));
            continue;
        }
        ASSERT_TRUE(dir) << dir.error();
        // The result holds an optional path: a failed lookup and a lookup that found nothing are
        // different answers.
        EXPECT_EQ(*dir, c.dir ? std::optional<fs::path>(*c.dir) : std::nullopt);
    }
}

TEST(ClaudeDirOverride, AppliesToTheVsCodeClientOnly) {
    testing::TempHome home;
    paths::Paths paths = home.paths();
    // The function is stored, not its answer, so the directory is looked up when for_client runs.
    // That is why rewriting the file below changes what the same `paths` gives.
    paths.vscode_claude_dir = claude_dir_override;
    testing::write_file(
        paths.vscode_settings,
        R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CONFIG_DIR", "value": "/srv/claude"}]})");
    auto vscode = paths.for_client(Client::ClaudeVscode);
    ASSERT_TRUE(vscode) << vscode.error();
    EXPECT_EQ(vscode->claude_dir, "/srv/claude");

    testing::write_file(paths.vscode_settings, "{ not json");  // read afresh on every call
    EXPECT_FALSE(paths.for_client(Client::ClaudeVscode));
    // The broken file is still in place: these clients succeed only if they do not depend on it,
    // and they keep the home's usual directory.
    for (Client client :
         {Client::Claude, Client::ClaudeDesktop, Client::Codex, Client::CodexDesktop}) {
        auto other = paths.for_client(client);
        ASSERT_TRUE(other) << other.error();
        EXPECT_EQ(other->claude_dir, home.paths().claude_dir);
    }
}

// Claude Code's environment for the fixture selection with tool search on, in key order.
const std::vector<std::pair<std::string, std::string>> station_environment = {
    {"ANTHROPIC_API_KEY", ""},
    {"ANTHROPIC_AUTH_TOKEN", "sk-relay-0123456789"},
    {"ANTHROPIC_BASE_URL", "https://relay.example.com"},
    {"ANTHROPIC_CUSTOM_HEADERS", ""},
    {"ANTHROPIC_DEFAULT_FABLE_MODEL", "claude-sonnet-4-5"},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "claude-sonnet-4-5"},
    {"ANTHROPIC_DEFAULT_OPUS_MODEL", "claude-sonnet-4-5"},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL", "claude-sonnet-4-5"},
    {"ANTHROPIC_MODEL", ""},
    {"ANTHROPIC_SMALL_FAST_MODEL", ""},
    {"CLAUDE_CODE_AUTO_MODE_SERVER", "0"},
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
    {"ENABLE_TOOL_SEARCH", "true"},
};

// The station's elements as a new array lays them out, each element at `indent`
// and its members one `unit` deeper, separated by commas.
std::string station_elements(const std::string& indent, const std::string& unit) {
    std::string text;
    for (const auto& [name, value] : station_environment) {
        // The comma goes before each element but the first, so the text ends without a comma or
        // line break and the caller adds what closes the array. With eight spaces and a unit of
        // four, braces stand at column 8 and members at 12. Names and values are not escaped, so
        // the table must hold none that JSON would need escaped.
        if (!text.empty()) text += ",\n";
        text += indent + "{\n";
        text += indent + unit + "\"name\": \"" + name + "\",\n";
        text += indent + unit + "\"value\": \"" + value + "\"\n";
        text += indent + "}";
    }
    return text;
}

// `fails` decides how `after` is read: as the whole new text of the file, or as the error message,
// where {file} is replaced by the settings path.
struct ChangeCase {
    std::string name;
    Contents before;
    std::string after;  // or the message
    bool fails = false;
};

void check_change(const ChangeCase& c) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    if (c.before) testing::write_file(home.paths().vscode_settings, *c.before);
    auto settings = read(home.paths());
    // Both steps end in one Result: an error from read is carried over unchanged, so a case does
    // not say which of the two refused. change runs only on settings that could be read, and takes
    // them over.
    auto changed =
        settings
            ? change(std::move(*settings),
                     testing::claude_selection({"claude-sonnet-4-5"}, "claude-sonnet-4-5"), true)
            : Result<storage::Change>(std::unexpected(settings.error()));
    if (c.fails) {
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error(),
                  testing::replace_all(c.after, "{file}", home.paths().vscode_settings.string()));
        return;
    }
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(changed->kind, paths::FileKind::ClaudeVscode);
    // No file must be reported as none and a blank file as its blanks, although both lead to the
    // same new text.
    EXPECT_EQ(changed->before, c.before);
    EXPECT_EQ(changed->after, c.after);
}

TEST(VscodeChange, WritesTheEnvironmentAndKeepsEveryOtherByte) {
    // What is written when there are no settings yet: four spaces a level, the variables before
    // the login prompt, and no line break after the last brace. The blanks of a blank file are not
    // kept.
    const std::string fresh = "{\n    \"claudeCode.environmentVariables\": [\n" +
                              station_elements("        ", "    ") +
                              "\n    ],\n    \"claudeCode.disableLoginPrompt\": true\n}";
    // In the last case the array is laid out anew with the file's tabs. CLAUDE_CONFIG_DIR and
    // MY_VAR stay in order, with the extra "note"; AWS_REGION goes, and the user's
    // ENABLE_TOOL_SEARCH "false" gives way to the station's "true". The comment inside the array
    // and its trailing comma go too. Outside the array only the login prompt changes, from false
    // to true.
    const ChangeCase cases[] = {
        {"no settings file", std::nullopt, fresh},
        {"a blank file", "   ", fresh},
        {"comments, other settings and the user's variables",
         R"({
	// Editor
	"editor.fontSize": 14,
	"editor.rulers": [80, 120], // keep this layout
	/* Claude Code */
	"claudeCode.environmentVariables": [
		// the directory Claude Code reads
		{ "name": "CLAUDE_CONFIG_DIR", "value": "/Users/me/.claude-work" },
		{ "name": "AWS_REGION", "value": "us-east-1" },
		{ "name": "ENABLE_TOOL_SEARCH", "value": "false" },
		{ "name": "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "value": "0" },
		{ "name": "MY_VAR", "value": "1", "note": "mine" },
	],
	"claudeCode.disableLoginPrompt": false, // set by the import
	"files.trimTrailingWhitespace": true,
}
)",
         R"({
	// Editor
	"editor.fontSize": 14,
	"editor.rulers": [80, 120], // keep this layout
	/* Claude Code */
	"claudeCode.environmentVariables": [
		{
			"name": "CLAUDE_CONFIG_DIR",
			"value": "/Users/me/.claude-work"
		},
		{
			"name": "MY_VAR",
			"value": "1",
			"note": "mine"
		},
)" + station_elements("\t\t", "\t") +
             R"(
	],
	"claudeCode.disableLoginPrompt": true, // set by the import
	"files.trimTrailingWhitespace": true,
}
)"},
    };
    // A failed ASSERT in check_change leaves only that function, so the other cases still run.
    for (const auto& c : cases) check_change(c);
}

// The rewrite is stricter than the lookup: a plain string among the variables, which
// claude_dir_override passes over, is refused here. So is a setting given twice, even with equal
// values.
TEST(VscodeChange, RefusesSettingsItCannotEdit) {
    const std::string bad_variable = "Claude VS Code 环境变量格式无效，未修改配置。";
    // In `{"a": 0x10}` the 0 at column 7 is a number by itself, so the error is placed at the x,
    // column 8.
    const ChangeCase cases[] = {
        {"a value that is a number",
         R"({"claudeCode.environmentVariables": [{"name": "MY_VAR", "value": 1}]})", bad_variable,
         true},
        {"an element that is a plain string",
         R"({"claudeCode.environmentVariables": ["MY_VAR=1"]})", bad_variable, true},
        {"an object instead of the array", R"({"claudeCode.environmentVariables": {}})",
         "claudeCode.environmentVariables 必须是数组，未修改配置。", true},
        {"the login prompt twice, both true",
         "{\n  \"claudeCode.disableLoginPrompt\": true,\n  \"claudeCode.disableLoginPrompt\": "
         "true\n}",
         "VS Code 中有重复的 claudeCode.disableLoginPrompt 设置，请合并后再导入。", true},
        {"the variables twice",
         R"({"claudeCode.environmentVariables": [], "claudeCode.environmentVariables": []})",
         "VS Code 中有重复的 claudeCode.environmentVariables 设置，请合并后再导入。", true},
        {"not JSON with comments", "{\"a\": 0x10}",
         "VS Code 用户设置不是有效 JSONC（{file} 第 1 行第 8 列），未修改配置。", true},
        {"not an object", "true", "VS Code 用户设置必须是对象，未修改配置。", true},
    };
    for (const auto& c : cases) check_change(c);
}

}  // namespace
}  // namespace ferrolink::vscode_config
