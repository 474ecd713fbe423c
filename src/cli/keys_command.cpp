#include "cli/keys_command.h"

#include "cli/render.h"
#include "cli/terminal.h"
#include "cli/texts.h"

namespace ferrolink::cli {

Result<void> check_keys_options(const Options& options) {
    if (options.help) return {};
    if (options.keys_action == "list") {
        if (!options.station.empty()) return fail(text(Text::StationOnlyToForget, {}));
        return {};
    }
    if (options.keys_action == "forget") {
        if (options.station.empty()) return fail(text(Text::MissingStation, {}));
        return {};
    }
    return fail(text(Text::KeysAction, {}));
}

int run_keys(Session& session, Output& output, const Options& options) {
    if (options.keys_action == "list") {
        auto listed = session.call("saved_keys", Json::object());
        if (!listed) return output.refuse(listed.error());
        output.add("keys", std::move(*listed), print_saved_keys);
        return output.succeed();
    }
    auto forgotten = session.call("forget_key", Json{{"baseUrl", options.station}});
    if (!forgotten) return output.refuse(forgotten.error());
    output.add("forgotten", std::move(*forgotten), print_forgotten_key);
    return output.succeed();
}

Json discovery_input(const Options& options, const std::string& key) {
    Json input{{"client", std::string(wire_name(*options.client))}};
    if (options.saved_key) {
        input["useSavedKey"] = true;
    } else {
        input["apiKey"] = key;
        if (options.remember_key) input["rememberKey"] = true;
    }
    input["baseUrl"] = options.station;
    return input;
}

std::optional<Result<Json>> discover(Session& session, const Options& options,
                                     const std::string& key) {
    Spinner spinner(std::string(text(Text::Fetching)));
    return session.call_interruptible(
        "discover_models", Json{{"input", discovery_input(options, key)}}, "cancel_discovery");
}

void report_remembered_key(Output& output, const Json& discovery) {
    if (!discovery.contains("keyRemembered")) return;
    Json outcome{{"keyRemembered", discovery["keyRemembered"]}};
    if (discovery.contains("keyringMessage"))
        outcome["keyringMessage"] = discovery["keyringMessage"];
    output.add("keyring", std::move(outcome), print_remembered_key);
}

}  // namespace ferrolink::cli
