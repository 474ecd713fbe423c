#include "capabilities/capabilities.h"

#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "common/json_object.h"

namespace ferrolink::capabilities {

namespace {

constexpr std::string_view document_object = "quorvale.connect_capabilities";

constexpr std::array<std::pair<State, std::string_view>, 3> state_names = {{
    {State::Supported, "supported"},
    {State::Unsupported, "unsupported"},
    {State::Unknown, "unknown"},
}};

const Json* member(const Json& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool is_integer_one(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() == 1;
    if (value.is_number_integer()) return value.get<std::int64_t>() == 1;
    return false;
}

bool has_expected_header(const Json& document) {
    const Json* object = member(document, "object");
    const Json* version = member(document, "schema_version");
    return object && object->is_string() &&
           object->get_ref<const std::string&>() == document_object && version &&
           is_integer_one(*version);
}

// An absent verdict is the default one; a present one must be well-formed.
std::optional<Capability> parse_capability(const Json* value) {
    Capability capability;
    if (!value) return capability;
    if (!value->is_object()) return std::nullopt;
    if (const Json* status = member(*value, "status")) {
        if (!status->is_string()) return std::nullopt;
        auto state = state_from_wire(status->get_ref<const std::string&>());
        if (!state) return std::nullopt;
        capability.status = *state;
    }
    if (const Json* reason = member(*value, "reason")) {
        if (!reason->is_string()) return std::nullopt;
        capability.reason = reason->get<std::string>();
    }
    return capability;
}

std::optional<ModelCapabilities> parse_model(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto messages = parse_capability(member(value, "messages"));
    auto tool_search = parse_capability(member(value, "claude_tool_search"));
    if (!messages || !tool_search) return std::nullopt;
    return ModelCapabilities{std::move(*messages), std::move(*tool_search)};
}

// Members appended, not inserted: each encoding is built anew, its keys distinct.
Json capability_json(const Capability& capability) {
    Json out = Json::object();
    append_member(out, "status", std::string(wire_name(capability.status)));
    append_member(out, "reason", capability.reason);
    return out;
}

std::optional<RouteCapabilities> parse_keeping(const Json& document,
                                               const std::function<bool(std::string_view)>& keep) {
    if (!document.is_object() || !has_expected_header(document)) return std::nullopt;
    RouteCapabilities result;
    const Json* models = member(document, "models");
    if (!models) return result;
    if (!models->is_object()) return std::nullopt;
    for (const auto& [id, value] : models->items()) {
        auto model = parse_model(value);
        if (!model) return std::nullopt;
        if (keep(id)) result.models.insert_or_assign(id, std::move(*model));
    }
    return result;
}

}  // namespace

std::string_view wire_name(State state) {
    for (const auto& [member_state, name] : state_names) {
        if (member_state == state) return name;
    }
    return "unknown";
}

std::optional<State> state_from_wire(std::string_view text) {
    for (const auto& [state, name] : state_names) {
        if (name == text) return state;
    }
    return std::nullopt;
}

ModelCapabilities RouteCapabilities::lookup(std::string_view model) const {
    auto found = models.find(model);
    return found == models.end() ? ModelCapabilities{} : found->second;
}

RouteCapabilities unverified() {
    return RouteCapabilities{{}, std::string(unverified_note)};
}

std::optional<RouteCapabilities> parse(const Json& document) {
    return parse_keeping(document, [](std::string_view) { return true; });
}

std::optional<RouteCapabilities> parse(const Json& document,
                                       const std::vector<std::string>& offered) {
    const std::unordered_set<std::string_view> kept(offered.begin(), offered.end());
    return parse_keeping(document, [&](std::string_view id) { return kept.contains(id); });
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
