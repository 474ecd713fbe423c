#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "paths/paths.h"

namespace ferrolink::compatibility {

namespace fs = std::filesystem;

/// What this machine tells about one client: installation, version, warnings and
/// a reason that would make an import pointless.
struct Compatibility {
    bool installed = false;
    std::optional<std::string> version;
    std::vector<std::string> warnings;
    std::optional<std::string> blocked;
};

/// Never fails: every problem met leaves the answer at its default.
Compatibility inspect(const paths::Paths& paths, Client client);

/// Whether `version` is known to be strictly lower than `threshold` (major, minor,
/// patch). Only the first three dot-separated parts count, each cut at its first "-":
/// "2.1.13" is before {2, 1, 14}; "2.1.14-beta" and "2.1.14.7" are not; a version
/// that does not read as three numbers ("2.1", "2.1.x") is never before anything.
bool version_before(std::string_view version, std::array<std::uint32_t, 3> threshold);

/// The first Claude Code release that no longer sends a login-managed console key
/// (`primaryApiKey`) to the station beside the station's key, which earlier releases do
/// when the settings blank ANTHROPIC_API_KEY. Found by running `claude -p` of every npm
/// release from 2.1.300 on against a local station, with a `primaryApiKey` stored and the
/// settings an import writes: 2.1.352 and earlier send it as `x-api-key`, 2.1.353 and
/// every later release tried (to 2.1.358) send only the station's key.
inline constexpr std::array<std::uint32_t, 3> stored_key_fixed_in = {2, 1, 353};

/// What an import writes that only some releases honour, by what brings it into play.
enum class Reliance {
    Always,     // anything the import writes for the client
    WebSearch,  // Codex's web search, when the selection turns it on
    FableRole,  // Claude Code's fable role model
};

/// The warnings naming what the detected release of `client` leaves undone of what
/// `reliance` brings into play, each with the release that does it. None for an
/// unknown version or a client without measured releases.
std::vector<std::string> release_warnings(Client client, const std::optional<std::string>& version,
                                          Reliance reliance);

/// {"installed","version","warnings","blocked"} in that order.
Json to_json(const Compatibility& compatibility);

/// The client's name in the system's messages ("Codex 桌面版").
std::string_view display_name(Client client);

/// The texts an import shows after it succeeded, in display order.
std::vector<std::string> next_steps(Client client);

namespace detail {

/// The places outside the home directory that detection looks at. The public
/// functions use `current()`; tests point every place into a temporary directory.
struct Machine {
    /// The PATH variable; nullopt when it is unset.
    std::optional<std::string> path_variable;
    /// Searched after PATH and the home directory's .local/bin.
    std::vector<fs::path> program_dirs;
    /// Searched before the home directory's Applications.
    fs::path applications;
    fs::path plist_buddy;
    fs::path managed_preferences;
    /// The keychain tool ("security") and the account that Claude Code keeps its console
    /// key under; nothing where the key lives only in the client's own file.
    std::optional<fs::path> keychain_tool;
    std::string keychain_account;

    static Machine current();
};

Compatibility inspect(const paths::Paths& paths, Client client, const Machine& machine);
std::optional<fs::path> find_executable(const fs::path& home, std::string_view program,
                                        const Machine& machine);
std::optional<fs::path> app(const fs::path& home, const std::vector<std::string>& bundle_names,
                            const Machine& machine);

/// Runs `program` (never through a shell) with stdin and stderr on /dev/null and
/// CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 added to the environment. Answers its
/// standard output trimmed of white space, or nothing when it cannot start, runs
/// for 2 seconds (it is then killed with its process group), exits unsuccessfully,
/// or prints more than 8192 bytes or text that is not UTF-8.
std::optional<std::string> run_program(const fs::path& program,
                                       const std::vector<std::string>& arguments);

/// Orders extension versions by their first three numeric parts: "1.10.0" > "1.9.9",
/// "1.2" < "1.2.0"; a part that is not a number counts as 0.
std::strong_ordering compare_versions(std::string_view left, std::string_view right);

}  // namespace detail

}  // namespace ferrolink::compatibility
