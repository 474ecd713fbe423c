#include "fixture.h"

namespace ferrolink::compatibility {
namespace {

constexpr std::string_view console_key = "sk-ant-api03-console-0000";

std::string remedy_for(const std::string& opening, const std::string& where) {
    return opening + "把登录时保存的 Anthropic 控制台密钥（" + where +
           "）连同中转站密钥一起发给中转站。请先运行 claude /logout 退出该登录，或把 Claude Code "
           "更新到 2.1.353 或更新版本，再导入。";
}

const std::string unknown_release = "无法确认 Claude Code 版本；早于 2.1.353 的版本会";

std::string with_key(std::string_view value) {
    return R"({"numStartups": 3, "primaryApiKey": )" + std::string(value) + R"(, "projects": {}})";
}

paths::Paths real_paths(const Sandbox& sandbox) {
    auto paths = paths::Paths::for_home(sandbox.home());
    paths.sandbox = false;
    return paths;
}

// Test mode examines nothing on the machine, but the client's file in the test home is
// what the client there would read.
TEST(StoredKey, TheTestHomesFileDecidesForBothClaudeCodeEntryPoints) {
    struct Row {
        const char* name;
        std::optional<std::string> file;
        bool blocked;
    };
    const Row rows[] = {
        {"a stored key", with_key("\"" + std::string(console_key) + "\""), true},
        {"no file", std::nullopt, false},
        {"no such member", R"({"numStartups": 3, "oauthAccount": {}})", false},
        {"an empty key, which the client takes for none", with_key(R"("")"), false},
        {"null", with_key("null"), false},
        {"only nested", R"({"projects": {"/w": {"primaryApiKey": "sk-x"}}})", false},
        {"a repeated member, the last one set", R"({"primaryApiKey": "", "primaryApiKey": "k"})",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sandbox sandbox;
        if (row.file) sandbox.write("home/alice/.claude.json", *row.file);
        const auto paths = paths::Paths::for_home(sandbox.home());
        const std::string where =
            (sandbox.home() / ".claude.json").string() + " 中的 primaryApiKey";
        for (Client client : {Client::Claude, Client::ClaudeVscode}) {
            auto result = detail::inspect(paths, client, sandbox.machine());
            EXPECT_EQ(result.blocked.has_value(), row.blocked) << wire_name(client);
            if (row.blocked) {
                EXPECT_EQ(result.blocked, remedy_for(unknown_release, where));
            }
            EXPECT_EQ(result.version, std::nullopt);
        }
        for (Client client : {Client::Codex, Client::ClaudeDesktop, Client::CodexDesktop}) {
            EXPECT_EQ(detail::inspect(paths, client, sandbox.machine()).blocked, std::nullopt);
        }
    }
}

TEST(StoredKey, OnlyReleasesBeforeTheFixSendIt) {
    struct Row {
        std::string printed;
        std::optional<std::string> opening;  // of the blocking reason; none: not blocked
    };
    const Row rows[] = {
        {"2.1.300 (Claude Code)", "Claude Code 2.1.300 会"},
        {"2.1.50 (Claude Code)", "Claude Code 2.1.50 会"},
        {"2.1.352 (Claude Code)", "Claude Code 2.1.352 会"},
        {"2.1.353 (Claude Code)", std::nullopt},
        {"2.2.0 (Claude Code)", std::nullopt},
        {"2.1.x (Claude Code)", "Claude Code 2.1.x 会"},  // a release that cannot be told
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.printed);
        Sandbox sandbox;
        sandbox.script("home/alice/.local/bin/claude", "echo '" + row.printed + "'");
        sandbox.write("home/alice/.claude.json", with_key("\"" + std::string(console_key) + "\""));
        auto result = detail::inspect(real_paths(sandbox), Client::Claude, sandbox.machine());
        const std::string where =
            (sandbox.home() / ".claude.json").string() + " 中的 primaryApiKey";
        EXPECT_EQ(result.blocked, row.opening.transform([&](const std::string& opening) {
            return remedy_for(opening, where);
        }));
    }
}

// The client moves its global file into CLAUDE_CONFIG_DIR when that is set.
TEST(StoredKey, AMovedConfigurationDirectoryHoldsTheFile) {
    Sandbox sandbox;
    auto paths = paths::Paths::for_home(sandbox.home());
    paths.claude_dir = sandbox.root() / "claude-config";
    sandbox.write("home/alice/.claude.json", with_key(R"("k")"));
    EXPECT_EQ(detail::inspect(paths, Client::Claude, sandbox.machine()).blocked, std::nullopt);
    sandbox.write("claude-config/.claude.json", with_key(R"("k")"));
    auto blocked = detail::inspect(paths, Client::Claude, sandbox.machine()).blocked;
    ASSERT_TRUE(blocked.has_value());
    EXPECT_NE(blocked->find((paths.claude_dir / ".claude.json").string()), std::string::npos);
}

TEST(StoredKey, AFileThatCannotBeReadIsSaidSoAndBlocksNothing) {
    Sandbox sandbox;
    sandbox.write("home/alice/.claude.json", R"({"primaryApiKey": "k",)");
    auto result =
        detail::inspect(paths::Paths::for_home(sandbox.home()), Client::Claude, sandbox.machine());
    EXPECT_EQ(result.blocked, std::nullopt);
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[1], "无法确认 Claude Code 是否保存了控制台登录密钥：" +
                                      (sandbox.home() / ".claude.json").string() +
                                      " 不是有效 JSON。若曾用控制台账号登录 Claude Code，请先运行 "
                                      "claude /logout，以免该密钥被发给中转站。");
}

// Where the key lives in a keychain, its item is asked for by name, never for its secret.
TEST(StoredKey, TheKeychainItemIsLookedUpWithoutItsSecret) {
    Sandbox sandbox;
    sandbox.script("home/alice/.local/bin/claude", "echo '2.1.300 (Claude Code)'");
    auto machine = sandbox.machine();
    machine.keychain_account = "alice";
    auto paths = real_paths(sandbox);

    machine.keychain_tool = sandbox.root() / "no-such-tool";
    auto result = detail::inspect(paths, Client::Claude, machine);
    EXPECT_EQ(result.blocked, std::nullopt);
    EXPECT_EQ(
        result.warnings.back(),
        "无法确认 Claude Code 是否保存了控制台登录密钥：无法查询系统钥匙串。若曾用控制台账号登录 "
        "Claude Code，请先运行 claude /logout，以免该密钥被发给中转站。");

    // The stand-in finds the item only when asked exactly as the client files it.
    machine.keychain_tool = sandbox.script(
        "security", sandbox.log_run() +
                        "[ \"$*\" = 'find-generic-password -a alice -s Claude Code' ] || exit 44\n"
                        "echo 'keychain: \"login.keychain-db\"'");
    result = detail::inspect(paths, Client::Claude, machine);
    EXPECT_EQ(result.blocked,
              remedy_for("Claude Code 2.1.300 会", "系统钥匙串中的 Claude Code 项"));
    EXPECT_EQ(sandbox.runs().find(" -w"), std::string::npos);

    machine.keychain_account = "bob";
    EXPECT_EQ(detail::inspect(paths, Client::Claude, machine).blocked, std::nullopt);
    // Test mode never asks the machine's keychain.
    machine.keychain_account = "alice";
    EXPECT_EQ(
        detail::inspect(paths::Paths::for_home(sandbox.home()), Client::Claude, machine).blocked,
        std::nullopt);
}

}  // namespace
}  // namespace ferrolink::compatibility
