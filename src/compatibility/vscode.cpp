#include <charconv>
#include <limits>
#include <system_error>

#include "common/json.h"
#include "compatibility/detect.h"
#include "storage/storage.h"

namespace ferrolink::compatibility::detail {

namespace {

constexpr std::string_view extension_prefix = "anthropic.claude-code-";

// A part is cut at its first "-" (so "3-beta" is 3) and may carry a leading "+";
// anything else, an empty part or a value beyond 32 bits counts as 0.
std::uint32_t version_part(std::string_view part) {
    part = part.substr(0, part.find('-'));
    if (part.starts_with('+')) part.remove_prefix(1);
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    bool whole = error == std::errc{} && end == part.data() + part.size();
    return whole ? value : 0;
}

std::vector<std::uint32_t> version_parts(std::string_view text) {
    std::vector<std::uint32_t> parts;
    while (parts.size() < 3) {
        auto dot = text.find('.');
        parts.push_back(version_part(text.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts;
}

// Through the storage reader, which never follows a link and never blocks on something
// that is not a regular file (a FIFO left where package.json was).
std::optional<std::string> read_small_file(const fs::path& path) {
    auto text = storage::read_optional(path);
    if (!text || !*text) return std::nullopt;
    return std::move(**text);
}

std::optional<std::string> package_version(const fs::path& extension_dir) {
    auto text = read_small_file(extension_dir / "package.json");
    if (!text) return std::nullopt;
    auto package = parse_json_strict(*text);
    if (!package || !package->is_object()) return std::nullopt;
    auto version = package->find("version");
    if (version == package->end() || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
}

}  // namespace

// Lexicographic by part; spelled with "<" because libc++ 16 gives std::vector no "<=>".
std::strong_ordering compare_versions(std::string_view left, std::string_view right) {
    const auto left_parts = version_parts(left);
    const auto right_parts = version_parts(right);
    if (left_parts < right_parts) return std::strong_ordering::less;
    if (right_parts < left_parts) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

ExtensionScan scan_vscode_extensions(const fs::path& home) {
    ExtensionScan scan;
    std::error_code error;
    fs::directory_iterator entries(home / ".vscode/extensions", error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& entry = entries->path();
        if (!entry.filename().native().starts_with(extension_prefix)) continue;
        scan.installed = true;
        auto version = package_version(entry);
        if (version && (!scan.version || compare_versions(*version, *scan.version) > 0)) {
            scan.version = std::move(version);
        }
    }
    return scan;
}

}  // namespace ferrolink::compatibility::detail
