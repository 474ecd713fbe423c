#include "adapter/adapter.h"
#include "desktop/commands.h"
#include "models/models.h"

namespace ferrolink::desktop {

namespace {

// Takes no busy guard: a preview only reads, and the import computes it again
// under the write lock before anything is written. It prepares the changes as the
// import does, so that what would stop the import shows as the preview's blocking
// reason instead of surprising the user after the import button; the changes are
// kept for the file diffs asked next.
Result<Json> preview_config(AppState& state, const Json& args) {
    auto input = selection_input(args);
    if (!input) return fail(input.error());
    auto selection = state.prepare_from_session(*input);
    if (!selection) return fail(selection.error());
    const paths::Paths start_paths = state.paths;
    auto prepared = adapter::review(start_paths, std::move(*selection));
    if (!prepared) return fail(prepared.error());
    Json answer = preview::to_json(prepared->preview);
    auto kept = state.last_review.with([&](std::optional<Review>& review) {
        review = Review{.arguments = args.dump(), .prepared = std::move(*prepared)};
    });
    if (!kept) return fail(kept.error());
    return answer;
}

}  // namespace

Command preview_config_command() {
    return {.name = "preview_config",
            .runs = Runs::OnWorker,
            .body = preview_config,
            .fault_message = "无法检查导入设置。"};
}

}  // namespace ferrolink::desktop
