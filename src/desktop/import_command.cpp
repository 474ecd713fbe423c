#include "adapter/adapter.h"
#include "desktop/commands.h"
#include "models/models.h"

namespace ferrolink::desktop {

namespace {

Result<Json> import_config(AppState& state, const Json& args) {
    auto input = selection_input(args);
    if (!input) return fail(input.error());
    auto guard = BusyGuard::begin(state.busy);
    if (!guard) return fail(guard.error());
    auto selection = state.prepare_from_session(*input);
    if (!selection) return fail(selection.error());
    // A failed import keeps the session, so the same selection can be tried again.
    auto imported = adapter::apply(state.paths, std::move(*selection));
    if (!imported) return fail(imported.error());
    // A session serves one successful import; the files are written even if this fails.
    if (auto cleared = state.clear_session(); !cleared) return fail(cleared.error());
    return adapter::to_json(*imported);
}

}  // namespace

Command import_config_command() {
    return {.name = "import_config", .runs = Runs::OnCaller, .body = import_config};
}

}  // namespace ferrolink::desktop
