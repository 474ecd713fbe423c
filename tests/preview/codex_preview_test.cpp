/*
 * Checks the preview of a Codex import: the summary, warnings, block and details a user would see
 * before anything is imported. A test writes config.toml into a private home, builds a selection,
 * and lets the fixture's run validate the options, read the files and compute the preview. The
 * fixture's detected member stands for the client detection and is read on each run, so changing
 * it between runs changes the next result. Warnings are compared as ordered lists, with the
 * detection's first and the project warning last. The last two tests cover the JSON form of a
 * preview and the version comparison.
 */
#include <optional>
#include <string>

#include "fixture.h"

namespace ferrolink::preview {
namespace {

using setup_options::WebSearchMode;
using testing::set_file;

constexpr const char* detail_line = "API 密钥绑定到当前服务商；保留原官方登录和凭据存储方式。";
constexpr const char* search_warning =
    "联网搜索需要线路支持对应工具；模型目录不能证明搜索可用，搜索还可能产生额外费用。";
constexpr const char* reserved_warning =
    "检测到占用 Codex 保留名称的旧服务商表，将备份并移除这些不兼容表；其他服务商配置保留。";
constexpr const char* tuning_warning =
    "已保留原有全局容量、思考或输出偏好；这些设置可能覆盖按模型生成的能力，请确认它们也适合新线路"
    "。";
constexpr const char* project_warning =
    "项目 .codex/config.toml、启动参数和组织策略仍可覆盖本机配置；请在新会话中确认生效的服务商。";
constexpr const char* profile_reason = "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";

// Only the search word varies between the expected summaries: 关闭 for off, 缓存 for cached, 实时 for
// live.
std::string summary(const char* search) {
    return std::string("保留图片、上下文和思考能力；联网搜索：") + search + "。";
}

class CodexPreview : public PreviewTest {
  protected:
    // The file has to be in place before run, which reads the client's files itself. An empty
    // optional leaves the home without a config.toml.
    Result<SetupPreview> preview_of(const std::optional<std::string>& config,
                                    WebSearchMode mode = WebSearchMode::Preserve) {
        set_file(home.paths().codex_dir / "config.toml", config);
        auto selection = selection_for(Client::CodexDesktop, {"gpt-5"});
        selection.options.web_search = mode;
        return run(selection);
    }
};

TEST_F(CodexPreview, SummaryWarningsAndBlockingReason) {
    struct Row {
        const char* name;
        std::optional<std::string> config;
        WebSearchMode mode;
        std::string summary;
        std::vector<std::string> warnings;  // after the detection's
        std::optional<std::string> blocked;
    };
    // Preserve takes the search state from the file, so "live" gives 实时 and a missing key gives
    // 关闭, while an explicit mode wins: "live" with Cached gives 缓存. A profile blocks only when it
    // is text that is not blank; a space and a tab, or the number 1, do not. Reserved provider
    // names are found both under a table header and in an inline table, and my-relay is left
    // alone.
    const Row rows[] = {
        {"no config.toml",
         std::nullopt,
         WebSearchMode::Preserve,
         summary("关闭"),
         {project_warning},
         std::nullopt},
        {"live search kept",
         "web_search = \"live\"\n",
         WebSearchMode::Preserve,
         summary("实时"),
         {search_warning, project_warning},
         std::nullopt},
        {"cached search chosen",
         "web_search = \"live\"\n",
         WebSearchMode::Cached,
         summary("缓存"),
         {search_warning, project_warning},
         std::nullopt},
        {"a named profile blocks",
         "profile = \"work\"\n",
         WebSearchMode::Disabled,
         summary("关闭"),
         {project_warning},
         profile_reason},
        {"a blank profile does not",
         "profile = \" \t\"\n",
         WebSearchMode::Preserve,
         summary("关闭"),
         {project_warning},
         std::nullopt},
        {"a profile that is no text does not",
         "profile = 1\n",
         WebSearchMode::Preserve,
         summary("关闭"),
         {project_warning},
         std::nullopt},
        {"a reserved provider table",
         "[model_providers.ollama]\nbase_url = \"http://localhost\"\n",
         WebSearchMode::Preserve,
         summary("关闭"),
         {reserved_warning, project_warning},
         std::nullopt},
        {"a reserved provider in an inline table",
         "model_providers = { openai = { name = \"x\" } }\n",
         WebSearchMode::Preserve,
         summary("关闭"),
         {reserved_warning, project_warning},
         std::nullopt},
        {"a provider of the user's own",
         "[model_providers.my-relay]\nname = \"mine\"\n",
         WebSearchMode::Preserve,
         summary("关闭"),
         {project_warning},
         std::nullopt},
        {"global capacity settings",
         "model_verbosity = \"low\"\n",
         WebSearchMode::Preserve,
         summary("关闭"),
         {tuning_warning, project_warning},
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto preview = preview_of(row.config, row.mode);
        ASSERT_TRUE(preview.has_value()) << preview.error();
        // The fixture's detection contributes this one warning, and it must precede those the
        // preview adds itself.
        std::vector<std::string> warnings = {"detected"};
        warnings.insert(warnings.end(), row.warnings.begin(), row.warnings.end());
        // Tool search stays off and Unknown in all rows, as the selection carries no verdicts and
        // the Codex preview reports none.
        SetupPreview expected{.tool_search_enabled = false,
                              .tool_search_state = State::Unknown,
                              .summary = row.summary,
                              .warnings = warnings,
                              .blocked = row.blocked,
                              .details = {detail_line}};
        // Comparing the JSON covers all six fields at once, so an unexpected extra warning fails a
        // row just as a missing one does.
        EXPECT_EQ(to_json(*preview), to_json(expected));
    }
}

TEST_F(CodexPreview, AProfileOverridesTheDetectionsBlockAndVerdictsNeverBlock) {
    detected.blocked = "detection block";
    auto preview = preview_of("profile = \"work\"\n");
    ASSERT_TRUE(preview.has_value()) << preview.error();
    // The profile's reason replaces the detection's; the two are not joined.
    EXPECT_EQ(preview->blocked, profile_reason);

    // Both earlier causes of a block are removed here, so a block in the second half could only
    // come from the verdicts.
    detected.blocked.reset();
    set_file(home.paths().codex_dir / "config.toml", std::nullopt);
    // The least favourable input: messages and tool search both Unsupported, with tool search
    // explicitly Enabled. The Codex preview still neither blocks nor reports a tool search state.
    auto selection = selection_for(Client::Codex, {"gpt-5"},
                                   {{"gpt-5", {State::Unsupported, State::Unsupported}}},
                                   ToolSearchMode::Enabled);
    preview = run(selection);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->blocked, std::nullopt);
    EXPECT_EQ(preview->tool_search_state, State::Unknown);
    EXPECT_FALSE(preview->tool_search_enabled);
}

// The web-search gap of a release concerns only a selection that turns search on.
TEST_F(CodexPreview, AReleaseWithoutTopLevelWebSearchIsNamedWhenSearchIsOn) {
    // The text names the detected release as well as the first one that reads the key, so it
    // depends on detected.version below.
    const std::string gap =
        "Codex 0.80.0 不读取顶层 web_search：本次的联网搜索设置不会生效；0.100.0 "
        "起支持，请升级后重新导入。";
    set_file(home.paths().codex_dir / "config.toml", std::nullopt);
    auto selection = selection_for(Client::Codex, {"gpt-5"});
    selection.options.web_search = WebSearchMode::Live;
    detected.version = "0.80.0";
    auto preview = run(selection);
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->warnings,
              (std::vector<std::string>{"detected", search_warning, gap, project_warning}));

    // The version is still 0.80.0 here; turning search off removes the gap warning together with
    // the general search warning.
    selection.options.web_search = WebSearchMode::Disabled;
    EXPECT_EQ(run(selection)->warnings, (std::vector<std::string>{"detected", project_warning}));
    selection.options.web_search = WebSearchMode::Live;
    // The first supporting release itself must not warn. The parts have to be compared as numbers:
    // as text, "0.100.0" would sort before "0.80.0".
    detected.version = "0.100.0";
    EXPECT_EQ(run(selection)->warnings,
              (std::vector<std::string>{"detected", search_warning, project_warning}));
}

// `codex --profile NAME` layers NAME.config.toml over config.toml: a profile file that picks
// its own route bypasses the import, which is the user's choice to make.
TEST_F(CodexPreview, ProfileFilesThatChooseTheirOwnRouteAreNamed) {
    const auto dir = home.paths().codex_dir;
    set_file(dir / "config.toml", "model = \"gpt-5\"\n");
    // This file and the next two each hold one setting that is enough to be named: a provider
    // choice, a provider's base_url, or a model catalog.
    set_file(dir / "work.config.toml", "model_provider = \"corp\"\n");
    set_file(dir / "b.config.toml", "[model_providers.corp]\nbase_url = \"https://corp\"\n");
    set_file(dir / "a.config.toml", "model_catalog_json = \"/x.json\"\n");
    // None of the files from here on may be named: an unrelated setting, a provider table without
    // a base_url, and a file that does not parse, which must not fail the preview either.
    // model.toml lacks the .config.toml ending, and .config.toml has no profile name before it.
    set_file(dir / "quiet.config.toml", "approval_policy = \"never\"\n");
    set_file(dir / "named.config.toml", "[model_providers.corp]\nname = \"corp\"\n");
    set_file(dir / "broken.config.toml", "model = \n");
    set_file(dir / "model.toml", "model = \"gpt-5\"\n");
    set_file(dir / ".config.toml", "model = \"gpt-5\"\n");
    auto preview = run(selection_for(Client::Codex, {"gpt-5"}));
    ASSERT_TRUE(preview.has_value()) << preview.error();
    EXPECT_EQ(preview->blocked, std::nullopt);
    // One warning covers all the files, with names sorted: they were created as work, b, a and are
    // listed as a, b, work.
    EXPECT_EQ(preview->warnings,
              (std::vector<std::string>{
                  "detected",
                  "Codex 配置目录中的 profile 文件 a.config.toml、b.config.toml、work.config.toml "
                  "设置了自己的服务商、模型或模型目录；用 --profile 启动这些 profile "
                  "时会绕过本次导入。",
                  project_warning}));
}

TEST_F(CodexPreview, FailsOnSettingsItCannotUse) {
    const std::string config_path = (home.paths().codex_dir / "config.toml").string();
    struct Row {
        const char* config;
        // Only the start is compared, because the parser's own wording follows the position in the
        // second row.
        std::string message_start;
    };
    const Row rows[] = {
        {"web_search = true\n", "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。"},
        {"[a]\n[a]\n", "无法解析 " + config_path + "（第 2 行第 1 列）: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.config);
        auto preview = preview_of(row.config);
        ASSERT_FALSE(preview.has_value());
        EXPECT_TRUE(preview.error().starts_with(row.message_start)) << preview.error();
    }
    // The last row's unparseable config.toml is still on disk, yet the options error comes back,
    // because run validates the options before it reads any file.
    auto selection = selection_for(Client::Codex, {"gpt-5"});
    selection.options.claude_models = {{"opus", "gpt-5"}};
    EXPECT_EQ(run(selection).error(), "Codex 不接受 Claude 专用配置。");
}

// Comparing the dumped text pins the key order too, and shows that blocked is written as null
// rather than left out.
TEST(SetupPreviewJson, KeysInOrderAndNullWhenNotBlocked) {
    SetupPreview preview{.tool_search_enabled = true,
                         .tool_search_state = State::Supported,
                         .summary = "s",
                         .warnings = {"w"},
                         .blocked = std::nullopt,
                         .details = {"d1", "d2"}};
    EXPECT_EQ(
        to_json(preview).dump(),
        R"({"toolSearchEnabled":true,"toolSearchState":"supported","summary":"s","warnings":["w"],)"
        R"("blocked":null,"details":["d1","d2"]})");
    preview.blocked = "b";
    EXPECT_EQ(to_json(preview)["blocked"], "b");
}

TEST(VersionBefore, ReadsThreeNumericParts) {
    struct Row {
        const char* version;
        bool before_2_1_14;
    };
    // A version that cannot be read counts as not before, as with "2.1", "2.1.x" or a trailing
    // space. Text after the third number is ignored when it starts with a dash or a dot, so
    // "2.1.14-beta" equals 2.1.14 and is not before it. A leading plus and leading zeros are
    // accepted: "2.1.013" reads as 2.1.13. 4294967295 is the largest 32-bit value and 4294967296
    // is one past it; neither may wrap round to a small number.
    const Row rows[] = {
        {"2.1.13", true},      {"2.1.14", false},         {"2.1.14-beta", false},
        {"2.1.13-rc.1", true}, {"2.1.14.7", false},       {"2.0.999", true},
        {"1.99.99", true},     {"3.0.0", false},          {"+2.1.13", true},
        {"2.1", false},        {"2.1.x", false},          {"2.1.", false},
        {"", false},           {"2..13", false},          {"-2.1.13", false},
        {"2.1.13 ", false},    {"4294967295.0.0", false}, {"4294967296.0.0", false},
        {"2.1.013", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(version_before(row.version, {2, 1, 14}), row.before_2_1_14) << row.version;
    }
    // The middle part decides here, 40608 against 40609, although the last part, 9, is greater
    // than 0.
    EXPECT_TRUE(version_before("1.40608.9", {1, 40609, 0}));
    EXPECT_FALSE(version_before("1.40609.0", {1, 40609, 0}));
}

}  // namespace
}  // namespace ferrolink::preview
