/*
 * Turns backup records into JSON and back, and decides whether a record found on disk may be acted
 * on. load_backup runs the whole path: the file's text, a strict parse, typed decoding of the
 * fields, then check_record's comparison with the client and its present target paths; the first
 * step that fails ends it with a message and no record. The decoding helpers answer an empty
 * optional for a wrong type, which backup_from_json turns into one message about a damaged file.
 */
#include <algorithm>

#include "storage/record.h"

namespace ferrolink::storage {

namespace {

constexpr std::string_view corrupted_message = "备份文件损坏，未修改任何配置。";

const Json* member(const Json& object, std::string_view key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The JSON library stores an integer as signed or unsigned depending on how it was made, so both
// forms are accepted. A missing member, -1 and 3.0 all give an empty result.
std::optional<std::uint64_t> non_negative(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    auto signed_value = value->get<std::int64_t>();
    if (signed_value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(signed_value);
}

std::optional<std::string> required_string(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// A key that may be missing or null, which both mean "none"; the outer optional is empty
// when the value has the wrong type.
template <class T, class Decode>
std::optional<std::optional<T>> nullable(const Json& object, std::string_view key, Decode decode) {
    const Json* value = member(object, key);
    // The in_place form builds a filled outer optional around an empty inner one. A plain
    // std::nullopt here would mean "wrong type" and make the whole record count as damaged.
    if (value == nullptr || value->is_null()) return std::optional<std::optional<T>>(std::in_place);
    // The pointer is known to be non-null and not a JSON null here, which as_string relies on when
    // it dereferences it unchecked.
    auto decoded = decode(value);
    if (!decoded) return std::nullopt;
    return std::optional<T>(std::move(*decoded));
}

std::optional<std::string> as_string(const Json* value) {
    if (!value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> as_time(const Json* value) {
    auto seconds = non_negative(value);
    // A number above INT64_MAX would turn negative in the cast below, so it is refused first.
    if (!seconds || *seconds > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(*seconds);
}

// Permission bits only: a record edited by hand must not make a restore set a file's
// set-user-ID bit.
std::optional<unsigned> as_mode(const Json* value) {
    auto bits = non_negative(value);
    // JSON holds the mode in decimal: 420 is 0644 and passes, while 2541 is 04755 and is refused.
    if (!bits || *bits > 0777) return std::nullopt;
    return static_cast<unsigned>(*bits);
}

std::optional<Entry> entry_from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto kind_name = required_string(value, "kind");
    auto kind = kind_name ? paths::file_kind_from_wire(*kind_name) : std::nullopt;
    auto path = required_string(value, "path");
    auto before = nullable<std::string>(value, "before", as_string);
    auto after_hash = required_string(value, "after_hash");
    auto mode = nullable<unsigned>(value, "mode", as_mode);
    // For `before` and `mode` this tests the outer optional: a missing or null value passes, a
    // value of the wrong type does not.
    if (!kind || !path || !before || !after_hash || !mode) return std::nullopt;
    return Entry{*kind, std::move(*path), std::move(*before), std::move(*after_hash), *mode};
}

Json entry_to_json(const Entry& entry) {
    Json json{{"kind", paths::wire_name(entry.kind)},
              {"path", entry.path},
              {"before", entry.before ? Json(*entry.before) : Json(nullptr)},
              {"after_hash", entry.after_hash}};
    // An unknown mode is left out instead of written as null; nullable() reads both the same way.
    if (entry.mode) json["mode"] = *entry.mode;
    return json;
}

// A path split the way a path library compares them: the root, then every named
// component, so that repeated separators, a trailing separator and "." do not matter.
std::vector<std::string_view> components(std::string_view path) {
    // "/a//b/./c/" gives "/", "a", "b", "c". The comparison is on text alone: ".." stays a
    // component, and no link is resolved. The views point into `path`, which must outlive them.
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.push_back("/");
    while (!path.empty()) {
        size_t end = path.find('/');
        std::string_view part = path.substr(0, end);
        if (!part.empty() && part != ".") parts.push_back(part);
        path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    }
    return parts;
}

bool same_file(std::string_view recorded, const fs::path& target) {
    return recorded == target.native() || components(recorded) == components(target.native());
}

Result<void> check_belongs(Client client, const Backup& record) {
    const bool kinds_allowed = std::ranges::all_of(record.entries, [client](const Entry& entry) {
        return paths::client_may_hold(client, entry.kind);
    });
    if (record.version != 1 || record.client != storage_name(client) || record.entries.empty() ||
        record.entries.size() > 4 || !kinds_allowed) {
        return fail("备份文件与当前工具不匹配，未修改任何配置。");
    }
    return {};
}

}  // namespace

Json to_json(const Backup& backup) {
    Json entries = Json::array();
    for (const Entry& entry : backup.entries) entries.push_back(entry_to_json(entry));
    return Json{{"version", backup.version},
                {"client", backup.client},
                {"createdAt", backup.created_at ? Json(*backup.created_at) : Json(nullptr)},
                {"entries", std::move(entries)}};
}

Result<Backup> backup_from_json(const Json& value) {
    if (!value.is_object()) return fail(std::string(corrupted_message));
    auto version = non_negative(member(value, "version"));
    auto client = required_string(value, "client");
    auto created_at = nullable<std::int64_t>(value, "createdAt", as_time);
    const Json* entries = member(value, "entries");
    // The bound makes the cast to int lossless. Which version is supported is settled later by
    // check_belongs, so 2 is reported as a mismatch and 256 as a damaged file.
    if (!version || *version > 255 || !client || !created_at || entries == nullptr ||
        !entries->is_array()) {
        return fail(std::string(corrupted_message));
    }
    Backup backup{static_cast<int>(*version), std::move(*client), *created_at, {}};
    for (const Json& item : *entries) {
        auto entry = entry_from_json(item);
        if (!entry) return fail(std::string(corrupted_message));
        backup.entries.push_back(std::move(*entry));
    }
    return backup;
}

// dump() throws when a string is not valid UTF-8; the exception becomes the caller's message, so
// callers handle a Result as they do elsewhere.
Result<std::string> to_strict_json(const Json& value, std::string_view failure_message) {
    try {
        return value.dump();
    } catch (const Json::exception&) {
        return fail(std::string(failure_message));
    }
}

// Applied to records read back and, by a commit, to the fresh one before it is written. Kinds must
// be unique because merging and forgetting look an entry up by its kind and take the first match.
Result<void> detail::check_record(const Paths& paths, Client client, const Backup& record) {
    if (auto belongs = check_belongs(client, record); !belongs) return belongs;
    for (size_t i = 0; i < record.entries.size(); ++i) {
        const Entry& entry = record.entries[i];
        auto earlier = record.entries.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::any_of(record.entries.begin(), earlier,
                        [&entry](const Entry& other) { return other.kind == entry.kind; })) {
            return fail("备份包含重复文件，未修改任何配置。");
        }
        // The recorded path is compared, not used as a destination: a restore writes to
        // paths.target(). If that now points elsewhere, the old contents would land in another
        // directory.
        if (!same_file(entry.path, paths.target(entry.kind))) {
            return fail("客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。");
        }
    }
    return {};
}

// The raw text is returned beside the record so that a commit that fails late can write back the
// same bytes instead of a re-encoded copy.
Result<LoadedBackup> load_backup(const Paths& paths, Client client, const fs::path& record_path) {
    auto text = read_optional(record_path);
    if (!text) return fail(text.error());
    if (!*text) return fail("没有可恢复的配置备份。");
    auto parsed = parse_json_strict(**text);
    if (!parsed) return fail(std::string(corrupted_message));
    auto record = backup_from_json(*parsed);
    if (!record) return fail(record.error());
    if (auto checked = detail::check_record(paths, client, *record); !checked) {
        return fail(checked.error());
    }
    return LoadedBackup{std::move(*record), std::move(**text)};
}

std::optional<std::int64_t> record_time(const Backup& record, const fs::path& record_path) {
    return record.created_at ? record.created_at : modified_time(record_path);
}

// With "A" before the import and "B" written by it, a current "A" or "B" passes, and "C" or a
// missing file does not. Accepting "A" lets an import or restore that stopped halfway be undone
// again. A missing file passes when there was none before.
bool untouched_since_import(const Entry& entry, const std::optional<std::string>& current) {
    if (!current) return !entry.before;
    return entry.before == *current || digest(*current) == entry.after_hash;
}

}  // namespace ferrolink::storage
