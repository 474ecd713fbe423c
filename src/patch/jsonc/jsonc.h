#pragma once

// JSON with comments (the dialect of VS Code settings): JSON plus "//" and "/* */"
// comments and trailing commas, and nothing else. The syntax tree keeps every
// byte of the text, so printing an unedited document gives back the input, and
// an edit changes only the bytes of the values it replaces or adds.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "patch/json/json.h"

namespace ferrolink::patch::jsonc {

using ferrolink::Json;
using json::ReadFailure;

/// A run of bytes of the document's text (the input, then any text edits added).
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

enum class NodeKind : std::uint8_t { Object, Array, String, Number, True, False, Null };

/// One member of an object or element of an array with the bytes around it:
///   leading key before_colon ":" after_colon value trailing [","]
struct Item {
    Span leading;       // whitespace and comments after the opening bracket or previous ","
    Span key;           // members only: the key as written, quotes and escapes included
    Span before_colon;  // members only
    Span after_colon;   // members only
    std::uint32_t value = 0;
    Span trailing;  // up to the "," or the closing bracket
    bool comma = false;
};

struct Node {
    NodeKind kind = NodeKind::Null;
    Span text;  // the whole value as written
    std::uint32_t first_item = 0;
    std::uint32_t item_count = 0;
    Span closing;         // after the last "," (or the opening bracket) up to the closing bracket
    bool edited = false;  // printed from its parts instead of from `text`
};

class Document {
  public:
    /// Reads JSON with comments and trailing commas; a leading byte-order mark is
    /// kept as whitespace. A text of only whitespace and comments has no value.
    static std::expected<Document, ReadFailure> parse(std::string text);

    /// The text: byte for byte the input, but for the values edited since.
    std::string print() const;

    /// The document's value; refused when there is none or a number is beyond
    /// the double range. A repeated key keeps its first position and last value.
    std::expected<Json, ReadFailure> decode() const;

    bool has_value() const { return m_root.has_value(); }

    /// How many top-level members have this (decoded) name.
    std::size_t count_properties(std::string_view name) const;

    /// Replaces the value of the top-level member `name` (the last one, the one
    /// that counts, if it is repeated) or adds the member after the existing ones;
    /// an empty document gets an object first. New text follows the file's own
    /// indentation and line ends. Fails when the value is not an object or `value`
    /// has no JSON text.
    Result<void> set_property(std::string_view name, const Json& value);

  private:
    friend class TreeBuilder;

    std::string_view view(Span span) const {
        return std::string_view(m_text).substr(span.begin, span.end - span.begin);
    }
    Span append_text(std::string_view text);
    std::uint32_t parse_added_value(Span span);

    void print_node(std::uint32_t index, std::string& out) const;
    bool key_is(const Item& item, std::string_view name) const;
    std::uint32_t ensure_root_object();
    std::string_view line_indent(std::uint32_t offset) const;
    bool starts_line(std::uint32_t offset) const;
    std::string_view indent_unit() const;
    Span split_line_tail(Span trivia) const;
    Span comment_tail(Span trivia) const;
    std::string value_text(const Json& value, std::string_view base_indent, bool one_line) const;
    void replace_value(std::uint32_t item, const Json& value);
    void append_property(std::string_view name, const Json& value);

    std::string m_text;
    std::uint32_t m_source_size = 0;
    std::vector<Node> m_nodes;
    std::vector<Item> m_items;
    Span m_before;  // whitespace and comments before the value (all of them if none)
    std::optional<std::uint32_t> m_root;
    Span m_after;
    std::string m_newline = "\n";
};

}  // namespace ferrolink::patch::jsonc
