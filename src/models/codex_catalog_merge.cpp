#include "models/codex_catalog_merge.h"

#include <algorithm>
#include <unordered_map>

#include "common/json.h"
#include "common/json_object.h"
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

// The members of one object by key, or the entries of a catalog by "slug" (the
// first of each), so that each entry of the new catalog finds its own in
// constant time however many a file holds.
using Lookup = std::unordered_map<std::string_view, const Json*>;

Lookup members_by_key(const Json& object) {
    Lookup lookup;
    if (!object.is_object()) return lookup;
    lookup.reserve(object.size());
    for (const auto& [key, value] : object.items()) lookup.emplace(key, &value);
    return lookup;
}

Lookup entries_by_slug(const Json& catalog) {
    Lookup lookup;
    const Json& entries = member_or_null(catalog, "models");
    if (!entries.is_array()) return lookup;
    lookup.reserve(entries.size());
    for (const Json& entry : entries) {
        const Json& slug = member_or_null(entry, "slug");
        if (slug.is_string()) lookup.emplace(slug.get_ref<const std::string&>(), &entry);
    }
    return lookup;
}

const Json* found(const Lookup& lookup, std::string_view key) {
    auto at = lookup.find(key);
    return at == lookup.end() ? nullptr : at->second;
}

const Json& found_or_null(const Lookup& lookup, std::string_view key) {
    static const Json null_value;
    const Json* value = found(lookup, key);
    return value ? *value : null_value;
}

// An earlier file, looked up by model.
struct EarlierCatalog {
    explicit EarlierCatalog(const Json& catalog)
        : entries(entries_by_slug(catalog)),
          generated(members_by_key(
              member_or_null(member_or_null(catalog, "_ferrolink"), "generated_context"))) {}

    Lookup entries;
    Lookup generated;
};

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
// never be replaced by the cache or by an earlier file. Read from the new catalog's
// own metadata: the model's "gateway_context_fields" and "context_sources" values.
class StationFields {
  public:
    StationFields(const Json& fields, const Json& source)
        : m_fields(fields), m_all(!m_fields.is_array() && source == "gateway") {}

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
                     const std::optional<Lookup>& models_cache) {
    if (!models_cache) return;
    if (!is_null_or_missing(entry, "context_window") ||
        !is_null_or_missing(entry, "max_context_window"))
        return;
    if (station.owns("context_window") || station.owns("max_context_window")) return;
    const Json* cached = found(*models_cache, slug);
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
                const std::optional<EarlierCatalog>& previous) {
    if (!previous) return;
    const Json* old_entry = found(previous->entries, slug);
    if (old_entry == nullptr) return;
    const Json old_context = context_of(*old_entry);
    const Json& generated = found_or_null(previous->generated, slug);
    if (!generated.is_object() && old_context == legacy_placeholder) return;
    for (std::string_view field : context_fields) {
        if (station.owns(field)) continue;
        const bool edited =
            !generated.is_object() || old_context[field] != member_or_null(generated, field);
        if (edited) entry[field] = old_context[field];
    }
}

}  // namespace

struct CatalogCompletion::Inputs {
    std::optional<Json> previous;
    std::optional<Json> cache;
    std::optional<Lookup> cached;
    std::optional<EarlierCatalog> earlier;
};

CatalogCompletion::CatalogCompletion(std::unique_ptr<Inputs> inputs)
    : m_inputs(std::move(inputs)) {}
CatalogCompletion::CatalogCompletion(CatalogCompletion&&) noexcept = default;
CatalogCompletion& CatalogCompletion::operator=(CatalogCompletion&&) noexcept = default;
CatalogCompletion::~CatalogCompletion() = default;

Result<CatalogCompletion> CatalogCompletion::create(std::optional<std::string_view> previous,
                                                    std::optional<std::string_view> models_cache) {
    auto inputs = std::make_unique<Inputs>();
    if (previous) {
        inputs->previous = parse_json(*previous);
        if (!inputs->previous) return fail("现有模型目录不是有效 JSON，配置尚未写入。");
        inputs->earlier.emplace(*inputs->previous);
    }
    // An unreadable cache only means no help from it.
    if (models_cache) inputs->cache = parse_json(*models_cache);
    if (inputs->cache) inputs->cached = entries_by_slug(*inputs->cache);
    return CatalogCompletion(std::move(inputs));
}

Result<Json> CatalogCompletion::complete(Json& entry, const std::string& slug, const Json& source,
                                         const Json& fields) const {
    const StationFields station(fields, source);
    fill_from_cache(entry, slug, station, m_inputs->cached);
    Json generated = context_of(entry);
    carry_over(entry, slug, station, m_inputs->earlier);
    if (auto checked = check_context(entry, true); !checked) return fail(checked.error());
    return generated;
}

Result<std::string> merge_codex_catalog(Json catalog, std::optional<std::string_view> previous,
                                        std::optional<std::string_view> models_cache) {
    auto completion = CatalogCompletion::create(previous, models_cache);
    if (!completion) return fail(completion.error());
    Json metadata = member_or_null(catalog, "_ferrolink");
    if (!member_or_null(catalog, "models").is_array()) {
        return fail("模型目录缺少 models，配置尚未写入。");
    }
    const Lookup fields = members_by_key(member_or_null(metadata, "gateway_context_fields"));
    const Lookup sources = members_by_key(member_or_null(metadata, "context_sources"));
    JsonObjectBuilder generated;
    for (Json& entry : catalog["models"]) {
        const Json& slug_value = member_or_null(entry, "slug");
        if (!slug_value.is_string()) return fail("模型目录缺少模型名。");
        const std::string slug = slug_value.get<std::string>();
        auto context = completion->complete(entry, slug, found_or_null(sources, slug),
                                            found_or_null(fields, slug));
        if (!context) return fail(context.error());
        generated[slug] = std::move(*context);
    }
    if (!metadata.is_object()) metadata = Json::object();
    metadata["schema_version"] = 2;
    metadata["generated_context"] = std::move(generated).take();
    catalog["_ferrolink"] = std::move(metadata);
    return print_catalog(catalog);
}

std::vector<std::optional<std::string>> codex_refusals(const Json& station_catalog,
                                                       const std::vector<std::string>& models,
                                                       const CatalogCompletion& completion) {
    auto entries = CodexEntries::create(station_catalog);
    if (!entries) return std::vector<std::optional<std::string>>(models.size(), entries.error());
    std::vector<std::optional<std::string>> refusals;
    refusals.reserve(models.size());
    for (const std::string& model : models) {
        auto entry = entries->entry(model, 0);
        if (!entry) {
            refusals.emplace_back(std::move(entry.error()));
            continue;
        }
        const auto [source, fields] = entries->sources_of(model);
        auto completed = completion.complete(*entry, model, source, fields);
        refusals.push_back(completed ? std::nullopt : std::optional(std::move(completed.error())));
    }
    return refusals;
}

}  // namespace ferrolink::models
