/*
 * Works out where each configuration and state file lives, mostly by joining paths, and checks the
 * state files with a file-status call; it does not itself open or create any of them. discover
 * finds the home directory, takes the defaults from for_home and lays the environment overrides on
 * top; for_client can then swap one directory on a copy. The finished Paths gives client files
 * through target and the marker and backup record through state_file. pending and has_backup judge
 * those two through state_file_present, so a doubtful state file comes back as an error message,
 * not as a plain no.
 */
#include "paths/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace ferrolink::paths {

namespace {

struct KindInfo {
    FileKind kind;
    std::string_view name;
};

// wire_name indexes this table by the enumerator's number, so the rows must keep the declaration
// order of FileKind with one row per kind: CodexConfig is number 6 and must be row 6, counting
// from 0. A misplaced row would still be found by file_kind_from_wire, but wire_name would return
// another kind's text.
constexpr std::array<KindInfo, 9> kind_names = {{
    {FileKind::ClaudeSettings, "ClaudeSettings"},
    {FileKind::ClaudeDesktopConfig, "ClaudeDesktopConfig"},
    {FileKind::ClaudeThreepConfig, "ClaudeThreepConfig"},
    {FileKind::ClaudeDesktopProfile, "ClaudeDesktopProfile"},
    {FileKind::ClaudeDesktopMeta, "ClaudeDesktopMeta"},
    {FileKind::ClaudeVscode, "ClaudeVscode"},
    {FileKind::CodexConfig, "CodexConfig"},
    {FileKind::CodexAuth, "CodexAuth"},
    {FileKind::CodexCatalog, "CodexCatalog"},
}};

// The applications keep their data under Library/Application Support on macOS
// and under .config elsewhere.
#ifdef __APPLE__
constexpr std::string_view app_support = "Library/Application Support";
#else
constexpr std::string_view app_support = ".config";
#endif

// A directory named by a variable; unset and empty alike leave the default. A
// relative one would follow whatever directory the program is started in.
Result<std::optional<fs::path>> directory_override(const Environment& environment,
                                                   std::string_view name) {
    auto value = environment.variable(name);
    if (!value || value->empty()) return std::nullopt;
    if (value->front() != '/') return fail(std::string(name) + " 必须是绝对路径。");
    return fs::path(*value);
}

// A relative HOME ends the search with an error and does not fall through to the account lookup.
// That lookup is for a HOME that is unset or empty, and is skipped when the environment supplies
// no callback for it.
Result<fs::path> find_home(const Environment& environment) {
    auto home = directory_override(environment, "HOME");
    if (!home) return fail(home.error());
    if (*home) return std::move(**home);
    auto account = environment.account_home ? environment.account_home() : std::nullopt;
    if (!account) return fail("无法找到用户目录，配置尚未写入。");
    return fs::path(*account);
}

}  // namespace

// A marker or record that cannot be inspected may hold the only copy of the user's earlier
// files, so it is never taken for absent; a FIFO or a directory in its place can hold
// nothing of the system's, and the user may remove it.
Result<bool> state_file_present(const fs::path& path, InspectPath inspect) {
    struct stat info {};
    if (inspect(path.c_str(), &info) != 0) {
        // ENOENT is the one failure read as absence; a permission error, for instance, is
        // reported, so the caller stops.
        if (errno == ENOENT) return false;
        return fail("无法读取 " + path.string() + "。");
    }
    // The default lstat describes a symbolic link itself, so a link is refused here even when it
    // leads to a regular file.
    if (!S_ISREG(info.st_mode)) return fail(path.string() + " 不是普通文件，请移除它后重试。");
    return true;
}

std::string_view wire_name(FileKind kind) {
    return kind_names[static_cast<size_t>(kind)].name;
}

std::optional<FileKind> file_kind_from_wire(std::string_view text) {
    for (const auto& info : kind_names) {
        if (info.name == text) return info.kind;
    }
    return std::nullopt;
}

bool client_may_hold(Client client, FileKind kind) {
    switch (kind) {
        case FileKind::ClaudeSettings:
            // Both clients read the same Claude Code settings file, so a backup of either may
            // contain it.
            return client == Client::Claude || client == Client::ClaudeVscode;
        case FileKind::ClaudeDesktopConfig:
        case FileKind::ClaudeThreepConfig:
        case FileKind::ClaudeDesktopProfile:
        case FileKind::ClaudeDesktopMeta:
            return client == Client::ClaudeDesktop;
        case FileKind::ClaudeVscode:
            return client == Client::ClaudeVscode;
        case FileKind::CodexConfig:
        case FileKind::CodexAuth:
        case FileKind::CodexCatalog:
            return is_codex_family(client);
    }
    return false;
}

bool generated(FileKind kind) {
    return kind == FileKind::CodexCatalog || kind == FileKind::ClaudeDesktopMeta;
}

FileKind primary_kind(Client client) {
    switch (client) {
        case Client::Claude:
            return FileKind::ClaudeSettings;
        case Client::ClaudeDesktop:
            return FileKind::ClaudeDesktopProfile;
        case Client::ClaudeVscode:
            return FileKind::ClaudeVscode;
        case Client::Codex:
        case Client::CodexDesktop:
            return FileKind::CodexConfig;
    }
    return FileKind::CodexConfig;
}

// vscode_claude_dir stays empty here, so for_client returns an unchanged copy until a callback is
// installed.
Paths Paths::for_home(const fs::path& home) {
    const fs::path support = home / app_support;
    return Paths{
        .home = home,
        .claude_dir = home / ".claude",
        .claude_app_dir = support / "Claude",
        .threep_dir = support / "Claude-3p",
        .vscode_settings = support / "Code/User/settings.json",
        .codex_dir = home / ".codex",
        .state_dir = home / ".ferrolink",
        .sandbox = true,
        .vscode_claude_dir = {},
    };
}

Result<Paths> Paths::discover(const Environment& environment) {
    auto home = find_home(environment);
    if (!home) return fail(home.error());
    Paths paths = for_home(*home);
    auto claude_dir = directory_override(environment, "CLAUDE_CONFIG_DIR");
    if (!claude_dir) return fail(claude_dir.error());
    auto codex_dir = directory_override(environment, "CODEX_HOME");
    if (!codex_dir) return fail(codex_dir.error());
    // Both overrides have passed their checks before either is applied. They move just these two
    // directories: with CODEX_HOME=/srv/codex, target gives /srv/codex/config.toml while state_dir
    // remains under the home directory.
    if (*claude_dir) paths.claude_dir = **claude_dir;
    if (*codex_dir) paths.codex_dir = **codex_dir;
    paths.sandbox = false;
    return paths;
}

Result<Paths> Paths::for_client(Client client) const {
    if (client != Client::ClaudeVscode || !vscode_claude_dir) return *this;
    auto claude_dir_override = vscode_claude_dir(*this);
    if (!claude_dir_override) return fail(claude_dir_override.error());
    return with_claude_dir(*claude_dir_override);
}

Paths Paths::with_claude_dir(const std::optional<fs::path>& claude_dir) const {
    Paths copy = *this;
    if (claude_dir) copy.claude_dir = *claude_dir;
    return copy;
}

fs::path Paths::target(FileKind kind) const {
    switch (kind) {
        case FileKind::ClaudeSettings:
            return claude_dir / "settings.json";
        case FileKind::ClaudeDesktopConfig:
            return claude_app_dir / "claude_desktop_config.json";
        case FileKind::ClaudeThreepConfig:
            // Same file name as ClaudeDesktopConfig; the directory alone tells the two apart.
            return threep_dir / "claude_desktop_config.json";
        case FileKind::ClaudeDesktopProfile:
            return threep_dir / "configLibrary" / (std::string(desktop_profile_id) + ".json");
        case FileKind::ClaudeDesktopMeta:
            return threep_dir / "configLibrary" / "_meta.json";
        case FileKind::ClaudeVscode:
            return vscode_settings;
        case FileKind::CodexConfig:
            return codex_dir / "config.toml";
        case FileKind::CodexAuth:
            return codex_dir / "auth.json";
        case FileKind::CodexCatalog:
            return codex_dir / "ferrolink-models.json";
    }
    return codex_dir;
}

// Each client has its own pair of files, told apart by suffix, so a marker and a backup record can
// exist side by side.
fs::path Paths::state_file(Client client, bool pending_marker) const {
    return state_dir / (std::string(storage_name(client)) +
                        (pending_marker ? ".pending.json" : ".backup.json"));
}

Result<bool> Paths::pending(Client client) const {
    return state_file_present(state_file(client, true));
}

Result<bool> Paths::has_backup(Client client) const {
    auto marker = pending(client);
    // An error and a found marker both end the search here; the backup record is looked at once
    // the marker is known to be absent.
    if (!marker || *marker) return marker;
    return state_file_present(state_file(client, false));
}

fs::path Paths::write_lock() const {
    return state_dir / "write.lock";
}

fs::path Paths::recovery_dir() const {
    return state_dir / "recovery";
}

// The name built here must stay in step with is_safety_copy_name, which recognises it by the same
// prefix, digits and extension.
fs::path Paths::safety_copy(Client client, std::int64_t nanoseconds) const {
    return recovery_dir() /
           (std::string(storage_name(client)) + "-" + std::to_string(nanoseconds) + ".json");
}

bool is_safety_copy_name(std::string_view name) {
    if (!name.ends_with(".json")) return false;
    name.remove_suffix(5);
    return std::ranges::any_of(all_clients, [name](Client client) {
        const std::string prefix = std::string(storage_name(client)) + "-";
        // The size test is needed because all_of is true for an empty range: without it a name
        // with nothing after the hyphen would pass as a safety copy.
        if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
        return std::ranges::all_of(name.substr(prefix.size()),
                                   [](char c) { return c >= '0' && c <= '9'; });
    });
}

}  // namespace ferrolink::paths
