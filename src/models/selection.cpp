#include "models/selection.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "common/ascii.h"
#include "models/codex_catalog.h"

namespace ferrolink::models {

namespace {

// The refusal text in prepare_selection spells this number out, so the two must change together. A
// discovery can offer more models than this, so selecting all of them may be refused.
constexpr std::size_t max_selected_models = 200;

// Image, speech and embedding models cannot serve as chat models.
constexpr std::array<std::string_view, 6> non_chat_prefixes = {
    "gpt-image", "dall-e", "whisper-", "tts-", "text-embedding-", "sora-"};

// Each id, in the order sent, must be offered by the discovery and not repeat.
bool all_offered_once(const Discovered& discovered, const std::vector<std::string>& selected) {
    // Both sets hold views into strings owned by the arguments, which outlive them. With a and b
    // offered, the selection a, b, a fails at its third id, because insert reports that a is
    // already in seen.
    std::unordered_set<std::string_view> offered;
    offered.reserve(discovered.models.size());
    for (const ModelChoice& model : discovered.models) offered.insert(model.id);
    std::unordered_set<std::string_view> seen;
    return std::ranges::all_of(selected, [&](const std::string& id) {
        return offered.contains(id) && seen.insert(id).second;
    });
}

// An empty list passes here and is refused later by prepare_selection; name only serves the
// message.
Result<std::vector<std::string>> decode_string_list(const Json& list, const std::string& name) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const Json& item : list) {
        if (!item.is_string()) return fail("参数 " + name + " 应为字符串数组");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

Result<void> decode_optional_members(ObjectReader& reader, SelectionInput& input) {
    if (reader.has("toolSearch")) {
        auto mode = reader.enumeration("toolSearch", setup_options::tool_search_from_wire);
        if (!mode) return fail(mode.error());
        input.tool_search = *mode;
    }
    if (reader.has("options")) {
        auto value = reader.any("options");
        if (!value) return fail(value.error());
        auto options = setup_options::SetupOptions::decode(**value, reader.name_of("options"));
        if (!options) return fail(options.error());
        input.options = std::move(*options);
    }
    if (reader.has("client")) {
        auto client = reader.enumeration("client", client_from_wire);
        if (!client) return fail(client.error());
        input.client = *client;
    }
    if (reader.has("keepSession")) {
        auto keep = reader.boolean("keepSession");
        if (!keep) return fail(keep.error());
        input.keep_session = *keep;
    }
    return reader.finish();
}

}  // namespace

// Lowercasing makes "DALL-E-3" match "dall-e". Only the start of the id counts, so "my-whisper-1"
// still passes as a chat model.
bool is_chat_model(std::string_view id) {
    const std::string lower = to_ascii_lower(id);
    return std::ranges::none_of(non_chat_prefixes,
                                [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

Result<SelectionInput> SelectionInput::decode(const Json& value, std::string where) {
    auto reader = ObjectReader::open(value, std::move(where));
    if (!reader) return fail(reader.error());
    SelectionInput input;
    auto discovery_id = reader->string("discoveryId");
    if (!discovery_id) return fail(discovery_id.error());
    input.discovery_id = std::move(*discovery_id);
    auto list = reader->array("selectedModels");
    if (!list) return fail(list.error());
    auto selected = decode_string_list(**list, reader->name_of("selectedModels"));
    if (!selected) return fail(selected.error());
    input.selected_models = std::move(*selected);
    auto default_model = reader->string("defaultModel");
    if (!default_model) return fail(default_model.error());
    input.default_model = std::move(*default_model);
    if (auto rest = decode_optional_members(*reader, input); !rest) return fail(rest.error());
    return input;
}

Result<PreparedSelection> prepare_selection(const Discovered& discovered,
                                            const std::vector<std::string>& selected_models,
                                            const std::string& default_model) {
    if (selected_models.empty() || selected_models.size() > max_selected_models) {
        return fail("请勾选 1–200 个需要导入的模型。");
    }
    if (!all_offered_once(discovered, selected_models)) {
        return fail("所选模型不在本次密钥返回的目录中，或存在重复选择。请重新获取模型。");
    }
    if (std::ranges::find(selected_models, default_model) == selected_models.end()) {
        return fail("请从已勾选模型中指定一个默认模型。");
    }
    if (!std::ranges::all_of(selected_models, is_chat_model)) {
        return fail(std::string(non_chat_model_message));
    }
    std::optional<Json> codex_catalog;
    if (is_codex_family(discovered.client)) {
        auto catalog = build_codex_catalog(discovered.raw_catalog, selected_models);
        if (!catalog) return fail(catalog.error());
        codex_catalog = std::move(*catalog);
    }
    return PreparedSelection{.client = discovered.client,
                             .api_key = discovered.api_key,
                             .root = discovered.root,
                             .selected_models = selected_models,
                             .default_model = default_model,
                             .tool_search = setup_options::ToolSearchMode::Auto,
                             .options = {},
                             .capabilities = discovered.capabilities,
                             .codex_catalog = std::move(codex_catalog)};
}

}  // namespace ferrolink::models
