/*
 * Turns the text of one file before and after a write into the JSON object that describes the
 * change. The path below home is worked out first, since it names both the diff's sides and the
 * displayed path; the diff then supplies the text and the line counts. Both texts come from the
 * caller, so nothing here touches the disk.
 */
#include "desktop/file_changes.h"

#include "adapter/adapter.h"
#include "common/utf8.h"
#include "diff/diff.h"

namespace ferrolink::desktop {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view hidden_diff = "无法读懂这个文件的格式，为免显示密钥，不列出改动。";

// Relative to the home directory when the file is below it.
std::optional<std::string> below_home(const fs::path& home, const fs::path& file) {
    const auto relative = file.lexically_relative(home);
    if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
    return to_valid_utf8(relative.native());
}

// As git names files: "a/" and "b/" before the path below home, "/dev/null" for a side
// where the file does not exist; a file elsewhere keeps its absolute path.
std::string diff_name(const std::optional<std::string>& relative, const std::string& absolute,
                      bool exists, std::string_view side) {
    if (!exists) return "/dev/null";
    return relative ? std::string(side) + *relative : absolute;
}

}  // namespace

Json file_change(const fs::path& home, paths::FileKind kind, const fs::path& file,
                 const std::optional<std::string>& now, const std::optional<std::string>& then,
                 const std::optional<adapter::ChangeSecrets>& secrets) {
    const std::string absolute = to_valid_utf8(file.native());
    const auto relative = below_home(home, file);
    const std::string_view before = now ? std::string_view(*now) : std::string_view();
    const std::string_view after = then ? std::string_view(*then) : std::string_view();
    // Without secret ranges the diff is still computed, unmasked, for its line counts. Its text
    // must then stay out of the answer, so "diff" and "error" both hang on this flag.
    const bool placed = secrets.has_value();
    const diff::FileDiff changes =
        diff::unified_diff({before, placed ? secrets->before : std::span<const TextRange>{}},
                           {after, placed ? secrets->after : std::span<const TextRange>{}},
                           diff_name(relative, absolute, now.has_value(), "a/"),
                           diff_name(relative, absolute, then.has_value(), "b/"));
    Json json = Json::object();
    json["kind"] = std::string(paths::wire_name(kind));
    json["path"] = absolute;
    json["displayPath"] = relative ? "~/" + *relative : absolute;
    json["exists"] = now.has_value();
    json["deleted"] = now.has_value() && !then.has_value();
    // Compares the optionals, not the views: creating an empty file is a change, though both views
    // are empty.
    json["changed"] = now != then;
    json["added"] = changes.added;
    json["removed"] = changes.removed;
    json["diff"] = placed ? Json(changes.text) : Json(nullptr);
    json["error"] = placed ? Json(nullptr) : Json(std::string(hidden_diff));
    return json;
}

}  // namespace ferrolink::desktop
