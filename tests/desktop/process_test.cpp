// Drives the real executable, as scripts and the window's users do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/json.h"
#include "ferrolink_process.h"

namespace {

namespace fs = std::filesystem;
using ferrolink::testing::ferrolink_binary;
using ferrolink::testing::Finished;
using ferrolink::testing::run_ferrolink;
using ferrolink::testing::run_program;
using ferrolink::testing::Variables;

// Every test works in a scratch tree named after the process ID, which keeps test processes
// running at the same time apart. Tests within one process reuse that path one after another, so
// the removal in TearDown is what gives the next one an empty `bin` and `home`.
class ProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("ferrolink-process-" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "home");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

// A fake client program that leaves a trace when something runs it.
void write_tracing_program(const fs::path& path, const fs::path& trace) {
    // The temporary stream closes the script at the end of the statement. That has to happen
    // before anything runs it, because Linux refuses to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\necho ran >> " << trace.native() << "\necho 2.0.14\n";
    fs::permissions(path, fs::perms::owner_all);
}

std::string sandbox_entry(const std::string& client, const std::string& config_path) {
    return R"({"client":")" + client +
           R"(","hasBackup":false,"pending":false,"stateError":null,"configExists":false,"configPath":")" +
           config_path +
           R"(","configProblem":null,"connection":null,"compatibility":{"installed":true,"version":null,"warnings":["隔离测试：配置不会写入真实用户目录。"],"blocked":null}})";
}

TEST_F(ProcessTest, AppStatusInTheSandboxListsFiveClientsAndRunsNoProgram) {
    for (const char* name : {"claude", "codex"})
        write_tracing_program(m_dir / "bin" / name, m_dir / "trace");
    const std::string home = (m_dir / "home").native();
    const std::string request = R"({"id":1,"cmd":"app_status","args":{}})"
                                "\n";
    const Finished outcome = run_ferrolink({"--bridge", "--home", home}, std::nullopt, request,
                                           {{"PATH", (m_dir / "bin").native() + ":/usr/bin:/bin"}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string codex_config = home + "/.codex/config.toml";
    // The answer is compared as one string, so the order of the clients and of the fields inside
    // each is part of the check. Both codex clients share one config path.
    const std::string expected =
        R"({"id":1,"ok":{"sandbox":true,"clients":[)" +
        sandbox_entry("codex-desktop", codex_config) + "," + sandbox_entry("codex", codex_config) +
        "," +
        sandbox_entry("claude-desktop", home +
                                            "/.config/Claude-3p/configLibrary/"
                                            "761c488f-5a98-4c98-bac9-8b667c5be40a.json") +
        "," + sandbox_entry("claude", home + "/.claude/settings.json") + "," +
        sandbox_entry("claude-vscode", home + "/.config/Code/User/settings.json") + "]}}\n";
    EXPECT_EQ(outcome.out, expected);
    // Only the fake scripts create this file, so its absence shows that neither ran.
    EXPECT_FALSE(fs::exists(m_dir / "trace"));
}

TEST_F(ProcessTest, ReportsAStateFileAndAnExistingConfig) {
    const fs::path home = m_dir / "home";
    fs::create_directories(home / ".ferrolink");
    fs::create_directories(home / ".claude");
    // Only the pending marker is written, holding an empty object. That alone must set both
    // `pending` and `hasBackup` below.
    std::ofstream(home / ".ferrolink/codex.pending.json") << "{}";
    std::ofstream(home / ".claude/settings.json") << "{}";
    const Finished outcome = run_ferrolink({"--bridge", "--home", home.native()}, std::nullopt,
                                           R"({"id":"s","cmd":"app_status"})"
                                           "\n");
    auto answer = ferrolink::Json::parse(outcome.out);
    const auto& clients = answer["ok"]["clients"];
    // Clients are addressed by position: 0 is codex-desktop, 1 codex, 2 claude-desktop, 3 claude.
    // The one state file shows up for both codex clients, while claude-desktop stays without a
    // backup.
    for (int codex : {0, 1}) {
        EXPECT_EQ(clients[codex]["pending"], true);
        EXPECT_EQ(clients[codex]["hasBackup"], true);
    }
    EXPECT_EQ(clients[3]["client"], "claude");
    EXPECT_EQ(clients[3]["configExists"], true);
    EXPECT_EQ(clients[2]["hasBackup"], false);
}

// The key handed to the command line must not stay readable in the process's own
// environment, nor reach a program it starts; the bridge never needs it at all.
TEST_F(ProcessTest, TheKeyVariableLeavesNoTraceInTheProcessOrItsPrograms) {
    const fs::path trace = m_dir / "trace";
    for (const char* name : {"claude", "codex"}) {
        const fs::path program = m_dir / "bin" / name;
        // Each script records two views: /proc/$PPID/environ is the environment block of the
        // process that started it, with the NUL separators turned into newlines, and `env` is what
        // the script itself was handed.
        std::ofstream(program)
            << "#!/bin/sh\n"
               "{ echo \"$0 started by:\"; tr '\\0' '\\n' < /proc/$PPID/environ;\n"
               "  echo \"$0 given:\"; env; } >> "
            << trace.native() << "\necho 2.0.14\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    const Variables environment = {{"HOME", (m_dir / "home").native()},
                                   {"PATH", (m_dir / "bin").native() + ":/usr/bin:/bin"}};
    // No `--home` is passed here, so HOME selects the directory and, unlike in the sandbox test,
    // the client programs do get run.
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{"--bridge"}, "{\"id\":1,\"cmd\":\"app_status\"}\n"},
        {{"status"}, ""},
    };
    for (const auto& [args, input] : runs) {
        // The scripts append, so a trace left by the previous run could satisfy the `started by`
        // check for this one. Removing a file that does not exist is no error.
        fs::remove(trace);
        const Finished outcome = run_ferrolink(args, "sk-kept-secret-0123", input, environment);
        EXPECT_EQ(outcome.status, 0) << args.front() << "\n" << outcome.err;
        std::ifstream written(trace);
        const std::string seen{std::istreambuf_iterator<char>(written), {}};
        // Without this check the next one would pass on an empty trace, when no script had run.
        EXPECT_NE(seen.find("codex started by:"), std::string::npos) << args.front();
        EXPECT_EQ(seen.find("sk-kept-secret"), std::string::npos) << args.front() << "\n" << seen;
    }
}

TEST_F(ProcessTest, OptionsAndStartUpFailures) {
    EXPECT_EQ(run_ferrolink({"--version"}, std::nullopt).out, "ferrolink 0.1.6\n");
    EXPECT_EQ(run_ferrolink({"--help"}, std::nullopt).status, 0);
    EXPECT_EQ(run_ferrolink({"--frobnicate"}, std::nullopt).status, 2);
    struct Relative {
        std::vector<std::string> args;
        Variables variables;
        std::string message;
    };
    // The bridge, the command line and (sharing their start) the window refuse alike.
    const Relative cases[] = {
        {{"--bridge"}, {{"CODEX_HOME", "codex"}}, "CODEX_HOME 必须是绝对路径。\n"},
        {{"--bridge"}, {{"HOME", "relhome"}}, "HOME 必须是绝对路径。\n"},
        {{"status"}, {{"HOME", "relhome"}}, "HOME 必须是绝对路径。\n"},
    };
    for (const auto& [args, variables, message] : cases) {
        const Finished relative = run_ferrolink(args, std::nullopt, "\n", variables);
        EXPECT_EQ(relative.status, 1) << args.front();
        EXPECT_EQ(relative.err, message) << args.front();
        EXPECT_EQ(relative.out, "") << args.front();
    }
    // Relative to the working directory, which the program shares with this test.
    EXPECT_FALSE(fs::exists("relhome"));
}

TEST_F(ProcessTest, StartUpWithoutAHomeDirectoryExitsWithTheMessage) {
    // An account the database does not know, and no HOME: there is no home at all.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root and setpriv";
    // The order matters: `env -i` empties the environment first, then setpriv, still root,
    // switches to the unlisted user and group and executes the program under them. Changing the
    // user ID is what needs root, hence the skip above.
    const Finished outcome =
        run_program({"/usr/bin/env", "-i", "/usr/bin/setpriv", "--reuid=54321", "--regid=54321",
                     "--clear-groups", ferrolink_binary(), "--bridge"},
                    "\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "无法找到用户目录，配置尚未写入。\n");
}

}  // namespace
