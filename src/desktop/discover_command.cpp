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
    // From here on a failed discovery leaves no session of its family behind.
    if (auto cleared = state.clear_session(input->client); !cleared) return fail(cleared.error());
    if (input->key_source == models::KeySource::Saved) {
        auto kept = kept_key(state, input->base_url);
        if (!kept) return fail(kept.error());
        input->api_key = std::move(*kept);
    }
    auto discovered = models::discover(*input);
    if (!discovered) return fail(discovered.error());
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

}  // namespace

Command discover_models_command() {
    return {.name = "discover_models", .runs = Runs::OnWorker, .body = discover_models};
}

}  // namespace ferrolink::desktop
