/*
 * Checks how the program's directories are derived from environment variables or from a given
 * home, and how state files on disk are turned into flags. The discovery tests feed a fake
 * environment to Paths::discover, so no real variable matters. The flag tests work on a real
 * temporary directory, because pending and has_backup look at what exists there. The last test
 * swaps the callback that can redirect one client's directory.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace ferrolink::paths {
namespace {

// Both closures capture by copy, since they outlive this function's parameters. A name missing
// from the map reads as nullopt, while one mapped to "" reads as an empty string, so the tests can
// tell unset from empty.
Environment fake_environment(std::map<std::string, std::string> variables,
                             std::optional<std::string> account_home = std::nullopt) {
    return {[variables](std::string_view name) -> std::optional<std::string> {
                auto found = variables.find(std::string(name));
                if (found == variables.end()) return std::nullopt;
                return found->second;
            },
            [account_home] { return account_home; }};
}

struct OverrideCase {
    std::map<std::string, std::string> variables;
    std::string claude_dir;  // or the expected message
    std::string codex_dir;
};

TEST(PathsDiscover, AppliesTheOverrideRule) {
    // Rows with two bad values fix the order of the checks: HOME is reported before
    // CLAUDE_CONFIG_DIR, and that before CODEX_HOME. An empty override counts as unset, and `~` is
    // not expanded, so `~/.codex` is refused as relative.
    const OverrideCase cases[] = {
        {{{"HOME", "/h"}}, "/h/.claude", "/h/.codex"},
        {{{"HOME", "/h"}, {"CLAUDE_CONFIG_DIR", ""}, {"CODEX_HOME", ""}},
         "/h/.claude",
         "/h/.codex"},
        {{{"HOME", "/h"}, {"CLAUDE_CONFIG_DIR", "/c"}, {"CODEX_HOME", "/tmp/x/"}}, "/c", "/tmp/x/"},
        {{{"HOME", "/h"}, {"CODEX_HOME", "~/.codex"}}, "CODEX_HOME 必须是绝对路径。", ""},
        {{{"HOME", "/h"}, {"CODEX_HOME", "codex"}}, "CODEX_HOME 必须是绝对路径。", ""},
        {{{"HOME", "/h"}, {"CLAUDE_CONFIG_DIR", "rel"}, {"CODEX_HOME", "rel"}},
         "CLAUDE_CONFIG_DIR 必须是绝对路径。",
         ""},
        // A relative home would put every file below the directory the program starts in.
        {{{"HOME", "relhome"}}, "HOME 必须是绝对路径。", ""},
        {{{"HOME", "~"}, {"CLAUDE_CONFIG_DIR", "rel"}}, "HOME 必须是绝对路径。", ""},
    };
    for (const auto& c : cases) {
        auto paths = Paths::discover(fake_environment(c.variables));
        // An empty codex_dir marks a row that must fail, with the message in claude_dir. Such a
        // row must stop here, as there is no value to read further down.
        if (c.codex_dir.empty()) {
            ASSERT_FALSE(paths);
            EXPECT_EQ(paths.error(), c.claude_dir);
            continue;
        }
        ASSERT_TRUE(paths) << paths.error();
        EXPECT_EQ(paths->claude_dir, c.claude_dir);
        // Compares the exact spelling, so the trailing slash of `/tmp/x/` has to survive.
        EXPECT_EQ(paths->codex_dir.native(), c.codex_dir);
        EXPECT_FALSE(paths->sandbox);
    }
}

TEST(PathsDiscover, FallsBackToTheAccountAndFailsWithoutAHome) {
    EXPECT_EQ(Paths::discover(fake_environment({}, "/acct"))->home, "/acct");
    EXPECT_EQ(Paths::discover(fake_environment({{"HOME", ""}}, "/acct"))->home, "/acct");
    EXPECT_EQ(Paths::discover(fake_environment({})).error(), "无法找到用户目录，配置尚未写入。");
}

TEST(PathsForHome, IsSandboxedAndPlacesEveryFile) {
    Paths paths = Paths::for_home("/h");
    EXPECT_TRUE(paths.sandbox);
    EXPECT_EQ(paths.target(FileKind::ClaudeSettings), "/h/.claude/settings.json");
    EXPECT_EQ(paths.target(FileKind::CodexCatalog), "/h/.codex/ferrolink-models.json");
    EXPECT_EQ(paths.target(FileKind::ClaudeDesktopProfile),
              paths.threep_dir / "configLibrary/761c488f-5a98-4c98-bac9-8b667c5be40a.json");
    EXPECT_EQ(paths.target(FileKind::ClaudeVscode), paths.vscode_settings);
    // CodexDesktop files its state under the plain name codex, while ClaudeVscode has a name of
    // its own. The flag picks the pending file when true and the backup when false.
    EXPECT_EQ(paths.state_file(Client::CodexDesktop, true), "/h/.ferrolink/codex.pending.json");
    EXPECT_EQ(paths.state_file(Client::ClaudeVscode, false),
              "/h/.ferrolink/claude-vscode.backup.json");
    // The round trip also fails if two kinds share a wire name, since the name can lead back to
    // only one of them.
    for (FileKind kind : all_file_kinds) EXPECT_EQ(file_kind_from_wire(wire_name(kind)), kind);
}

class StateFlags : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        m_home = fs::temp_directory_path() / ("ferrolink-paths-" + std::to_string(::getpid()));
        // An ofstream does not create missing directories, so touch needs this one to exist.
        fs::create_directories(m_home / ".ferrolink");
        m_paths = Paths::for_home(m_home);
    }
    void TearDown() override { fs::remove_all(m_home); }
    void touch(const fs::path& path) { std::ofstream(path) << "{}"; }

    fs::path m_home;
    Paths m_paths;
};

TEST_F(StateFlags, APendingMarkerAloneCountsAsABackupAndIsSharedByTheCodexFamily) {
    touch(m_paths.state_file(Client::Codex, true));
    for (Client client : {Client::Codex, Client::CodexDesktop}) {
        // Comparing with true checks the flag itself; a bare truth test would only tell that there
        // was no error.
        EXPECT_EQ(m_paths.pending(client), true);
        EXPECT_EQ(m_paths.has_backup(client), true);
    }
    EXPECT_EQ(m_paths.has_backup(Client::Claude), false);
    touch(m_paths.state_file(Client::Claude, false));
    EXPECT_EQ(m_paths.has_backup(Client::Claude), true);
    EXPECT_EQ(m_paths.pending(Client::Claude), false);
}

TEST_F(StateFlags, AnythingButAFileInPlaceOfTheMarkerIsNamed) {
    const fs::path marker = m_paths.state_file(Client::Claude, true);
    fs::create_directory(marker);
    const std::string expected = marker.string() + " 不是普通文件，请移除它后重试。";
    // ASSERT_FALSE tests for an error here, not for a flag that is false. has_backup fails too
    // because it also looks at the pending marker.
    for (const auto& flag : {m_paths.pending(Client::Claude), m_paths.has_backup(Client::Claude)}) {
        ASSERT_FALSE(flag);
        EXPECT_EQ(flag.error(), expected);
    }
}

}  // namespace
}  // namespace ferrolink::paths

namespace ferrolink::paths {
namespace {

TEST(PathsForClient, OnlyClaudeVscodeTakesTheOverride) {
    Paths paths = Paths::for_home("/h");
    EXPECT_EQ(paths.for_client(Client::ClaudeVscode)->claude_dir, "/h/.claude");
    paths.vscode_claude_dir = [](const Paths&) -> Result<std::optional<fs::path>> {
        return fs::path("/from/vscode");
    };
    EXPECT_EQ(paths.for_client(Client::ClaudeVscode)->claude_dir, "/from/vscode");
    EXPECT_EQ(paths.for_client(Client::Claude)->claude_dir, "/h/.claude");
    paths.vscode_claude_dir = [](const Paths&) -> Result<std::optional<fs::path>> {
        return fail("bad settings");
    };
    // A failing callback fails only the client that uses it; Codex still gets its paths below.
    EXPECT_EQ(paths.for_client(Client::ClaudeVscode).error(), "bad settings");
    EXPECT_TRUE(paths.for_client(Client::Codex).has_value());
}

}  // namespace
}  // namespace ferrolink::paths
