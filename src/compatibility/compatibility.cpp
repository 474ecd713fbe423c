/*
 * Finds out whether a client is present on this machine and in which version, and turns that into
 * warnings and, where an import must not go ahead, a blocking reason. Detection has to run first,
 * since the checks for old releases and stored keys read the version it leaves in the result. In a
 * sandbox detection is skipped, and only the stored-key check still looks at the paths. The result
 * can be turned into JSON, and a separate function lists what the user should do after an import.
 */
#include "compatibility/compatibility.h"

#include <algorithm>
#include <iterator>

#include "common/unicode_text.h"
#include "compatibility/detect.h"

namespace ferrolink::compatibility {

namespace {

// Fixed texts shown to the user. Those that name a client, a version or a place are put together
// by the functions below.
constexpr std::string_view sandbox_warning = "隔离测试：配置不会写入真实用户目录。";
constexpr std::string_view old_claude_warning =
    "检测到旧版 Claude Code 1.x：可读取中转站和默认模型，但不支持所选模型菜单。请升级 Claude Code "
    "后再使用多模型选择。";
constexpr std::string_view vscode_warning =
    "写入 VS Code 默认用户配置，并同步 Claude Code 模型设置。自定义 VS Code Profile、Remote SSH 和 "
    "WSL 需要在对应环境配置。";
constexpr std::string_view shared_codex_warning =
    "Codex 桌面版和终端版共用配置；导入与恢复会同时影响两者的本地会话。";
constexpr std::string_view managed_desktop_reason =
    "Claude 桌面版的推理服务由组织管理，本地导入不会生效。请由管理员调整网关配置。";

// The name is copied into a std::string because a string_view cannot be joined with `+` here.
std::string not_installed_warning(Client client) {
    return "未在常用位置检测到" + std::string(display_name(client)) +
           "。可以先保存配置；安装或打开支持此配置的版本后才能验证生效。";
}

// The first white-space separated token that looks like a version: "2.0.14 (Claude Code)"
// and "codex-cli 0.46.0" both name theirs.
std::optional<std::string> version_token(std::string_view output) {
    // Relies on the runs being non-empty, as `front()` needs a character. The token is kept whole,
    // with whatever follows its digits; one such as "v2.0" is passed over because it starts with a
    // letter.
    for (auto token : split_white_space(output)) {
        bool digit_first = token.front() >= '0' && token.front() <= '9';
        if (digit_first && token.find('.') != std::string_view::npos) return std::string(token);
    }
    return std::nullopt;
}

// Being installed and having a version are separate findings: a program that is found but gives no
// usable answer to `--version` stays installed with no version, which the later checks treat as
// unknown.
void detect_program(Compatibility& result, const paths::Paths& paths, std::string_view program,
                    const detail::Machine& machine) {
    auto executable = detail::find_executable(paths.home, program, machine);
    if (!executable) return;
    result.installed = true;
    if (auto output = detail::run_program(*executable, {"--version"})) {
        result.version = version_token(*output);
    }
}

void detect_app(Compatibility& result, const paths::Paths& paths,
                const std::vector<std::string>& bundle_names, const detail::Machine& machine) {
    auto bundle = detail::app(paths.home, bundle_names, machine);
    if (!bundle) return;
    result.installed = true;
    // An empty answer is no version, not a version that reads as nothing.
    auto version =
        detail::plist_value(machine, *bundle / "Contents/Info.plist", "CFBundleShortVersionString");
    if (version && !version->empty()) result.version = std::move(version);
}

void detect_vscode_extension(Compatibility& result, const paths::Paths& paths) {
    auto scan = detail::scan_vscode_extensions(paths.home);
    result.installed = scan.installed;
    result.version = std::move(scan.version);
}

// Fills in `installed` and `version` by the means that suits the client: running a program,
// reading an app bundle or scanning the editor's extensions. When nothing is found, `result` keeps
// its initial values for the terminal and desktop clients.
void detect(Compatibility& result, const paths::Paths& paths, Client client,
            const detail::Machine& machine) {
    switch (client) {
        case Client::Claude:
            return detect_program(result, paths, "claude", machine);
        case Client::Codex:
            return detect_program(result, paths, "codex", machine);
        case Client::ClaudeDesktop:
            return detect_app(result, paths, {"Claude.app"}, machine);
        case Client::CodexDesktop:
            return detect_app(result, paths, {"Codex.app", "ChatGPT.app"}, machine);
        case Client::ClaudeVscode:
            return detect_vscode_extension(result, paths);
    }
}

// Claude Code 1.x reads the station and the default model but has no model menu.
bool is_old_claude(const std::optional<std::string>& version) {
    // The dot matters: "10.2" must not pass for 1.x. An unknown version counts as not old, the
    // opposite of how `sends_stored_key` treats it.
    return version && version->starts_with("1.");
}

bool is_claude_code(Client client) {
    return client == Client::Claude || client == Client::ClaudeVscode;
}

// A release that cannot be told counts as one that sends the key.
bool sends_stored_key(const std::optional<std::string>& version) {
    const auto numbers = version ? detail::version_numbers(*version) : std::nullopt;
    // A version that is present but yields no numbers is treated like a missing one.
    return !numbers || *numbers < stored_key_fixed_in;
}

// Opens with the version when it is known, otherwise with the releases that are affected, and then
// continues with the same advice. `where` is quoted inside parentheses, so it should be a short
// phrase.
std::string stored_key_reason(const std::optional<std::string>& version, std::string_view where) {
    const std::string fixed = detail::release_text(stored_key_fixed_in);
    const std::string release = version ? "Claude Code " + *version + " 会"
                                        : "无法确认 Claude Code 版本；早于 " + fixed + " 的版本会";
    return release + "把登录时保存的 Anthropic 控制台密钥（" + std::string(where) +
           "）连同中转站密钥一起发给中转站。请先运行 claude /logout 退出该登录，或把 Claude Code "
           "更新到 " +
           fixed + " 或更新版本，再导入。";
}

// `why` is placed between two sentences with nothing added after it, so it has to bring its own
// closing punctuation.
std::string undetermined_key_warning(std::string_view why) {
    return "无法确认 Claude Code 是否保存了控制台登录密钥：" + std::string(why) +
           "若曾用控制台账号登录 Claude Code，请先运行 claude /logout，以免该密钥被发给中转站。";
}

// A key that is present blocks the import only if this release would send it; when its presence
// cannot be told, the user is merely warned. Call it after detection: with no version set, as in a
// sandbox, a present key blocks whatever release is installed.
void check_stored_key(Compatibility& result, const paths::Paths& paths, Client client,
                      const detail::Machine& machine) {
    if (!is_claude_code(client)) return;
    const auto key = detail::find_stored_key(paths, machine);
    using State = detail::StoredKey::State;
    // In this state `where` carries the explanation of why nothing could be told, not a place.
    if (key.state == State::Undetermined)
        result.warnings.push_back(undetermined_key_warning(key.where));
    if (key.state == State::Present && sends_stored_key(result.version)) {
        result.blocked = stored_key_reason(result.version, key.where);
    }
}

// A missing text becomes JSON null, distinct from an empty string.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json();
}

}  // namespace

std::string_view display_name(Client client) {
    switch (client) {
        case Client::Claude:
            return "Claude Code 终端版";
        case Client::Codex:
            return "Codex 终端版";
        case Client::ClaudeDesktop:
            return "Claude 桌面版";
        case Client::ClaudeVscode:
            return "Claude Code · VS Code";
        case Client::CodexDesktop:
            return "Codex 桌面版";
    }
    // Reached only by a value outside the enumerators above. Leaving out a `default` lets
    // compilers warn when a new client has no name yet.
    return "";
}

namespace detail {

// The order of the steps is also the order in which the user reads the warnings. For a Codex
// desktop app that is not found, that is the not-installed warning, then the release warnings,
// then the one on the shared configuration.
Compatibility inspect(const paths::Paths& paths, Client client, const Machine& machine) {
    if (paths.sandbox) {
        Compatibility isolated;
        // Set without looking, since this branch returns before any detection.
        isolated.installed = true;
        isolated.warnings.emplace_back(sandbox_warning);
        check_stored_key(isolated, paths, client, machine);
        return isolated;
    }
    Compatibility result;
    detect(result, paths, client, machine);
    // Limited to the terminal client; the VS Code extension gets its own warning below whatever
    // its version.
    if (client == Client::Claude && is_old_claude(result.version)) {
        result.warnings.emplace_back(old_claude_warning);
    }
    if (client == Client::ClaudeVscode) result.warnings.emplace_back(vscode_warning);
    std::ranges::move(release_warnings(client, result.version, Reliance::Always),
                      std::back_inserter(result.warnings));
    check_stored_key(result, paths, client, machine);
    // The managed check runs for this client alone. Assigning `blocked` here overwrites nothing,
    // because the stored-key check returns early for everything but Claude Code.
    if (client == Client::ClaudeDesktop && desktop_inference_managed(paths.home, machine)) {
        result.blocked = std::string(managed_desktop_reason);
    }
    if (!result.installed) {
        // Put at the front, so that it is read before warnings that assume an installation.
        result.warnings.insert(result.warnings.begin(), not_installed_warning(client));
    }
    if (is_codex_family(client)) result.warnings.emplace_back(shared_codex_warning);
    return result;
}

}  // namespace detail

Compatibility inspect(const paths::Paths& paths, Client client) {
    return detail::inspect(paths, client, detail::Machine::current());
}

Json to_json(const Compatibility& compatibility) {
    // The members are always all there: no warnings give an empty array, and a missing version or
    // reason gives null, so a reader need not test for absent keys.
    return Json{
        {"installed", compatibility.installed},
        {"version", optional_text(compatibility.version)},
        {"warnings", compatibility.warnings},
        {"blocked", optional_text(compatibility.blocked)},
    };
}

namespace {

// How to quit the Claude desktop app completely, in the words of the system it runs on: on Linux
// it quits from its own menu or its tray icon.
#if defined(__APPLE__)
constexpr const char* quit_claude_desktop = "完全退出 Claude（macOS 使用 ⌘Q），再打开桌面应用。";
#else
constexpr const char* quit_claude_desktop =
    "完全退出 Claude（在应用菜单或托盘图标中选择退出），再打开桌面应用。";
#endif

// Both Claude Code entry points share the settings that carry the traffic switch.
constexpr std::string_view updates_off_step =
    "本次导入写入的 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 也关闭了 Claude Code "
    "的自动更新；需要更新时运行 claude update。";

}  // namespace

// Steps in the order the user should take them. Both Claude Code clients end with the note on
// updates, copied into a std::string because a string_view does not convert implicitly.
std::vector<std::string> next_steps(Client client) {
    switch (client) {
        case Client::Claude:
            return {"退出当前 Claude Code 进程，在新终端重新运行 claude。",
                    "输入 /status，确认 API 地址；使用 /model 检查模型。旧版请先升级。",
                    std::string(updates_off_step)};
        case Client::Codex:
            return {"退出当前 Codex 进程并重新运行 codex。",
                    "输入 /status，确认 ferrolink 服务和所选模型。桌面版也需重启后生效。"};
        case Client::ClaudeDesktop:
            return {
                quit_claude_desktop,
                "进入第三方推理模式；若显示部署方式选择器，请选第三方服务。Chat、Cowork 和本地 "
                "Code 使用同一中转站。",
                "新建会话，确认模型菜单后发送测试消息。原 Claude.ai 云端聊天仍保留在原模式中。"};
        case Client::ClaudeVscode:
            return {"在 VS Code 执行 Developer: Reload Window，再新建 Claude Code 会话。",
                    "确认使用默认 VS Code Profile；工作区设置可能覆盖用户设置。",
                    std::string(updates_off_step)};
        case Client::CodexDesktop:
            return {
                "完全退出 Codex 桌面应用，再重新打开，新建本地会话。",
                "确认当前服务为 ferrolink，模型与本次选择一致；原官方登录可保留，已有会话或云端任务"
                "不会自动迁移。"};
    }
    // No steps for a value outside the enumerators.
    return {};
}

}  // namespace ferrolink::compatibility
