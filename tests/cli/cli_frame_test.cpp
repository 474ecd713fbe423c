// The command line as people meet it, through the real executable: wrong usage in one
// line (with a suggestion, or as JSON), options before the command, the command to
// run where the system's message points at the window, models the client cannot
// take, hostile text made harmless, files that are not files, and the frame's words
// in Chinese under a Chinese locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_fixture.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

// Each case runs twice, plain and with --json. Both runs expect exit status 2, but the message
// goes to stderr in the first and to stdout as a document in the second.
TEST_F(CliTest, WrongUsageOfTheProgramIsOneLineThatNeverRepeatsAKey) {
    const std::string home = m_home.string();
    // Cases that put a key in the arguments use key_in_argv, and their expected lines name the
    // option or the position instead of quoting it. In the --bridge case, --bridge is position 1,
    // so the key after it is reported as position 2.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"stauts"}, "ferrolink: unknown command 'stauts' (did you mean 'status'?)"},
        {{"--home", home, "modles"},
         "ferrolink: unknown command 'modles' (did you mean 'models'?)"},
        {{"--bridge", key_in_argv},
         "ferrolink: unexpected argument in position 2; the commands are status, models, diff, "
         "import, restore, keys, switch"},
        {{std::string("--key=") + key_in_argv},
         "ferrolink: --key is refused: a key on the command line can be read by other users in the "
         "process list and stays in the shell history; set FERROLINK_API_KEY or pipe it with "
         "--key-stdin"},
        {{"--frobnicate"}, "ferrolink: unknown option --frobnicate"},
        {{"status", "--hoem", home},
         "ferrolink status: unknown option --hoem (did you mean --home?)"},
        {{"models", "--client", "cladue", "--station", m_station.url()},
         "ferrolink models: unknown client (did you mean 'claude'?); use one of codex, "
         "codex-desktop, claude, claude-desktop, claude-vscode"},
        {{"status", std::string("-k") + key_in_argv},
         "ferrolink status: -k is refused: a key on the command line can be read by other users "
         "in the process list and stays in the shell history; set FERROLINK_API_KEY or pipe it "
         "with --key-stdin"},
    };
    for (const auto& c : cases) {
        const Finished finished = run(c.args, api_key);
        EXPECT_EQ(finished.status, 2) << c.line;
        // The prefix decides which help is pointed to. "ferrolink status: ..." has its first colon
        // at index 16 and the command starts at index 10, so substr(10, 6) gives "status".
        // "ferrolink: ..." has no space after the program name and gets the general help.
        const bool command = c.line.starts_with("ferrolink ");
        const std::string see =
            command ? " (see ferrolink " + c.line.substr(10, c.line.find(':') - 10) + " --help)\n"
                    : " (see ferrolink --help)\n";
        EXPECT_EQ(finished.err, c.line + see);
        EXPECT_EQ(finished.out, "");
        // run() searches only for api_key, so the key typed as an argument needs a search of its
        // own.
        EXPECT_EQ(finished.err.find(key_in_argv), std::string::npos);

        // With --json, a script gets the message as a document too.
        std::vector<std::string> with_json = c.args;
        // Added at the end so that the other arguments keep their positions and "position 2" still
        // means the same one. It also shows that --json takes effect when it comes after the
        // argument that is wrong.
        with_json.push_back("--json");
        const Finished json = run(with_json, api_key);
        EXPECT_EQ(json.status, 2);
        // Cuts at the first ": " only, so a message with a colon of its own, such as "--key is
        // refused: a key on ...", stays whole. The document carries neither the program prefix nor
        // the "(see ...)" hint.
        const std::string message = c.line.substr(c.line.find(": ") + 2);
        EXPECT_EQ(Json::parse(json.out), Json({{"error", message}})) << json.out;
    }
}

TEST_F(CliTest, OptionsComeBeforeTheCommandToo) {
    const Finished before = run({"--home", m_home.string(), "--json", "status"});
    ASSERT_EQ(before.status, 0) << before.err;
    const Finished after = run({"status", "--home", m_home.string(), "--json"});
    EXPECT_EQ(before.out, after.out);
    // The comparison above would also hold if both orders lost the same option, so one value is
    // checked by itself.
    EXPECT_EQ(Json::parse(before.out)["status"]["sandbox"], true);
}

// The system's messages are written for the window; the command line keeps them and
// adds the command to run, or names the models they leave unnamed.
TEST_F(CliTest, AddsTheCommandToRunAndNamesTheModels) {
    load_fixture("codex");
    const std::string home = m_home.string(), url = m_station.url();
    // The shared options go first, so a case can end with --model and several values after it.
    auto import = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"import", "--yes", "--home", home, "--station", url};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Each expected text is the system's message followed by the lines the command line adds. The
    // second case has two faults at once: nosuch is not in the catalog and gpt-5.4 is given twice.
    // Each gets its own line, and the repeated model is named once. In the third,
    // claude-sonnet-4-5 fits the patterns, so only gpt-5.4 is listed.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {import({"--client", "claude", "--model", "claude-sonnet-4-5", "--role",
                 "haiku=claude-haiku-4-5"}),
         "用途模型必须来自本次已勾选的模型，请重新选择。\n"
         "--role haiku=claude-haiku-4-5: claude-haiku-4-5 is not among the --model values\n"},
        {import({"--client", "codex", "--model", "gpt-5.4", "nosuch", "gpt-5.4"}),
         "所选模型不在本次密钥返回的目录中，或存在重复选择。请重新获取模型。\n"
         "not offered by the station: nosuch\n"
         "given more than once: gpt-5.4\n"},
        {import({"--client", "claude-desktop", "--model", "claude-sonnet-4-5", "gpt-5.4"}),
         "Claude 桌面版需要 claude-sonnet-*、claude-opus-*、claude-haiku-* 或 claude-fable-* 模型 "
         "ID。请只勾选兼容模型；其他别名需要中转站提供 Claude 路由。\n"
         "claude-desktop cannot take: gpt-5.4\n"},
    };
    for (const auto& c : cases) {
        const Finished finished = run(c.args);
        // A selection that is refused ends with 1, while wrong usage in the first test ends with
        // 2.
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, c.err);
    }

    // An interrupted import: the window says to click restore, the command line says
    // what to run.
    fs::create_directories(m_home / ".ferrolink");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts. It is created after the loop above, whose cases expect other messages.
    std::ofstream(m_home / ".ferrolink/codex.pending.json") << "{}";
    // The pending file is codex's, yet it stops an import for codex-desktop, and the suggested
    // restore names codex. The suggestion repeats --home so that it acts on the same home as the
    // import.
    const Finished pending = run(import({"--client", "codex-desktop", "--model", "gpt-5.4"}));
    EXPECT_EQ(pending.status, 1);
    EXPECT_EQ(pending.err,
              "上次导入被中断，请先点击恢复配置。\nrun: ferrolink restore --client codex --home " +
                  home + "\n");
}

// What the import would refuse shows in the preview, and nothing is prepared.
TEST_F(CliTest, ADiffThatTheImportWouldRefuseShowsWhyAndNoDiff) {
    const std::string config_dir = (m_home / ".config/Claude").string();
    fs::create_directories(config_dir);
    // The comma where a value should be is the seventh character of {"a": ,} and gives the column
    // 7 expected below.
    std::ofstream(config_dir + "/claude_desktop_config.json") << "{\"a\": ,}";
    const Finished finished = run({"diff", "--home", m_home.string(), "--client", "claude-desktop",
                                   "--station", m_station.url(), "--model", "claude-sonnet-4-5"});
    // The position appears twice, once in the system's Chinese wording and once in the parser's
    // own text that follows it.
    const std::string reason = "无法解析 " + config_dir +
                               "/claude_desktop_config.json（第 1 行第 7 列）: expected value at "
                               "line 1 column 7";
    EXPECT_EQ(finished.status, 1);
    EXPECT_NE(finished.out.find("Blocked: " + reason + "\n"), std::string::npos) << finished.out;
    // "+++" starts a header line of a unified diff, so its absence shows that no diff was printed
    // beside the reason.
    EXPECT_EQ(finished.out.find("+++"), std::string::npos) << finished.out;
    EXPECT_EQ(finished.err, reason + "\n");
}

TEST_F(CliTest, AConfigurationFileThatIsADirectoryIsSaidToBeOne) {
    // create_directories makes the last path component a directory too, so config.toml itself
    // becomes one.
    fs::create_directories(m_home / ".codex/config.toml");
    const std::string message = (m_home / ".codex/config.toml").string() +
                                " 不是普通文件（是目录），无法读取；请移走或改名后再试。";
    const Finished status = run({"status", "--home", m_home.string()});
    // An unreadable configuration is something status reports, not a failure of status, so it
    // still exits with 0. The diff below needs the file's content and exits with 1.
    EXPECT_EQ(status.status, 0) << status.err;
    // After the client come installed, version, backup, interrupted import and configuration file,
    // the order of the Chinese heading in the last test.
    EXPECT_NE(
        status.out.find("codex           yes        -        no      no       cannot be read\n"),
        std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("codex: " + message + "\n"), std::string::npos) << status.out;
    // The JSON field holds the bare message, without the "codex: " that the printed line puts
    // before it.
    EXPECT_EQ(client_status("codex")["configProblem"], message);

    const Finished diff = run({"diff", "--home", m_home.string(), "--client", "codex", "--station",
                               m_station.url(), "--model", "gpt-5.4"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_EQ(diff.err, message + "\n");
}

// A station whose texts try to drive the terminal, and models no client can take.
StationAnswers hostile_answers() {
    return {
        .catalog = R"({"object":"list","data":[
                {"id":"claude-sonnet-4-5","display_name":"Claude \u202eSonnet"},
                {"id":"claude-opus-4-1"},
                {"id":"gpt-5.4"},
                {"id":"text-embedding-3-small"},
                {"id":"gpt-image-1"}]})",
        .capabilities = R"({"object":"quorvale.connect_capabilities","schema_version":1,"models":{
                "claude-sonnet-4-5":{"messages":{"status":"supported"},
                    "claude_tool_search":{"status":"unknown","reason":"\u001b]0;owned\u0007\u001b[2J\r\nfake prompt $ "}},
                "claude-opus-4-1":{"messages":{"status":"unsupported","reason":"no route"},
                    "claude_tool_search":{"status":"unsupported"}}}})"};
}

class HostileStationTest : public CliTest {
  protected:
    // The answers pass through the base constructor because the station receives them when it is
    // constructed there.
    HostileStationTest() : CliTest(hostile_answers()) {}
};

TEST_F(HostileStationTest, ModelsMarksWhatTheClientCannotTakeAndEscapesControls) {
    const Finished claude = run(
        {"models", "--home", m_home.string(), "--client", "claude", "--station", m_station.url()});
    ASSERT_EQ(claude.status, 0) << claude.err;
    EXPECT_EQ(claude.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(claude.out.find('\x07'), std::string::npos);
    EXPECT_EQ(claude.out.find('\r'), std::string::npos);
    EXPECT_EQ(claude.out.find("\xE2\x80\xAE"), std::string::npos);  // U+202E
    const std::string expected_table =
        "ID                      NAME                 MESSAGES     TOOL SEARCH  NOTE\n"
        "claude-sonnet-4-5       Claude \\u202eSonnet  supported    unknown\n"
        "claude-opus-4-1                              unsupported  unsupported  refused by the "
        "import\n"
        "gpt-5.4                                      unknown      unknown\n"
        "text-embedding-3-small                       unknown      unknown      refused by the "
        "import\n"
        "gpt-image-1                                  unknown      unknown      refused by the "
        "import\n";
    EXPECT_NE(claude.out.find(expected_table), std::string::npos) << claude.out;
    // Below the table, each reason once, in the import's words, with its models.
    EXPECT_NE(
        claude.out.find("Why the import would refuse them:\n"
                        "  - claude-opus-4-1: 这些模型尚不支持当前客户端的对话协议："
                        "claude-opus-4-1。请选择其他模型或客户端。\n"
                        "  - text-embedding-3-small, gpt-image-1: 图片生成、语音或嵌入专用模型"
                        "不能作为对话模型导入，请取消勾选。\n"),
        std::string::npos)
        << claude.out;
    // The station's line break is printed as the text \r\n, so "fake prompt $ " stays inside the
    // list item and cannot start a line of its own.
    EXPECT_NE(claude.out.find("  - claude-sonnet-4-5, tool search: \\x1b]0;owned\\x07\\x1b[2J\\r\\n"
                              "fake prompt $ \n"),
              std::string::npos)
        << claude.out;

    const Finished desktop = run({"models", "--home", m_home.string(), "--client", "claude-desktop",
                                  "--station", m_station.url()});
    // The same model with the same unknown support has no note in the table for claude, so the
    // refusal depends on the client.
    EXPECT_NE(desktop.out.find("gpt-5.4                                      unknown      "
                               "unknown      refused by the import\n"),
              std::string::npos)
        << desktop.out;

    // A script reads the station's text as it came, escaped by JSON alone.
    const Json json = run_json(
        {"models", "--home", m_home.string(), "--client", "claude", "--station", m_station.url()});
    EXPECT_EQ(json["discovery"]["models"][0]["name"], "Claude \u202eSonnet");
}

TEST_F(CliTest, LocalTextWithControlsIsEscapedInStatus) {
    // The directory lies inside m_home, so the fixture's destructor removes it with the rest. Its
    // name holds an escape, a bell and a line break.
    const fs::path home = m_home / "evil\x1b]0;x\x07\nhome";
    fs::create_directories(home);
    const Finished status = run({"status", "--home", home.string()});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out.find('\x1b'), std::string::npos);
    // The line break in the name must come out as a backslash and an n, which keeps the path on
    // one line.
    EXPECT_NE(status.out.find("evil\\x1b]0;x\\x07\\nhome/.codex/config.toml"), std::string::npos)
        << status.out;
}

TEST_F(CliTest, TheFrameSpeaksChineseUnderAChineseLocale) {
    // An empty LC_ALL counts as unset, which lets LANG decide whatever value the test's own
    // environment has.
    const Variables chinese = {{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}};
    const Finished status = run({"status", "--home", m_home.string()}, api_key, "", chinese);
    // Padding counts display columns, not characters or bytes: the three characters of the first
    // heading take 6 columns and 10 spaces follow, which makes the same 16 as "codex" with its 11
    // spaces.
    EXPECT_NE(status.out.find("客户端          已安装  版本  备份  导入中断  配置文件\n"),
              std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("尚不存在\n"), std::string::npos);
    // Clients that use the same configuration file share one entry, so both codex clients stand
    // before a single path.
    EXPECT_NE(status.out.find("配置文件：\n  codex-desktop, codex："), std::string::npos);
    // The system's own messages stay as they are.
    EXPECT_NE(status.out.find("claude-vscode：警告：隔离测试：配置不会写入真实用户目录。\n"),
              std::string::npos);

    const Finished wrong = run({"stauts"}, api_key, "", chinese);
    EXPECT_EQ(wrong.err,
              "ferrolink：未知命令 'stauts'（是否想输入 'status'？）（参见 ferrolink --help）\n");
    // LC_MESSAGES alone is enough to choose the language, and zh_TW gets the Chinese words as
    // zh_CN does. LC_ALL is emptied again because it would take precedence.
    const Finished help =
        run({"import", "--help"}, api_key, "", {{"LC_MESSAGES", "zh_TW.UTF-8"}, {"LC_ALL", ""}});
    EXPECT_TRUE(help.out.starts_with("用法：ferrolink import")) << help.out;

    // LC_ALL decides over LANG, as for every program.
    const Finished english =
        run({"stauts"}, api_key, "", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}});
    EXPECT_TRUE(english.err.starts_with("ferrolink: unknown command")) << english.err;
}

}  // namespace
}  // namespace ferrolink::testing
