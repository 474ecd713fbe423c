#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "compatibility/compatibility.h"

namespace ferrolink::compatibility::detail {

/// The first three parts of a version as `version_before` reads them, or nothing when
/// they do not read as three numbers.
std::optional<std::array<std::uint32_t, 3>> version_numbers(std::string_view version);

/// "2.1.358" for {2, 1, 358}.
std::string release_text(const std::array<std::uint32_t, 3>& release);

struct ExtensionScan {
    bool installed = false;
    std::optional<std::string> version;
};

/// The Claude Code extensions below the home directory's .vscode/extensions; the
/// version is the greatest one that a readable package.json names.
ExtensionScan scan_vscode_extensions(const fs::path& home);

/// One value of an application's property list, read through PlistBuddy.
std::optional<std::string> plist_value(const Machine& machine, const fs::path& plist,
                                       std::string_view key);

/// Whether an organisation's managed preferences set the Claude desktop inference provider.
bool desktop_inference_managed(const fs::path& home, const Machine& machine);

/// Whether Claude Code keeps a console login's API key of its own, which some releases
/// send to whatever base URL they are given.
struct StoredKey {
    enum class State { Absent, Present, Undetermined };
    State state = State::Absent;
    /// Where the key is kept (Present) or why that cannot be told (Undetermined), for the user.
    std::string where;
};

/// Looks at the key's presence only: its value is never copied. The client's global
/// file is read in test mode too; the keychain only outside it.
StoredKey find_stored_key(const paths::Paths& paths, const Machine& machine);

}  // namespace ferrolink::compatibility::detail
