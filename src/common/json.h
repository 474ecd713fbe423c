#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ferrolink {

/// Every JSON value the system exchanges keeps its member order.
using Json = nlohmann::ordered_json;

/// Parses one JSON text strictly, refusing a key repeated inside one object (the
/// JSON library would silently keep only one of them).
Result<Json> parse_json_strict(std::string_view text);

/// Compact JSON with no added whitespace; invalid UTF-8 in strings is replaced
/// rather than thrown on, because an answer must always be written.
std::string to_compact_json(const Json& value);

/// Reads the members of one JSON object strictly: a key that is missing, of the
/// wrong type or never taken is refused with a message naming it. `where` is the
/// dotted path of the object ("input"), or empty for the top level.
class ObjectReader {
public:
    static Result<ObjectReader> open(const Json& value, std::string where);

    Result<std::string> string(std::string_view key);
    Result<bool> boolean(std::string_view key);
    Result<std::int64_t> integer(std::string_view key);
    Result<const Json*> any(std::string_view key);
    Result<const Json*> array(std::string_view key);
    Result<ObjectReader> object(std::string_view key);
    bool has(std::string_view key) const;

    /// Decodes a string member through `parse`, refusing a text it does not know.
    template <class Parse>
    auto enumeration(std::string_view key, Parse parse)
        -> Result<typename decltype(parse(std::string_view{}))::value_type> {
        auto text = string(key);
        if (!text) return fail(text.error());
        auto value = parse(*text);
        if (!value) return fail(invalid_value(key, *text));
        return *value;
    }

    /// Refuses every key that no getter took.
    Result<void> finish() const;

    /// The dotted name of a member, as it appears in messages.
    std::string name_of(std::string_view key) const;

private:
    ObjectReader(const Json& object, std::string where) : m_object(&object), m_where(std::move(where)) {}
    Result<const Json*> take(std::string_view key);
    Result<const Json*> take_typed(std::string_view key, Json::value_t type, std::string_view type_name);
    std::string invalid_value(std::string_view key, std::string_view text) const;

    const Json* m_object;
    std::string m_where;
    std::vector<std::string> m_taken;
};

}  // namespace ferrolink
