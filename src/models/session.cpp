#include "models/session.h"

#include <atomic>
#include <charconv>

#include "common/json_object.h"

namespace ferrolink::models {

namespace {

std::string hex(std::uint64_t value) {
    // Sixteen digits hold the largest 64-bit value, ffffffffffffffff. to_chars writes no
    // terminator, so the string is built up to the end pointer.
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
    return std::string(digits, end);
}

// Unique within a run even for two sessions in one clock tick: the counter
// part never repeats.
std::string next_discovery_id() {
    static std::atomic<std::uint64_t> counter{1};
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before 1970 gives a negative count, which would wrap to a huge number in the
    // cast; it becomes 0 and the counter alone tells ids apart.
    const std::uint64_t clock_part = nanoseconds > 0 ? static_cast<std::uint64_t>(nanoseconds) : 0;
    return hex(clock_part) + "-" + hex(counter.fetch_add(1));
}

// Members appended: a list built from initializer lists copies every id twice,
// which for 5000 ids of 200 bytes is most of the answer's cost.
Json model_json(const ModelChoice& model, const std::optional<std::string>& refusal) {
    Json json = Json::object();
    append_member(json, "id", model.id);
    append_member(json, "name", model.name);
    append_member(json, "refusal", refusal ? Json(*refusal) : Json());
    return json;
}

}  // namespace

DiscoverySession::DiscoverySession(std::string discovery_id, Discovered contents,
                                   Clock::time_point created_at)
    : discovery_id(std::move(discovery_id)),
      contents(std::move(contents)),
      created_at(created_at) {}

DiscoverySession::~DiscoverySession() {
    release(contents.raw_catalog);
}

DiscoverySession DiscoverySession::create(Discovered contents) {
    std::string id = next_discovery_id();
    return DiscoverySession(std::move(id), std::move(contents), Clock::now());
}

DiscoverySession DiscoverySession::create(Discovered contents, Clock::time_point created_at) {
    return DiscoverySession(next_discovery_id(), std::move(contents), created_at);
}

Json DiscoverySession::response() const {
    Json models = Json::array();
    models.get_ref<Json::array_t&>().reserve(contents.models.size());
    static const std::optional<std::string> none;
    for (std::size_t i = 0; i < contents.models.size(); ++i) {
        const auto& refusal = i < contents.refusals.size() ? contents.refusals[i] : none;
        models.push_back(model_json(contents.models[i], refusal));
    }
    Json response = Json::object();
    response["discoveryId"] = discovery_id;
    response["client"] = std::string(wire_name(contents.client));
    response["baseUrl"] = contents.root;
    response["models"] = std::move(models);
    response["capabilities"] = capabilities::to_json(contents.capabilities);
    response["warnings"] = contents.warnings;
    return response;
}

Result<PreparedSelection> DiscoverySession::prepare(const SelectionInput& input,
                                                    Clock::time_point now) const {
    if (input.discovery_id != discovery_id || now - created_at > lifetime) {
        return fail("模型列表已失效，请重新获取后再导入。");
    }
    const Client client = input.client.value_or(contents.client);
    if (is_codex_family(client) != is_codex_family(contents.client)) {
        return fail("这次获取的模型列表不适用于所选客户端，请为它重新获取模型。");
    }
    auto prepared = prepare_selection(contents, input.selected_models, input.default_model);
    if (!prepared) return fail(prepared.error());
    prepared->client = client;
    prepared->tool_search = input.tool_search;
    if (auto valid = input.options.validate(client, prepared->selected_models); !valid) {
        return fail(valid.error());
    }
    prepared->options = input.options;
    return prepared;
}

Result<PreparedSelection> DiscoverySession::prepare(const SelectionInput& input) const {
    return prepare(input, Clock::now());
}

}  // namespace ferrolink::models
