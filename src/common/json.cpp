#include "common/json.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace ferrolink {

namespace {

// Tracks the keys seen in each open object while the library parses, because
// the parsed value no longer shows a repeated key.
class DuplicateKeyFinder {
public:
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: m_open.emplace_back(); break;
            case Json::parse_event_t::object_end: m_open.pop_back(); break;
            case Json::parse_event_t::key: note(parsed.get<std::string>()); break;
            default: break;
        }
        return true;
    }
    explicit DuplicateKeyFinder(std::optional<std::string>& duplicate) : m_duplicate(&duplicate) {}

private:
    void note(const std::string& key) {
        if (m_open.empty() || m_duplicate->has_value()) return;
        if (!m_open.back().insert(key).second) *m_duplicate = key;
    }
    std::vector<std::set<std::string>> m_open;
    std::optional<std::string>* m_duplicate;
};

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
    std::optional<std::string> duplicate;
    Json value;
    try {
        value = Json::parse(text, DuplicateKeyFinder(duplicate));
    } catch (const Json::exception& error) {
        return fail(std::string("请求不是有效的 JSON：") + error.what());
    }
    if (duplicate) return fail("重复的键 " + in_quotes(*duplicate));
    return value;
}

std::string to_compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<ObjectReader> ObjectReader::open(const Json& value, std::string where) {
    if (!value.is_object()) {
        return fail(where.empty() ? std::string("参数应为 JSON 对象")
                                  : "参数 " + where + " 应为 JSON 对象");
    }
    return ObjectReader(value, std::move(where));
}

std::string ObjectReader::name_of(std::string_view key) const {
    return m_where.empty() ? std::string(key) : m_where + "." + std::string(key);
}

std::string ObjectReader::invalid_value(std::string_view key, std::string_view text) const {
    return "参数 " + name_of(key) + " 的值 " + in_quotes(text) + " 无效";
}

bool ObjectReader::has(std::string_view key) const { return m_object->contains(key); }

Result<const Json*> ObjectReader::take(std::string_view key) {
    auto found = m_object->find(key);
    if (found == m_object->end()) return fail("缺少参数 " + name_of(key));
    m_taken.emplace_back(key);
    return &*found;
}

Result<const Json*> ObjectReader::take_typed(std::string_view key, Json::value_t type,
                                             std::string_view type_name) {
    auto value = take(key);
    if (!value) return value;
    bool matches = (*value)->type() == type ||
                   (type == Json::value_t::number_integer && (*value)->is_number_unsigned());
    if (!matches) return fail("参数 " + name_of(key) + " 应为" + std::string(type_name));
    return value;
}

Result<std::string> ObjectReader::string(std::string_view key) {
    auto value = take_typed(key, Json::value_t::string, "字符串");
    if (!value) return fail(value.error());
    return (*value)->get<std::string>();
}

Result<bool> ObjectReader::boolean(std::string_view key) {
    auto value = take_typed(key, Json::value_t::boolean, "布尔值");
    if (!value) return fail(value.error());
    return (*value)->get<bool>();
}

Result<std::int64_t> ObjectReader::integer(std::string_view key) {
    auto value = take_typed(key, Json::value_t::number_integer, "整数");
    if (!value) return fail(value.error());
    if ((*value)->is_number_unsigned() &&
        (*value)->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return fail("参数 " + name_of(key) + " 超出范围");
    }
    return (*value)->get<std::int64_t>();
}

Result<const Json*> ObjectReader::any(std::string_view key) { return take(key); }

Result<const Json*> ObjectReader::array(std::string_view key) {
    return take_typed(key, Json::value_t::array, "数组");
}

Result<ObjectReader> ObjectReader::object(std::string_view key) {
    auto value = take(key);
    if (!value) return fail(value.error());
    return open(**value, name_of(key));
}

Result<void> ObjectReader::finish() const {
    for (const auto& [key, value] : m_object->items()) {
        if (std::find(m_taken.begin(), m_taken.end(), key) == m_taken.end()) {
            return fail("未知参数 " + name_of(key));
        }
    }
    return {};
}

}  // namespace ferrolink
