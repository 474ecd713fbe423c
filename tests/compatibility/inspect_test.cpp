#include "common/json.h"
#include "fixture.h"

namespace ferrolink::compatibility {
namespace {

// These texts are compared whole with what inspect returns, so a change of wording in the program
// has to be repeated here.
const std::string isolated = "隔离测试：配置不会写入真实用户目录。";
const std::string old_claude =
    "检测到旧版 Claude Code 1.x：可读取中转站和默认模型，但不支持所选模型菜单。请升级 Claude Code "
    "后再使用多模型选择。";
const std::string vscode_note =
    "写入 VS Code 默认用户配置，并同步 Claude Code 模型设置。自定义 VS Code Profile、Remote SSH 和 "
    "WSL 需要在对应环境配置。";
const std::string shared_codex =
    "Codex 桌面版和终端版共用配置；导入与恢复会同时影响两者的本地会话。";
const std::string managed =
    "Claude 桌面版的推理服务由组织管理，本地导入不会生效。请由管理员调整网关配置。";

std::string no_catalog(const std::string& version) {
    return "Codex " + version +
           " 不读取 model_catalog_json：模型目录给出的上下文长度和思考强度不会生效；0.120.0 "
           "起支持，请升级后重新导入。";
}

std::string no_model_list(const std::string& version) {
    return "Claude Code " + version +
           " 不执行 availableModels：所选模型之外的模型仍可在客户端中选用；2.1.220 "
           "起支持，请升级后重新导入。";
}

std::string not_installed(const std::string& display_name) {
    return "未在常用位置检测到" + display_name +
           "。可以先保存配置；安装或打开支持此配置的版本后才能验证生效。";
}

// for_home leaves the sandbox flag on, and with it inspect reports isolation and looks at nothing.
// Detection tests must clear the flag; the home directory still lies inside the temporary tree.
paths::Paths real_paths(const Sandbox& sandbox) {
    auto paths = paths::Paths::for_home(sandbox.home());
    paths.sandbox = false;
    return paths;
}

// Everything a client could be found by, each program logging that it ran.
void install_every_client(const Sandbox& sandbox) {
    sandbox.install_plist_buddy();
    sandbox.script("system-bin/claude", sandbox.log_run() + "echo 2.0.14");
    sandbox.script("system-bin/codex", sandbox.log_run() + "echo 0.46.0");
    sandbox.bundle("Applications/Claude.app", "1.0");
    // The identifier is needed here: a bundle named ChatGPT.app counts as the Codex client only
    // when it is com.openai.codex.
    sandbox.bundle("Applications/ChatGPT.app", "1.0", "com.openai.codex");
    sandbox.write("home/alice/.vscode/extensions/anthropic.claude-code-2.0.0/package.json",
                  R"({"version":"2.0.0"})");
    sandbox.write("Managed Preferences/com.anthropic.claudefordesktop.plist.inferenceProvider",
                  "gateway");
    sandbox.write("Managed Preferences/com.anthropic.claudefordesktop.plist", "<plist/>");
}

TEST(Inspect, SandboxedPathsReportIsolationAndExamineNothing) {
    Sandbox sandbox;
    install_every_client(sandbox);
    auto paths = paths::Paths::for_home(sandbox.home());
    // Every client is reported as installed although nothing is looked up, so the missing version
    // and the single isolation warning are the only signs of the sandbox.
    for (Client client : all_clients) {
        auto result = detail::inspect(paths, client, sandbox.machine());
        EXPECT_TRUE(result.installed) << wire_name(client);
        EXPECT_EQ(result.version, std::nullopt);
        EXPECT_EQ(result.warnings, std::vector<std::string>{isolated});
        EXPECT_EQ(result.blocked, std::nullopt);
    }
    EXPECT_EQ(sandbox.runs(), "");
    // A control run: with the flag cleared the same programs must leave a log. Without it, the
    // empty log above could also mean that the scripts never log. It has to come after that check,
    // since both read the same runs.log.
    detail::inspect(real_paths(sandbox), Client::Claude, sandbox.machine());
    EXPECT_NE(sandbox.runs(), "") << "the stand-in programs do not log";
}

// The Codex and VS Code notes do not depend on detection; they follow the not-installed text.
// Warnings are compared as a list, so their order counts.
TEST(Inspect, NothingInstalledPutsTheNotInstalledTextFirstAndTheCodexTextLast) {
    const std::pair<Client, std::vector<std::string>> cases[] = {
        {Client::Claude, {not_installed("Claude Code 终端版")}},
        {Client::Codex, {not_installed("Codex 终端版"), shared_codex}},
        {Client::ClaudeDesktop,
         {"未在常用位置检测到Claude "
          "桌面版。可以先保存配置；安装或打开支持此配置的版本后才能验证生效。"}},
        {Client::ClaudeVscode, {not_installed("Claude Code · VS Code"), vscode_note}},
        {Client::CodexDesktop, {not_installed("Codex 桌面版"), shared_codex}},
    };
    Sandbox sandbox;
    sandbox.install_plist_buddy();
    for (const auto& [client, warnings] : cases) {
        auto result = detail::inspect(real_paths(sandbox), client, sandbox.machine());
        EXPECT_FALSE(result.installed) << wire_name(client);
        EXPECT_EQ(result.version, std::nullopt) << wire_name(client);
        EXPECT_EQ(result.warnings, warnings) << wire_name(client);
        EXPECT_EQ(result.blocked, std::nullopt) << wire_name(client);
    }
}

// The body becomes a shell script named after the client's wire name, placed in the home
// directory's .local/bin.
struct ProgramCase {
    Client client;
    std::string body;
    std::optional<std::string> version;
    std::vector<std::string> warnings;
};

TEST(Inspect, TerminalClientsTakeTheFirstVersionLikeToken) {
    const ProgramCase cases[] = {
        {Client::Claude, "echo '2.0.14 (Claude Code)'", "2.0.14", {no_model_list("2.0.14")}},
        {Client::Claude, "echo '2.1.220 (Claude Code)'", "2.1.220", {}},
        {Client::Claude,
         "echo '1.0.3 (Claude Code)'",
         "1.0.3",
         {old_claude, no_model_list("1.0.3")}},
        {Client::Claude,
         "echo 'claude v2 10 1.0.3'",
         "1.0.3",
         {old_claude, no_model_list("1.0.3")}},
        {Client::Claude, "echo 1.0.3; exit 1", std::nullopt, {}},
        {Client::Claude, R"(printf 'build\3431.0.3\n')", std::nullopt, {}},  // not UTF-8
        {Client::Claude,
         R"(printf 'version\343\200\2001.5.0\n')",
         "1.5.0",
         {old_claude, no_model_list("1.5.0")}},
        {Client::Codex, "echo 'codex-cli 0.46.0'", "0.46.0", {no_catalog("0.46.0"), shared_codex}},
        {Client::Codex, "echo 'codex-cli 0.120.0'", "0.120.0", {shared_codex}},
        {Client::Codex, "echo 'codex-cli 46'", std::nullopt, {shared_codex}},
        {Client::Codex, "echo '1.2.0'", "1.2.0", {shared_codex}},
    };
    for (const auto& c : cases) {
        Sandbox sandbox;
        sandbox.script("home/alice/.local/bin/" + std::string(wire_name(c.client)), c.body);
        auto result = detail::inspect(real_paths(sandbox), c.client, sandbox.machine());
        EXPECT_TRUE(result.installed) << c.body;
        EXPECT_EQ(result.version, c.version) << c.body;
        EXPECT_EQ(result.warnings, c.warnings) << c.body;
    }
}

struct DesktopCase {
    const char* name;
    Client client;
    std::string bundle;
    std::optional<std::string> identifier;
    std::optional<std::string> short_version;
    bool installed;
    std::optional<std::string> version;
};

TEST(Inspect, DesktopClientsReadTheBundleVersion) {
    const DesktopCase cases[] = {
        {"claude", Client::ClaudeDesktop, "Applications/Claude.app", {}, "0.14.1", true, "0.14.1"},
        {"no_version_key", Client::ClaudeDesktop, "Applications/Claude.app", {}, {}, true, {}},
        {"empty_version", Client::ClaudeDesktop, "Applications/Claude.app", {}, "", true, {}},
        {"codex_shared_name", Client::CodexDesktop, "home/alice/Applications/ChatGPT.app",
         "com.openai.codex", "26.1", true, "26.1"},
        {"chat_app_is_not_codex",
         Client::CodexDesktop,
         "Applications/ChatGPT.app",
         "com.openai.chat",
         "1.2",
         false,
         {}},
    };
    for (const auto& c : cases) {
        Sandbox sandbox;
        sandbox.install_plist_buddy();
        sandbox.bundle(c.bundle, c.short_version, c.identifier);
        auto result = detail::inspect(real_paths(sandbox), c.client, sandbox.machine());
        EXPECT_EQ(result.installed, c.installed) << c.name;
        EXPECT_EQ(result.version, c.version) << c.name;
    }
}

// has_provider decides only whether the key exists; the plist itself is written whenever file is
// set.
struct ManagedCase {
    const char* name;
    fs::path home;                    // relative to the sandbox root
    std::optional<std::string> file;  // below Managed Preferences
    bool has_provider;
    bool blocked;
};

TEST(Inspect, ManagedInferenceProviderBlocksClaudeDesktopEvenWhenNotInstalled) {
    const std::string plist = "com.anthropic.claudefordesktop.plist";
    // A plist counts at the top level or in the folder named after the account. The trailing slash
    // matters because the last component of "home/alice/" is empty as a std::filesystem path, so
    // the account name "alice" cannot simply be taken from filename().
    const ManagedCase cases[] = {
        {"system_wide", "home/alice", plist, true, true},
        {"account", "home/alice", "alice/" + plist, true, true},
        {"account_with_trailing_slash", "home/alice/", "alice/" + plist, true, true},
        {"other_account", "home/alice", "bob/" + plist, true, false},
        {"key_missing", "home/alice", plist, false, false},
        {"no_file", "home/alice", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        Sandbox sandbox;
        sandbox.install_plist_buddy();
        if (c.file) {
            fs::path file = "Managed Preferences/" + *c.file;
            sandbox.write(file, "<plist/>");
            // The value is written empty on purpose of the rule tested: the tool then succeeds
            // with a blank answer, and the presence of the key alone must block.
            if (c.has_provider) sandbox.write(file.string() + ".inferenceProvider", "");
        }
        auto paths = real_paths(sandbox);
        // Replaces the home set by real_paths. Joining with the root keeps a trailing slash of the
        // case.
        paths.home = sandbox.root() / c.home;
        auto result = detail::inspect(paths, Client::ClaudeDesktop, sandbox.machine());
        EXPECT_FALSE(result.installed) << c.name;
        EXPECT_EQ(result.blocked, c.blocked ? std::optional(managed) : std::nullopt) << c.name;
    }
}

TEST(Inspect, ManagedPreferencesConcernOnlyClaudeDesktop) {
    Sandbox sandbox;
    install_every_client(sandbox);
    for (Client client : all_clients) {
        auto result = detail::inspect(real_paths(sandbox), client, sandbox.machine());
        EXPECT_TRUE(result.installed) << wire_name(client);
        // The managed plist is present for all clients, so a block on any other client would show
        // that the preference is applied too widely.
        EXPECT_EQ(result.blocked.has_value(), client == Client::ClaudeDesktop) << wire_name(client);
    }
}

TEST(CompareVersions, ComparesUpToThreeNumericParts) {
    using std::strong_ordering;
    // The order describes left against right. A missing part is less than a zero, so "1.2" comes
    // before "1.2.0", while a part that is present but unreadable or empty counts as 0, as in
    // "1.x.5" and "1..2". Parts beyond the third are ignored. 4294967295 is the largest part that
    // still counts; one more no longer fits 32 bits and reads as 0, which makes "4294967296.1"
    // equal to "0.1".
    const std::tuple<const char*, const char*, strong_ordering> cases[] = {
        {"1.10.0", "1.9.9", strong_ordering::greater},
        {"1.2.3-beta", "1.2.3", strong_ordering::equal},
        {"1.2", "1.2.0", strong_ordering::less},
        {"+1.0", "1.0", strong_ordering::equal},
        {"1.x.5", "1.0.5", strong_ordering::equal},
        {"1.2.3.9", "1.2.3", strong_ordering::equal},
        {"4294967296.1", "0.1", strong_ordering::equal},  // beyond 32 bits
        {"4294967295", "4294967294", strong_ordering::greater},
        {"", "0", strong_ordering::equal},
        {"1..2", "1.0.2", strong_ordering::equal},
    };
    for (const auto& [left, right, order] : cases) {
        EXPECT_EQ(detail::compare_versions(left, right), order) << left << " vs " << right;
    }
}

void write_extension(const Sandbox& sandbox, const std::string& name, std::string_view package) {
    sandbox.write("home/alice/.vscode/extensions/" + name + "/package.json", package);
}

TEST(Inspect, VscodeExtensionTakesTheGreatestVersionWhateverTheListingOrder) {
    for (auto [first, second] : {std::pair{"1.9.0", "1.10.0"}, std::pair{"1.10.0", "1.9.0"}}) {
        Sandbox sandbox;
        write_extension(sandbox, "anthropic.claude-code-a",
                        R"({"version":")" + std::string(first) + "\"}");
        write_extension(sandbox, "anthropic.claude-code-b",
                        R"({"version":")" + std::string(second) + "\"}");
        write_extension(sandbox, "anthropic.claude-code-c", R"({"version":"1.0","version":"9.0"})");
        write_extension(sandbox, "anthropic.claude-code-d", R"({"version":9})");
        write_extension(sandbox, "anthropic.claude-code-e", "not json");
        write_extension(sandbox, "anthropic.claude-code-f",
                        R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') +
                            R"(,"version":"9.0"})");
        write_extension(sandbox, "other.claude-code-9.9.9", R"({"version":"9.9.9"})");
        auto result = detail::inspect(real_paths(sandbox), Client::ClaudeVscode, sandbox.machine());
        EXPECT_TRUE(result.installed);
        EXPECT_EQ(result.version, "1.10.0");
        EXPECT_EQ(result.warnings,
                  (std::vector<std::string>{vscode_note, no_model_list("1.10.0")}));
    }
}

TEST(Inspect, VscodeExtensionWithoutReadableVersionIsInstalledWithoutVersion) {
    Sandbox sandbox;
    // The directory alone makes the client installed. The 2.0.0 in its name is not used as a
    // version when there is no package.json.
    fs::create_directories(sandbox.home() / ".vscode/extensions/anthropic.claude-code-2.0.0");
    // This package is readable but belongs to another extension, so its 1.0.0 must not fill the
    // gap.
    write_extension(sandbox, "other.extension", R"({"version":"1.0.0"})");
    auto result = detail::inspect(real_paths(sandbox), Client::ClaudeVscode, sandbox.machine());
    EXPECT_TRUE(result.installed);
    EXPECT_EQ(result.version, std::nullopt);
}

TEST(ToJson, KeepsTheKeyOrderAndWritesNulls) {
    // Default values keep their keys: unset optionals become null and the empty list becomes [],
    // so a reader can rely on all four being there. The comparison is on text, which is what pins
    // the key order.
    EXPECT_EQ(to_compact_json(to_json({})),
              R"({"installed":false,"version":null,"warnings":[],"blocked":null})");
    Compatibility full{.installed = true, .version = "1.0", .warnings = {"a", "b"}, .blocked = "c"};
    EXPECT_EQ(to_compact_json(to_json(full)),
              R"({"installed":true,"version":"1.0","warnings":["a","b"],"blocked":"c"})");
}

#if defined(__linux__)
// The steps after an import name what exists on the system the program runs on: on Linux no
// key combination of another system; the Claude desktop app quits from its menu or tray.
TEST(NextSteps, NameOnlyWhatThisSystemHas) {
    for (const Client client : {Client::Claude, Client::Codex, Client::ClaudeDesktop,
                                Client::ClaudeVscode, Client::CodexDesktop}) {
        for (const auto& step : next_steps(client)) {
            EXPECT_EQ(step.find("macOS"), std::string::npos) << step;
            EXPECT_EQ(step.find("⌘"), std::string::npos) << step;
        }
    }
    // The step for quitting the app has to be the first one, and front() needs the list to be
    // non-empty; the loop above would pass on an empty list.
    EXPECT_EQ(next_steps(Client::ClaudeDesktop).front(),
              "完全退出 Claude（在应用菜单或托盘图标中选择退出），再打开桌面应用。");
}
#endif

}  // namespace
}  // namespace ferrolink::compatibility
