#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/client.h"
#include "common/environment.h"
#include "common/result.h"

namespace ferrolink::paths {

namespace fs = std::filesystem;

/// Every file an import may write, in declaration order (which is also the listing order).
enum class FileKind {
    ClaudeSettings,
    ClaudeDesktopConfig,
    ClaudeThreepConfig,
    ClaudeDesktopProfile,
    ClaudeDesktopMeta,
    ClaudeVscode,
    CodexConfig,
    CodexAuth,
    CodexCatalog,
};

inline constexpr std::array<FileKind, 9> all_file_kinds = {
    FileKind::ClaudeSettings,       FileKind::ClaudeDesktopConfig, FileKind::ClaudeThreepConfig,
    FileKind::ClaudeDesktopProfile, FileKind::ClaudeDesktopMeta,   FileKind::ClaudeVscode,
    FileKind::CodexConfig,          FileKind::CodexAuth,           FileKind::CodexCatalog};

/// The wire form: the variant name.
std::string_view wire_name(FileKind kind);
std::optional<FileKind> file_kind_from_wire(std::string_view text);
/// Whether a backup of `client` may hold a file of this kind.
bool client_may_hold(Client client, FileKind kind);
/// The file shown to the user as the client's configuration file.
FileKind primary_kind(Client client);
/// Whether the file is one ferrolink generates for the client (the Codex model catalog,
/// the desktop library's index) rather than the user's own configuration: a review
/// shows such files after the user's.
bool generated(FileKind kind);

/// The fixed identifier of the gateway profile in the Claude desktop configuration library.
inline constexpr std::string_view desktop_profile_id = "761c488f-5a98-4c98-bac9-8b667c5be40a";

struct Paths;

/// A configuration directory that VS Code hands to Claude Code, which takes precedence
/// for the claude-vscode client: nothing when VS Code names none, or a message when
/// its settings cannot be used.
using ClaudeDirOverride = std::function<Result<std::optional<fs::path>>(const Paths&)>;

/// How a state file's path is inspected without following a link at it.
using InspectPath = int (*)(const char* path, struct stat* info);

/// Whether a state file is there. Only a path that does not exist is absent and only a
/// regular file is present: anything else at the path, or a path that cannot be
/// inspected, is the message an import stops on, naming the path.
Result<bool> state_file_present(const fs::path& path, InspectPath inspect = ::lstat);

/// Every location the system reads or writes.
struct Paths {
    fs::path home;
    fs::path claude_dir;
    fs::path claude_app_dir;
    fs::path threep_dir;
    fs::path vscode_settings;
    fs::path codex_dir;
    fs::path state_dir;
    bool sandbox = false;
    /// Installed by the application; the paths module itself cannot read VS Code's
    /// settings, which need the storage and JSON-with-comments modules above it.
    ClaudeDirOverride vscode_claude_dir;

    /// The locations of the real home (HOME, which must be absolute, else the account
    /// database's), with the CLAUDE_CONFIG_DIR and CODEX_HOME overrides.
    static Result<Paths> discover(const Environment& environment);
    /// Every default location under `home`, marked sandboxed; the environment is not read.
    static Paths for_home(const fs::path& home);

    /// The paths to use for one client: a copy, with VS Code's override for claude-vscode.
    Result<Paths> for_client(Client client) const;
    /// A copy whose Claude Code directory is `claude_dir` when one is given: the paths of
    /// claude-vscode once VS Code's override is known.
    Paths with_claude_dir(const std::optional<fs::path>& claude_dir) const;
    fs::path target(FileKind kind) const;
    /// The backup record of the client, or its pending marker when `pending_marker` is set.
    fs::path state_file(Client client, bool pending_marker) const;
    /// Whether an import of the client was interrupted: its pending marker is there.
    Result<bool> pending(Client client) const;
    /// Whether the client has a restore point: its pending marker, else its backup record.
    Result<bool> has_backup(Client client) const;
    fs::path write_lock() const;
    fs::path recovery_dir() const;
    /// Where a restore keeps what the client's files held just before it, in the
    /// recovery folder: the storage name, "-", `nanoseconds` since 1970, ".json".
    fs::path safety_copy(Client client, std::int64_t nanoseconds) const;
};

/// Whether `name` is the file name of a safety copy, of any client.
bool is_safety_copy_name(std::string_view name);

}  // namespace ferrolink::paths
