#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "compatibility/compatibility.h"

namespace ferrolink::compatibility {

namespace fs = std::filesystem;

/// A private directory that stands in for the home directory and for every
/// system location detection looks at; removed with everything in it.
class Sandbox {
  public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "ferrolink-compat-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        fs::create_directories(home());
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    const fs::path& root() const { return m_root; }
    fs::path home() const { return m_root / "home" / "alice"; }

    /// Creates the file and its parent directories.
    fs::path write(const fs::path& relative, std::string_view contents) const {
        fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    /// A /bin/sh script with the given body, executable.
    fs::path script(const fs::path& relative, std::string_view body) const {
        fs::path path = write(relative, "#!/bin/sh\n" + std::string(body) + "\n");
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        return path;
    }

    /// The path of `relative` inside the sandbox, when there is one.
    std::optional<fs::path> at(const std::optional<std::string>& relative) const {
        return relative.transform([&](const std::string& text) { return m_root / text; });
    }

    /// A script line that records the run in runs.log.
    std::string log_run() const {
        return "echo \"$0 $*\" >> '" + (m_root / "runs.log").string() + "'\n";
    }

    /// Every system location inside the sandbox, with an empty PATH.
    detail::Machine machine() const {
        return detail::Machine{
            .path_variable = "",
            .program_dirs = {m_root / "system-bin"},
            .applications = m_root / "Applications",
            .plist_buddy = m_root / "PlistBuddy",
            .managed_preferences = m_root / "Managed Preferences",
            .keychain_tool = std::nullopt,
            .keychain_account = {},
        };
    }

    /// A PlistBuddy stand-in: "-c 'Print :Key' FILE" prints the first line of FILE.Key,
    /// and fails like the real tool when there is no such file (the key is missing).
    /// Every run is logged.
    void install_plist_buddy() const {
        script("PlistBuddy", log_run() +
                                 "key=${2#Print :}\n"
                                 "[ -f \"$3.$key\" ] || exit 1\n"
                                 "IFS= read -r value < \"$3.$key\"\n"
                                 "printf '%s\\n' \"$value\"");
    }

    /// An application bundle whose Info.plist answers the given properties.
    fs::path bundle(const fs::path& relative, std::optional<std::string_view> short_version,
                    std::optional<std::string_view> identifier = std::nullopt) const {
        const fs::path plist = relative / "Contents/Info.plist";
        write(plist, "<plist/>");
        if (short_version) write(plist.string() + ".CFBundleShortVersionString", *short_version);
        if (identifier) write(plist.string() + ".CFBundleIdentifier", *identifier);
        return m_root / relative;
    }

    /// The programs run so far by scripts that log themselves.
    std::string runs() const {
        std::ifstream stream(m_root / "runs.log");
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

  private:
    fs::path m_root;
};

}  // namespace ferrolink::compatibility
