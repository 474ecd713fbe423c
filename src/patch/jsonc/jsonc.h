#pragma once

// JSON with comments (the dialect of VS Code settings): JSON plus "//" and "/* */"
// comments and trailing commas, and nothing else. The syntax tree keeps every
// byte of the text, so printing an unedited document gives back the input, and
// an edit changes only the bytes of the values it replaces or adds.

#include <cstdint>
#include <expected>
#include <memory>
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

/// A run of bytes of the document's text: offsets below the input's size are the
/// input's bytes, the ones after it those of the texts edits added, in order.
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
    bool key_escaped = false;  // members only: the key holds an escape
};

struct Node {
    NodeKind kind = NodeKind::Null;
    Span text;  // the whole value as written
    std::uint32_t first_item = 0;
    std::uint32_t item_count = 0;
    Span closing;  // after the last "," (or the opening bracket) up to the closing bracket
    std::uint32_t parent = no_parent;
    bool edited = false;  // printed from its parts instead of from `text`; so are its parents
    bool built = false;   // a container whose items are built (see Document::expand)

    static constexpr std::uint32_t no_parent = 0xFFFFFFFF;
};

/// How a text is read: the dialect, and whether its UTF-8 was checked already.
struct ParseOptions {
    json::Dialect dialect = json::Dialect::WithComments;
    /// The caller has checked the bytes (one check per edit is enough).
    bool utf8_checked = false;
};

/// A node of the document: an index into its nodes, stable across edits.
using NodeId = std::uint32_t;

class Document {
  public:
    /// Reads JSON with comments and trailing commas (or strict JSON, as `options`
    /// say); a leading byte-order mark is kept as whitespace. A text of only
    /// whitespace and comments has no value.
    static std::expected<Document, ReadFailure> parse(std::string text, ParseOptions options = {});

    /// Reads `text` as `parse` does, where it lies: the document refers to those
    /// bytes, so `text` must outlive it. An edit then costs the texts it adds and
    /// the printed output, not a copy of the whole file.
    static std::expected<Document, ReadFailure> parse_in_place(std::string_view text,
                                                               ParseOptions options = {});

    /// The text: byte for byte the input, but for the values edited since.
    std::string print() const;
    /// Appends that text to `out`.
    void print_to(std::string& out) const;

    /// The document's value; refused when there is none or a number is beyond
    /// the double range. A repeated key keeps its first position and last value.
    std::expected<Json, ReadFailure> decode() const;

    /// The value of one node, read as the whole document is.
    std::expected<Json, ReadFailure> decode(NodeId node) const;

    bool has_value() const { return m_root.has_value(); }
    std::optional<NodeId> root() const { return m_root; }
    bool is_object(NodeId node) const { return m_nodes[node].kind == NodeKind::Object; }

    /// How many top-level members have this (decoded) name.
    std::size_t count_properties(std::string_view name) const;

    /// Replaces the value of the top-level member `name` (the last one, the one
    /// that counts, if it is repeated) or adds the member after the existing ones;
    /// an empty document gets an object first. New text follows the file's own
    /// indentation and line ends. Fails when the value is not an object or `value`
    /// has no JSON text.
    Result<void> set_property(std::string_view name, const Json& value);

    // Edits of any object of the document. New text follows the layout of the object
    // it goes into: a member added to an object written on one line stays on that
    // line, with the spacing of the members before it; in an object laid out one
    // member per line it gets a line of its own at their indentation.

    /// The (decoded) names of the object's members, in order, repeated ones repeated.
    std::vector<std::string> member_names(NodeId object) const;
    /// The value of the last member called `name`, the one readers take.
    std::optional<NodeId> member(NodeId object, std::string_view name) const;
    /// Removes every member called `name`, or every one but the last.
    void remove_members(NodeId object, std::string_view name, bool keep_last = false);
    /// The last member called `name` holds `value` afterwards; its bytes stay when it
    /// held an equal value already. Appended when there is none. Fails, changing
    /// nothing, when `value` has no JSON text.
    Result<void> set_member(NodeId object, std::string_view name, const Json& value);
    /// Appends the member `name` holding an empty object, and gives that object.
    NodeId append_object(NodeId object, std::string_view name);

  private:
    friend class TreeBuilder;

    // Copies: the text they come from grows with every edit.
    struct Spacing {
        std::string before_colon;
        std::string after_colon;
        std::string gap;  // after "," in an object on one line
    };

    /// A span lies wholly in the input or wholly in one added text.
    std::string_view view(Span span) const {
        const std::string_view text = span.begin < m_source.size() ? m_source : m_added;
        const std::uint32_t base = span.begin < m_source.size() ? 0 : source_size();
        return text.substr(span.begin - base, span.end - span.begin);
    }
    std::uint32_t source_size() const { return static_cast<std::uint32_t>(m_source.size()); }
    /// The part of the text `offset` lies in, the input or the added texts, up to
    /// `offset`: what looking back from it may read.
    std::string_view text_before(std::uint32_t offset) const;
    Span append_text(std::string_view text);
    NodeId parse_added_value(Span span, NodeId parent);
    /// Builds the items of a container read but not yet looked into; the tree is
    /// the same text either way, so this changes nothing a reader could see.
    void expand(NodeId node) const;
    void mark_edited(NodeId node);

    void print_node(NodeId index, std::string& out) const;
    bool key_is(const Item& item, std::string_view name) const;
    std::optional<std::uint32_t> last_item(NodeId object, std::string_view name) const;
    NodeId ensure_root_object();
    std::string_view line_indent(std::uint32_t offset) const;
    bool starts_line(std::uint32_t offset) const;
    void append_line_context(std::uint32_t offset);
    bool is_blank(Span span) const;
    bool multi_line(NodeId object) const;
    Spacing spacing(NodeId object) const;
    std::string_view indent_unit() const;
    Span split_line_tail(Span trivia, bool& line_comment) const;
    Span comment_tail(Span trivia, bool& line_comment) const;
    /// Fails, as json::write does, when `value` has no JSON text.
    Result<std::string> value_text(const Json& value, const Spacing& gaps,
                                   std::string_view base_indent, bool one_line) const;
    Result<void> replace_value(NodeId object, std::uint32_t item, const Json& value);
    /// `key_text`: the name as a JSON string.
    Result<void> append_member(NodeId object, std::string_view key_text, const Json& value);
    void remove_item(NodeId object, std::uint32_t position);

    // Held on the heap by a document that owns its input, so that `m_source` stays
    // valid when the document moves.
    std::unique_ptr<const std::string> m_owned;
    std::string_view m_source;
    std::string m_added;
    // Mutable for expand, which builds what the text already says.
    mutable std::vector<Node> m_nodes;
    mutable std::vector<Item> m_items;
    JsonSyntax m_container_syntax;
    Span m_before;  // whitespace and comments before the value (all of them if none)
    std::optional<NodeId> m_root;
    Span m_after;
    std::string m_newline = "\n";
    std::string_view m_default_unit;
    mutable std::optional<std::string> m_unit;
};

}  // namespace ferrolink::patch::jsonc
