/*
 * Translates capability verdicts between enum states and wire names, looks them up by model, and
 * encodes a station's verdicts as JSON. One table serves both directions of the name mapping, so
 * the spelling accepted on reading is also the one written.
 */
#include "capabilities/capabilities.h"

#include <array>
#include <utility>

#include "common/json_object.h"

namespace ferrolink::capabilities {

namespace {

constexpr std::array<std::pair<State, std::string_view>, 3> state_names = {{
    {State::Supported, "supported"},
    {State::Unsupported, "unsupported"},
    {State::Unknown, "unknown"},
}};

// Members appended, not inserted: each encoding is built anew, its keys distinct.
Json capability_json(const Capability& capability) {
    Json out = Json::object();
    append_member(out, "status", std::string(wire_name(capability.status)));
    append_member(out, "reason", capability.reason);
    return out;
}

}  // namespace

std::string_view wire_name(State state) {
    for (const auto& [member_state, name] : state_names) {
        if (member_state == state) return name;
    }
    // Only a value outside the enumerators gets here, since the table lists all three.
    return "unknown";
}

std::optional<State> state_from_wire(std::string_view text) {
    for (const auto& [state, name] : state_names) {
        if (name == text) return state;
    }
    // Matching is exact, so "Supported" gives no value rather than Unknown, and the document
    // reader counts such a status as malformed.
    return std::nullopt;
}

ModelCapabilities RouteCapabilities::lookup(std::string_view model) const {
    // The map's transparent comparator lets a string_view be searched for without building a
    // std::string.
    auto found = models.find(model);
    return found == models.end() ? ModelCapabilities{} : found->second;
}

RouteCapabilities unverified() {
    return RouteCapabilities{{}, std::string(unverified_note)};
}

Json to_json(const RouteCapabilities& capabilities) {
    Json models = Json::object();
    models.get_ref<Json::object_t&>().reserve(capabilities.models.size());
    for (const auto& [id, model] : capabilities.models) {
        Json entry = Json::object();
        append_member(entry, "messages", capability_json(model.messages));
        append_member(entry, "claude_tool_search", capability_json(model.claude_tool_search));
        append_member(models, id, std::move(entry));
    }
    Json out = Json::object();
    out["models"] = std::move(models);
    return out;
}

}  // namespace ferrolink::capabilities
