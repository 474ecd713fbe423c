#include "desktop/commands.h"
#include "desktop/file_changes.h"
#include "restore/restore.h"

namespace ferrolink::desktop {

namespace {

struct RestoreArguments {
    Client client;
    std::string review_id;
    bool overwrite_modified;
};

// Decoded in the order client, reviewId, overwriteModified; the first failure decides.
Result<RestoreArguments> decode_restore_arguments(const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    auto client = reader->enumeration("client", client_from_wire);
    if (!client) return fail(client.error());
    auto review_id = reader->string("reviewId");
    if (!review_id) return fail(review_id.error());
    auto overwrite_modified = reader->boolean("overwriteModified");
    if (!overwrite_modified) return fail(overwrite_modified.error());
    if (auto done = reader->finish(); !done) return fail(done.error());
    return RestoreArguments{*client, std::move(*review_id), *overwrite_modified};
}

// Only reads, so it takes neither the busy guard nor the write lock; only what killed
// writes left in the state directory is tidied, when no import or restore is running.
Result<Json> restore_points(AppState& state, const Json& args) {
    if (auto none = expect_no_arguments(args); !none) return fail(none.error());
    storage::tidy_state_dir(state.paths);
    Json points = Json::array();
    for (const auto& point : restore::list(state.paths)) points.push_back(restore::to_json(point));
    return points;
}

// What restore_config would write for the same arguments, checked as it checks them.
// It only reads, so it takes neither the busy guard nor the write lock, and it runs on
// a worker: a diff of large files must not hold up the window.
Result<Json> preview_restore(AppState& state, const Json& args) {
    auto arguments = decode_restore_arguments(args);
    if (!arguments) return fail(arguments.error());
    auto planned = restore::review(state.paths, arguments->client, arguments->review_id,
                                   arguments->overwrite_modified);
    if (!planned) return fail(planned.error());
    Json files = Json::array();
    const auto& entries = planned->record.record.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& now = planned->current[i];
        const auto& then = entries[i].before;
        const auto secrets = adapter::change_secrets(
            entries[i].kind, now ? std::string_view(*now) : std::string_view(),
            then ? std::string_view(*then) : std::string_view());
        files.push_back(
            file_change(state.paths.home, entries[i].kind, entries[i].path, now, then, secrets));
    }
    return Json{{"files", std::move(files)}};
}

Result<Json> restore_config(AppState& state, const Json& args) {
    auto arguments = decode_restore_arguments(args);
    if (!arguments) return fail(arguments.error());
    auto guard = BusyGuard::begin(state.busy);
    if (!guard) return fail(guard.error());
    auto restored = restore::apply(state.paths, arguments->client, arguments->review_id,
                                   arguments->overwrite_modified);
    if (!restored) return fail(restored.error());
    // A restore ends any discovery session; the files are restored even if this fails.
    if (auto cleared = state.clear_session(); !cleared) return fail(cleared.error());
    return restore::to_json(*restored);
}

}  // namespace

Command restore_points_command() {
    return {.name = "restore_points", .runs = Runs::OnCaller, .body = restore_points};
}

Command preview_restore_command() {
    return {.name = "preview_restore",
            .runs = Runs::OnWorker,
            .body = preview_restore,
            .fault_message = "无法生成恢复预览。"};
}

Command restore_config_command() {
    return {.name = "restore_config", .runs = Runs::OnCaller, .body = restore_config};
}

}  // namespace ferrolink::desktop
