#include "models/codex_catalog_merge.h"

#include <algorithm>

#include "common/json.h"
#include "models/codex_catalog.h"

namespace ferrolink::models {

namespace {

// What a catalog written before this system recorded its generated context held
// for a model nobody told it about; such an entry was never the user's choice.
const Json legacy_placeholder = {{"context_window", 32768},
                                 {"max_context_window", 32768},
                                 {"auto_compact_token_limit", nullptr},
                                 {"effective_context_window_percent", 95}};

const Json& member_or_null(const Json& object, std::string_view key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

// The first element of `catalog`.models whose "slug" is `slug`, if any.
const Json* entry_for(const Json& catalog, const std::string& slug) {
    const Json& entries = member_or_null(catalog, "models");
    if (!entries.is_array()) return nullptr;
    auto found = std::ranges::find_if(entries, [&](const Json& entry) {
        const Json& candidate = member_or_null(entry, "slug");
        return candidate.is_string() && candidate.get_ref<const std::string&>() == slug;
    });
    return found == entries.end() ? nullptr : &*found;
}

// The four context fields of an entry; a missing percentage counts as Codex's 95.
Json context_of(const Json& entry) {
    Json fields = Json::object();
    for (std::string_view field : context_fields) fields[field] = member_or_null(entry, field);
    auto& percent = fields["effective_context_window_percent"];
    if (!entry.is_object() || !entry.contains("effective_context_window_percent")) percent = 95;
    return fields;
}

bool is_null_or_missing(const Json& entry, std::string_view key) {
    return member_or_null(entry, key).is_null();
}

// Which context fields the station itself supplied for one model: those must
// never be replaced by the cache or by an earlier file.
class StationFields {
  public:
    StationFields(const Json& metadata, const std::string& slug)
        : m_fields(member_or_null(member_or_null(metadata, "gateway_context_fields"), slug)),
          m_all(!m_fields.is_array() &&
                member_or_null(member_or_null(metadata, "context_sources"), slug) == "gateway") {}

    bool owns(std::string_view field) const {
        if (!m_fields.is_array()) return m_all;
        return std::ranges::any_of(m_fields, [&](const Json& name) { return name == field; });
    }

  private:
    const Json& m_fields;
    bool m_all;
};

// Codex's own cache may know the context size of a model that neither the
// built-in table nor the station described; only a valid size is taken.
void fill_from_cache(Json& entry, const std::string& slug, const StationFields& station,
                     const Json* models_cache) {
    if (models_cache == nullptr) return;
    if (!is_null_or_missing(entry, "context_window") ||
        !is_null_or_missing(entry, "max_context_window"))
        return;
    if (station.owns("context_window") || station.owns("max_context_window")) return;
    const Json* cached = entry_for(*models_cache, slug);
    if (cached == nullptr) return;
    const Json candidate = context_of(*cached);
    if (!check_context(candidate, true)) return;
    for (std::string_view field : context_fields) {
        if (!station.owns(field)) entry[field] = candidate[field];
    }
}

// A field differing from what the previous import generated was edited by the
// user, and the edit survives this import.
void carry_over(Json& entry, const std::string& slug, const StationFields& station,
                const Json* previous) {
    if (previous == nullptr) return;
    const Json* old_entry = entry_for(*previous, slug);
    if (old_entry == nullptr) return;
    const Json old_context = context_of(*old_entry);
    const Json& generated = member_or_null(
        member_or_null(member_or_null(*previous, "_ferrolink"), "generated_context"), slug);
    if (!generated.is_object() && old_context == legacy_placeholder) return;
    for (std::string_view field : context_fields) {
        if (station.owns(field)) continue;
        const bool edited =
            !generated.is_object() || old_context[field] != member_or_null(generated, field);
        if (edited) entry[field] = old_context[field];
    }
}

Result<std::string> pretty_printed(const Json& catalog) {
    try {
        return catalog.dump(2);
    } catch (const Json::exception&) {
        return fail("无法生成模型目录。");
    }
}

}  // namespace

Result<std::string> merge_codex_catalog(std::string_view built,
                                        std::optional<std::string_view> previous,
                                        std::optional<std::string_view> models_cache) {
    auto catalog = parse_json(built);
    if (!catalog) return fail("模型目录不是有效 JSON，配置尚未写入。");
    std::optional<Json> previous_catalog;
    if (previous) {
        previous_catalog = parse_json(*previous);
        if (!previous_catalog) return fail("现有模型目录不是有效 JSON，配置尚未写入。");
    }
    // An unreadable cache only means no help from it.
    const std::optional<Json> cache = models_cache ? parse_json(*models_cache) : std::nullopt;

    Json metadata = member_or_null(*catalog, "_ferrolink");
    if (!member_or_null(*catalog, "models").is_array()) {
        return fail("模型目录缺少 models，配置尚未写入。");
    }
    Json generated = Json::object();
    for (Json& entry : (*catalog)["models"]) {
        const Json& slug_value = member_or_null(entry, "slug");
        if (!slug_value.is_string()) return fail("模型目录缺少模型名。");
        const std::string slug = slug_value.get<std::string>();
        const StationFields station(metadata, slug);
        fill_from_cache(entry, slug, station, cache ? &*cache : nullptr);
        generated[slug] = context_of(entry);
        carry_over(entry, slug, station, previous_catalog ? &*previous_catalog : nullptr);
        if (auto checked = check_context(entry, true); !checked) return fail(checked.error());
    }
    if (!metadata.is_object()) metadata = Json::object();
    metadata["schema_version"] = 2;
    metadata["generated_context"] = std::move(generated);
    (*catalog)["_ferrolink"] = std::move(metadata);
    return pretty_printed(*catalog);
}

}  // namespace ferrolink::models
