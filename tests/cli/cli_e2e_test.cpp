// The command line through the real executable, against a station on 127.0.0.1, with
// the client files of the bridge's end-to-end tests: status, diff, import, restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "apply_diff.h"
#include "cli_fixture.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

// Joins the sandbox fixture to a client parameter, so each client gets its own home and station.
class CliRoundTrip : public CliTest, public ::testing::WithParamInterface<ClientCase> {};

// Puts the real key back where the output shows its masked form. Without this, a diff could not be
// applied and compared with the bytes on disk.
std::string unmasked(const std::string& diff) {
    return replace_all(diff, shown_key, api_key);
}

// Takes one client through diff, import and restore, and holds each step against the one before:
// the diffs applied to the old files must give the imported ones, and the restore's diffs must
// lead back from there.
TEST_P(CliRoundTrip, DiffShowsTheBytesImportWritesAndRestoreTakesThemBack) {
    const ClientCase& c = GetParam();
    load_fixture(c.client);
    // This snapshot shows that diff leaves the home alone, while the plain one below is what the
    // home must equal again after the restore.
    const Tree original = snapshot(m_home, true);
    const Tree original_files = snapshot(m_home);
    // Checked again after the import, when it must have turned true.
    EXPECT_EQ(client_status(c.client)["hasBackup"], false);

    const Json changes = run_json(selection_args("diff", c))["changes"]["files"];
    // An empty list would let the loops below pass without comparing anything.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(snapshot(m_home, true), original) << "diff wrote something";
    // The readable output must contain each diff exactly as the JSON output gives it.
    const Finished human = run(selection_args("diff", c));
    EXPECT_EQ(human.status, 0) << human.err;
    for (const auto& file : changes)
        EXPECT_NE(human.out.find(file["diff"].get<std::string>()), std::string::npos);

    // The key on standard input this time, as a script would pipe it.
    std::vector<std::string> import = selection_args("import", c);
    import.insert(import.end(), {"--yes", "--key-stdin"});
    // std::nullopt withholds the key that run passes by default, so standard input is the only
    // source left.
    const Finished imported = run(import, std::nullopt, std::string(api_key) + "\n");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("Imported into " + c.client), std::string::npos) << imported.out;

    const Tree written = snapshot(m_home);
    const Tree expected = snapshot(fixtures / storage_name(c.client) / "after");
    for (const auto& file : changes) {
        // The program reports absolute paths, while a snapshot is keyed by the path below the
        // home, such as .codex/config.toml.
        const std::string relative =
            fs::path(file["path"].get<std::string>()).lexically_relative(m_home).string();
        ASSERT_TRUE(written.contains(relative)) << relative;
        // A file that the import creates has no old bytes, so its diff starts from empty text.
        const std::string before = original.contains(relative) ? original.at(relative) : "";
        EXPECT_EQ(apply_unified_diff(before, unmasked(file["diff"])), written.at(relative))
            << relative;
        // The fixture's after tree need not cover each changed file. Where it does, its home and
        // station placeholders are filled in before comparing.
        if (expected.contains(relative)) {
            EXPECT_EQ(written.at(relative), expected_text(expected.at(relative)));
        }
    }
    // The opposite direction: a file that the diff did not mention must still have its old bytes,
    // so the preview cannot leave out a change.
    for (const auto& [relative, bytes] : written) {
        const bool in_diff = std::ranges::any_of(changes, [&](const Json& file) {
            return fs::path(file["path"].get<std::string>()) == m_home / relative;
        });
        if (!in_diff) {
            EXPECT_EQ(bytes, original.at(relative)) << relative << " changed outside the diff";
        }
    }
    EXPECT_EQ(client_status(c.client)["hasBackup"], true);

    const Json restoring =
        run_json({"restore", "--home", m_home.string(), "--client", c.client, "--yes"});
    // The result names the client by its storage name, which need not be the name given on the
    // command line.
    EXPECT_EQ(restoring["result"]["client"], storage_name(c.client));
    EXPECT_EQ(snapshot(m_home), original_files);
    // These diffs run backwards, from the imported bytes to the original ones. A file missing on
    // either side counts as empty, so one that the import created goes back to empty text.
    for (const auto& file : restoring["changes"]["files"]) {
        const std::string relative =
            fs::path(file["path"].get<std::string>()).lexically_relative(m_home).string();
        const std::string was = written.contains(relative) ? written.at(relative) : "";
        const std::string now =
            original_files.contains(relative) ? original_files.at(relative) : "";
        EXPECT_EQ(apply_unified_diff(was, unmasked(file["diff"])), now) << relative;
    }
}

// The claude-vscode case also passes --artifacts, which takes a client option through the whole
// round trip.
INSTANTIATE_TEST_SUITE_P(
    Clients, CliRoundTrip,
    ::testing::Values(ClientCase{"codex", {"gpt-5.4", "gpt-5.4-mini"}},
                      ClientCase{"codex-desktop", {"gpt-5.4", "gpt-5.4-mini"}},
                      ClientCase{"claude", {"claude-sonnet-4-5", "claude-haiku-4-5"}},
                      ClientCase{"claude-vscode",
                                 {"claude-sonnet-4-5", "claude-haiku-4-5"},
                                 {"--artifacts", "disabled"}},
                      ClientCase{"claude-desktop", {"claude-sonnet-4-5", "claude-opus-4-1"}}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so codex-desktop
        // becomes codex_desktop.
        std::string name = info.param.client;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(CliTest, WrongUsageExitsTwoWithOneLineAndTouchesNothing) {
    load_fixture("codex");
    const Tree before = snapshot(m_home, true);
    const std::string home = m_home.string(), url = m_station.url();
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> key;
        std::string line;
    } cases[] = {
        {{"diff", "--home", home, "--client", "cursor", "--station", url, "--model", "m"},
         api_key,
         "ferrolink diff: unknown client; use one of codex, codex-desktop, claude, claude-desktop, "
         "claude-vscode"},
        {{"diff", "--home", home, "--client", "codex", "--model", "m"},
         api_key,
         "ferrolink diff: missing --station URL"},
        {{"import", "--home", home, "--client", "codex", "--station", url, "--yes", "--role",
          "haiku=m"},
         api_key,
         "ferrolink import: --default, --role, --tool-search, --web-search and --artifacts need "
         "--model ID"},
        {{"status", "--home", home, "--colour"},
         api_key,
         "ferrolink status: unknown option --colour"},
        {{"import", "--home", home, "--client", "codex", "--station", url, "--model", "gpt-5.4"},
         api_key,
         "ferrolink import: standard input is not a terminal to ask on; add --yes to go ahead "
         "without asking"},
        {{"restore", "--home", home},
         api_key,
         "ferrolink restore: standard input is not a terminal to ask on; add --yes to go ahead "
         "without asking"},
        {{"models", "--home", home, "--client", "codex", "--station", url},
         std::nullopt,
         "ferrolink models: no API key: set FERROLINK_API_KEY, pipe it with --key-stdin, or run on "
         "a terminal to be asked"},
        {{"models", "--home", home, "--client", "codex", "--station", url, "--key", key_in_argv},
         std::nullopt,
         "ferrolink models: --key is refused: a key on the command line can be read by other users "
         "in the process "
         "list and stays in the shell history; set FERROLINK_API_KEY or pipe it with --key-stdin"},
        {{"models", "--home", home, "--client", "codex", "--station", url,
          std::string("--api-key=") + key_in_argv},
         std::nullopt,
         "ferrolink models: --api-key is refused: a key on the command line can be read by other "
         "users "
         "in the process list and stays in the shell history; set FERROLINK_API_KEY or pipe it "
         "with --key-stdin"},
    };
    for (const auto& c : cases) {
        const Finished finished = run_ferrolink(c.args, c.key);
        EXPECT_EQ(finished.status, 2) << c.line;
        EXPECT_EQ(finished.err, c.line + " (see ferrolink " + c.args.front() + " --help)\n");
        EXPECT_EQ(finished.out, "");
        EXPECT_EQ(finished.err.find(key_in_argv), std::string::npos);
    }
    EXPECT_EQ(snapshot(m_home, true), before);
}

// Here the arguments are well formed but the request is turned down, which gives status 1 and a
// message without the usage hint.
TEST_F(CliTest, ARefusedOperationExitsOneWithItsMessageAndChangesNothing) {
    load_fixture("codex");
    const ClientCase codex{"codex", {"gpt-5.4"}};
    // The selection holds only gpt-5.4, so a default of gpt-5.4-mini is not one of the selected
    // models.
    std::vector<std::string> not_ticked = selection_args("import", codex);
    not_ticked.insert(not_ticked.end(), {"--default", "gpt-5.4-mini", "--yes"});
    // The option itself is known, but it belongs to Claude and the client is Codex.
    std::vector<std::string> claude_option = selection_args("import", codex);
    claude_option.insert(claude_option.end(), {"--artifacts", "disabled", "--yes"});
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {not_ticked,
         "请从已勾选模型中指定一个默认模型。\n--default gpt-5.4-mini is not among the --model "
         "values"},
        {claude_option, "Codex 不接受 Claude 专用配置。"},
        {{"restore", "--home", m_home.string(), "--yes"}, "no client has a restore point"},
    };
    const Tree before = snapshot(m_home, true);
    for (const auto& c : cases) {
        const Finished finished = run(c.args);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, c.message + "\n");
    }
    EXPECT_EQ(snapshot(m_home, true), before);
}

TEST_F(CliTest, AnImportStoppedAfterThePreviewShowsItAndWritesNothing) {
    load_fixture("codex");
    const fs::path config = m_home / ".codex/config.toml";
    // The line goes in front because a TOML key after a table header would belong to that table.
    // The old text is read in full before the next statement opens the file and truncates it.
    const std::string top_level_profile = "profile = \"work\"\n" + read_bytes(config);
    // The temporary stream is closed at the end of this statement, so the program started below
    // sees the complete file.
    std::ofstream(config, std::ios::binary) << top_level_profile;
    const Tree before = snapshot(m_home, true);
    std::vector<std::string> args = selection_args("import", {"codex", {"gpt-5.4"}});
    args.push_back("--yes");
    const Finished finished = run(args);
    EXPECT_EQ(finished.status, 1);
    // The summary and the reason still go to standard output, and the reason is repeated alone on
    // standard error.
    EXPECT_NE(finished.out.find("Summary: "), std::string::npos) << finished.out;
    const std::string reason = "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";
    EXPECT_NE(finished.out.find("Blocked: " + reason + "\n"), std::string::npos) << finished.out;
    EXPECT_EQ(finished.err, reason + "\n");
    EXPECT_EQ(finished.out.find("--- "), std::string::npos) << "a blocked import shows no diff";
    EXPECT_EQ(snapshot(m_home, true), before);
}

// Custom headers often carry another provider's "Authorization: Bearer …": the diff and the
// restore that brings them back show them masked like the keys.
TEST_F(CliTest, ADiffAndItsRestoreMaskTheOlderCredentialsTheFileHolds) {
    load_fixture("claude");
    const std::string older = "sk-older-0123456789";
    const std::string headers = "Authorization: Bearer sk-other-provider-42";
    std::ofstream(m_home / ".claude/settings.json", std::ios::binary)
        << "{\n  \"env\": {\n    \"ANTHROPIC_AUTH_TOKEN\": \"" << older
        << "\",\n    \"ANTHROPIC_CUSTOM_HEADERS\": \"" << headers << "\"\n  }\n}\n";
    std::vector<std::string> import = selection_args("import", {"claude", {"claude-sonnet-4-5"}});
    import.push_back("--yes");
    const Finished diff = run(selection_args("diff", {"claude", {"claude-sonnet-4-5"}}));
    const Finished imported = run(import);
    const Finished restored =
        run({"restore", "--home", m_home.string(), "--client", "claude", "--yes"});
    for (const Finished* shown : {&diff, &imported, &restored}) {
        EXPECT_EQ(shown->status, 0) << shown->err;
        EXPECT_EQ(shown->out.find(older), std::string::npos) << shown->out;
        EXPECT_EQ(shown->out.find("sk-other-provider"), std::string::npos) << shown->out;
        EXPECT_EQ(shown->out.find(api_key), std::string::npos) << shown->out;
    }
    EXPECT_NE(diff.out.find("-    \"ANTHROPIC_AUTH_TOKEN\": \"sk****89\""), std::string::npos)
        << diff.out;
    EXPECT_NE(diff.out.find("-    \"ANTHROPIC_CUSTOM_HEADERS\": \"Aut****r-42\""),
              std::string::npos)
        << diff.out;
    EXPECT_NE(restored.out.find("+    \"ANTHROPIC_CUSTOM_HEADERS\": \"Aut****r-42\""),
              std::string::npos)
        << restored.out;
}

// Claude Code releases before the fix send a console login's stored key to the station
// beside the station's key: the import stops with the client's own remedy. The key's
// value is never shown.
TEST_F(CliTest, AStoredConsoleKeyBlocksClaudeCodeWithTheClientsRemedy) {
    const std::string console_key = "sk-ant-api03-stored-console-key";
    for (const char* client : {"claude", "claude-vscode"}) {
        SCOPED_TRACE(client);
        load_fixture(client);
        const fs::path global = m_home / ".claude.json";
        std::ofstream(global, std::ios::binary)
            << R"({"numStartups": 4, "primaryApiKey": ")" << console_key << "\"}\n";
        const Tree before = snapshot(m_home, true);
        const std::string reason =
            "无法确认 Claude Code 版本；早于 2.1.353 的版本会把登录时保存的 Anthropic "
            "控制台密钥（" +
            global.string() +
            " 中的 primaryApiKey）连同中转站密钥一起发给中转站。请先运行 claude /logout "
            "退出该登录，或把 Claude Code 更新到 2.1.353 或更新版本，再导入。";
        std::vector<std::string> import = selection_args("import", {client, {"claude-sonnet-4-5"}});
        import.push_back("--yes");
        for (const auto& args : {selection_args("diff", {client, {"claude-sonnet-4-5"}}), import}) {
            const Finished finished = run(args);
            EXPECT_EQ(finished.status, 1);
            EXPECT_NE(finished.out.find("Blocked: " + reason + "\n"), std::string::npos)
                << finished.out;
            EXPECT_EQ(finished.err, reason + "\n");
            EXPECT_EQ(finished.out.find("--- "), std::string::npos) << finished.out;
            EXPECT_EQ(finished.out.find(console_key), std::string::npos);
        }
        const Finished status = run({"status", "--home", m_home.string(), "--json"});
        EXPECT_NE(status.out.find(reason), std::string::npos) << status.out;
        EXPECT_EQ(snapshot(m_home, true), before);

        fs::remove(global);
        EXPECT_EQ(run(selection_args("diff", {client, {"claude-sonnet-4-5"}})).status, 0);
    }
}

// A file the user broke since the import cannot be shown without risking its key: the
// restore shows why in its place and goes ahead.
TEST_F(CliTest, ARestoreShowsWhyAFileHasNoDiffAndStillRestoresIt) {
    load_fixture("claude");
    // Taken before the import, because the restore must bring back this state and not the broken
    // file.
    const Tree original = snapshot(m_home);
    std::vector<std::string> import = selection_args("import", {"claude", {"claude-sonnet-4-5"}});
    import.push_back("--yes");
    ASSERT_EQ(run(import).status, 0);
    // The JSON breaks off before its closing braces and holds the real key, so run would notice if
    // the program printed the text it could not parse.
    std::ofstream(m_home / ".claude/settings.json", std::ios::binary)
        << "{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"" << api_key << "\"";
    // The file no longer holds what the import wrote, so the run passes --overwrite-modified.
    const Finished restored = run({"restore", "--home", m_home.string(), "--client", "claude",
                                   "--yes", "--overwrite-modified"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find((m_home / ".claude/settings.json").string() +
                                ": 无法读懂这个文件的格式，为免显示密钥，不列出改动。\n"),
              std::string::npos)
        << restored.out;
    EXPECT_EQ(snapshot(m_home), original);
}

TEST_F(CliTest, StatusAndModelsLineUpTheirColumns) {
    const Finished status = run({"status", "--home", m_home.string()});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(
        status.out.find("CLIENT          INSTALLED  VERSION  BACKUP  PENDING  CONFIG\n"
                        "codex-desktop   yes        -        no      no       not there yet\n"),
        std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("Configuration files:\n  codex-desktop, codex: " +
                              (m_home / ".codex/config.toml").string() + "\n"),
              std::string::npos)
        << status.out;
    // A warning every client shares is said once, naming them.
    const std::string shared =
        "codex-desktop, codex, claude-desktop, claude, claude-vscode: "
        "warning: 隔离测试：配置不会写入真实用户目录。\n";
    EXPECT_NE(status.out.find(shared), std::string::npos) << status.out;
    EXPECT_EQ(status.out.find("隔离测试", status.out.find(shared) + shared.size()),
              std::string::npos)
        << status.out;

    const Finished models = run(
        {"models", "--home", m_home.string(), "--client", "claude", "--station", m_station.url()});
    EXPECT_EQ(models.status, 0) << models.err;
    EXPECT_NE(models.out.find("ID                 NAME               MESSAGES   TOOL SEARCH  NOTE\n"
                              "gpt-5.4            GPT-5.4            unknown    unknown\n"),
              std::string::npos)
        << models.out;
    EXPECT_NE(models.out.find("claude-sonnet-4-5  Claude Sonnet 4.5  supported  supported\n"),
              std::string::npos);
}

}  // namespace
}  // namespace ferrolink::testing
