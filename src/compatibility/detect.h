#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "compatibility/compatibility.h"

namespace ferrolink::compatibility::detail {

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

}  // namespace ferrolink::compatibility::detail
