/*
 * Reads JSON text from outside and then picks objects apart member by member. An ObjectReader is
 * opened on one object, its getters note each key they find, and finish refuses the keys left
 * over, so it belongs after the last getter. The reader and the pointers it hands out refer into
 * the Json value it was opened on, which must outlive them unchanged.
 */
#include "common/json.h"

#include <algorithm>

namespace ferrolink {

namespace {

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) {
    auto reading = read_json(text, outside_json_syntax);
    if (!reading) return std::nullopt;
    return std::move(reading->value);
}

void release(Json& value) {
    if (value.is_array()) {
        auto& elements = value.get_ref<Json::array_t&>();
        for (Json& element : elements) release(element);
        elements.clear();
    } else if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        for (auto& member : members) release(member.second);
        members.clear();
    }
}

Result<Json> parse_json_strict(std::string_view text) {
    auto reading = read_json(text, outside_json_syntax);
    if (!reading) {
        return fail("请求不是有效的 JSON：" + std::string(reading.error().description) +
                    " at byte " + std::to_string(reading.error().offset));
    }
    if (reading->repeated_key) return fail("重复的键 " + in_quotes(*reading->repeated_key));
    return std::move(reading->value);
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
    // With "input" as the path, the key "mode" becomes "input.mode"; object() passes such a name
    // down as the path of the nested reader, so deeper names keep growing.
    return m_where.empty() ? std::string(key) : m_where + "." + std::string(key);
}

std::string ObjectReader::invalid_value(std::string_view key, std::string_view text) const {
    return "参数 " + name_of(key) + " 的值 " + in_quotes(text) + " 无效";
}

bool ObjectReader::has(std::string_view key) const {
    // Asking does not mark the key as taken: one that is only tested here is still refused by
    // finish.
    return m_object->contains(key);
}

Result<const Json*> ObjectReader::take(std::string_view key) {
    auto found = m_object->find(key);
    if (found == m_object->end()) return fail("缺少参数 " + name_of(key));
    // The key counts as taken once found, even if its type is then refused. Taking it twice is
    // harmless, since finish only looks for its presence.
    m_taken.emplace_back(key);
    return &*found;
}

Result<const Json*> ObjectReader::take_typed(std::string_view key, Json::value_t type,
                                             std::string_view type_name) {
    auto value = take(key);
    if (!value) return value;
    // The library stores some integers under a separate unsigned type, which has to pass as an
    // integer too. A number such as 5.0 is a double and does not.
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
    // Without this test 9223372036854775808, one past the signed maximum, would turn negative in
    // the conversion below.
    if ((*value)->is_number_unsigned() &&
        (*value)->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return fail("参数 " + name_of(key) + " 超出范围");
    }
    return (*value)->get<std::int64_t>();
}

Result<const Json*> ObjectReader::any(std::string_view key) {
    // No type is checked, so a null member counts as present.
    return take(key);
}

Result<const Json*> ObjectReader::array(std::string_view key) {
    return take_typed(key, Json::value_t::array, "数组");
}

Result<ObjectReader> ObjectReader::object(std::string_view key) {
    auto value = take(key);
    if (!value) return fail(value.error());
    // The nested reader keeps its own list of taken keys. This reader's finish does not look
    // inside it, so unknown keys there surface only when finish is called on the nested one.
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
