// The TOML 1.0 reader: builds the format-preserving tree, checking the grammar
// (toml.abnf of TOML 1.0) and the rules on defining keys and tables.

#include <string>
#include <vector>

#include "patch/toml/nodes.h"
#include "patch/toml/scanner.h"
#include "patch/toml/toml.h"

namespace ferrolink::patch::toml {

namespace detail {
namespace {

// Arrays and inline tables nest by recursion; this keeps the stack bounded.
constexpr int max_nesting = 128;

using Segments = std::vector<std::string_view>;

// A message naming a key: `before` `a.b` `after`.
std::string key_message(std::string_view before, const Segments& segments, std::string_view after) {
    // With `before` "duplicate key " and segments a and b, this gives "duplicate key `a.b`". The
    // segments are decoded names, so a quoted key shows up without its quotes.
    std::string text(before);
    text += '`';
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) text += '.';
        text += segments[i];
    }
    text += '`';
    text += after;
    return text;
}

// Where the parts of one key-value pair start and end in the text.
struct KeySpan {
    // These offsets count from the start of the document, while those in an Entry count from the
    // entry's own prefix; make_entry converts them. The bytes between key_end and value_start are
    // the separator: the "=" and the blanks around it.
    std::size_t key_start = 0;
    std::size_t key_end = 0;
    std::size_t value_start = 0;
    std::size_t value_end = 0;
};

// A recursive-descent reader in one pass over the text. The bool methods leave m_pos just after
// what they read, or return false once an error is recorded, and each caller passes the false
// straight up. Nothing is rolled back on failure: m_depth and the tree stay as they were, so a
// parser that has failed cannot go on.
class Parser : public Scanner {
  public:
    /// `text` must be followed by a NUL, as a std::string's characters are.
    Parser(std::string_view text, DocumentData& document)
        : Scanner(text), m_document(document), m_current(document.root) {}

    bool document();

  private:
    bool header();
    bool keyval_line();
    // Shared by table bodies and inline tables. It reads only key, separator and value; what may
    // follow the value is for the caller to check.
    bool keyval(ValueNode& value, KeySpan& span, Segments& segments);
    Entry make_entry(std::size_t prefix_start, const KeySpan& span, std::size_t end);
    Segments& segments_at(int depth);
    std::vector<Element>& elements_at(int depth);
    bool key(Segments& segments);
    bool simple_key(Segments& segments);
    bool value(ValueNode& node);
    bool array(ValueNode& node);
    bool inline_table(ValueNode& node);
    bool insert_keyval(TableNode& table, Item& item, std::size_t key_start, Segments& segments);
    TableNode* header_parent(std::size_t header_start, Segments& segments);
    bool define_table(TableNode& parent, Header header, Segments& segments);
    bool define_array_element(TableNode& parent, Header header, Segments& segments);

    bool line_end(std::string_view& suffix);
    bool comment();
    bool newline();
    void skip_ws() { m_pos = span_of(m_pos, blank); }
    bool skip_array_space();
    std::string_view item_prefix(std::size_t item_start);
    /// Where the run of characters of class `wanted` that starts at `from` ends. The
    /// text is the document's own copy, a string whose terminating NUL ends every run.
    std::size_t span_of(std::size_t from, CharClass wanted) const {
        const char* at = m_text.data() + from;
        while (has_class(*at, wanted)) ++at;
        return static_cast<std::size_t>(at - m_text.data());
    }
    std::string_view text(std::size_t from, std::size_t to) const {
        return m_text.substr(from, to - from);
    }

    DocumentData& m_document;
    // The table that key lines go into: the root until the first header, then the table or array
    // element of the latest header.
    TableNode* m_current;
    // Where the text not yet owned by an item begins. It moves past each key line or header once
    // its line end is read, so the next prefix starts there and no byte is lost between items.
    std::size_t m_trivia_start = 0;
    bool m_seen_item = false;
    // Number of arrays and inline tables now open. It also selects the scratch space: level 0
    // serves key lines and headers, levels 1 to 128 the nested values, hence max_nesting + 1 slots
    // in each pool.
    int m_depth = 0;
    // Scratch space, one per nesting level, reused line after line; sized once, so
    // that a level's space stays where it is while deeper levels use theirs.
    std::vector<Segments> m_segment_pool = std::vector<Segments>(max_nesting + 1);
    std::vector<std::vector<Element>> m_element_pool =
        std::vector<std::vector<Element>>(max_nesting + 1);
};

// TOML 1.0: toml = expression *( newline expression ).
bool Parser::document() {
    // The byte-order mark is only stepped over here; it stays in the document as the start of
    // `leading`.
    if (starts_with("\xEF\xBB\xBF")) m_pos = 3;
    while (!at_end()) {
        const std::size_t line_start = m_pos;
        skip_ws();
        if (at_end()) break;
        const char c = peek();
        bool ok = true;
        if (c == '#') {
            // A comment on the last line may end with the file, so a line break is asked for only
            // when text remains.
            ok = comment() && (at_end() || newline());
        } else if (c == '\n' || c == '\r') {
            ok = newline();
        } else if (c == '[') {
            ok = header();
        } else {
            // keyval_line skips the indentation itself. The indentation still lands in the entry's
            // prefix, because that is cut from m_trivia_start and not from the current position.
            m_pos = line_start;
            ok = keyval_line();
        }
        if (!ok) return false;
    }
    // Without any item there is no prefix to split off, so the whole text, comments and byte-order
    // mark included, becomes `leading`. Otherwise what follows the last item's line end is
    // `trailing`, even if it is only blanks.
    if (!m_seen_item) {
        m_document.leading = m_text;
    } else {
        m_document.trailing = m_text.substr(m_trivia_start);
    }
    return true;
}

// The comment and blank lines since the previous item. Before the first item,
// everything up to the last blank line is the file's own opening (a comment
// block about the whole file), which stays when that item is removed.
std::string_view Parser::item_prefix(std::size_t item_start) {
    // For "# file\n\n# key\na = 1\n" the key is at 14. The blank line at 7 moves opening_end to 8,
    // so `leading` is "# file\n\n" and the prefix of `a` is "# key\n". This runs once, for the
    // first key line or header.
    if (!m_seen_item) {
        m_seen_item = true;
        std::size_t opening_end = m_text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        std::size_t line = opening_end;
        while (line < item_start) {
            const std::size_t end = m_text.find('\n', line);
            // The line that holds the item itself is not examined: its indentation belongs to the
            // item even though it is blank up to there.
            if (end == std::string_view::npos || end >= item_start) break;
            if (m_text.substr(line, end - line).find_first_not_of(" \t\r") ==
                std::string_view::npos) {
                opening_end = end + 1;
            }
            line = end + 1;
        }
        m_document.leading = text(0, opening_end);
        m_trivia_start = opening_end;
    }
    // This reads m_trivia_start without moving it, so a caller must take the prefix before it sets
    // m_trivia_start to the end of its own item.
    return text(m_trivia_start, item_start);
}

bool Parser::keyval_line() {
    skip_ws();
    Item item;
    KeySpan span;
    // Level 0 here. Inline tables inside the value use deeper levels, so these segments still hold
    // this line's key when insert_keyval needs them.
    Segments& segments = segments_at(m_depth);
    if (!keyval(item.value, span, segments)) return false;
    std::string_view suffix;
    // The line end is read before the entry is made because the entry's suffix runs up to m_pos,
    // line break included.
    if (!line_end(suffix)) return false;
    const std::string_view prefix = item_prefix(span.key_start);
    item.entry = make_entry(span.key_start - prefix.size(), span, m_pos);
    m_trivia_start = m_pos;
    return insert_keyval(*m_current, item, span.key_start, segments);
}

Segments& Parser::segments_at(int depth) {
    return m_segment_pool[static_cast<std::size_t>(depth)];
}

std::vector<Element>& Parser::elements_at(int depth) {
    return m_element_pool[static_cast<std::size_t>(depth)];
}

Entry Parser::make_entry(std::size_t prefix_start, const KeySpan& span, std::size_t end) {
    // With a prefix starting at 100 and "# n\na = 1\n" from there, the stored offsets are key 4,
    // separator 5, value 8, suffix 9 and end 10. Entries of an inline table are made while the
    // value is read, so they get lower order numbers than the entry that holds the table.
    return entry_over(m_text.data() + prefix_start, span.key_start - prefix_start,
                      span.key_end - prefix_start, span.value_start - prefix_start,
                      span.value_end - prefix_start, end - prefix_start, m_document.next_order++);
}

// keyval = key keyval-sep val
bool Parser::keyval(ValueNode& value_node, KeySpan& span, Segments& segments) {
    span.key_start = m_pos;
    if (!key(segments)) return false;
    span.key_end = m_pos;
    skip_ws();
    if (peek() != '=') return fail("expected \"=\" after the key");
    ++m_pos;
    skip_ws();
    span.value_start = m_pos;
    // Checked here so that "a =" at the end of a line gets its own message instead of the general
    // one from value().
    if (at_end() || peek() == '\n' || peek() == '\r' || peek() == '#')
        return fail("expected a value after \"=\"");
    if (!value(value_node)) return false;
    span.value_end = m_pos;
    return true;
}

// key = simple-key / dotted-key
bool Parser::key(Segments& segments) {
    segments.clear();
    while (true) {
        if (!simple_key(segments)) return false;
        // Blanks after a segment belong to the key only if a dot follows. For "a . b = 1" the key
        // text is "a . b", and the position goes back to just after "b" so that the separator is "
        // = ".
        const std::size_t after = m_pos;
        skip_ws();
        if (peek() != '.') {
            m_pos = after;
            return true;
        }
        ++m_pos;
        skip_ws();
    }
}

// Appends the key's name to `segments`: handed back through memory, a view would be
// read whole right after being written in halves, which stalls the load.
bool Parser::simple_key(Segments& segments) {
    const std::size_t start = m_pos;
    const char c = peek();
    if (c == '"' || c == '\'') {
        if (starts_with("\"\"\"") || starts_with("'''"))
            return fail("a key cannot be a multi-line string");
        // The first pass only checks the string and moves past it; decoded text is produced below
        // just for the keys that need it.
        if (!string(nullptr)) return false;
        const std::string_view quoted = text(start, m_pos);
        const std::string_view name = quoted.substr(1, quoted.size() - 2);
        // Only double-quoted keys have escapes; in a single-quoted key a backslash is an ordinary
        // character. A decoded name has no matching bytes in the document, so the store keeps it,
        // while other names are views into the text.
        if (c == '"' && name.find('\\') != std::string_view::npos) {
            std::string decoded;
            Scanner(quoted).string(&decoded);
            segments.push_back(m_document.store.keep(std::move(decoded)));
        } else {
            segments.push_back(name);
        }
        return true;
    }
    m_pos = span_of(start, bare_key_char);
    if (m_pos == start) return fail("expected a key");
    segments.push_back(text(start, m_pos));
    return true;
}

// Dotted keys define tables as they go; they may pass only through tables
// that dotted keys defined in this same body.
bool Parser::insert_keyval(TableNode& table, Item& item, std::size_t key_start,
                           Segments& segments) {
    // For a.b.c = 1 the loop finds or creates dotted tables a and a.b, and the item goes into a.b
    // as c. The item's entry still carries the full key as written.
    TableNode* target = &table;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        Child* child = target->find(segments[i]);
        if (child == nullptr) {
            child = &append_table(m_document.arena, *target, TableKind::Dotted, segments[i]);
        } else if (child->item.kind != ItemKind::Table ||
                   child->item.table->kind != TableKind::Dotted) {
            // Cuts the key down to the part that clashes: if a.b is already a value, a.b.c = 1 is
            // reported as `a.b`. The segments are scratch space and are not needed after a
            // failure.
            segments.resize(i + 1);
            return fail_at(key_start,
                           key_message("cannot add keys to ", segments, ": it is already defined"));
        }
        target = child->item.table;
    }
    const std::string_view name = segments.back();
    if (target->find(name) != nullptr)
        return fail_at(key_start, key_message("duplicate key ", segments, ""));
    // inline_table cannot know its key, so it made the node without parent or name; both are
    // filled in here. Inline tables that are array elements do not pass through here.
    if (item.value.kind == ValueKind::InlineTable) {
        item.value.table->parent = target;
        item.value.table->name = name;
    }
    target->append(m_document.arena, name, item);
    return true;
}

// table = std-table / array-table
bool Parser::header() {
    const std::size_t start = m_pos;
    // The two brackets must touch, at both ends of the header: "[ [a]]" is read as a plain table
    // header and fails at the second bracket, where a key is expected.
    const bool array_table = starts_with("[[");
    m_pos += array_table ? 2 : 1;
    skip_ws();
    Segments& segments = segments_at(0);
    if (!key(segments)) return false;
    skip_ws();
    const std::string_view close = array_table ? "]]" : "]";
    if (!starts_with(close))
        return fail(array_table ? "expected \"]]\" to close the header"
                                : "expected \"]\" to close the header");
    m_pos += close.size();
    // `start` lies after the indentation, which therefore becomes part of the prefix. The prefix
    // has to be taken before m_trivia_start moves below.
    Header header{item_prefix(start), text(start, m_pos), {}};
    if (!line_end(header.suffix)) return false;
    m_trivia_start = m_pos;
    TableNode* parent = header_parent(start, segments);
    if (parent == nullptr) return false;
    return array_table ? define_array_element(*parent, header, segments)
                       : define_table(*parent, header, segments);
}

// Walks a header's key up to its last segment, creating implicit tables; an
// array of tables stands for its last element.
TableNode* Parser::header_parent(std::size_t header_start, Segments& segments) {
    // Header keys count from the root, whatever table is current. For [a.b.c] this returns the
    // table a.b; for [a] the loop does not run and the root is returned.
    TableNode* table = m_document.root;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        Child* child = table->find(segments[i]);
        if (child == nullptr) {
            child = &append_table(m_document.arena, *table, TableKind::Implicit, segments[i]);
        }
        if (child->item.kind == ItemKind::Table) {
            table = child->item.table;
        } else if (child->item.kind == ItemKind::ArrayOfTables) {
            // After [[fruit]], the header [fruit.info] belongs to the latest fruit.
            // define_array_element adds an element whenever it makes such a list, so back() has
            // one to return.
            table = child->item.tables->back();
        } else {
            // Values are closed to headers, and that covers inline tables and arrays written as [
            // ... ], since both are items of kind Value.
            segments.resize(i + 1);
            fail_at(header_start, key_message("", segments, " is already defined as a value"));
            return nullptr;
        }
    }
    return table;
}

bool Parser::define_table(TableNode& parent, Header header, Segments& segments) {
    const std::string_view name = segments.back();
    Child* child = parent.find(name);
    if (child == nullptr) {
        // A new table starts as Implicit so that it takes the same path below as one that an
        // earlier [a.b] created for a. Only an Implicit table can get a header: a second [a] finds
        // the kind Header and fails, and a table made by dotted keys fails too.
        child = &append_table(m_document.arena, parent, TableKind::Implicit, name);
    } else if (child->item.kind != ItemKind::Table ||
               child->item.table->kind != TableKind::Implicit) {
        // The raw header is a view into m_text, so the pointer difference is the offset where it
        // starts.
        return fail_at(header.raw.data() - m_text.data(),
                       key_message("table ", segments, " is already defined"));
    }
    TableNode& table = *child->item.table;
    table.kind = TableKind::Header;
    table.header = header;
    // Positions follow the order of headers in the text, not of tables in the tree: with [a.b]
    // before [a], a.b gets 1 and a gets 2. Elements of arrays of tables draw from the same
    // counter.
    table.position = m_document.next_position++;
    m_current = &table;
    return true;
}

bool Parser::define_array_element(TableNode& parent, Header header, Segments& segments) {
    const std::string_view name = segments.back();
    Child* child = parent.find(name);
    if (child == nullptr) {
        Item item;
        item.kind = ItemKind::ArrayOfTables;
        // The list takes its memory from the arena as well, because the arena runs no destructors
        // and so the vector would not release memory of its own.
        item.tables =
            m_document.arena.make<std::pmr::vector<TableNode*>>(m_document.arena.resource());
        child = &parent.append(m_document.arena, name, item);
    } else if (child->item.kind != ItemKind::ArrayOfTables) {
        return fail_at(
            header.raw.data() - m_text.data(),
            key_message("", segments, " is already defined and is not an array of tables"));
    }
    // An element is not a child of `parent`; it is reached through the list. Its parent is the
    // table that holds the list, and all elements share the list's name.
    TableNode* element = make_table(m_document.arena, TableKind::ArrayElement, &parent, name);
    element->header = header;
    element->position = m_document.next_position++;
    m_current = element;
    child->item.tables->push_back(element);
    return true;
}

// val = string / boolean / array / inline-table / date-time / float / integer
bool Parser::value(ValueNode& node) {
    bool ok = false;
    const char c = peek();
    if (c == '"' || c == '\'') {
        node.kind = ValueKind::String;
        // The node records only the kind; the text of the string stays in the entry or in the
        // element's raw view.
        ok = string(nullptr);
    } else if ((c == 't' && starts_with("true")) || (c == 'f' && starts_with("false"))) {
        node.kind = ValueKind::Boolean;
        node.boolean = c == 't';
        // Only the word itself is consumed. For "truex" the position stops at the x, which the
        // caller then rejects as it looks for a line end, comma or bracket.
        m_pos += node.boolean ? 4 : 5;
        ok = true;
    } else if (c == '[') {
        ok = array(node);
    } else if (c == '{') {
        ok = inline_table(node);
    } else if (is_decimal_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
        ok = number_or_datetime(node);
    } else {
        return fail("expected a value");
    }
    return ok;
}

// array = "[" [ array-values ] ws-comment-newline "]"; a trailing comma is allowed.
bool Parser::array(ValueNode& node) {
    // 128 levels are accepted and the 129th fails. The check comes before elements_at, so the
    // depth stays a valid index into the pools.
    if (++m_depth > max_nesting) return fail("arrays and inline tables are nested too deeply");
    const std::size_t open = m_pos++;
    node.kind = ValueKind::Array;
    // This reference stays good while nested arrays are read, since they use deeper levels. A
    // later array at the same level clears and reuses the space, which is why the elements are
    // copied to the arena at the end.
    std::vector<Element>& elements = elements_at(m_depth);
    elements.clear();
    while (true) {
        if (!skip_array_space()) return false;
        if (at_end()) return fail_at(open, "unterminated array");
        // Reached for "[]" and also after a comma, which is what lets a trailing comma through.
        // "[,]" fails, as value() finds a comma where a value must be.
        if (peek() == ']') break;
        Element element;
        const std::size_t start = m_pos;
        if (!value(element.node)) return false;
        // The raw text covers the element alone. Comments, line breaks and commas between elements
        // are kept only in the text of the whole value.
        element.raw = text(start, m_pos);
        elements.push_back(element);
        if (!skip_array_space()) return false;
        if (peek() == ',') {
            ++m_pos;
            continue;
        }
        if (peek() == ']') break;
        return at_end() ? fail_at(open, "unterminated array")
                        : fail("expected \",\" or \"]\" in the array");
    }
    node.set_elements(m_document.arena.copy<Element>(elements));
    ++m_pos;
    --m_depth;
    return true;
}

// inline-table = "{" ws [ keyval *( ws "," ws keyval ) ] ws "}": one line, no
// trailing comma, closed to later additions.
bool Parser::inline_table(ValueNode& node) {
    if (++m_depth > max_nesting) return fail("arrays and inline tables are nested too deeply");
    const std::size_t open = m_pos++;
    node.kind = ValueKind::InlineTable;
    node.table = make_table(m_document.arena, TableKind::Inline, nullptr, {});
    const std::size_t padding_start = m_pos;
    skip_ws();
    if (peek() == '}') {
        // The position is passed before it is stepped, so the padding ends in front of the "}" and
        // the position ends up behind it.
        node.table->inline_padding = text(padding_start, m_pos++);
        --m_depth;
        return true;
    }
    // Goes back over the blanks so that they become the prefix of the first entry.
    m_pos = padding_start;
    while (true) {
        const std::size_t prefix_start = m_pos;
        skip_ws();
        Item item;
        KeySpan span;
        Segments& segments = segments_at(m_depth);
        if (!keyval(item.value, span, segments)) return false;
        skip_ws();
        // The blanks before "," or "}" become the suffix, while the comma itself belongs to no
        // entry. In "{ a = 1 , b = 2 }" both entries have one space as prefix and one as suffix.
        item.entry = make_entry(prefix_start, span, m_pos);
        if (!insert_keyval(*node.table, item, span.key_start, segments)) return false;
        // After a comma the loop asks for another key, so "{ a = 1, }" fails with "expected a
        // key".
        if (peek() == ',') {
            ++m_pos;
            continue;
        }
        if (peek() == '}') break;
        if (at_end()) return fail_at(open, "unterminated inline table");
        return fail(peek() == '\n' || peek() == '\r'
                        ? "inline tables must stay on one line"
                        : "expected \",\" or \"}\" in the inline table");
    }
    ++m_pos;
    --m_depth;
    return true;
}

// ws [ comment ] and the end of the line (or of the file).
bool Parser::line_end(std::string_view& suffix) {
    // `suffix` is set only on success. It includes the line break, and at the end of the file it
    // may be empty.
    const std::size_t start = m_pos;
    skip_ws();
    if (peek() == '#' && !comment()) return false;
    if (!at_end()) {
        if (peek() != '\n' && peek() != '\r') return fail("expected the end of the line");
        if (!newline()) return false;
    }
    suffix = text(start, m_pos);
    return true;
}

bool Parser::comment() {
    // The NUL after the text is a control character too.
    const char* at = m_text.data() + m_pos + 1;
    // Each round skips plain comment bytes. If it stops at a byte of 0x80 or above, the UTF-8
    // sequence there is checked and stepped over and the scan goes on; an ASCII byte ends it.
    while (true) {
        while (!has_class(*at, ends_comment_run)) ++at;
        if (static_cast<unsigned char>(*at) < 0x80) break;
        if (!utf8_sequence(at)) return false;
    }
    // The position is set before the check so that an error points at the offending byte. The line
    // break is left for the caller, and a NUL inside the text is refused because at_end() is not
    // yet true there.
    m_pos = static_cast<std::size_t>(at - m_text.data());
    if (at_end() || peek() == '\n' || (peek() == '\r' && peek(1) == '\n')) return true;
    return fail("control characters are not allowed in comments");
}

bool Parser::newline() {
    if (peek() == '\n') {
        ++m_pos;
        return true;
    }
    if (peek() == '\r' && peek(1) == '\n') {
        m_pos += 2;
        return true;
    }
    return fail("carriage return without a line feed");
}

// ws-comment-newline inside arrays.
bool Parser::skip_array_space() {
    // True means only that something other than space or comment comes next, and that may be the
    // end of the text, so the callers test for it themselves.
    while (true) {
        skip_ws();
        const char c = peek();
        if (c == '#') {
            if (!comment()) return false;
        } else if (c == '\n' || c == '\r') {
            if (!newline()) return false;
        } else {
            return true;
        }
    }
}

std::string_view first_newline(std::string_view text) {
    // The first line break decides for the whole document: "a = 1\r\nb = 2\n" gives "\r\n". Text
    // without a line break gives "\n".
    const std::size_t at = text.find('\n');
    return at != std::string_view::npos && at > 0 && text[at - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace
}  // namespace detail

std::expected<Document, ReadError> read(std::string_view text) {
    Document document;
    auto& data = document.data();
    // Keeping a copy makes the tree independent of the caller's buffer, and the std::string
    // supplies the NUL after the text that Parser relies on. The parser must get this kept view,
    // since every node points into the text it was given.
    const std::string_view kept = data.store.keep(std::string(text));
    data.source = kept;
    data.newline = detail::first_newline(kept);
    detail::Parser parser(kept, data);
    // On an error the partly built tree goes away with `document`; the caller gets only the error.
    if (!parser.document()) return std::unexpected(parser.error());
    return document;
}

}  // namespace ferrolink::patch::toml
