#include "desktop/commands.h"
#include "models/discovery.h"
#include "models/session.h"

namespace ferrolink::desktop {

namespace {

Result<models::DiscoveryInput> decode_discovery_arguments(const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    auto input = reader->any("input");
    if (!input) return fail(input.error());
    if (auto done = reader->finish(); !done) return fail(done.error());
    return models::DiscoveryInput::decode(**input, "input");
}

Result<Json> discover_models(AppState& state, const Json& args) {
    auto input = decode_discovery_arguments(args);
    if (!input) return fail(input.error());
    auto guard = BusyGuard::begin(state.busy);
    if (!guard) return fail(guard.error());
    // From here on a failed discovery leaves no session behind.
    if (auto cleared = state.clear_session(); !cleared) return fail(cleared.error());
    auto discovered = models::discover(*input);
    if (!discovered) return fail(discovered.error());
    auto session = std::make_shared<const models::DiscoverySession>(
        models::DiscoverySession::create(std::move(*discovered)));
    Json response = session->response();
    if (auto stored = state.store_session(std::move(session)); !stored) return fail(stored.error());
    return response;
}

}  // namespace

Command discover_models_command() {
    return {.name = "discover_models", .runs = Runs::OnWorker, .body = discover_models};
}

}  // namespace ferrolink::desktop
