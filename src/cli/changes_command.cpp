/*
 * Answers the preview of an import as JSON. The request's input becomes a selection through the
 * session, the adapter prepares the changes without a lock, and each change turns into a unified
 * diff with its names and flags. The key is masked in both texts before they are compared line by
 * line, so the diff is built from masked text only.
 */
#include "cli/changes_command.h"

#include "adapter/adapter.h"
#include "cli/text.h"
#include "cli/unified_diff.h"
#include "common/utf8.h"
#include "desktop/commands.h"

namespace ferrolink::cli {

namespace {

// As git names files: relative to the home directory behind "a/" and "b/"; a file
// elsewhere keeps its absolute path on both sides.
std::pair<std::string, std::string> diff_names(const paths::Paths& paths,
                                               const paths::fs::path& file, bool exists) {
    // Works on the path's text alone, without following links. With the home /home/u, /home/u/.x/a
    // gives ".x/a" and is shown as a/.x/a and b/.x/a, while /etc/a gives "../../etc/a" and keeps
    // its absolute path.
    const auto relative = file.lexically_relative(paths.home);
    if (relative.empty() || *relative.begin() == "..") {
        const std::string shown = to_valid_utf8(file.native());
        return {exists ? shown : "/dev/null", shown};
    }
    const std::string shown = to_valid_utf8(relative.native());
    return {exists ? "a/" + shown : "/dev/null", "b/" + shown};
}

Json file_diff(const paths::Paths& paths, const storage::Change& change, const std::string& key) {
    const auto file = paths.target(change.kind);
    const bool exists = change.before.has_value();
    const auto [old_name, new_name] = diff_names(paths, file, exists);
    const std::string before = mask_key(change.before.value_or(""), key);
    const std::string after = mask_key(change.after, key);
    Json json = Json::object();
    json["kind"] = std::string(paths::wire_name(change.kind));
    json["path"] = to_valid_utf8(file.native());
    json["exists"] = exists;
    // Compares the unmasked texts. A file that does not exist yet counts as changed, and testing
    // that first keeps the empty optional from being read.
    json["changed"] = !exists || *change.before != change.after;
    json["diff"] = unified_diff(before, after, old_name, new_name);
    return json;
}

Result<Json> preview_changes(desktop::AppState& state, const Json& args) {
    auto input = desktop::selection_input(args);
    if (!input) return fail(input.error());
    auto selection = state.prepare_from_session(*input);
    if (!selection) return fail(selection.error());
    const paths::Paths start_paths = state.paths;
    auto prepared = adapter::prepare(start_paths, *selection, adapter::Locking::None);
    if (!prepared) return fail(prepared.error());
    Json files = Json::array();
    for (const auto& change : prepared->changes) {
        // Takes the paths the preparation answered, so that the names belong to the files its
        // changes are for.
        files.push_back(file_diff(prepared->paths, change, selection->api_key));
    }
    return Json{{"files", std::move(files)}};
}

}  // namespace

desktop::Command preview_changes_command() {
    return {.name = "preview_changes",
            .runs = desktop::Runs::OnWorker,
            .body = preview_changes,
            .fault_message = "无法检查导入设置。"};
}

}  // namespace ferrolink::cli
