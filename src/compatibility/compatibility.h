#pragma once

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

/// {"installed","version","warnings","blocked"} in that order.
Json to_json(const Compatibility& compatibility);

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
