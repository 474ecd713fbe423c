/*
 * Builds the model catalog for Codex, one entry per selected model, and checks and prints it. Each
 * entry is layered: the built-in template with its model-specific fields reset, then the bundled
 * capability row if the model has one, then what the station's lists say. The reasoning and
 * context checks run on the merged result, and the first failure abandons the build. Along the way
 * the builder records where each model's context figures came from, and that record joins the
 * catalog as metadata.
 */
#include "models/codex_catalog.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/json_object.h"
#include "common/unicode_text.h"
#include "models/catalog_index.h"
#include "models/codex_catalog_data.h"
#include "storage/storage.h"

namespace ferrolink::models {

namespace {

using detail::ElementIndex;

constexpr const char* effort_format_message = "模型的思考强度格式不正确，配置尚未写入。";
constexpr const char* context_format_message =
    "模型的上下文容量或压缩参数格式不正确，配置尚未写入。";
// The largest signed 64-bit integer divided by 100: Codex multiplies by a percentage.
constexpr std::int64_t largest_context_size = 92233720368547758;

Result<Json> parse_builtin(std::string_view text, const char* message) {
    auto value = parse_json(text);
    if (!value) return fail(message);
    return std::move(*value);
}

// A member's value, null when absent; any value that is not an object has no members.
const Json& member_or_null(const Json& object, std::string_view key) {
    // Static, so that the returned reference stays valid after the call when the key is absent.
    static const Json null_value;
    auto member = object.find(key);
    return member == object.end() ? null_value : *member;
}

bool has_non_null(const Json& object, std::string_view key) {
    return !member_or_null(object, key).is_null();
}

// A JSON integer (not a float) within the signed 64-bit range.
std::optional<std::int64_t> as_integer(const Json& value) {
    // Unsigned goes first because is_number_integer() is true for it too, and 9223372036854775808
    // does not fit the signed type; it gives nothing instead. A float such as 1.0 falls through to
    // nothing as well.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> integer_member(const Json& entry, std::string_view key) {
    auto member = entry.find(key);
    if (member == entry.end()) return std::nullopt;
    return as_integer(*member);
}

std::optional<std::int64_t> integer_member(const JsonObjectBuilder& entry, std::string_view key) {
    const Json* member = entry.find(key);
    if (member == nullptr) return std::nullopt;
    return as_integer(*member);
}

// Turns an effort into text: the number 3 becomes "3", and a string is kept exactly as given.
// Trimming serves only to refuse blank text, so surrounding spaces survive into the result.
Result<Json> normalized_effort(const Json& value) {
    std::string text;
    if (value.is_number()) {
        text = value.dump();
    } else if (value.is_string()) {
        text = value.get<std::string>();
    } else {
        return fail(effort_format_message);
    }
    if (trim_white_space(text).empty() || detail::has_control_character(text)) {
        return fail(effort_format_message);
    }
    return Json(std::move(text));
}

std::string effort_text(const Json& effort) {
    return effort.is_string() ? effort.get<std::string>() : effort.dump();
}

Json described_level(const Json& effort) {
    return Json{{"effort", effort}, {"description", effort_text(effort) + " reasoning effort"}};
}

Result<void> check_level(Json& level) {
    if (!level.is_object()) return fail(effort_format_message);
    auto effort = normalized_effort(member_or_null(level, "effort"));
    if (!effort) return fail(effort.error());
    level["effort"] = *effort;
    // operator[] adds a null description when there is none, and the next branch fills it: effort
    // "high" gets "high reasoning effort", the wording described_level() uses too.
    Json& description = level["description"];
    if (description.is_null()) {
        description = effort_text(*effort) + " reasoning effort";
    } else if (!description.is_string()) {
        return fail("模型的思考强度说明必须为文本，配置尚未写入。");
    }
    return {};
}

// What the station said about reasoning, which decides how the levels settle.
struct StationReasoning {
    bool levels = false;
    bool summaries = false;
};

// Shared state for all entries of one catalog. Sources and metadata cover only the models entry()
// has been called for.
class CatalogBuilder {
  public:
    CatalogBuilder(Json entry_template, Json capability_table, const Json& station_catalog)
        : m_template(std::move(entry_template)), m_table(std::move(capability_table)) {
        if (!station_catalog.is_object()) return;
        // The order matters: entry() applies the lists in this sequence, so a non-null field given
        // in both ends up with the value from "models".
        for (const char* list : {"data", "models"}) {
            auto member = station_catalog.find(list);
            if (member != station_catalog.end() && member->is_array()) {
                m_station_lists.push_back(detail::index_by_identifier(*member));
            }
        }
    }

    Result<Json> entry(const std::string& model, std::size_t position);
    CodexEntries::Sources sources_of(const std::string& model) const {
        auto recorded = [&](const JsonObjectBuilder& map) {
            const Json* value = map.find(model);
            return value ? *value : Json();
        };
        return {.source = recorded(m_sources), .fields = recorded(m_gateway_fields)};
    }
    Json metadata() && {
        return Json{{"context_sources", std::move(m_sources).take()},
                    {"gateway_context_fields", std::move(m_gateway_fields).take()}};
    }

  private:
    JsonObjectBuilder fresh_entry(const std::string& model);
    Result<void> apply_bundled(JsonObjectBuilder& entry, const Json& row);
    void apply_station(JsonObjectBuilder& entry, const Json& element,
                       std::vector<std::string>& supplied, StationReasoning& reasoning);
    void record_station_fields(const std::string& model, std::vector<std::string> supplied);

    Json m_template;
    Json m_table;
    std::vector<ElementIndex> m_station_lists;
    // Keyed by model, and an entry takes every member of the station's element:
    // both are built through an index so that their width costs linear time.
    JsonObjectBuilder m_sources;
    JsonObjectBuilder m_gateway_fields;
};

// Copies the template and resets what belongs to one particular model, so that the template's own
// values for these fields do not pass for facts about this one. The empty level list and the false
// summaries flag agree with each other, as settle_reasoning() demands.
JsonObjectBuilder CatalogBuilder::fresh_entry(const std::string& model) {
    JsonObjectBuilder entry(m_template);
    for (const char* field : {"context_window", "max_context_window", "auto_compact_token_limit"}) {
        entry[field] = nullptr;
    }
    m_sources[model] = "unknown";
    entry["input_modalities"] = Json::array({"text"});
    entry["default_reasoning_level"] = nullptr;
    entry["supported_reasoning_levels"] = Json::array();
    entry["supports_reasoning_summaries"] = false;
    entry["display_name"] = model;
    entry["description"] = model;
    return entry;
}

Result<void> CatalogBuilder::apply_bundled(JsonObjectBuilder& entry, const Json& row) {
    // A field the row lacks becomes null; check_context() later refuses a null percentage unless
    // the station supplies one.
    for (std::string_view field : context_fields) {
        entry[field] = member_or_null(row, field);
    }
    entry["default_reasoning_level"] = member_or_null(row, "default");
    const Json& levels = member_or_null(row, "levels");
    if (!levels.is_array()) return fail("思考强度配置不可用。");
    Json described = Json::array();
    for (const Json& level : levels) described.push_back(described_level(level));
    entry["supported_reasoning_levels"] = std::move(described);
    entry["supports_reasoning_summaries"] = true;
    if (row.contains("multi_agent_reasoning_effort")) {
        entry["multi_agent_reasoning_effort"] = member_or_null(row, "multi_agent_reasoning_effort");
    }
    return {};
}

void CatalogBuilder::apply_station(JsonObjectBuilder& entry, const Json& element,
                                   std::vector<std::string>& supplied,
                                   StationReasoning& reasoning) {
    entry.reserve(entry.size() + element.size());
    for (const auto& [key, value] : element.items()) {
        const bool context_size = key == "context_window" || key == "max_context_window";
        // A null size says nothing, so it neither wipes out a bundled figure nor counts as
        // supplied.
        if (context_size && value.is_null()) continue;
        entry[key] = value;
        if (std::ranges::find(context_fields, key) != context_fields.end()) supplied.push_back(key);
    }
    const bool gives_context = has_non_null(element, "context_window");
    const bool gives_max = has_non_null(element, "max_context_window");
    // With a maximum of 100000, a current window of 272000 drops to 100000 and one of 50000 stays;
    // with no current window the maximum itself is used. A maximum that is not an integer changes
    // nothing here and is left for check_context() to refuse.
    if (!gives_context && gives_max) {
        // Only the maximum: the usable window is at most that.
        if (auto max = integer_member(entry, "max_context_window")) {
            auto current = integer_member(entry, "context_window");
            entry["context_window"] = current ? std::min(*max, *current) : *max;
            supplied.emplace_back("context_window");
        }
    } else if (gives_context && !gives_max) {
        // The maximum follows the station's window even where a larger one was bundled: 200000
        // over a bundled 400000 gives 200000 for both. It also keeps an older, smaller maximum
        // from ending up below the new window.
        Json window = *entry.find("context_window");
        entry["max_context_window"] = std::move(window);
        supplied.emplace_back("max_context_window");
    }
    // Presence counts here, not value, and it adds up over the lists.
    reasoning.levels = reasoning.levels || element.contains("supported_reasoning_levels");
    reasoning.summaries = reasoning.summaries || element.contains("supports_reasoning_summaries");
}

void CatalogBuilder::record_station_fields(const std::string& model,
                                           std::vector<std::string> supplied) {
    // Two lists can supply the same field, and std::unique drops only neighbours, hence the sort
    // first.
    std::ranges::sort(supplied);
    supplied.erase(std::unique(supplied.begin(), supplied.end()), supplied.end());
    // With nothing supplied the source stays "bundled" or "unknown", while the field list is still
    // recorded as empty.
    if (!supplied.empty()) m_sources[model] = "gateway";
    m_gateway_fields[model] = supplied;
}

// After the reasoning check the levels are objects with text efforts.
Result<void> settle_reasoning(Json& entry, const StationReasoning& station) {
    Json& levels = entry["supported_reasoning_levels"];
    Json& fallback = entry["default_reasoning_level"];
    const bool default_offered =
        std::ranges::any_of(levels, [&](const Json& level) { return level["effort"] == fallback; });
    // A default outside the offered levels is replaced: by "medium" if offered, else by the first
    // level, else by null. With levels "low" and "high" and a default of "max", the default
    // becomes "low".
    if (!default_offered) {
        auto medium = std::ranges::find_if(
            levels, [](const Json& level) { return level["effort"] == "medium"; });
        if (medium != levels.end()) {
            fallback = (*medium)["effort"];
        } else {
            fallback = levels.empty() ? Json() : levels.front()["effort"];
        }
    }
    // If the station lists levels but no flag, the entry still holds the false of fresh_entry() or
    // the true of the bundled row, so the flag is derived from the levels instead.
    if (station.levels && !station.summaries)
        entry["supports_reasoning_summaries"] = !levels.empty();
    // True for an empty list as well. A false flag therefore passes with no levels or with just
    // "none", and fails once a level such as "low" is there. check_reasoning() has already
    // required a boolean, which get<bool>() needs.
    const bool all_none =
        std::ranges::all_of(levels, [](const Json& level) { return level["effort"] == "none"; });
    if (!entry["supports_reasoning_summaries"].get<bool>() && !all_none) {
        return fail(
            "模型目录的思考档位与能力标记不一致，Codex "
            "无法发送所选档位；请检查中转站模型目录，配置尚未写入。");
    }
    return {};
}

// The order of steps carries the rules: the bundled row precedes the station so that the station
// wins, the fixed members come after both so that neither can change them, and reasoning is
// checked before it is settled, because settling relies on text efforts and a boolean flag.
Result<Json> CatalogBuilder::entry(const std::string& model, std::size_t position) {
    JsonObjectBuilder built = fresh_entry(model);
    if (auto row = m_table.find(model); row != m_table.end()) {
        m_sources[model] = "bundled";
        if (auto bundled = apply_bundled(built, *row); !bundled) return fail(bundled.error());
    }
    std::vector<std::string> supplied;
    StationReasoning reasoning;
    for (const ElementIndex& list : m_station_lists) {
        if (auto element = list.find(model); element != list.end()) {
            apply_station(built, *element->second, supplied, reasoning);
        }
    }
    record_station_fields(model, std::move(supplied));
    // What Codex needs of every entry; the checks below read none of it but the slug.
    built["slug"] = model;
    built["visibility"] = "list";
    built["supported_in_api"] = true;
    built["priority"] = position;
    built["upgrade"] = nullptr;
    Json entry = std::move(built).take();
    if (auto checked = check_reasoning(entry); !checked) return fail(checked.error());
    if (auto settled = settle_reasoning(entry, reasoning); !settled) return fail(settled.error());
    // Size is not required here, so a model with no known window still gets an entry, with null
    // sizes.
    if (auto context = check_context(entry, false); !context) return fail(context.error());
    return entry;
}

// The white space that two-space indentation adds to a value's compact text: a
// line per member, indented by its depth, and a line to close. It grows with the
// square of the nesting, so a station's deeply nested member, copied into an entry,
// could print to far more than the station sent.
std::size_t indentation_bytes(const Json& value, std::size_t depth) {
    if (!value.is_structured() || value.empty()) return 0;
    // A member costs a line break, two spaces per level and, in an object, the space after the
    // colon. For {"a":[1]} the outer object gives 1 + 4 and the inner array 3 + 5, so 13 bytes on
    // top of the 9 compact ones make the 22 that dump(2) prints.
    const std::size_t per_member = 1 + 2 * (depth + 1) + (value.is_object() ? 1 : 0);
    std::size_t bytes = 1 + 2 * depth;
    for (const Json& member : value) bytes += per_member + indentation_bytes(member, depth + 1);
    return bytes;
}

constexpr std::string_view catalog_too_large = "模型目录过大，配置尚未写入。";

// Counted without printing, so that a catalog far too large is refused before.
Result<void> check_indentation(const Json& catalog) {
    // White space alone is a lower bound, so passing here does not mean the text fits;
    // print_catalog() measures that.
    if (indentation_bytes(catalog, 0) > storage::size_limit) {
        return fail(std::string(catalog_too_large));
    }
    return {};
}

}  // namespace

Result<std::string> print_catalog(const Json& catalog) {
    if (auto fits = check_indentation(catalog); !fits) return fail(fits.error());
    std::string text;
    try {
        // dump() throws on a string that is not valid UTF-8, and has_control_character() lets such
        // text through.
        text = catalog.dump(2);
    } catch (const Json::exception&) {
        return fail("无法生成模型目录。");
    }
    if (text.size() > storage::size_limit) return fail(std::string(catalog_too_large));
    return text;
}

// Normalizes as it checks: efforts become text and missing level descriptions are filled in. On
// failure the entry may be left partly rewritten.
Result<void> check_reasoning(Json& entry) {
    if (!entry.is_object()) return fail(effort_format_message);
    for (const char* key : {"default_reasoning_level", "multi_agent_reasoning_effort"}) {
        if (!has_non_null(entry, key)) continue;
        auto effort = normalized_effort(entry[key]);
        if (!effort) return fail(effort.error());
        entry[key] = std::move(*effort);
    }
    if (!member_or_null(entry, "supports_reasoning_summaries").is_boolean()) {
        return fail("模型的思考能力标记必须为布尔值，配置尚未写入。");
    }
    Json& levels = entry["supported_reasoning_levels"];
    if (!levels.is_array()) return fail(effort_format_message);
    for (Json& level : levels) {
        if (auto checked = check_level(level); !checked) return fail(checked.error());
    }
    return {};
}

// The percentage must be present and within 1 to 100; the other context fields may be absent or
// null but otherwise need a positive integer up to largest_context_size. A window equal to the
// maximum passes.
Result<void> check_context(const Json& entry, bool size_required) {
    for (std::string_view field : context_fields) {
        const bool percent = field == "effective_context_window_percent";
        auto member = entry.find(field);
        if (member == entry.end() || member->is_null()) {
            if (percent) return fail(context_format_message);
            continue;
        }
        auto value = as_integer(*member);
        if (!value || *value <= 0 || *value > (percent ? 100 : largest_context_size)) {
            return fail(context_format_message);
        }
    }
    auto context = integer_member(entry, "context_window");
    auto max = integer_member(entry, "max_context_window");
    if (context && max && *max < *context)
        return fail("模型的上下文容量超过最大容量，配置尚未写入。");
    auto is_number = [&](std::string_view key) { return member_or_null(entry, key).is_number(); };
    if (size_required && !is_number("context_window") && !is_number("max_context_window")) {
        const Json slug = member_or_null(entry, "slug");
        return fail("模型 " +
                    (slug.is_string() ? slug.get<std::string>() : std::string("未知模型")) +
                    " 未提供上下文容量。请让中转站在模型目录中提供 "
                    "context_window，或取消勾选该模型后重试；尚未修改客户端配置。");
    }
    return {};
}

// Lets CodexEntries hold the builder by pointer under a nested name, while the class itself stays
// in the unnamed namespace.
struct CodexEntries::Builder : CatalogBuilder {
    using CatalogBuilder::CatalogBuilder;
};

CodexEntries::CodexEntries(std::unique_ptr<Builder> builder) : m_builder(std::move(builder)) {}
// Defined here because unique_ptr can destroy a Builder only where its type is complete. A
// moved-from CodexEntries holds no builder and must not be asked for entries.
CodexEntries::CodexEntries(CodexEntries&&) noexcept = default;
CodexEntries& CodexEntries::operator=(CodexEntries&&) noexcept = default;
CodexEntries::~CodexEntries() = default;

// The station indexes keep pointers into station_catalog, so it must stay alive and unchanged for
// as long as entries are built; do not pass a temporary.
Result<CodexEntries> CodexEntries::create(const Json& station_catalog) {
    auto entry_template = parse_builtin(detail::codex_template_entry, "模型目录模板不可用。");
    if (!entry_template) return fail(entry_template.error());
    auto table = parse_builtin(detail::codex_capability_table, "模型能力配置不可用。");
    if (!table) return fail(table.error());
    return CodexEntries(
        std::make_unique<Builder>(std::move(*entry_template), std::move(*table), station_catalog));
}

Result<Json> CodexEntries::entry(const std::string& model, std::size_t position) {
    return m_builder->entry(model, position);
}

CodexEntries::Sources CodexEntries::sources_of(const std::string& model) const {
    return m_builder->sources_of(model);
}

Json CodexEntries::metadata() && {
    return std::move(*m_builder).metadata();
}

Result<Json> build_codex_catalog(const Json& station_catalog,
                                 const std::vector<std::string>& selected_models) {
    auto builder = CodexEntries::create(station_catalog);
    if (!builder) return fail(builder.error());
    Json entries = Json::array();
    // The position becomes the entry's priority, so the first selected model gets 0 and the order
    // of selection is kept.
    for (std::size_t position = 0; position < selected_models.size(); ++position) {
        auto entry = builder->entry(selected_models[position], position);
        if (!entry) return fail(entry.error());
        entries.push_back(std::move(*entry));
    }
    // Metadata is taken only after the loop, since each entry() call adds to it and taking it
    // moves the record out of the builder.
    Json catalog{{"models", std::move(entries)}, {"_ferrolink", std::move(*builder).metadata()}};
    if (auto fits = check_indentation(catalog); !fits) return fail(fits.error());
    return catalog;
}

}  // namespace ferrolink::models
