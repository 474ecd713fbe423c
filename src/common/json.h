#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ferrolink {

/// Every JSON value the system exchanges keeps its member order.
using Json = nlohmann::ordered_json;

/// Nesting deeper than this is refused before any value is built: far deeper than
/// any settings file, catalog or request, and shallow enough that the recursive
/// copy, print and comparison of a value can never exhaust a thread's stack.
inline constexpr std::size_t max_json_depth = 512;

/// The default: no bound on the number of containers and strings a text may hold.
inline constexpr std::size_t unlimited_json_values = std::numeric_limits<std::size_t>::max();

/// What a JSON text may hold beyond RFC 8259.
struct JsonSyntax {
    bool comments = false;         // "//" to the line end and "/* */" between tokens
    bool trailing_commas = false;  // one "," before "]" or "}"
    bool leading_bom = false;      // U+FEFF at offset 0, taken as whitespace
    bool empty_document = false;   // a text of whitespace and comments only
    /// A number beyond the double range read as the nearest double, infinity or zero
    /// of its sign (printed back, an infinity reads `null`), instead of refused: for
    /// a document that is only read, never written back.
    bool huge_numbers = false;
};

struct JsonReadFailure {
    std::size_t offset = 0;
    std::string_view description;  // a fixed English phrase: "expected `:`"
    /// The text may be valid, but holds more than the reader was allowed to build.
    bool too_large = false;
};

/// Documents from outside: editors and servers sometimes put a byte-order mark first.
inline constexpr JsonSyntax outside_json_syntax{.leading_bom = true};

struct JsonReading {
    Json value;
    /// The first key, in text order, that is repeated inside one object, which
    /// keeps the first key's position and the last value.
    std::optional<std::string> repeated_key;
    /// Whether any key is repeated among the members of the outermost object.
    bool repeated_at_top = false;
};

/// How much of a valid text the reader builds.
struct JsonReadBounds {
    /// Each container or string takes memory of its own, some 50 bytes however
    /// small its text ("[]", ""): a text holding more containers and strings than
    /// this is refused (`too_large`) as soon as the reader meets the first one past it.
    std::size_t max_values = unlimited_json_values;
    /// Arrays that are members of the outermost object keep their first this many
    /// elements; the rest are checked like any text and then dropped, never built.
    /// For a caller that reads no further into such a list: building what it never
    /// reads would cost more than all the rest of the reading.
    std::size_t kept_list_elements = unlimited_json_values;
};

/// The one reader of JSON text: checks UTF-8, bounds the nesting at
/// `max_json_depth` before building anything, and builds objects of any width
/// in linear time. Integers that fit become signed or unsigned 64-bit values,
/// other numbers doubles; a number beyond the double range is refused unless
/// `syntax.huge_numbers` asks for the nearest double.
std::expected<JsonReading, JsonReadFailure> read_json(std::string_view text,
                                                      const JsonSyntax& syntax = {},
                                                      const JsonReadBounds& bounds = {});

/// A JSON document from outside (a station's answer, a client's file), with a
/// repeated key read as `read_json` does; nothing when it is not one JSON text.
std::optional<Json> parse_json(std::string_view text);

/// Frees a value's members before the value itself, deepest first, leaving an
/// empty container. Destroying a large document whole first moves every value it
/// holds onto a stack of its own, which for a station's answer costs several times
/// its reading. Recursive: for values no deeper than the reader allows.
void release(Json& value);

/// Parses one JSON text strictly, refusing a key repeated inside one object.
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
    ObjectReader(const Json& object, std::string where)
        : m_object(&object), m_where(std::move(where)) {}
    Result<const Json*> take(std::string_view key);
    Result<const Json*> take_typed(std::string_view key, Json::value_t type,
                                   std::string_view type_name);
    std::string invalid_value(std::string_view key, std::string_view text) const;

    const Json* m_object;
    std::string m_where;
    std::vector<std::string> m_taken;
};

}  // namespace ferrolink
