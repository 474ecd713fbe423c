#include "cli/keys_command.h"

#include "cli/render.h"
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
    // Reached by a missing action as well as by an unknown one.
    return fail(text(Text::KeysAction, {}));
}

int run_keys(Session& session, Output& output, const Options& options) {
    if (options.keys_action == "list") {
        auto listed = session.call("saved_keys", Json::object());
        if (!listed) return output.refuse(listed.error());
        output.add("keys", std::move(*listed), print_saved_keys);
        return output.succeed();
    }
    // Whatever is not list is taken as forget here, with a station that is not empty.
    auto forgotten = session.call("forget_key", Json{{"baseUrl", options.station}});
    if (!forgotten) return output.refuse(forgotten.error());
    output.add("forgotten", std::move(*forgotten), print_forgotten_key);
    return output.succeed();
}

void report_remembered_key(Output& output, const Json& discovery) {
    // Both fields are optional, so each is tested before it is read; without the first there is
    // nothing to report.
    if (!discovery.contains("keyRemembered")) return;
    Json outcome{{"keyRemembered", discovery["keyRemembered"]}};
    if (discovery.contains("keyringMessage"))
        outcome["keyringMessage"] = discovery["keyringMessage"];
    output.add("keyring", std::move(outcome), print_remembered_key);
}

}  // namespace ferrolink::cli
