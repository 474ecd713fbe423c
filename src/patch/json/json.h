#pragma once

// JSON values of settings files: a strict reader (or one with comments), a writer
// that follows a file's layout, and value equality.

#include <expected>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "patch/patch.h"

namespace ferrolink::patch::json {

using ferrolink::Json;

enum class Dialect {
    Strict,        // RFC 8259 exactly
    WithComments,  // plus comments, trailing commas and a leading byte-order mark
};

struct ReadFailure {
    TextPosition position;
    /// What went wrong, ending in its position: "expected `:` at line 3 column 14".
    std::string message;
};

/// Reads one JSON text. A key repeated in one object keeps the first key's
/// position and the last value. Numbers become unsigned or signed 64-bit
/// integers when written as integers that fit, else doubles; a number beyond
/// the double range is refused rather than turned into infinity.
std::expected<Json, ReadFailure> read(std::string_view text, Dialect dialect = Dialect::Strict);

struct Layout {
    std::string_view indent = "  ";
    std::string_view newline = "\n";
    /// Put in front of every line after the first, for a value nested in a text.
    std::string_view base_indent;
    /// Everything on one line, with "," and `gap` between the elements.
    bool one_line = false;
    /// Between a key and its value.
    std::string_view colon = ": ";
    std::string_view gap = " ";
};

/// Appends `value` as JSON text: "{}" and "[]" for empty containers, escapes only
/// for the quotation mark, reverse solidus and control characters, non-ASCII
/// written literally, the shortest number spelling that reads back the same.
/// Fails on a string that is not UTF-8 or a number that is not finite.
Result<void> write(const Json& value, const Layout& layout, std::string& out);

/// Appends `text` as a JSON string, as `write` would write it; fails when it is not UTF-8.
Result<void> write_string(std::string_view text, std::string& out);

/// JSON value equality: integers compare by value whatever their stored sign, but
/// an integer never equals a double (1 and 1.0 differ); object members compare
/// regardless of order.
bool same_value(const Json& left, const Json& right);

}  // namespace ferrolink::patch::json
