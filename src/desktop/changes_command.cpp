#include "adapter/adapter.h"
#include "desktop/commands.h"
#include "desktop/file_changes.h"

namespace ferrolink::desktop {

namespace {

// The preview's own preparation when it answered these very arguments, else one made
// here.
Result<adapter::PreparedImport> reviewed(AppState& state, const Json& args) {
    auto kept = state.last_review.with([&](std::optional<Review>& review) {
        std::optional<adapter::PreparedImport> taken;
        if (review && review->arguments == args.dump()) taken = std::move(review->prepared);
        review.reset();
        return taken;
    });
    if (!kept) return fail(kept.error());
    if (*kept) return std::move(**kept);
    auto input = selection_input(args);
    if (!input) return fail(input.error());
    auto selection = state.prepare_from_session(*input);
    if (!selection) return fail(selection.error());
    return adapter::review(state.paths, std::move(*selection));
}

// Prepared as the import prepares, without the write lock: the import prepares again
// under it, so a stale view is never what gets written.
Result<Json> preview_changes(AppState& state, const Json& args) {
    auto prepared = reviewed(state, args);
    if (!prepared) return fail(prepared.error());
    if (prepared->preview.blocked) return fail(*prepared->preview.blocked);
    const paths::Paths& start_paths = state.paths;
    Json files = Json::array();
    for (const auto& change : prepared->changes) {
        files.push_back(file_change(start_paths.home, change.kind,
                                    prepared->paths.target(change.kind), change.before,
                                    change.after, adapter::change_secrets(*prepared, change)));
    }
    return Json{{"files", std::move(files)}};
}

}  // namespace

Command preview_changes_command() {
    return {.name = "preview_changes",
            .runs = Runs::OnWorker,
            .body = preview_changes,
            .fault_message = "无法检查导入设置。"};
}

}  // namespace ferrolink::desktop
