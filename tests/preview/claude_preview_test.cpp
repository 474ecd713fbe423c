/*
 * Checks what a setup preview reports before an import: whether tool search will be on, the
 * warnings in order, the details and the reason that blocks it. Each test prepares the fixture's
 * detected version, environment or settings files, builds a selection and passes it to run. The
 * desktop tests depend on the model verdicts, the mode and the version, while the Claude Code
 * tests add local settings and, outside the sandbox, the process environment. This state belongs
 * to the fixture, so a loop has to set it again for each row before it calls run. The last tests
 * compare the files the preview accepts with those the import accepts and check the error
 * positions.
 */
#include <optional>
#include <string>

#include "claude_config/claude_config.h"
#include "fixture.h"
#include "vscode_config/vscode_config.h"

namespace ferrolink::preview {
namespace {

namespace fs = std::filesystem;
using testing::replace_all;
using testing::set_file;
using testing::write_file;

// The messages are compared in full, so a change of wording in the product has to be repeated
// here.
constexpr const char* unknown_warning =
    "所选模型尚未全部完成工具按需加载验证。自动模式会完整加载 MCP "
    "定义，可能增加起始上下文；连接器不会偷偷发送收费测试请求。";
constexpr const char* unsupported_warning =
    "所选模型包含不支持工具按需加载的线路，将完整加载 MCP 工具定义；工具较多时起始上下文会增大。";
constexpr const char* manual_warning =
    "你已手动开启未经验证的工具按需加载；若对话或工具调用失败，请切回自动模式重新导入。";
// A reason that blocks the import, expected in the blocked field. The warning for unsupported
// models appears next to it and does not replace it.
constexpr const char* tool_search_reason =
    "所选模型包含已确认不支持工具按需加载的线路，请使用自动模式或关闭。";
constexpr const char* denied_warning =
    "本机权限禁止了 "
    "ToolSearch，已保留该权限规则。工具将完整加载；如需按需加载，请先调整权限再重新导入。";
constexpr const char* betas_warning =
    "本机禁用了实验性功能，工具按需加载无法生效。已保留你的设置；如需启用，请调整 "
    "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS 后重新导入。";
// Expected below 2.1.14, where tool search also goes off. The menu warning below has its own limit
// and changes nothing but the list of warnings.
constexpr const char* old_version_warning =
    "此 Claude Code 版本不在原生工具搜索开关支持范围内，请升级到最新版本后重新导入。";
constexpr const char* menu_warning =
    "当前 Claude Code 早于 2.1.242，不支持完整自定义模型菜单；请升级后使用本次勾选的多模型菜单。";
constexpr const char* desktop_upgrade_warning =
    "请升级 Claude 桌面版至 1.40609.0 "
    "或更新版本，再启用工具按需加载；旧版可能额外启用其他实验协议。";
// Used only when the version is unknown outside the sandbox. Tool search stays on in that case,
// unlike with a version known to be too old.
constexpr const char* desktop_unknown_warning =
    "无法自动确认 Claude 桌面版版本；请使用 1.40609.0 "
    "或更新版本。旧版可能忽略按需加载开关或同时启用其他实验协议。";
constexpr const char* on_summary = "工具按需加载已开启：先搜索，再加载需要的 MCP 工具。";
constexpr const char* off_summary = "工具按需加载已关闭：MCP 工具定义会完整进入上下文。";

const std::vector<std::string> three = {"claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5"};
// An empty Verdicts counts as supported on both points. The first member is about the conversation
// protocol and the second about tool search, so {Supported, Unknown} leaves only tool search in
// doubt.
const std::map<std::string, Verdicts> three_supported = {
    {"claude-sonnet-4-5", {}}, {"claude-opus-4-1", {}}, {"claude-haiku-4-5", {}}};

// The warnings after the detection's and before the Claude Code ones.
std::vector<std::string> with_detected(std::vector<std::string> warnings) {
    warnings.insert(warnings.begin(), "detected");
    return warnings;
}

// The Claude desktop app takes the decision from the verdicts and its version alone.
TEST_F(PreviewTest, ToolSearchFollowsTheVerdictsAndTheMode) {
    // Above the 1.40609.0 limit, so no version warning mixes with those from the verdicts.
    detected.version = "1.50000.0";
    struct Row {
        const char* name;
        std::vector<std::string> models;
        std::map<std::string, Verdicts> verdicts;
        ToolSearchMode mode;
        bool enabled;
        State state;
        std::vector<std::string> warnings;
        // Holds a single text. When a model fails on both points and the mode is Enabled, the
        // tool-search reason is the one shown.
        std::optional<std::string> blocked;
    };
    // The map is taken by value, so the shared three_supported stays as it is and a row gets its
    // own copy with one verdict replaced.
    auto plus = [](std::map<std::string, Verdicts> verdicts, std::string model, Verdicts verdict) {
        verdicts[model] = verdict;
        return verdicts;
    };
    // The added model has no entry in three_supported. A missing verdict counts as unknown, not as
    // supported.
    auto four = three;
    four.push_back("claude-unlisted");
    // The worst verdict decides for the whole selection: one unsupported model outweighs an
    // unknown one, and an unknown one outweighs the supported ones. Auto turns tool search on only
    // when the state is Supported. Enabled also accepts Unknown, with an extra warning, but is
    // blocked on Unsupported. The id can overrule a good verdict: claude-3-5-sonnet-latest is
    // unsupported although reported supported, while Claude-3-opus passes because the comparison
    // is case-sensitive. An unsupported protocol blocks without switching tool search off.
    const Row rows[] = {
        {"all supported, auto",
         three,
         three_supported,
         ToolSearchMode::Auto,
         true,
         State::Supported,
         {},
         {}},
        {"all supported, disabled",
         three,
         three_supported,
         ToolSearchMode::Disabled,
         false,
         State::Supported,
         {},
         {}},
        {"one unlisted, auto",
         four,
         three_supported,
         ToolSearchMode::Auto,
         false,
         State::Unknown,
         {unknown_warning},
         {}},
        {"one unlisted, enabled",
         four,
         three_supported,
         ToolSearchMode::Enabled,
         true,
         State::Unknown,
         {unknown_warning, manual_warning},
         {}},
        {"one unknown verdict, disabled",
         three,
         plus(three_supported, "claude-opus-4-1", {State::Supported, State::Unknown}),
         ToolSearchMode::Disabled,
         false,
         State::Unknown,
         {unknown_warning},
         {}},
        {"one unsupported verdict wins over unknown",
         four,
         plus(three_supported, "claude-opus-4-1", {State::Supported, State::Unsupported}),
         ToolSearchMode::Auto,
         false,
         State::Unsupported,
         {unsupported_warning},
         {}},
        {"a claude-3 id, though reported supported",
         {"claude-3-5-sonnet-latest"},
         {{"claude-3-5-sonnet-latest", {}}},
         ToolSearchMode::Auto,
         false,
         State::Unsupported,
         {unsupported_warning},
         {}},
        {"a claude-3 id, enabled",
         {"claude-3-5-sonnet-latest"},
         {{"claude-3-5-sonnet-latest", {}}},
         ToolSearchMode::Enabled,
         false,
         State::Unsupported,
         {unsupported_warning},
         tool_search_reason},
        {"an early haiku 4",
         {"claude-haiku-4-0-preview"},
         {{"claude-haiku-4-0-preview", {}}},
         ToolSearchMode::Auto,
         false,
         State::Unsupported,
         {unsupported_warning},
         {}},
        {"the id test is case-sensitive",
         {"Claude-3-opus"},
         {{"Claude-3-opus", {}}},
         ToolSearchMode::Auto,
         true,
         State::Supported,
         {},
         {}},
        {"unsupported messages block, naming the models in order",
         {"b-model", "a-model", "c-model"},
         {{"a-model", {State::Unsupported}}, {"b-model", {State::Unsupported}}, {"c-model", {}}},
         ToolSearchMode::Auto,
         true,
         State::Supported,
         {},
         "这些模型尚不支持当前客户端的对话协议：b-model、a-model。请选择其他模型或客户端。"},
        {"the tool-search reason comes after the protocol reason",
         {"a-model"},
         {{"a-model", {State::Unsupported, State::Unsupported}}},
         ToolSearchMode::Enabled,
         false,
         State::Unsupported,
         {unsupported_warning},
         tool_search_reason},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto preview =
            run(selection_for(Client::ClaudeDesktop, row.models, row.verdicts, row.mode));
        ASSERT_TRUE(preview.has_value()) << preview.error();
        // A complete expected preview is built, so the row also requires that the desktop client
        // gives no details. Comparing the JSON forms lets a failure show both previews in full.
        SetupPreview expected{.tool_search_enabled = row.enabled,
                              .tool_search_state = row.state,
                              .summary = row.enabled ? on_summary : off_summary,
                              .warnings = with_detected(row.warnings),
                              .blocked = row.blocked,
                              .details = {}};
        EXPECT_EQ(to_json(*preview), to_json(expected));
    }
}

// The limit is 1.40609.0, and the version is compared part by part: 1.40608.9 is too old although
// its last part is larger. An old version turns tool search off even when all models support it.
// An unknown version leaves it on and adds a warning only outside the sandbox.
TEST_F(PreviewTest, DesktopVersionDecides) {
    struct Row {
        std::optional<std::string> version;
        bool sandboxed;
        bool enabled;
        std::vector<std::string> warnings;
    };
    const Row rows[] = {
        {"1.40608.9", true, false, {desktop_upgrade_warning}},
        {"1.40609.0", false, true, {}},
        {std::nullopt, false, true, {desktop_unknown_warning}},
        {std::nullopt, true, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version.value_or("unknown") + (row.sandboxed ? ", sandboxed" : ""));
        detected.version = row.version;
        auto preview =
            run(selection_for(Client::ClaudeDesktop, three, three_supported), row.sandboxed);
        ASSERT_TRUE(preview.has_value()) << preview.error();
        EXPECT_EQ(preview->tool_search_enabled, row.enabled);
        EXPECT_EQ(preview->warnings, with_detected(row.warnings));
    }
    // Holds after all the runs above, including those outside the sandbox: the desktop client's
    // result must not depend on the process environment.
    EXPECT_FALSE(environment_consulted);
}

// Adds what the Claude Code tests share: the path of the settings file they write, and a short
// form of run that leaves only the results depending on local state.
class ClaudeCodePreview : public PreviewTest {
  protected:
    fs::path settings_file() const { return home.paths().claude_dir / "settings.json"; }

    // Whether tool search stays on for three supported models, and the warnings
    // the local settings and the version added.
    std::pair<bool, std::vector<std::string>> local_verdict(Client client, bool sandboxed = true) {
        auto preview = run(selection_for(client, three, three_supported), sandboxed);
        // A failing ASSERT returns without a value, which this function's return type does not
        // allow. So the failure is recorded here and the next line returns false with no warnings.
        EXPECT_TRUE(preview.has_value()) << preview.error();
        if (!preview) return {};
        // Skips the detection's warning and the general note about project settings and policies,
        // which come first for this selection. The preview must hold at least these two, since an
        // iterator past the end would be undefined. A selection that adds a capability note or a
        // cost warning would shift the positions, so it needs run itself.
        std::vector<std::string> added(preview->warnings.begin() + 2, preview->warnings.end());
        return {preview->tool_search_enabled, added};
    }
};

TEST_F(ClaudeCodePreview, DetailsAndClaudeCodeWarnings) {
    auto selection =
        selection_for(Client::Claude, {"claude-sonnet-4-5", "claude-haiku-4-5", "gpt-5"},
                      {{"claude-sonnet-4-5", {}}, {"claude-haiku-4-5", {}}, {"gpt-5", {}}});
    // The default model is also the fallback for roles without a choice. sonnet finds
    // claude-sonnet-4-5 among the selected models and opus is set by hand, but fable has neither
    // and falls back to claude-haiku-4-5.
    selection.default_model = "claude-haiku-4-5";
    selection.options.claude_models = {{"opus", "gpt-5"}};
    // A state file of the other entry point is what brings the last warning, about the settings
    // file both share. Its content can be an empty object.
    write_file(home.paths().state_file(Client::ClaudeVscode, false), "{}");
    // The note is expected right after the detection's warning and ahead of the cost and settings
    // notes.
    selection.capabilities.note = std::string(unverified_note);
    auto preview = run(selection);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(
        preview->details,
        (std::vector<std::string>{
            "轻量后台任务：claude-haiku-4-5；子代理：遵循子代理自身配置／当前会话。",
            "sonnet 别名：claude-sonnet-4-5", "opus 别名：gpt-5", "fable 别名：claude-haiku-4-5",
            "第三方网关关闭自动模式的服务端分类检查；保留权限审批设置。",
            "其他服务商的 15 个环境变量写为空值（CLAUDE_CODE_USE_* 云服务开关，以及 "
            "ANTHROPIC_API_KEY 等旧凭据、请求头和模型变量），使 Claude Code "
            "无法回退到其他凭据或服务商。",
            "写入的 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 也会关闭 Claude Code "
            "的自动更新；请不时运行 claude update 手动更新。",
            "配置位置：" + settings_file().string()}));
    EXPECT_EQ(
        preview->warnings,
        (std::vector<std::string>{
            "detected", std::string(unverified_note),
            "轻量后台任务也使用默认模型，费用按该模型计算；可在高级设置中选择已勾选的轻量模型。",
            "项目设置、组织管理策略和启动命令仍可能覆盖本机设置；重新启动客户端后可在 /context "
            "检查实际 MCP "
            "占用。设置了 alwaysLoad 的工具仍会提前加载。",
            "终端与 VS Code 共用 Claude Code "
            "设置，另一入口也已有恢复点；恢复时请检查共享文件，避免覆盖后来导入的线路。"}));
    EXPECT_TRUE(preview->tool_search_enabled);

    // This replaces the whole map, so the earlier opus choice is gone. haiku is now chosen by
    // hand: background tasks stay on claude-haiku-4-5 although the default moves to gpt-5, and the
    // warning about their cost no longer applies.
    selection.options.claude_models = {{"subagent", "gpt-5"}, {"haiku", "claude-haiku-4-5"}};
    selection.default_model = "gpt-5";
    preview = run(selection);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->details.front(), "轻量后台任务：claude-haiku-4-5；子代理：gpt-5。");
    EXPECT_EQ(preview->warnings.size(), 4u);  // no default-model cost warning
}

TEST_F(ClaudeCodePreview, LocalSettingsThatTurnToolSearchOff) {
    struct Row {
        const char* name;
        std::string settings;
        bool enabled;
        std::vector<std::string> warnings;
    };
    // The value is pasted in as raw JSON, so a string has to bring its own quotes. This lets the
    // rows tell "0" from a number or a boolean.
    auto betas = [](const char* value) {
        return std::string(R"({"env": {"CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS": )") + value + "}}";
    };
    // Depends on the setting being present, not on its value: a betas variable set to "0" still
    // brings this warning while tool search stays on.
    const std::string tuning =
        "检测到原有思考强度、上下文或实验兼容设置，已保留；若来自旧线路，可能限制模型能力或增加费用"
        "。";
    // Yes, ON, 1 and true switch the betas off, in either letter case and as string, number or
    // boolean. Other values do not, and 1.0 is not taken as 1. Deny rules are compared with their
    // case: ToolSearch with or without an argument, MCPSearch and * count, toolsearch does not.
    // When a rule and the variable both apply, only the rule's warning is given. Variables that
    // the import writes itself bring no warning, and a file with just a byte-order mark and a line
    // break counts as empty.
    const Row rows[] = {
        {"betas off: Yes", betas("\"Yes\""), false, {tuning, betas_warning}},
        {"betas off: 1", betas("1"), false, {tuning, betas_warning}},
        {"betas off: true", betas("true"), false, {tuning, betas_warning}},
        {"betas off: ON", betas("\"ON\""), false, {tuning, betas_warning}},
        {"betas on: \"0\"", betas("\"0\""), true, {tuning}},
        {"betas on: no", betas("\"no\""), true, {tuning}},
        {"betas on: 2", betas("2"), true, {tuning}},
        {"betas on: 1.0", betas("1.0"), true, {tuning}},
        {"betas on: false", betas("false"), true, {tuning}},
        {"ToolSearch( rule",
         R"json({"permissions": {"deny": ["Bash", "ToolSearch(mcp__x)"]}})json",
         false,
         {denied_warning}},
        {"MCPSearch rule", R"({"permissions": {"deny": ["MCPSearch"]}})", false, {denied_warning}},
        {"deny all", R"({"permissions": {"deny": ["*"]}})", false, {denied_warning}},
        {"lower-case rule", R"({"permissions": {"deny": ["toolsearch"]}})", true, {}},
        {"both: only the permission warning",
         R"({"permissions": {"deny": ["ToolSearch"]},
          "env": {"CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS": "1"}})",
         false,
         {tuning, denied_warning}},
        {"old effort setting", R"({"effortLevel": "high"})", true, {tuning}},
        {"variables the import itself sets are no leftovers",
         R"({"env": {"ENABLE_TOOL_SEARCH": "false", "CLAUDE_CODE_AUTO_MODE_SERVER": "0", "CLAUDE_CODE_DISABLE_ARTIFACT": "1"}})",
         true,
         {}},
        {"byte-order mark and a line break", "\xEF\xBB\xBF\n", true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Overwrites the file of the previous row, so each verdict comes from one set of settings.
        // The default sandboxed run leaves the process environment out.
        write_file(settings_file(), row.settings);
        const auto [enabled, warnings] = local_verdict(Client::Claude);
        EXPECT_EQ(enabled, row.enabled);
        EXPECT_EQ(warnings, row.warnings);
    }
}

TEST_F(ClaudeCodePreview, VsCodeCanTurnBetasOffAndWrapTheProcess) {
    const std::string wrapper_warning =
        "VS Code 使用自定义 Claude "
        "启动器；其版本、启动参数和环境可能覆盖本次设置，请重新加载窗口后确认。";
    struct Row {
        const char* settings;
        bool enabled;
        std::vector<std::string> warnings;
    };
    // The variables are a list of name and value objects, and an entry of another kind, such as
    // "junk", is passed over without an error. The variable brings only the betas warning here,
    // without the one about old settings. A comment and a trailing comma are accepted in this
    // file. A process wrapper warns but does not turn tool search off, and an empty one counts as
    // none.
    const Row rows[] = {
        {R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS", "value": "true"}]})",
         false,
         {betas_warning}},
        {R"({"claudeCode.environmentVariables": [{"name": "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS", "value": "0"},
             "junk", {"name": "OTHER", "value": "1"}]})",
         true,
         {}},
        {"// mine\n{\"claudeCode.claudeProcessWrapper\": \"/opt/wrap\",}\n",
         true,
         {wrapper_warning}},
        {R"({"claudeCode.claudeProcessWrapper": ""})", true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        write_file(home.paths().vscode_settings, row.settings);
        const auto [enabled, warnings] = local_verdict(Client::ClaudeVscode);
        EXPECT_EQ(enabled, row.enabled);
        EXPECT_EQ(warnings, row.warnings);
    }
    // The terminal client does not read VS Code's settings.
    EXPECT_TRUE(local_verdict(Client::Claude).first);
}

// The text quotes the detected version, so the expectation is built for each row.
std::string no_fable(const std::string& version) {
    return "Claude Code " + version +
           " 没有 fable 别名：本次写入的 fable 角色模型不会生效；2.1.220 "
           "起支持，请升级后重新导入。";
}

// Three limits apply independently: tool search from 2.1.14, the fable alias from 2.1.220 and the
// full model menu from 2.1.242. Warnings add up in a fixed order, so 2.1.13 gets all three and
// 2.1.220 only the one about the menu. An unknown version is treated as recent enough and brings
// no warning.
TEST_F(ClaudeCodePreview, ClaudeCodeVersionsDecide) {
    struct Row {
        std::optional<std::string> version;
        bool enabled;
        std::vector<std::string> warnings;
    };
    const Row rows[] = {
        {"2.1.13", false, {old_version_warning, menu_warning, no_fable("2.1.13")}},
        {"2.1.14", true, {menu_warning, no_fable("2.1.14")}},
        {"2.1.219", true, {menu_warning, no_fable("2.1.219")}},
        {"2.1.220", true, {menu_warning}},
        {"2.1.242", true, {}},
        {std::nullopt, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version.value_or("unknown"));
        detected.version = row.version;
        const auto [enabled, warnings] = local_verdict(Client::Claude);
        EXPECT_EQ(enabled, row.enabled);
        EXPECT_EQ(warnings, row.warnings);
    }
}

TEST_F(ClaudeCodePreview, TheProcessEnvironmentOutsideTestMode) {
    // Each entry checks one rule. The empty ANTHROPIC_BASE_URL and the unrelated PATH must not be
    // listed. "on" has to switch the betas off from here as it does in the settings file. The
    // PROVIDER_MANAGED_BY_HOST variable is not listed either, but it blocks the import.
    environment = {{"ANTHROPIC_API_KEY", "sk-inherited-secret"},
                   {"PATH", "/usr/bin"},
                   {"ANTHROPIC_BASE_URL", ""},
                   {"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "8000"},
                   {"AWS_PROFILE", "work"},
                   {"CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS", "on"},
                   {"CLAUDE_CODE_PROVIDER_MANAGED_BY_HOST", "true"}};
    // The names appear in the order of the environment, not sorted: AWS_PROFILE comes after
    // CLAUDE_CODE_MAX_OUTPUT_TOKENS.
    const std::string inherited =
        "检测到进程继承的服务商环境变量：ANTHROPIC_API_KEY、CLAUDE_CODE_MAX_OUTPUT_TOKENS、AWS_"
        "PROFILE、"
        "CLAUDE_CODE_DISABLE_EXPERIMENTAL_"
        "BETAS。新配置会清空常见旧凭据与路由；终端启动脚本、其他进程和组织设置仍需在重启后核对。";

    auto sandboxed = run(selection_for(Client::Claude, three, three_supported), true);
    ASSERT_TRUE(sandboxed.has_value()) << sandboxed.error();
    // The sandboxed run must not even look at the environment. Otherwise the entries above would
    // turn tool search off and block the preview.
    EXPECT_FALSE(environment_consulted);
    EXPECT_TRUE(sandboxed->tool_search_enabled);
    EXPECT_EQ(sandboxed->blocked, std::nullopt);

    auto real = run(selection_for(Client::Claude, three, three_supported), false);
    ASSERT_TRUE(real.has_value()) << real.error();
    EXPECT_FALSE(real->tool_search_enabled);
    // Looks only at the end of the list, where the environment's warnings come after the general
    // ones. The betas warning precedes the list of inherited names.
    EXPECT_EQ(std::vector<std::string>(real->warnings.end() - 2, real->warnings.end()),
              (std::vector<std::string>{betas_warning, inherited}));
    EXPECT_EQ(real->blocked, "当前 Claude Code 由宿主应用管理服务商，请在宿主中修改配置。");
    // The preview may show the names of inherited variables but never their values. Searching the
    // whole JSON covers the warnings, the details and the blocking reason at once.
    EXPECT_EQ(to_json(*real).dump().find("sk-inherited-secret"), std::string::npos);

    // Names that are not UTF-8 are shown with replacement characters, never dropped or fatal.
    environment = {{"ANTHROPIC_\xFF", "x"}};
    real = run(selection_for(Client::Claude, three, three_supported), false);
    ASSERT_TRUE(real.has_value()) << real.error();
    // The byte FF cannot occur in UTF-8. The bytes EF BF BD expected in its place are the
    // replacement character U+FFFD.
    EXPECT_NE(real->warnings.back().find("ANTHROPIC_\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(real->blocked, std::nullopt);
}

// The import patches the very files the preview read, so the two agree on every
// file: what one refuses the other refuses, with two byte-order marks as with none.
TEST_F(ClaudeCodePreview, AcceptsTheSettingsFilesTheImportAccepts) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Row {
        const char* name;
        std::string contents;
        bool claude_code;  // accepted as Claude Code settings
        bool vscode;       // accepted as VS Code settings
    };
    // Up to two leading byte-order marks are skipped when an object follows. Without an object the
    // readers differ: Claude Code settings may be blank with or without marks, VS Code settings
    // only without. Blank means JSON's own whitespace, so a form feed or a no-break space is an
    // error, and so is a mark that follows a blank. Comments are accepted only in the VS Code
    // file.
    const Row rows[] = {
        {"an object", "{\"a\": 1}", true, true},
        {"a mark and an object", bom + "{}", true, true},
        {"two marks and an object", bom + bom + "{\"a\": 1}", true, true},
        {"blanks", " \r\n", true, true},
        {"a mark and blanks", bom + "\n", true, false},
        {"two marks and blanks", bom + bom + "\n", true, false},
        {"a form feed", "\f", false, false},
        {"a no-break space", "\xC2\xA0", false, false},
        {"a mark after a blank", " " + bom + "{}", false, false},
        {"a comment", "// c\n{}", false, true},
    };
    const auto selection = selection_for(Client::Claude, three, three_supported);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(settings_file(), row.contents);
        // Both files get the same bytes, though the selection is for the terminal client. Its
        // preview follows the claude_code column even when the VS Code file is unusable, as in the
        // rows with a mark and blanks.
        write_file(home.paths().vscode_settings, row.contents);
        EXPECT_EQ(run(selection).has_value(), row.claude_code);
        auto settings = claude_config::read_settings(home.paths());
        EXPECT_EQ(settings.has_value(), row.claude_code);
        if (settings) {
            // Reading is only half of the import. What the reader accepts must also be something
            // the change can be applied to, for example a blank file with no object in it.
            EXPECT_TRUE(claude_config::settings_change(*settings, selection, true).has_value());
        }
        auto vscode = vscode_config::read(home.paths());
        EXPECT_EQ(vscode.has_value(), row.vscode);
        if (vscode) {
            // The document is moved into the change and must not be used after this line, so
            // has_value is checked before.
            EXPECT_TRUE(vscode_config::change(std::move(*vscode), selection, true).has_value());
        }
    }
}

// A failed preview must say where the file is broken, and {file} is replaced by the real path
// before comparing. A text that ends too early is reported just past its end: {"env": with its
// space has eight characters, so the column is 9. Two byte-order marks count as columns 1 and 2,
// which puts the x in {"名": x} at column 9. Valid JSON of the wrong shape, such as a list or a
// string for env, gets a message without a position.
TEST_F(ClaudeCodePreview, FailsOnSettingsItCannotUse) {
    struct Row {
        const char* settings;
        const char* message;
    };
    const Row rows[] = {
        {"{\"env\": ", "Claude Code 设置不是有效 JSON（{file} 第 1 行第 9 列），配置尚未写入。"},
        {"// comment\n{}",
         "Claude Code 设置不是有效 JSON（{file} 第 1 行第 1 列），配置尚未写入。"},
        // Columns count characters, the byte-order marks the reading skips among them.
        {"\xEF\xBB\xBF{\n \"名字\": x}",
         "Claude Code 设置不是有效 JSON（{file} 第 2 行第 8 列），配置尚未写入。"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"名\": x}",
         "Claude Code 设置不是有效 JSON（{file} 第 1 行第 9 列），配置尚未写入。"},
        {R"({"env": "ANTHROPIC_API_KEY=x"})",
         "Claude Code 设置及 env 必须是 JSON 对象，未修改配置。"},
        {"[]", "Claude Code 设置及 env 必须是 JSON 对象，未修改配置。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        write_file(settings_file(), row.settings);
        auto preview = run(selection_for(Client::Claude, three, three_supported));
        ASSERT_FALSE(preview.has_value());
        EXPECT_EQ(preview.error(), replace_all(row.message, "{file}", settings_file().string()));
    }
    // The last row left a list in the Claude Code settings, which fails by itself. It is taken
    // away so that the VS Code file is the only possible cause.
    set_file(settings_file(), std::nullopt);
    // The text ends after one character, so the error is placed at column 2.
    write_file(home.paths().vscode_settings, "{");
    auto preview = run(selection_for(Client::ClaudeVscode, three, three_supported));
    ASSERT_FALSE(preview.has_value());
    EXPECT_EQ(preview.error(), "VS Code 用户设置不是有效 JSONC（" +
                                   home.paths().vscode_settings.string() +
                                   " 第 1 行第 2 列），未修改配置。");

    auto selection = selection_for(Client::Claude, three, three_supported);
    // This option is for another client and is refused, not ignored. The VS Code file is still
    // broken here, but the terminal client does not read it, so the option's message is the one
    // returned.
    selection.options.web_search = setup_options::WebSearchMode::Live;
    EXPECT_EQ(run(selection).error(), "此联网搜索设置仅适用于 Codex。");
}

}  // namespace
}  // namespace ferrolink::preview
