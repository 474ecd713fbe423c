#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "common/utf8.h"
#include "compatibility/detect.h"

namespace ferrolink::compatibility {

namespace detail {

namespace {

// The bundle name that both the Codex desktop app and an unrelated chat app may use.
constexpr std::string_view shared_bundle_name = "ChatGPT.app";
constexpr std::string_view codex_bundle_identifier = "com.openai.codex";
constexpr std::string_view managed_preferences_file = "com.anthropic.claudefordesktop.plist";

// The overload with an error code reports an unreadable or missing path as false instead of
// throwing. Links are followed, so a link to a regular file counts.
bool regular_file_at(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool directory_at(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<fs::path> program_search_dirs(const fs::path& home, const Machine& machine) {
    std::vector<fs::path> dirs;
    if (machine.path_variable) {
        std::string_view rest = *machine.path_variable;
        while (true) {
            auto colon = rest.find(':');
            // Without a colon the count is npos and substr takes the whole rest. "/a::/b" gives
            // "/a", an empty entry and "/b"; the empty one is dropped later by usable_search_dir.
            dirs.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    dirs.push_back(home / ".local/bin");
    dirs.insert(dirs.end(), machine.program_dirs.begin(), machine.program_dirs.end());
    return dirs;
}

// A relative entry would make the result depend on the working directory.
bool usable_search_dir(const fs::path& dir) {
    return dir.native().starts_with('/');
}

bool accepted_bundle(const fs::path& candidate, const Machine& machine) {
    if (!directory_at(candidate)) return false;
    if (candidate.filename() != shared_bundle_name) return true;
    // A failed read is an empty optional, which compares unequal to the identifier, so a shared
    // bundle that cannot be identified is rejected.
    return plist_value(machine, candidate / "Contents/Info.plist", "CFBundleIdentifier") ==
           codex_bundle_identifier;
}

// The last named component of the home directory, which macOS names after the account.
std::optional<std::string> account_name(const fs::path& home) {
    std::optional<std::string> last;
    for (const auto& part : home.relative_path()) {
        if (!part.empty() && part != ".") last = part.string();
    }
    if (!last || *last == ".." || !is_valid_utf8(*last)) return std::nullopt;
    return last;
}

#if defined(__APPLE__)
// The account name Claude Code files its keychain items under: USER when it is made of
// these characters, else a fixed stand-in.
std::string keychain_account() {
    const char* user = std::getenv("USER");
    const std::string_view name = user ? user : "";
    const bool plain = !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
    return plain ? std::string(name) : "claude-code-user";
}
#endif

}  // namespace

Machine Machine::current() {
    const char* path = std::getenv("PATH");
    return Machine {
        .path_variable = path ? std::optional<std::string>(path) : std::nullopt,
        .program_dirs = {"/opt/homebrew/bin", "/usr/local/bin"}, .applications = "/Applications",
        .plist_buddy = "/usr/libexec/PlistBuddy",
        .managed_preferences = "/Library/Managed Preferences",
#if defined(__APPLE__)
        .keychain_tool = fs::path("/usr/bin/security"), .keychain_account = keychain_account(),
#else
        .keychain_tool = std::nullopt, .keychain_account = {},
#endif
    };
}

std::optional<fs::path> find_executable(const fs::path& home, std::string_view program,
                                        const Machine& machine) {
    for (const auto& dir : program_search_dirs(home, machine)) {
        if (!usable_search_dir(dir)) continue;
        fs::path candidate = dir / program;
        if (regular_file_at(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> app(const fs::path& home, const std::vector<std::string>& bundle_names,
                            const Machine& machine) {
    // The folder is the outer loop: any accepted name in the system folder wins over a preferred
    // name in the home directory.
    for (const auto& dir : {machine.applications, home / "Applications"}) {
        for (const auto& name : bundle_names) {
            fs::path candidate = dir / name;
            if (accepted_bundle(candidate, machine)) return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> plist_value(const Machine& machine, const fs::path& plist,
                                       std::string_view key) {
    // The path is an argument of its own and no shell is involved, so the space in "Managed
    // Preferences" needs no quoting.
    return run_program(machine.plist_buddy, {"-c", "Print :" + std::string(key), plist.string()});
}

// The system-wide file first, then the account's own. Without a usable account
// name the second candidate would only name the first file again, so it is left out.
bool desktop_inference_managed(const fs::path& home, const Machine& machine) {
    std::vector<fs::path> candidates{machine.managed_preferences / managed_preferences_file};
    if (auto account = account_name(home)) {
        candidates.push_back(machine.managed_preferences / *account / managed_preferences_file);
    }
    for (const auto& candidate : candidates) {
        // The file check comes first to avoid starting PlistBuddy for a missing file. Any
        // successful answer counts, even an empty one, since only the presence of the key matters.
        if (regular_file_at(candidate) && plist_value(machine, candidate, "inferenceProvider")) {
            return true;
        }
    }
    return false;
}

}  // namespace detail

}  // namespace ferrolink::compatibility
