#include <algorithm>

#include "patch/json/grammar.h"
#include "patch/jsonc/jsonc.h"

namespace ferrolink::patch::jsonc {

namespace {

bool is_blank_byte(char c) {
    return c == ' ' || c == '\t';
}

bool is_line_break(char c) {
    return c == '\n' || c == '\r';
}

// Trivia holds only whitespace and comments, and every comment has a "/".
bool holds_comment(std::string_view trivia) {
    return trivia.find('/') != std::string_view::npos;
}

// Whether a member of this name and value has a JSON text.
Result<void> writable(std::string_view name, const Json& value) {
    std::string scratch;
    if (auto key = json::write_string(name, scratch); !key) return key;
    return json::write(value, {"", "", "", true}, scratch);
}

}  // namespace

// The blanks that open the line `offset` lies on.
std::string_view Document::line_indent(std::uint32_t offset) const {
    const std::string_view before = text_before(offset);
    const std::string_view line = before.substr(before.find_last_of("\r\n") + 1);
    return line.substr(0, line.find_first_not_of(" \t"));
}

// The look-backs above read the text backwards from an offset, but what was appended
// before a new member or value is no part of its line. This text, never printed, goes
// in front of it: a line at the indentation of `offset`'s line, ending in a mark that
// is not blank, so that the new text reads as continuing that line.
void Document::append_line_context(std::uint32_t offset) {
    std::string context = "\n";
    context += line_indent(offset);
    context += '|';
    append_text(context);
}

bool Document::starts_line(std::uint32_t offset) const {
    const std::string_view before = text_before(offset);
    const std::size_t last = before.find_last_not_of(" \t");
    return last == std::string_view::npos || is_line_break(before[last]);
}

bool Document::is_blank(Span span) const {
    return std::ranges::all_of(view(span), is_blank_byte);
}

// An object with members is laid out as its last member is; an empty one as it is
// written, or, written as "{}", as the object it sits in. The document's own
// object, when empty, gets one member per line.
bool Document::multi_line(NodeId object) const {
    const Node& node = m_nodes[object];
    if (node.item_count > 0) {
        return starts_line(m_items[node.first_item + node.item_count - 1].key.begin);
    }
    if (node.parent == Node::no_parent) return true;
    if (view(node.text).find_first_of("\r\n") != std::string_view::npos) return true;
    return multi_line(node.parent);
}

// The spacing around the colon and after the comma of the object's last member, or
// of the nearest object around it that has members; what is not plain blanks on one
// line gives way to ": " and ", ".
Document::Spacing Document::spacing(NodeId object) const {
    NodeId at = object;
    while (m_nodes[at].kind != NodeKind::Object || m_nodes[at].item_count == 0) {
        at = m_nodes[at].parent;
        if (at == Node::no_parent) return {"", " ", " "};
    }
    const Node& node = m_nodes[at];
    const Item& last = m_items[node.first_item + node.item_count - 1];
    Spacing gaps{"", " ", " "};
    if (is_blank(last.before_colon)) gaps.before_colon = view(last.before_colon);
    if (is_blank(last.after_colon)) gaps.after_colon = view(last.after_colon);
    // The first member's leading text follows the bracket, not a comma.
    if (node.item_count > 1 && is_blank(last.leading)) gaps.gap = view(last.leading);
    return gaps;
}

// The step from the root's own indentation to that of its first member that
// begins a line, as the file was read.
std::string_view Document::indent_unit() const {
    if (m_unit) return *m_unit;
    m_unit = std::string(m_default_unit);
    if (!m_root || m_nodes[*m_root].kind != NodeKind::Object) return *m_unit;
    const Node& root = m_nodes[*m_root];
    const std::string_view outer = line_indent(root.text.begin);
    for (std::uint32_t i = 0; i < root.item_count; ++i) {
        const Item& item = m_items[root.first_item + i];
        if (!starts_line(item.key.begin)) continue;
        std::string_view inner = line_indent(item.key.begin);
        if (inner.starts_with(outer)) inner.remove_prefix(outer.size());
        m_unit = std::string(inner);
        break;
    }
    return *m_unit;
}

// The part of `trivia` that stays on the current line: blanks and comments up to
// the first line break outside a block comment. `line_comment` tells whether it ends
// in a line comment, which only a line break closes.
Span Document::split_line_tail(Span trivia, bool& line_comment) const {
    line_comment = false;
    const std::string_view text = view(trivia);
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        const bool slash = c == '/' && at + 1 < text.size();
        if (is_blank_byte(c)) {
            ++at;
        } else if (slash && text[at + 1] == '*') {
            // Trivia holds whole comments: the block closes within it.
            at = text.find("*/", at + 2) + 2;
        } else if (slash && text[at + 1] == '/') {
            at = std::min(text.find_first_of("\r\n", at), text.size());
            line_comment = true;
            break;
        } else {
            break;
        }
    }
    return {trivia.begin, trivia.begin + static_cast<std::uint32_t>(at)};
}

// The comments on the line where `trivia` begins, with the blanks before them; empty
// when that line holds no comment, so that plain spacing keeps its place.
Span Document::comment_tail(Span trivia, bool& line_comment) const {
    const Span tail = split_line_tail(trivia, line_comment);
    if (!holds_comment(view(tail))) return {trivia.begin, trivia.begin};
    return tail;
}

Result<std::string> Document::value_text(const Json& value, const Spacing& gaps,
                                         std::string_view base_indent, bool one_line) const {
    const std::string colon = gaps.before_colon + ":" + gaps.after_colon;
    const json::Layout layout{indent_unit(), m_newline, base_indent, one_line, colon, gaps.gap};
    std::string text;
    if (auto written = json::write(value, layout, text); !written) {
        return std::unexpected(written.error());
    }
    return text;
}

NodeId Document::ensure_root_object() {
    if (m_root) return *m_root;
    // A document of comments only: the object follows them, off any line comment.
    std::string before(view(m_before));
    const std::size_t last_line = before.find_last_of("\r\n");
    if (before.find("//", last_line == std::string::npos ? 0 : last_line) != std::string::npos) {
        before += m_newline;
    }
    append_text("\n");  // the line of the object starts within the copy
    m_before = append_text(before);
    const Span braces = append_text("{}");
    Node& root = m_nodes.emplace_back();
    root.kind = NodeKind::Object;
    root.text = braces;
    root.closing = {braces.begin + 1, braces.begin + 1};
    root.edited = true;
    root.built = true;
    m_root = static_cast<NodeId>(m_nodes.size() - 1);
    return *m_root;
}

Result<void> Document::set_property(std::string_view name, const Json& value) {
    if (m_root && m_nodes[*m_root].kind != NodeKind::Object) {
        return fail("the document's value is not an object");
    }
    // Checked before the object is made, so that a refusal leaves the document as it was.
    if (auto checked = writable(name, value); !checked) return checked;
    return set_member(ensure_root_object(), name, value);
}

// Each text is written once, and before anything changes: a failure leaves the
// document as it was.
Result<void> Document::set_member(NodeId object, std::string_view name, const Json& value) {
    if (auto item = last_item(object, name)) {
        // A key of the document is text, and so is a value equal to one of its values.
        auto current = decode(m_items[*item].value);
        if (current && json::same_value(*current, value)) return {};
        return replace_value(object, *item, value);
    }
    std::string key_text;
    if (auto key = json::write_string(name, key_text); !key) return key;
    return append_member(object, key_text, value);
}

NodeId Document::append_object(NodeId object, std::string_view name) {
    std::string key_text;
    (void)json::write_string(name, key_text);
    (void)append_member(object, key_text, Json::object());
    const Node& node = m_nodes[object];
    return m_items[node.first_item + node.item_count - 1].value;
}

Result<void> Document::replace_value(NodeId object, std::uint32_t item, const Json& value) {
    const std::uint32_t key = m_items[item].key.begin;
    const bool own_line = starts_line(key);
    const auto text =
        value_text(value, spacing(object), own_line ? line_indent(key) : "", !own_line);
    if (!text) return std::unexpected(text.error());
    append_line_context(key);
    m_items[item].value = parse_added_value(append_text(*text), object);
    mark_edited(object);
    return {};
}

// The new member goes right after the last member, and a comment on the last
// member's line stays on that line, after its comma: it belongs to that member.
// Whatever else followed the last value (a comment on a line of its own) now
// follows the new member, and the object keeps its trailing-comma habit. In an
// object laid out one member per line the new member gets a line of its own at the
// last member's indentation; in an object written on one line it stays on that
// line, unless a line comment ends it: then it starts the next line, since
// anything after "//" on the line is comment. In an empty object, a comment on
// the opening bracket's line stays there.
Result<void> Document::append_member(NodeId object, std::string_view key_text, const Json& value) {
    const Node node = m_nodes[object];
    const bool empty = node.item_count == 0;
    const std::uint32_t last = node.first_item + node.item_count - 1;
    const bool multi = multi_line(object);
    const Spacing gaps = spacing(object);
    // Past a trailing comma or in an empty object, what followed the last value is
    // the closing text; else the last member's trailing text.
    const bool after_value = !empty && !m_items[last].comma;
    const Span around = after_value ? m_items[last].trailing : node.closing;
    bool line_comment = false;
    const Span tail = comment_tail(around, line_comment);
    const bool own_line = multi || line_comment;
    std::string indent;
    if (own_line) {
        indent = empty ? std::string(line_indent(node.text.begin)) + std::string(indent_unit())
                       : std::string(line_indent(m_items[last].key.begin));
    }
    const auto text = value_text(value, gaps, indent, !multi);
    if (!text) return std::unexpected(text.error());

    std::string leading(view(tail));
    Span closing = node.closing;
    Item added;
    if (after_value) {
        added.trailing = {tail.end, around.end};
        m_items[last].trailing = {around.begin, around.begin};
        m_items[last].comma = true;
    } else {
        closing = {tail.end, node.closing.end};
        if (empty && is_blank(closing)) closing = {closing.end, closing.end};
        added.comma = !empty;
    }
    if (own_line) {
        leading += m_newline + indent;
    } else {
        if (!empty) leading += gaps.gap;
        append_line_context(empty ? node.text.begin : m_items[last].key.begin);
    }

    // Written in reading order, so that looking back from the key finds its indentation.
    added.leading = append_text(leading);
    added.key = append_text(key_text);
    added.key_escaped = key_text.find('\\') != std::string_view::npos;
    added.before_colon = append_text(gaps.before_colon);
    append_text(":");
    added.after_colon = append_text(gaps.after_colon);
    added.value = parse_added_value(append_text(*text), object);
    if (empty && multi && closing.begin == closing.end) {
        closing = append_text(m_newline + std::string(line_indent(node.text.begin)));
    }

    // A container's items are contiguous: unless they end the list already (as after
    // an append to the same object), move the object's to the end, after the items
    // of the value just added, and put the new one behind them.
    std::uint32_t first = node.first_item;
    if (first + node.item_count != m_items.size()) {
        first = static_cast<std::uint32_t>(m_items.size());
        m_items.reserve(m_items.size() + node.item_count + 1);
        for (std::uint32_t i = 0; i < node.item_count; ++i) {
            m_items.push_back(m_items[node.first_item + i]);
        }
    }
    m_items.push_back(added);
    Node& grown = m_nodes[object];
    grown.first_item = first;
    grown.item_count = node.item_count + 1;
    grown.closing = closing;
    mark_edited(object);
    return {};
}

void Document::remove_members(NodeId object, std::string_view name, bool keep_last) {
    expand(object);
    // From the last member on: the first one called `name` is the one to keep.
    bool keep = keep_last;
    for (std::uint32_t position = m_nodes[object].item_count; position > 0; --position) {
        if (!key_is(m_items[m_nodes[object].first_item + position - 1], name)) continue;
        if (keep) {
            keep = false;
        } else {
            remove_item(object, position - 1);
        }
    }
}

// The member goes with the comma after it and the spacing before it, so that the
// members around it keep their layout: the next member takes over the spacing
// (unless comments lie before it), and a last member's comma goes away with the
// member after it. An object left empty keeps only the comments it held.
void Document::remove_item(NodeId object, std::uint32_t position) {
    Node& node = m_nodes[object];
    Item* items = &m_items[node.first_item];
    const Item gone = items[position];
    if (node.item_count == 1) {
        const std::string around = std::string(view(gone.leading)) +
                                   std::string(view(gone.trailing)) +
                                   std::string(view(node.closing));
        node.closing = holds_comment(around) ? append_text(around) : Span{};
    } else if (position + 1 < node.item_count) {
        Item& next = items[position + 1];
        if (!holds_comment(view(next.leading))) next.leading = gone.leading;
    } else if (!gone.comma) {
        Item& previous = items[position - 1];
        previous.comma = false;
        if (previous.trailing.begin == previous.trailing.end) {
            previous.trailing = gone.trailing;
        } else {
            const std::string joined =
                std::string(view(previous.trailing)) + std::string(view(gone.trailing));
            previous.trailing = append_text(joined);
        }
    }
    std::copy(items + position + 1, items + node.item_count, items + position);
    --node.item_count;
    mark_edited(object);
}

}  // namespace ferrolink::patch::jsonc
