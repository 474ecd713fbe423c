#include "adapter/adapter.h"
#include "desktop/commands.h"
#include "models/models.h"

namespace ferrolink::desktop {

namespace {

Result<Json> discover_models(AppState& state, const Json& args) {
    auto argument = input_argument(args);
    if (!argument) return fail(argument.error());
    auto input = models::DiscoveryInput::decode(**argument, "input");
    if (!input) return fail(input.error());
    auto guard = BusyGuard::begin(state.busy);
    if (!guard) return fail(guard.error());
    auto ticket = state.discovery_cancel.start();
    // From here on a failed discovery leaves no session of its family behind.
    if (auto cleared = state.clear_session(input->client); !cleared) return fail(cleared.error());
    if (input->key_source == models::KeySource::Saved) {
        auto kept = kept_key(state, input->base_url);
        if (!kept) return fail(kept.error());
        input->api_key = std::move(*kept);
    }
    auto discovered = models::discover(*input, {.cancelled = &ticket.flag()});
    // A cancel the user saw accepted wins over whatever the requests came to.
    if (ticket.settle()) return fail(std::string(models::discovery_cancelled_message));
    if (!discovered) return fail(discovered.error());
    discovered->refusals = input->read_client_files
                               ? adapter::model_refusals(state.paths, *discovered)
                               : adapter::model_refusals(*discovered);
    auto session = std::make_shared<const models::DiscoverySession>(
        models::DiscoverySession::create(std::move(*discovered)));
    Json response = session->response();
    if (input->remember_key) {
        // The station has accepted the key: only now is it worth keeping.
        remember_key(state, session->contents.root, session->contents.api_key, response);
    }
    if (auto stored = state.store_session(std::move(session)); !stored) return fail(stored.error());
    return response;
}

// At once on the caller's thread, without the busy guard, which the discovery holds.
Result<Json> cancel_discovery(AppState& state, const Json& args) {
    if (auto none = expect_no_arguments(args); !none) return fail(none.error());
    Json answer = Json::object();
    answer["cancelled"] = state.discovery_cancel.cancel();
    return answer;
}

}  // namespace

Command discover_models_command() {
    return {.name = "discover_models", .runs = Runs::OnWorker, .body = discover_models};
}

Command cancel_discovery_command() {
    return {.name = "cancel_discovery", .runs = Runs::OnCaller, .body = cancel_discovery};
}

}  // namespace ferrolink::desktop
