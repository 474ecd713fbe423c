/*
 * Builds the JSON the commands take and picks stored choices out of their answers. discovery_input
 * feeds discover, and the discoveryId in that answer goes into selection_input together with
 * choices from given_choices or remembered_for, which share one shape. The remaining helpers test
 * prepared changes and join model ids for a line. Nothing is kept between calls.
 */
#include "cli/selection.h"

#include <algorithm>

#include "cli/fields.h"
#include "cli/terminal.h"
#include "cli/text.h"
#include "cli/texts.h"

namespace ferrolink::cli {

Json discovery_input(const Options& options, const std::string& key) {
    // Dereferenced without a check, so options.client must be set by the caller; discover_for does
    // this for each family.
    Json input{{"client", std::string(wire_name(*options.client))}};
    if (options.saved_key) {
        input["useSavedKey"] = true;
    } else {
        input["apiKey"] = key;
        if (options.remember_key) input["rememberKey"] = true;
    }
    input["baseUrl"] = options.station;
    // Only `models` lists what the import would refuse; the others come with their models,
    // and the preview that reviews them reads the client's files itself.
    if (options.command != Command::Models) input["readClientFiles"] = false;
    return input;
}

std::optional<Result<Json>> discover(Session& session, const Options& options,
                                     const std::string& key) {
    // A named local lives through the wait; its destructor stops the thread and erases the line
    // before the caller prints.
    Spinner spinner(std::string(text(Text::Fetching)));
    return session.call_interruptible(
        "discover_models", Json{{"input", discovery_input(options, key)}}, "cancel_discovery");
}

Json given_choices(const Options& options) {
    return Json{{"selectedModels", options.models},
                {"defaultModel", options.default_model},
                {"toolSearch", options.tool_search},
                {"options",
                 {{"claudeModels", options.roles},
                  {"artifactMode", options.artifacts},
                  {"webSearch", options.web_search}}}};
}

// Both strings must match exactly, so root has to be in the recorded form; the first match wins.
Json remembered_for(const Json& record, const std::string& root, Client client) {
    const auto entries = record.find("entries");
    if (entries == record.end() || !entries->is_array()) return nullptr;
    for (const Json& entry : *entries) {
        if (entry.value("baseUrl", "") == root && entry.value("client", "") == wire_name(client))
            return entry;
    }
    return nullptr;
}

Json selection_input(const Json& choices, const Json& discovery, std::optional<Client> client,
                     bool keep_session) {
    // The keys are read unchecked, so choices must hold all four; other keys, such as an entry's
    // baseUrl, are left behind.
    Json input{{"discoveryId", discovery["discoveryId"]},
               {"selectedModels", choices["selectedModels"]},
               {"defaultModel", choices["defaultModel"]},
               {"toolSearch", choices["toolSearch"]},
               {"options", choices["options"]}};
    if (client) input["client"] = wire_name(*client);
    if (keep_session) input["keepSession"] = true;
    return Json{{"input", std::move(input)}};
}

// An empty list counts as nothing to write, a missing one does not.
bool writes_nothing(const Json& changes) {
    const auto files = changes.find("files");
    return files != changes.end() && files->is_array() &&
           std::ranges::all_of(*files, [](const Json& file) { return file["changed"] == false; });
}

std::string listed(const std::vector<std::string>& ids) {
    std::string line;
    for (const auto& id : ids) line += (line.empty() ? "" : ", ") + shown(id);
    return line;
}

std::string models_line(const Json& choices) {
    std::vector<std::string> ids;
    for (const Json& id : field(choices, "selectedModels")) ids.push_back(raw_text(id));
    return text(Text::DefaultIs, {listed(ids), shown(raw_text(field(choices, "defaultModel")))});
}

}  // namespace ferrolink::cli
