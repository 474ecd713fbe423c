#include "adapter/adapter.h"
#include "desktop/commands.h"
#include "models/models.h"

namespace ferrolink::desktop {

namespace {

// Takes no busy guard: a preview only reads, and the import computes it again
// under the write lock before anything is written. It prepares the changes as the
// import does, so that what would stop the import shows as the preview's blocking
// reason instead of surprising the user after the import button.
Result<Json> preview_config(AppState& state, const Json& args) {
    auto input = selection_input(args);
    if (!input) return fail(input.error());
    auto selection = state.prepare_from_session(*input);
    if (!selection) return fail(selection.error());
    const paths::Paths start_paths = state.paths;
    auto preview = adapter::preview(start_paths, std::move(*selection));
    if (!preview) return fail(preview.error());
    return preview::to_json(*preview);
}

}  // namespace

Command preview_config_command() {
    return {.name = "preview_config",
            .runs = Runs::OnWorker,
            .body = preview_config,
            .fault_message = "无法检查导入设置。"};
}

}  // namespace ferrolink::desktop
