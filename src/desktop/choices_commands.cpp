#include "choices/choices.h"
#include "desktop/commands.h"

namespace ferrolink::desktop {

namespace {

Result<Json> remembered_choices(AppState& state, const Json& args) {
    if (auto none = expect_no_arguments(args); !none) return fail(none.error());
    auto record = choices::load(state.paths);
    if (!record) return fail(record.error());
    return choices::to_json(*record);
}

// The window's own list from before the choices were kept here: taken once, what the
// state directory already holds for a station and client wins.
Result<Json> migrate_choices(AppState& state, const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    auto value = reader->any("record");
    if (!value) return fail(value.error());
    if (auto done = reader->finish(); !done) return fail(done.error());
    auto given = choices::from_json(**value);
    if (!given) return fail(given.error());
    auto kept = choices::load(state.paths);
    if (!kept) return fail(kept.error());
    const choices::Record merged = kept->merged(*given);
    if (merged != *kept) {
        if (auto saved = choices::save(state.paths, merged); !saved) return fail(saved.error());
    }
    return choices::to_json(merged);
}

}  // namespace

Command remembered_choices_command() {
    return {.name = "remembered_choices", .runs = Runs::OnCaller, .body = remembered_choices};
}

Command migrate_choices_command() {
    return {.name = "migrate_choices", .runs = Runs::OnCaller, .body = migrate_choices};
}

}  // namespace ferrolink::desktop
