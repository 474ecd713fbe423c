#include <limits>

#include "patch/json/grammar.h"
#include "patch/jsonc/jsonc.h"

namespace ferrolink::patch::jsonc {

namespace detail = json::detail;

namespace {

constexpr detail::Syntax jsonc_syntax{
    .comments = true, .trailing_commas = true, .leading_bom = true, .empty_document = true};

// The document's own value of a plain JSON file: RFC 8259 and nothing else.
constexpr detail::Syntax strict_syntax{};

// VS Code's own default, and the one of the JSON files the system writes.
constexpr std::string_view jsonc_unit = "    ";
constexpr std::string_view json_unit = "  ";

// The first line end of the text, so that new lines end as the file's lines do.
std::string_view first_line_end(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n') return "\n";
    return text.substr(at + 1).starts_with('\n') ? "\r\n" : "\r";
}

// Only the document's own value may be absent; a value added by an edit is one
// whole value, with no byte-order mark.
constexpr detail::Syntax added_value_syntax{
    .comments = false, .trailing_commas = false, .leading_bom = false, .empty_document = false};

// A container within a document with comments, read again to build its items.
constexpr detail::Syntax container_syntax{
    .comments = true, .trailing_commas = true, .leading_bom = false, .empty_document = false};

}  // namespace

// Turns the grammar's tokens into nodes and items. Everything between two
// tokens is whitespace or comments, so each gap becomes the trivia span of the
// item or container it sits in, and no byte is left out.
//
// One level at a time: the items of the outermost container are built, and a
// container within it becomes a node of its span only, its items built when an
// edit first looks into it (Document::expand). An edit touches a few members of
// a file; building every node of the rest would cost more than reading it.
class TreeBuilder {
  public:
    /// `into`: the node of the container whose text this is, when expanding one.
    TreeBuilder(const Document& document, std::uint32_t base, std::optional<NodeId> into = {})
        : m_document(document), m_base(base), m_into(into) {}

    void begin_object(std::size_t at) { open(NodeKind::Object, at); }
    void begin_array(std::size_t at) { open(NodeKind::Array, at); }
    void end_object(std::size_t at) { close(at); }
    void end_array(std::size_t at) { close(at); }

    void key(std::size_t begin, std::size_t end, bool escaped) {
        if (m_unbuilt_depth > 0) return;
        Item& item = start_item(begin);
        item.key = span(begin, end);
        item.key_escaped = escaped;
        m_cursor = end;
    }
    void colon(std::size_t at) {
        if (m_unbuilt_depth > 0) return;
        m_pending.back().before_colon = span(m_cursor, at);
        m_cursor = at + 1;
    }
    void comma(std::size_t at) {
        if (m_unbuilt_depth > 0) return;
        Item& item = m_pending.back();
        item.trailing = span(m_cursor, at);
        item.comma = true;
        m_frames.back().item_open = false;
        m_cursor = at + 1;
    }
    void string(std::size_t begin, std::size_t end, bool) { scalar(NodeKind::String, begin, end); }
    bool number(std::size_t begin, std::size_t end, bool) {
        scalar(NodeKind::Number, begin, end);
        return true;  // the spelling is kept; only decoding needs the value to fit
    }
    void literal(std::size_t begin, std::size_t end, detail::Literal kind) {
        const NodeKind node_kind = kind == detail::Literal::True    ? NodeKind::True
                                   : kind == detail::Literal::False ? NodeKind::False
                                                                    : NodeKind::Null;
        scalar(node_kind, begin, end);
    }

    std::optional<std::uint32_t> root() const {
        if (m_root == no_node) return std::nullopt;
        return m_root;
    }
    /// The offset after the last token: the end of the value, or 0 when there is none.
    std::size_t cursor() const { return m_cursor; }
    std::size_t value_begin() const { return m_value_begin; }

  private:
    struct Frame {
        std::uint32_t node;
        std::size_t first_pending;
        bool item_open = false;
    };

    Span span(std::size_t begin, std::size_t end) const {
        return {static_cast<std::uint32_t>(m_base + begin),
                static_cast<std::uint32_t>(m_base + end)};
    }

    Item& start_item(std::size_t begin) {
        m_pending.emplace_back().leading = span(m_cursor, begin);
        m_frames.back().item_open = true;
        return m_pending.back();
    }

    // Where a value starts: an array element starts its item here, a member's
    // value ends the gap after its colon; the document's value ends the leading trivia.
    void value_begins(std::size_t at) {
        if (m_frames.empty()) {
            m_value_begin = at;
        } else if (m_document.m_nodes[m_frames.back().node].kind == NodeKind::Array) {
            start_item(at);
        } else {
            m_pending.back().after_colon = span(m_cursor, at);
        }
    }

    void value_ends(std::uint32_t node, std::size_t end) {
        if (m_frames.empty()) {
            m_root = node;
        } else {
            m_pending.back().value = node;
        }
        m_cursor = end;
    }

    std::uint32_t add_node(NodeKind kind, std::size_t begin, std::size_t end) {
        Node& node = m_document.m_nodes.emplace_back();
        node.kind = kind;
        node.text = span(begin, end);
        if (!m_frames.empty()) node.parent = m_frames.back().node;
        return static_cast<std::uint32_t>(m_document.m_nodes.size() - 1);
    }

    void scalar(NodeKind kind, std::size_t begin, std::size_t end) {
        if (m_unbuilt_depth > 0) return;
        value_begins(begin);
        value_ends(add_node(kind, begin, end), end);
    }

    void open(NodeKind kind, std::size_t at) {
        if (m_unbuilt_depth > 0) {
            ++m_unbuilt_depth;
            return;
        }
        value_begins(at);
        if (m_frames.empty()) {
            m_frames.push_back({m_into ? *m_into : add_node(kind, at, at + 1), m_pending.size()});
        } else {
            m_unbuilt = add_node(kind, at, at + 1);
            m_unbuilt_depth = 1;
        }
        m_cursor = at + 1;
    }

    void close(std::size_t at) {
        if (m_unbuilt_depth > 0) {
            if (--m_unbuilt_depth == 0) {
                m_document.m_nodes[m_unbuilt].text.end =
                    static_cast<std::uint32_t>(m_base + at + 1);
                value_ends(m_unbuilt, at + 1);
            }
            return;
        }
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        Node& node = m_document.m_nodes[frame.node];
        if (frame.item_open) {
            m_pending.back().trailing = span(m_cursor, at);
        } else {
            node.closing = span(m_cursor, at);
        }
        node.text.end = static_cast<std::uint32_t>(m_base + at + 1);
        node.first_item = static_cast<std::uint32_t>(m_document.m_items.size());
        node.item_count = static_cast<std::uint32_t>(m_pending.size() - frame.first_pending);
        node.built = true;
        m_document.m_items.insert(m_document.m_items.end(), m_pending.begin() + frame.first_pending,
                                  m_pending.end());
        m_pending.resize(frame.first_pending);
        value_ends(frame.node, at + 1);
    }

    // Const for expand: what the builder adds, nodes and items, is the tree's mutable part.
    const Document& m_document;
    std::uint32_t m_base;
    std::optional<NodeId> m_into;
    std::vector<Frame> m_frames;
    std::uint32_t m_unbuilt = 0;  // the container within, while the grammar is inside it
    std::size_t m_unbuilt_depth = 0;
    std::vector<Item> m_pending;  // items of the open containers, innermost last
    std::size_t m_cursor = 0;
    std::size_t m_value_begin = 0;
    static constexpr std::uint32_t no_node = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t m_root = no_node;
};

std::expected<Document, ReadFailure> Document::parse(std::string text, ParseOptions options) {
    auto owned = std::make_unique<const std::string>(std::move(text));
    auto document = parse_in_place(*owned, options);
    if (document) document->m_owned = std::move(owned);
    return document;
}

std::expected<Document, ReadFailure> Document::parse_in_place(std::string_view text,
                                                              ParseOptions options) {
    // Spans are 32-bit; settings files are a few megabytes at most.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        return std::unexpected(ReadFailure{{1, 1}, "the text is too large"});
    }
    if (auto invalid = options.utf8_checked ? std::nullopt : first_invalid_utf8(text)) {
        return std::unexpected(detail::failure_at(text, *invalid, "invalid UTF-8"));
    }
    Document document;
    document.m_source = text;
    const bool strict = options.dialect == json::Dialect::Strict;
    document.m_default_unit = strict ? json_unit : jsonc_unit;
    document.m_container_syntax = strict ? strict_syntax : container_syntax;
    TreeBuilder builder(document, 0);
    if (auto error = detail::Grammar(text, strict ? strict_syntax : jsonc_syntax, builder).run()) {
        return std::unexpected(detail::failure_at(text, error->offset, error->description));
    }
    document.m_root = builder.root();
    const auto size = static_cast<std::uint32_t>(text.size());
    if (document.m_root) {
        document.m_before = {0, static_cast<std::uint32_t>(builder.value_begin())};
        document.m_after = {static_cast<std::uint32_t>(builder.cursor()), size};
    } else {
        document.m_before = {0, size};
        document.m_after = {size, size};
    }
    document.m_newline = first_line_end(text);
    return document;
}

void Document::expand(NodeId node) const {
    Node& container = m_nodes[node];
    if (container.built ||
        (container.kind != NodeKind::Object && container.kind != NodeKind::Array)) {
        return;
    }
    // The whole text was read already: the grammar cannot refuse a part of it.
    TreeBuilder builder(*this, container.text.begin, node);
    detail::Grammar(view(container.text), m_container_syntax, builder).run();
}

NodeId Document::parse_added_value(Span span, NodeId parent) {
    TreeBuilder builder(*this, span.begin);
    // The text comes from the JSON writer, so the grammar cannot refuse it.
    detail::Grammar(view(span), added_value_syntax, builder).run();
    const NodeId added = *builder.root();
    m_nodes[added].parent = parent;
    return added;
}

void Document::mark_edited(NodeId node) {
    while (node != Node::no_parent && !m_nodes[node].edited) {
        m_nodes[node].edited = true;
        node = m_nodes[node].parent;
    }
}

std::string_view Document::text_before(std::uint32_t offset) const {
    if (offset < source_size()) return m_source.substr(0, offset);
    return std::string_view(m_added).substr(0, offset - source_size());
}

Span Document::append_text(std::string_view text) {
    const auto begin = static_cast<std::uint32_t>(source_size() + m_added.size());
    m_added += text;
    return {begin, static_cast<std::uint32_t>(begin + text.size())};
}

void Document::print_node(NodeId index, std::string& out) const {
    const Node& node = m_nodes[index];
    if (!node.edited) {
        out += view(node.text);
        return;
    }
    const bool object = node.kind == NodeKind::Object;
    out += object ? '{' : '[';
    for (std::uint32_t i = 0; i < node.item_count; ++i) {
        const Item& item = m_items[node.first_item + i];
        out += view(item.leading);
        if (object) {
            out += view(item.key);
            out += view(item.before_colon);
            out += ':';
            out += view(item.after_colon);
        }
        print_node(item.value, out);
        out += view(item.trailing);
        if (item.comma) out += ',';
    }
    out += view(node.closing);
    out += object ? '}' : ']';
}

std::string Document::print() const {
    std::string out;
    print_to(out);
    return out;
}

void Document::print_to(std::string& out) const {
    // The added texts hold the new values, and a few bytes of context besides.
    out.reserve(out.size() + m_source.size() + m_added.size());
    out += view(m_before);
    if (m_root) print_node(*m_root, out);
    out += view(m_after);
}

std::expected<Json, ReadFailure> Document::decode() const {
    return json::read(print(), json::Dialect::WithComments);
}

std::expected<Json, ReadFailure> Document::decode(NodeId node) const {
    std::string text;
    print_node(node, text);
    return json::read(text, json::Dialect::WithComments);
}

bool Document::key_is(const Item& item, std::string_view name) const {
    // The length first: most keys a patch compares differ in it.
    const std::size_t quoted_size = item.key.end - item.key.begin;
    if (!item.key_escaped) {
        return quoted_size == name.size() + 2 && view(item.key).substr(1, name.size()) == name;
    }
    const std::string_view inner = view(item.key).substr(1, quoted_size - 2);
    // Every escape is longer than what it stands for, so a spelling no longer than
    // the name cannot stand for it; a patch compares many keys.
    return inner.size() > name.size() && detail::decode_string(inner) == name;
}

std::size_t Document::count_properties(std::string_view name) const {
    if (!m_root || m_nodes[*m_root].kind != NodeKind::Object) return 0;
    const Node& root = m_nodes[*m_root];
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < root.item_count; ++i) {
        if (key_is(m_items[root.first_item + i], name)) ++count;
    }
    return count;
}

std::vector<std::string> Document::member_names(NodeId object) const {
    expand(object);
    const Node& node = m_nodes[object];
    std::vector<std::string> names;
    names.reserve(node.item_count);
    for (std::uint32_t i = node.first_item; i < node.first_item + node.item_count; ++i) {
        const Item& item = m_items[i];
        names.push_back(detail::string_token(view(item.key), 0, item.key.end - item.key.begin,
                                             item.key_escaped));
    }
    return names;
}

std::optional<std::uint32_t> Document::last_item(NodeId object, std::string_view name) const {
    expand(object);
    const Node& node = m_nodes[object];
    for (std::uint32_t i = node.first_item + node.item_count; i > node.first_item; --i) {
        if (key_is(m_items[i - 1], name)) return i - 1;
    }
    return std::nullopt;
}

std::optional<NodeId> Document::member(NodeId object, std::string_view name) const {
    auto item = last_item(object, name);
    if (!item) return std::nullopt;
    return m_items[*item].value;
}

}  // namespace ferrolink::patch::jsonc
