#include <algorithm>

#include "patch/jsonc/jsonc.h"

namespace ferrolink::patch::jsonc {

namespace {

// VS Code's own default, for files that show no indentation of their own.
constexpr std::string_view default_unit = "    ";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string_view Document::line_indent(std::uint32_t offset) const {
    std::uint32_t start = offset;
    while (start > 0 && is_blank(m_text[start - 1])) --start;
    return std::string_view(m_text).substr(start, offset - start);
}

bool Document::starts_line(std::uint32_t offset) const {
    const auto start = static_cast<std::uint32_t>(offset - line_indent(offset).size());
    return start == 0 || m_text[start - 1] == '\n' || m_text[start - 1] == '\r';
}

// The step from the root's own indentation to that of its first member that
// begins a line.
std::string_view Document::indent_unit() const {
    const Node& root = m_nodes[*m_root];
    const std::string_view outer = line_indent(root.text.begin);
    for (std::uint32_t i = 0; i < root.item_count; ++i) {
        const Item& item = m_items[root.first_item + i];
        if (!starts_line(item.key.begin)) continue;
        std::string_view inner = line_indent(item.key.begin);
        if (inner.starts_with(outer)) inner.remove_prefix(outer.size());
        return inner;
    }
    return default_unit;
}

// The part of `trivia` that stays on the current line: blanks and comments up to
// the first line break outside a block comment.
Span Document::split_line_tail(Span trivia) const {
    std::uint32_t at = trivia.begin;
    while (at < trivia.end) {
        const char c = m_text[at];
        const bool slash = c == '/' && at + 1 < trivia.end;
        if (is_blank(c)) {
            ++at;
        } else if (slash && m_text[at + 1] == '*') {
            at = static_cast<std::uint32_t>(m_text.find("*/", at + 2) + 2);
        } else if (slash && m_text[at + 1] == '/') {
            at = static_cast<std::uint32_t>(
                std::min<std::size_t>(m_text.find_first_of("\r\n", at), trivia.end));
            break;
        } else {
            break;
        }
    }
    return {trivia.begin, at};
}

// The comments on the line where `trivia` begins, with the blanks before them; empty
// when that line holds no comment, so that plain spacing keeps its place.
Span Document::comment_tail(Span trivia) const {
    const Span tail = split_line_tail(trivia);
    if (view(tail).find('/') == std::string_view::npos) return {trivia.begin, trivia.begin};
    return tail;
}

// Only for values set_property has found writable.
std::string Document::value_text(const Json& value, std::string_view base_indent,
                                 bool one_line) const {
    const json::Layout layout{indent_unit(), m_newline, base_indent, one_line};
    std::string text;
    (void)json::write(value, layout, text);
    return text;
}

std::uint32_t Document::ensure_root_object() {
    if (m_root) return *m_root;
    // A document of comments only: the object follows them, off any line comment.
    std::string before(view(m_before));
    const std::size_t last_line = before.rfind('\n');
    if (before.find("//", last_line == std::string::npos ? 0 : last_line) != std::string::npos) {
        before += m_newline;
    }
    m_before = append_text(before);
    const Span braces = append_text("{}");
    Node& root = m_nodes.emplace_back();
    root.kind = NodeKind::Object;
    root.text = braces;
    root.closing = {braces.begin + 1, braces.begin + 1};
    root.edited = true;
    m_root = static_cast<std::uint32_t>(m_nodes.size() - 1);
    return *m_root;
}

Result<void> Document::set_property(std::string_view name, const Json& value) {
    // Checked first, so that a refusal leaves the document as it was.
    std::string scratch;
    if (auto writable = json::write(Json::array({name, value}), {"", "", "", true}, scratch);
        !writable) {
        return fail(writable.error());
    }
    if (m_root && m_nodes[*m_root].kind != NodeKind::Object) {
        return fail("the document's value is not an object");
    }
    const std::uint32_t root = ensure_root_object();
    const Node& node = m_nodes[root];
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = node.first_item; i < node.first_item + node.item_count; ++i) {
        if (key_is(m_items[i], name)) found = i;
    }
    if (found) {
        replace_value(*found, value);
    } else {
        append_property(name, value);
    }
    m_nodes[root].edited = true;
    return {};
}

void Document::replace_value(std::uint32_t item, const Json& value) {
    const std::uint32_t key = m_items[item].key.begin;
    const bool own_line = starts_line(key);
    const std::string text = value_text(value, own_line ? line_indent(key) : "", !own_line);
    m_items[item].value = parse_added_value(append_text(text));
}

// The new member goes right after the last member, and a comment on the last
// member's line stays on that line, after its comma: it belongs to that member.
// Whatever else followed the last value (a comment on a line of its own) now
// follows the new member, and the file keeps its trailing-comma habit. In a file
// laid out one member per line the new member gets a line of its own at the last
// member's indentation; in an object written on one line it stays on that line.
// In an empty object, a comment on the opening bracket's line stays there.
void Document::append_property(std::string_view name, const Json& value) {
    const std::uint32_t root = *m_root;
    const Node node = m_nodes[root];
    const bool empty = node.item_count == 0;
    const std::uint32_t last = node.first_item + node.item_count - 1;
    const bool multi_line = empty || starts_line(m_items[last].key.begin);
    const std::string outer(line_indent(node.text.begin));
    const std::string indent = empty ? outer + std::string(indent_unit())
                                     : std::string(line_indent(m_items[last].key.begin));
    const std::string text = value_text(value, indent, !multi_line);
    const std::string key_text = value_text(Json(name), "", true);

    Span closing = node.closing;
    std::string leading = multi_line ? m_newline + indent : " ";
    Item added;
    if (empty) {
        const Span tail = split_line_tail(node.closing);
        leading = std::string(view(tail)) + leading;
        closing = {tail.end, node.closing.end};
    } else if (m_items[last].comma) {
        const Span tail = comment_tail(node.closing);
        leading = std::string(view(tail)) + leading;
        closing = {tail.end, node.closing.end};
        added.comma = true;
    } else {
        const Span trailing = m_items[last].trailing;
        const Span tail = comment_tail(trailing);
        leading = std::string(view(tail)) + leading;
        added.trailing = {tail.end, trailing.end};
        m_items[last].trailing = {trailing.begin, trailing.begin};
        m_items[last].comma = true;
    }

    // Written in reading order, so that looking back from the key finds its indentation.
    added.leading = append_text(leading);
    added.key = append_text(key_text);
    added.before_colon = {added.key.end, added.key.end};
    append_text(":");
    added.after_colon = append_text(" ");
    added.value = parse_added_value(append_text(text));
    if (empty && closing.begin == closing.end) closing = append_text(m_newline + outer);

    // A container's items are contiguous: move the root's to the end, after
    // the items of the value just added, and put the new one behind them.
    const auto first = static_cast<std::uint32_t>(m_items.size());
    m_items.reserve(m_items.size() + node.item_count + 1);
    for (std::uint32_t i = 0; i < node.item_count; ++i)
        m_items.push_back(m_items[node.first_item + i]);
    m_items.push_back(added);
    Node& grown = m_nodes[root];
    grown.first_item = first;
    grown.item_count = node.item_count + 1;
    grown.closing = closing;
}

}  // namespace ferrolink::patch::jsonc
