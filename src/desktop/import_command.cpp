#include "adapter/adapter.h"
#include "choices/choices.h"
#include "desktop/commands.h"
#include "models/models.h"
#include "storage/storage.h"

namespace ferrolink::desktop {

namespace {

choices::Choices chosen(const models::PreparedSelection& selection) {
    return {.base_url = selection.root,
            .client = selection.client,
            .selected_models = selection.selected_models,
            .default_model = selection.default_model,
            .tool_search = selection.tool_search,
            .options = selection.options,
            .imported_at = storage::now()};
}

bool same_choices(const choices::Choices& a, const choices::Choices& b) {
    return a.base_url == b.base_url && a.client == b.client &&
           a.selected_models == b.selected_models && a.default_model == b.default_model &&
           a.tool_search == b.tool_search && a.options == b.options;
}

// Every face imports through here, so every face remembers. The client's files are
// written already: a record that cannot be kept costs the convenience, not the import.
// An import that wrote nothing leaves a record that holds its choices untouched, so a
// setup repeated by a script touches no file at all.
void remember_choices(const paths::Paths& paths, choices::Choices imported, bool changed) {
    auto record = choices::load(paths);
    if (!record) return;
    const choices::Choices* kept = record->find(imported.base_url, imported.client);
    if (!changed && kept != nullptr && same_choices(*kept, imported)) return;
    (void)choices::save(paths, record->with(std::move(imported)));
}

Result<Json> import_config(AppState& state, const Json& args) {
    auto input = selection_input(args);
    if (!input) return fail(input.error());
    auto guard = BusyGuard::begin(state.busy);
    if (!guard) return fail(guard.error());
    auto selection = state.prepare_from_session(*input);
    if (!selection) return fail(selection.error());
    auto imported_choices = chosen(*selection);
    const Client client = selection->client;
    // A failed import keeps the session, so the same selection can be tried again.
    auto imported = adapter::apply(state.paths, std::move(*selection));
    if (!imported) return fail(imported.error());
    remember_choices(state.paths, std::move(imported_choices), imported->changed);
    if (input->keep_session) return adapter::to_json(*imported);
    // A session serves one successful import unless the next client of a switch
    // imports from it too; the files are written even if this fails.
    if (auto cleared = state.clear_session(client); !cleared) return fail(cleared.error());
    return adapter::to_json(*imported);
}

}  // namespace

Command import_config_command() {
    return {.name = "import_config", .runs = Runs::OnCaller, .body = import_config};
}

}  // namespace ferrolink::desktop
