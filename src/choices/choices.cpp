#include "choices/choices.h"

#include <algorithm>
#include <set>

#include "storage/storage.h"

namespace ferrolink::choices {

namespace {

using setup_options::SetupOptions;

constexpr std::size_t max_selected_models = 200;
constexpr std::string_view file_name = "choices.json";
constexpr std::string_view not_a_record = "记住的模型选择格式无效。";

paths::fs::path record_file(const paths::Paths& paths) {
    return paths.state_dir / file_name;
}

bool same_files(Client a, Client b) {
    return storage_name(a) == storage_name(b);
}

Json options_json(const SetupOptions& options) {
    Json roles = Json::object();
    for (const auto& [role, id] : options.claude_models) roles[role] = id;
    return Json{{"claudeModels", std::move(roles)},
                {"artifactMode", setup_options::wire_name(options.artifact_mode)},
                {"webSearch", setup_options::wire_name(options.web_search)}};
}

Json entry_json(const Choices& entry) {
    return Json{{"baseUrl", entry.base_url},
                {"client", wire_name(entry.client)},
                {"selectedModels", entry.selected_models},
                {"defaultModel", entry.default_model},
                {"toolSearch", setup_options::wire_name(entry.tool_search)},
                {"options", options_json(entry.options)},
                {"importedAt", entry.imported_at}};
}

Result<std::vector<std::string>> model_list(const Json& list) {
    std::vector<std::string> ids;
    std::set<std::string_view> seen;
    if (list.empty() || list.size() > max_selected_models) return fail(std::string(not_a_record));
    for (const Json& id : list) {
        if (!id.is_string() || id.get_ref<const std::string&>().empty() ||
            !seen.insert(id.get_ref<const std::string&>()).second) {
            return fail(std::string(not_a_record));
        }
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

// The same rules an import's selection obeys, so that what is read back can be sent again.
Result<Choices> entry_from_json(const Json& value) {
    auto reader = ObjectReader::open(value, "entry");
    if (!reader) return fail(reader.error());
    Choices entry;
    auto base_url = reader->string("baseUrl");
    auto client = reader->enumeration("client", client_from_wire);
    auto list = reader->array("selectedModels");
    auto default_model = reader->string("defaultModel");
    auto tool_search = reader->enumeration("toolSearch", setup_options::tool_search_from_wire);
    auto options = reader->any("options");
    if (!base_url || base_url->empty() || !client || !list || !default_model || !tool_search ||
        !options) {
        return fail(std::string(not_a_record));
    }
    auto ids = model_list(**list);
    if (!ids || std::ranges::find(*ids, *default_model) == ids->end())
        return fail(std::string(not_a_record));
    auto decoded = SetupOptions::decode(**options, "options");
    if (!decoded || !decoded->validate(*client, *ids)) return fail(std::string(not_a_record));
    if (reader->has("importedAt")) {
        auto imported_at = reader->integer("importedAt");
        if (!imported_at) return fail(imported_at.error());
        entry.imported_at = *imported_at;
    }
    if (auto done = reader->finish(); !done) return fail(done.error());
    entry.base_url = std::move(*base_url);
    entry.client = *client;
    entry.selected_models = std::move(*ids);
    entry.default_model = std::move(*default_model);
    entry.tool_search = *tool_search;
    entry.options = std::move(*decoded);
    return entry;
}

}  // namespace

const Choices* Record::find(std::string_view base_url, Client client) const {
    auto found = std::ranges::find_if(entries, [&](const Choices& entry) {
        return entry.base_url == base_url && entry.client == client;
    });
    return found == entries.end() ? nullptr : &*found;
}

const Choices* Record::last_import(Client client) const {
    const Choices* last = nullptr;
    for (const Choices& entry : entries) {
        if (same_files(entry.client, client) && (!last || entry.imported_at > last->imported_at))
            last = &entry;
    }
    return last;
}

Record Record::with(Choices imported) const {
    Record record;
    record.entries.push_back(std::move(imported));
    return record.merged(*this);
}

Record Record::merged(const Record& other) const {
    Record record = *this;
    for (const Choices& entry : other.entries) {
        if (record.entries.size() == max_entries) break;
        if (record.find(entry.base_url, entry.client) == nullptr) record.entries.push_back(entry);
    }
    return record;
}

Json to_json(const Record& record) {
    Json entries = Json::array();
    for (const Choices& entry : record.entries) entries.push_back(entry_json(entry));
    return Json{{"version", 1}, {"entries", std::move(entries)}};
}

Result<Record> from_json(const Json& value) {
    if (!value.is_object() || value.value("version", Json()) != Json(1))
        return fail(std::string(not_a_record));
    const auto entries = value.find("entries");
    if (entries == value.end() || !entries->is_array()) return fail(std::string(not_a_record));
    Record record;
    for (const Json& element : *entries) {
        if (record.entries.size() == max_entries) break;
        auto entry = entry_from_json(element);
        if (entry && record.find(entry->base_url, entry->client) == nullptr)
            record.entries.push_back(std::move(*entry));
    }
    return record;
}

Result<Record> load(const paths::Paths& paths) {
    auto text = storage::read_optional(record_file(paths));
    if (!text) return fail(text.error());
    if (!*text) return Record{};
    auto value = parse_json(**text);
    if (!value) return Record{};
    auto record = from_json(*value);
    return record ? std::move(*record) : Record{};
}

Result<void> save(const paths::Paths& paths, const Record& record) {
    if (auto dir = storage::ensure_private_dir(paths.state_dir); !dir) return dir;
    return storage::atomic_write(record_file(paths), to_compact_json(to_json(record)));
}

}  // namespace ferrolink::choices
