// Drives the real executable, as scripts and the window's users do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/json.h"

namespace {

namespace fs = std::filesystem;

const std::string ferrolink = FERROLINK_BINARY_DIR "/src/lib/ferrolink";

struct Outcome {
    int status;
    std::string output;
};

Outcome run_shell(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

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
    std::ofstream(path) << "#!/bin/sh\necho ran >> " << trace.native() << "\necho 2.0.14\n";
    fs::permissions(path, fs::perms::owner_all);
}

std::string sandbox_entry(const std::string& client, const std::string& config_path) {
    return R"({"client":")" + client +
           R"(","hasBackup":false,"pending":false,"configExists":false,"configPath":")" +
           config_path +
           R"(","compatibility":{"installed":true,"version":null,"warnings":["隔离测试：配置不会写入真实用户目录。"],"blocked":null}})";
}

TEST_F(ProcessTest, AppStatusInTheSandboxListsFiveClientsAndRunsNoProgram) {
    for (const char* name : {"claude", "codex"}) write_tracing_program(m_dir / "bin" / name, m_dir / "trace");
    const std::string home = (m_dir / "home").native();
    auto outcome = run_shell("printf '{\"id\":1,\"cmd\":\"app_status\",\"args\":{}}\\n' | PATH=" +
                             (m_dir / "bin").native() + ":/usr/bin:/bin " + ferrolink +
                             " --bridge --home " + home);
    EXPECT_EQ(outcome.status, 0);
    const std::string codex_config = home + "/.codex/config.toml";
    const std::string expected =
        R"({"id":1,"ok":{"sandbox":true,"clients":[)" + sandbox_entry("codex-desktop", codex_config) +
        "," + sandbox_entry("codex", codex_config) + "," +
        sandbox_entry("claude-desktop", home +
                                            "/.config/Claude-3p/configLibrary/"
                                            "761c488f-5a98-4c98-bac9-8b667c5be40a.json") +
        "," + sandbox_entry("claude", home + "/.claude/settings.json") + "," +
        sandbox_entry("claude-vscode", home + "/.config/Code/User/settings.json") + "]}}\n";
    EXPECT_EQ(outcome.output, expected);
    EXPECT_FALSE(fs::exists(m_dir / "trace"));
}

TEST_F(ProcessTest, ReportsAStateFileAndAnExistingConfig) {
    const fs::path home = m_dir / "home";
    fs::create_directories(home / ".ferrolink");
    fs::create_directories(home / ".claude");
    std::ofstream(home / ".ferrolink/codex.pending.json") << "{}";
    std::ofstream(home / ".claude/settings.json") << "{}";
    auto outcome = run_shell("echo '{\"id\":\"s\",\"cmd\":\"app_status\"}' | " + ferrolink +
                             " --bridge --home " + home.native());
    auto answer = ferrolink::Json::parse(outcome.output);
    const auto& clients = answer["ok"]["clients"];
    for (int codex : {0, 1}) {
        EXPECT_EQ(clients[codex]["pending"], true);
        EXPECT_EQ(clients[codex]["hasBackup"], true);
    }
    EXPECT_EQ(clients[3]["client"], "claude");
    EXPECT_EQ(clients[3]["configExists"], true);
    EXPECT_EQ(clients[2]["hasBackup"], false);
}

TEST_F(ProcessTest, OptionsAndStartUpFailures) {
    EXPECT_EQ(run_shell(ferrolink + " --version").output, "ferrolink 0.1.6\n");
    EXPECT_EQ(run_shell(ferrolink + " --help").status, 0);
    EXPECT_EQ(run_shell(ferrolink + " --frobnicate 2>/dev/null").status, 2);
    auto relative = run_shell("echo | CODEX_HOME=codex " + ferrolink + " --bridge 2>&1");
    EXPECT_EQ(relative.status, 1);
    EXPECT_EQ(relative.output, "CODEX_HOME 必须是绝对路径。\n");
}

TEST_F(ProcessTest, StartUpWithoutAHomeDirectoryExitsWithTheMessage) {
    // An account the database does not know, and no HOME: there is no home at all.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
    auto outcome = run_shell("echo | env -i /usr/bin/setpriv --reuid=54321 --regid=54321 "
                             "--clear-groups " + ferrolink + " --bridge 2>&1");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "无法找到用户目录，配置尚未写入。\n");
}

}  // namespace
