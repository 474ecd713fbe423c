/*
 * Moves several clients to one station in two passes, so that nothing is imported before the whole
 * plan has been shown. run_switch picks the clients, discovers the station's models once per
 * client family, fits each client's choices to them and has the import previewed. Each Planned
 * record collects what happened to its client, and null choices take it out of the later steps.
 * After the confirmation import_all runs the imports in plan order, and summary turns the same
 * records into the JSON that print_results prints.
 */
#include "cli/switch_command.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "adapter/adapter.h"
#include "cli/fields.h"
#include "cli/hints.h"
#include "cli/keys_command.h"
#include "cli/layout.h"
#include "cli/render.h"
#include "cli/selection.h"
#include "cli/terminal.h"
#include "cli/text.h"
#include "cli/texts.h"
#include "models/models.h"

namespace ferrolink::cli {

namespace {

// One client of the switch: where it is now, the choices it keeps, and what came of it.
struct Planned {
    Client client;
    // The client's connection as app_status gave it, read for its models, its default and the
    // station it leaves.
    Json connection;
    /// In the shape of remembered choices; null once the client is skipped.
    Json choices = nullptr;
    bool remembered = false;
    // Ids the client had that the station does not offer it; they are named in the plan even when
    // the client is skipped.
    std::vector<std::string> dropped = {};
    std::string skipped = {};
    Json preview = nullptr;
    // Set together with preview once both calls have succeeded; run_switch takes a non-null value
    // as the sign that the client will be switched.
    Json changes = nullptr;
    // import_all fills either this or error; both stay unset for a skipped client.
    Json result = nullptr;
    std::string error = {};
};

// Anything but an array gives an empty list, and items that are not strings are passed over, so a
// connection without models reaches carry_models as no ids at all.
std::vector<std::string> strings_of(const Json& list) {
    std::vector<std::string> strings;
    if (!list.is_array()) return strings;
    for (const Json& item : list)
        if (item.is_string()) strings.push_back(item.get<std::string>());
    return strings;
}

// The clients named with --client, else every client ferrolink connected to another
// station; codex and codex-desktop share their files, so the one imported last stands
// for both (`record` holds the newest import first).
std::vector<Planned> targets(const Options& options, const Json& status, const Json& record,
                             const std::string& root) {
    // Stands when the record has no entry of the family. With entries for codex-desktop, then
    // codex, the loop stops at codex-desktop, and codex is not picked on its own.
    Client codex = Client::Codex;
    for (const Json& entry : field(record, "entries")) {
        const auto client = client_from_wire(raw_text(field(entry, "client")));
        if (client && is_codex_family(*client)) {
            codex = *client;
            break;
        }
    }
    std::vector<Planned> planned;
    // The plan follows the order of app_status, not that of the --client arguments, and a client
    // named twice is planned once for its status entry.
    for (const Json& entry : field(status, "clients")) {
        const auto client = client_from_wire(raw_text(field(entry, "client")));
        if (!client) continue;
        const Json& connection = field(entry, "connection");
        // A named client is taken whatever its connection says, even if it is on this station
        // already or ferrolink did not connect it; both of the codex pair can be named.
        const bool named = std::ranges::find(options.clients, *client) != options.clients.end();
        const bool elsewhere = field(connection, "byFerrolink") == true &&
                               field(connection, "baseUrl") != Json(root) &&
                               (!is_codex_family(*client) || *client == codex);
        if (options.clients.empty() ? elsewhere : named)
            planned.push_back({.client = *client, .connection = connection});
    }
    return planned;
}

// What the station lets the client take, as the window marks its models.
std::unordered_set<std::string> takeable(const Json& discovery, Client client) {
    // A model whose messages status is not recognised is judged as Unknown instead of being left
    // out here; accepts_model decides for the client.
    std::unordered_set<std::string> ids;
    const Json& verdicts = field(field(discovery, "capabilities"), "models");
    for (const Json& model : field(discovery, "models")) {
        const Json& id = field(model, "id");
        if (!id.is_string()) continue;
        const auto messages = capabilities::state_from_wire(
            raw_text(field(field(field(verdicts, id.get<std::string>()), "messages"), "status")));
        if (adapter::accepts_model(client, id.get<std::string>(),
                                   messages.value_or(capabilities::State::Unknown)))
            ids.insert(id.get<std::string>());
    }
    return ids;
}

Json default_options() {
    return Json{
        {"claudeModels", Json::object()}, {"artifactMode", "preserve"}, {"webSearch", "preserve"}};
}

// The remembered choices for this station, else the client's current models; either
// way only what the station offers the client, the others named.
void carry_models(Planned& planned, Json remembered, const Json& discovery) {
    // Example: with models a, b, c, default b, and a and c on offer, a and c are kept, b is
    // dropped and a becomes the default.
    const auto offered = takeable(discovery, planned.client);
    // Must be read before the move below empties the argument.
    planned.remembered = !remembered.is_null();
    Json choices = planned.remembered
                       ? std::move(remembered)
                       : Json{{"selectedModels", field(planned.connection, "models")},
                              {"defaultModel", field(planned.connection, "model")},
                              {"toolSearch", "auto"},
                              {"options", default_options()}};
    std::vector<std::string> kept;
    for (const std::string& id : strings_of(choices["selectedModels"])) {
        (offered.contains(id) ? kept : planned.dropped).push_back(id);
    }
    // Nothing dropped means there were no ids to begin with; otherwise the station refused every
    // one. Returning here leaves planned.choices null, which marks the client as skipped.
    if (kept.empty()) {
        planned.skipped = text(planned.dropped.empty() ? Text::NoModelKnown : Text::NoModelLeft);
        return;
    }
    // The default has to be one of the selected models; if it was dropped or is missing, the first
    // kept one takes its place.
    if (!choices["defaultModel"].is_string() ||
        std::ranges::find(kept, choices["defaultModel"].get<std::string>()) == kept.end())
        choices["defaultModel"] = kept.front();
    // Built apart because the old object is being iterated. A role whose model was dropped goes
    // too, so no role points at a model outside the selection.
    Json roles = Json::object();
    for (const auto& [role, id] : field(choices["options"], "claudeModels").items()) {
        if (id.is_string() && std::ranges::find(kept, id.get<std::string>()) != kept.end())
            roles[role] = id;
    }
    choices["options"]["claudeModels"] = std::move(roles);
    choices["selectedModels"] = kept;
    // A remembered entry also carries its client and baseUrl; copying these four keys gives both
    // sources the same shape in the plan and in the JSON.
    planned.choices = Json{{"selectedModels", choices["selectedModels"]},
                           {"defaultModel", choices["defaultModel"]},
                           {"toolSearch", choices["toolSearch"]},
                           {"options", choices["options"]}};
}

// What would stop the import skips the client with it: the preview's blocking reason,
// or a preview or changes that cannot be made.
Result<void> prepare_changes(Session& session, Planned& planned, const Json& discovery) {
    // Both calls get the same input, so the reason, the preview and the diff speak of one and the
    // same import.
    const Json input = selection_input(planned.choices, discovery, planned.client);
    auto preview = session.call("preview_config", input);
    if (!preview) return fail(preview.error());
    // Refers into the preview, so it is read before the preview is moved out below.
    const Json& blocked = field(*preview, "blocked");
    if (blocked.is_string()) return fail(blocked.get<std::string>());
    auto changes = session.call("preview_changes", input);
    if (!changes) return fail(changes.error());
    // Stored only now, so a client has both or neither: a failure in the second call leaves no
    // preview behind.
    planned.preview = std::move(*preview);
    planned.changes = std::move(*changes);
    return {};
}

std::string station_of(const Json& connection) {
    const Json& base_url = field(connection, "baseUrl");
    return base_url.is_string() ? shown(base_url.get<std::string>()) : "-";
}

void print_plan(const Planned& planned, const std::string& root, const Page& page,
                std::string& out) {
    const std::string client(wire_name(planned.client));
    out += wrap(text(Text::SwitchFrom, {client, station_of(planned.connection), shown(root)}),
                page.width);
    // A client that prepare_changes refused has null choices by now, so it shows its dropped
    // models and the reason but no carried ones.
    if (!planned.choices.is_null()) {
        out += wrap(text(planned.remembered ? Text::CarriedRemembered : Text::CarriedCurrent,
                         {models_line(planned.choices)}),
                    page.width, "  ", "    ");
    }
    if (!planned.dropped.empty())
        out += wrap(text(Text::Dropped, {listed(planned.dropped)}), page.width, "  ", "    ");
    if (!planned.skipped.empty())
        out += wrap(text(Text::SkippedBecause, {client, shown(planned.skipped)}), page.width, "  ",
                    "    ");
}

// Skipped and error are null rather than empty when unset, which lets print_results tell a failed
// import by the type alone.
Json to_json(const Planned& planned) {
    Json json{{"client", wire_name(planned.client)},
              {"from", field(planned.connection, "baseUrl")},
              {"remembered", planned.remembered},
              {"choices", planned.choices},
              {"dropped", planned.dropped},
              {"skipped", planned.skipped.empty() ? Json(nullptr) : Json(planned.skipped)},
              {"preview", planned.preview},
              {"changed", field(planned.result, "changed")},
              {"result", planned.result},
              {"error", planned.error.empty() ? Json(nullptr) : Json(planned.error)}};
    return json;
}

Json summary(const std::vector<Planned>& plans, const std::string& root) {
    Json clients = Json::array();
    for (const Planned& planned : plans) clients.push_back(to_json(planned));
    return Json{{"station", root}, {"clients", std::move(clients)}};
}

void print_results(const Json& summary, const Page& page, std::string& out) {
    for (const Json& client : field(summary, "clients")) {
        // A client skipped while planning has neither a result nor an error and prints nothing
        // here; its reason was already in the plan.
        if (field(client, "result").is_object()) {
            print_import_result(field(client, "result"), page, out);
        } else if (field(client, "error").is_string()) {
            out +=
                "\n" + wrap(text(Text::SkippedBecause, {shown(raw_text(field(client, "client"))),
                                                        shown(raw_text(field(client, "error")))}),
                            page.width);
        }
    }
}

// Options is taken by value so that the client can be set for this one request without touching
// the caller's, whose client list still drives the rest.
std::optional<Result<Json>> discover_for(Session& session, Options options, Client client,
                                         const std::string& key) {
    options.client = client;
    return discover(session, options, key);
}

// Each import of a family but its last keeps the discovery for the next.
void import_all(Session& session, std::vector<Planned>& plans,
                const std::map<bool, Json>& discoveries) {
    // A failed import is recorded and the loop goes on, so one client's error does not hold back
    // the others.
    for (std::size_t i = 0; i < plans.size(); ++i) {
        Planned& planned = plans[i];
        if (planned.choices.is_null()) continue;
        const bool codex = is_codex_family(planned.client);
        // Skipped clients do not count, or the last real import would keep the session for nobody.
        // Example: for codex, a client outside the family, then codex-desktop, the first import
        // keeps its discovery and the other two do not.
        const bool more =
            std::any_of(plans.begin() + static_cast<std::ptrdiff_t>(i) + 1, plans.end(),
                        [&](const Planned& next) {
                            return !next.choices.is_null() && is_codex_family(next.client) == codex;
                        });
        auto imported = session.call(
            "import_config",
            selection_input(planned.choices, discoveries.at(codex), planned.client, more));
        if (imported) {
            planned.result = std::move(*imported);
        } else {
            planned.error = imported.error();
        }
    }
}

}  // namespace

int run_switch(Session& session, Output& output, const Options& options, const std::string& key) {
    // The normalized root is what targets and remembered_for compare with stored addresses, and
    // those comparisons are exact.
    auto root = models::normalize_root(options.station);
    if (!root) return output.refuse(root.error());
    auto status = session.call("app_status", Json::object());
    if (!status) return output.refuse(status.error());
    auto record = session.call("remembered_choices", Json::object());
    if (!record) return output.refuse(record.error());
    // The record is fetched first because targets needs it to choose between codex and
    // codex-desktop.
    std::vector<Planned> plans = targets(options, *status, *record, *root);
    if (plans.empty()) {
        output.say(text(Text::NothingToSwitch));
        output.add("switch", summary(plans, *root), print_results);
        return output.succeed();
    }
    // One discovery per family, asked for by its first client: they ask the station alike.
    std::map<bool, Json> discoveries;
    for (Planned& planned : plans) {
        // True for the codex family, false for all other clients; this is the key of discoveries
        // here and in import_all.
        const bool codex = is_codex_family(planned.client);
        if (!discoveries.contains(codex)) {
            // The outer optional is empty after Ctrl-C, the inner result holds an error. Either
            // one ends the whole switch, and no import has run yet.
            auto discovery = discover_for(session, options, planned.client, key);
            if (!discovery) return output.interrupted(std::string(text(Text::NothingSwitched)));
            if (!*discovery) return output.refuse(discovery->error());
            discoveries.emplace(codex, std::move(**discovery));
        }
        carry_models(planned, remembered_for(*record, *root, planned.client),
                     discoveries.at(codex));
        // Without choices there is nothing to preview, and prepare_changes would read keys from
        // null.
        if (!planned.skipped.empty()) continue;
        if (auto prepared = prepare_changes(session, planned, discoveries.at(codex)); !prepared) {
            // Unlike a failed discovery, this takes out one client only. Clearing the choices is
            // what keeps import_all from importing it.
            planned.skipped = prepared.error();
            planned.choices = nullptr;
        }
    }
    std::string shown_plan;
    std::vector<std::string> switching;
    // Stays true only while each client to be switched has nothing to write; skipped ones have no
    // say.
    bool in_place = true;
    for (const Planned& planned : plans) {
        std::string block;
        print_plan(planned, *root, output.page(), block);
        if (!planned.changes.is_null()) {
            print_changes(planned.changes, output.page(), block);
            print_preview(planned.preview, output.page(), block, [&](std::string_view message) {
                // The lookup cannot miss: the loop above either stored the family's discovery or
                // returned.
                return hints_for(message, options, discoveries.at(is_codex_family(planned.client)));
            });
            switching.emplace_back(wire_name(planned.client));
            in_place = in_place && writes_nothing(planned.changes);
        }
        shown_plan += block + "\n";
    }
    output.say_paged(shown_plan);
    // Every client was skipped, so there is nothing to ask or import; the reasons are in the plan
    // just shown, and the command ends as failed.
    if (switching.empty()) {
        output.add("switch", summary(plans, *root), print_results);
        return output.fail_quietly();
    }
    // With no file to change the question is left out, but the imports below still run.
    if (in_place) {
        output.say(text(Text::AlreadyInPlace));
    } else if (!options.yes) {
        const Answer answer = confirm(text(Text::ConfirmSwitch, {listed(switching)}));
        if (answer != Answer::Yes)
            return output.decline(answer, std::string(text(Text::NothingSwitched)));
    }
    import_all(session, plans, discoveries);
    output.add("switch", summary(plans, *root), print_results);
    // In place means every client named or found is on the station now.
    const bool missed = std::ranges::any_of(
        plans, [](const Planned& p) { return !p.error.empty() || !p.skipped.empty(); });
    return missed ? output.fail_quietly() : output.succeed();
}

}  // namespace ferrolink::cli
