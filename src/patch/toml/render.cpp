// Writing a document back to text: every item's own bytes in document order,
// and the editor's default formatting for whatever an edit created.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "patch/toml/edit.h"
#include "patch/toml/nodes.h"
#include "patch/toml/scanner.h"
#include "patch/toml/toml.h"

namespace ferrolink::patch::toml {

namespace detail {
namespace {

// A table an edit created, which has no header text yet: written under its path.
struct Section {
    // The pointer and the names in the path are borrowed from the document's tree, so a Section is
    // only good while that tree stands unchanged.
    const TableNode* table;
    std::vector<std::string_view> path;
};

using Placements = std::span<const Placement>;

// Inline tables nest, so this function and append_entry call each other. The default argument
// appears only at the definition below, so append_entry has to pass the placements on explicitly.
void append_inline_table(std::string& out, const TableNode& table, Placements placements);

// Looked up by item in the sorted placements: a file may hold thousands of them.
void note_place(const Item& item, std::size_t begin, std::size_t end, Placements placements) {
    // The binary search needs the placements sorted by item address in the order of std::less,
    // which is total even for pointers into different allocations. An item may have several
    // placements, which all get the range, or none, which leaves the loop empty.
    const auto placed =
        std::ranges::equal_range(placements, &item, std::less<const Item*>{}, &Placement::item);
    for (const Placement& placement : placed) *placement.range = shown_span(item, begin, end);
}

// An inline table is written from its entries, as an edit may have changed
// them; any other value is its own text.
void append_entry(std::string& out, const Item& item, Placements placements = {}) {
    // Taken before anything is appended, while out.size() is still the start of the entry. With 10
    // bytes written, a prefix of two spaces, the key `a` and the separator ` = `, the value starts
    // at 10 + 2 + 1 + 3 = 16.
    const std::size_t value_at = out.size() + item.entry.prefix().size() + item.entry.key().size() +
                                 item.entry.separator().size();
    if (item.value.kind != ValueKind::InlineTable) {
        out += item.entry.whole();
    } else {
        out += item.entry.prefix();
        out += item.entry.key();
        out += item.entry.separator();
        append_inline_table(out, *item.value.table, placements);
        out += item.entry.suffix();
    }
    // Runs after the append, because the end of a rewritten inline table is known only then. The
    // text ends with the entry's suffix on both paths, so taking off the suffix length gives the
    // end of the value.
    if (!placements.empty())
        note_place(item, value_at, out.size() - item.entry.suffix().size(), placements);
}

void append_inline_table(std::string& out, const TableNode& table, Placements placements = {}) {
    out += '{';
    const auto entries = entries_of(table);
    // The padding matters only between empty braces. Otherwise the spaces come from the entries:
    // prefix and suffix text such as ` a = 1` and ` b = 2 ` gives `{ a = 1, b = 2 }`, with just
    // the braces and commas added here.
    if (entries.empty()) out += table.inline_padding;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ',';
        append_entry(out, *entries[i], placements);
    }
    out += '}';
}

class Renderer {
  public:
    Renderer(const DocumentData& document, std::string& out, Placements placements)
        : m_document(document), m_out(out), m_placements(placements) {
        // The byte order mark is part of the leading text but no visible content. Counting its
        // length lets start_line and new_section treat output that holds only the mark as empty,
        // so no line break lands before the first item.
        m_bom = document.leading.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    }

    void document() {
        m_out += m_document.leading;
        // The root's own entries must precede every header, since a key written after a header
        // belongs to that header's table.
        body(*m_document.root);
        // Every position is unique and below the next one to be given, so each placed
        // table goes straight to its slot: no sorting.
        std::vector<const TableNode*> placed(m_document.next_position, nullptr);
        std::vector<Section> unplaced;
        std::vector<std::string_view> path;
        collect_sections(*m_document.root, path, placed, unplaced);
        for (const TableNode* table : placed) {
            if (table != nullptr) placed_section(*table);
        }
        // The closing text stays behind the last table that had a place in the document; tables
        // without one follow it in tree order, parents before their children.
        m_out += m_document.trailing;
        for (const auto& section : unplaced) new_section(section);
    }

  private:
    // Tables written under a header, in tree order; each array-of-tables
    // element is one.
    void collect_sections(const TableNode& table, std::vector<std::string_view>& path,
                          std::vector<const TableNode*>& placed, std::vector<Section>& unplaced) {
        // Goes down into tables that have no header of their own too, so the table of `[a.b]` is
        // found even where `[a]` was never written. Each push is matched by a pop, and the
        // elements of an array of tables share one path, as their headers carry no index.
        for (const auto& child : table.children) {
            path.push_back(child.name);
            if (child.item.kind == ItemKind::Table) {
                note_section(*child.item.table, path, placed, unplaced);
                collect_sections(*child.item.table, path, placed, unplaced);
            } else if (child.item.kind == ItemKind::ArrayOfTables) {
                for (const TableNode* element : *child.item.tables) {
                    note_section(*element, path, placed, unplaced);
                    collect_sections(*element, path, placed, unplaced);
                }
            }
            path.pop_back();
        }
    }

    static void note_section(const TableNode& table, const std::vector<std::string_view>& path,
                             std::vector<const TableNode*>& placed,
                             std::vector<Section>& unplaced) {
        // Other kinds of table get no section, but the caller still searches them for tables that
        // do.
        if (table.kind != TableKind::Header && table.kind != TableKind::ArrayElement) return;
        if (table.position != no_position) {
            placed[table.position] = &table;
        } else {
            // The path is copied, because collect_sections goes on changing its working vector.
            unplaced.push_back({&table, path});
        }
    }

    void placed_section(const TableNode& table) {
        start_line();
        m_out += table.header.prefix;
        m_out += table.header.raw;
        m_out += table.header.suffix;
        body(table);
    }

    // Only edits create tables without a position, and edits create no arrays
    // of tables, so a new section is always a standard table.
    void new_section(const Section& section) {
        start_line();
        // The second ending covers a blank line in a file with CRLF line ends. After `a = 1\n` one
        // more line end is added as a separator; after `a = 1\n\n` none is.
        const bool after_blank_line = m_out.ends_with("\n\n") || m_out.ends_with("\n\r\n");
        if (m_out.size() > m_bom && !after_blank_line) m_out += m_document.newline;
        m_out += '[';
        m_out += dotted_key_text(section.path);
        m_out += ']';
        m_out += m_document.newline;
        body(*section.table);
    }

    void body(const TableNode& owner) {
        // Both routes write the same kind of text. The quick one walks the children directly and
        // skips those that are not values; the other builds a vector through entries_of, which
        // also brings in the values of dotted keys.
        if (written_in_child_order(owner)) {
            for (const auto& child : owner.children) {
                if (child.item.kind != ItemKind::Value) continue;
                start_line();
                append_entry(m_out, child.item, m_placements);
            }
            return;
        }
        for (const Item* item : entries_of(owner)) {
            start_line();
            append_entry(m_out, *item, m_placements);
        }
    }

    // The common case, a table without dotted keys whose entries were not
    // reordered by an edit, needs no gathering and sorting.
    static bool written_in_child_order(const TableNode& owner) {
        // Order numbers may repeat or leave gaps but must not fall: 0, 2, 5 passes, while 0, 2, 1
        // fails at the third value. A subtable that does not write its own body fails at once, as
        // its values may belong between those of the owner.
        std::uint32_t last = 0;
        for (const auto& child : owner.children) {
            if (child.item.kind == ItemKind::Table && !writes_own_body(*child.item.table))
                return false;
            if (child.item.kind != ItemKind::Value) continue;
            if (child.item.entry.order < last) return false;
            last = child.item.entry.order;
        }
        return true;
    }

    // A line-based item always starts on a line of its own, also after a last
    // line that had no line end.
    void start_line() {
        // The size test also keeps back() from being called on an empty string.
        if (m_out.size() > m_bom && m_out.back() != '\n') m_out += m_document.newline;
    }

    const DocumentData& m_document;
    std::string& m_out;
    Placements m_placements;
    std::size_t m_bom = 0;
};

// Collects in tree order, which can differ from the written order; entries_of sorts afterwards.
// Tables that write their own body are left out, or their entries would appear twice.
void gather_entries(const TableNode& table, std::vector<const Item*>& entries) {
    for (const auto& child : table.children) {
        if (child.item.kind == ItemKind::Value) {
            entries.push_back(&child.item);
        } else if (child.item.kind == ItemKind::Table && !writes_own_body(*child.item.table)) {
            gather_entries(*child.item.table, entries);
        }
    }
}

void append_basic_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string float_text(double number) {
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
    char buffer[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // which fits well within the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string text(buffer, result.ptr);
    // A whole number such as 3.0 comes out as `3`, which would read back as an integer, so it
    // becomes `3.0`. A text with an exponent is already a float in TOML.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// A visitor over the kinds of value. Arrays and inline tables visit their members with the same
// writer, so nested values of any depth are appended to one string.
struct ValueWriter {
    std::string& out;

    void operator()(const std::string& text) const { append_basic_string(out, text); }
    void operator()(std::int64_t number) const { out += std::to_string(number); }
    void operator()(double number) const { out += float_text(number); }
    void operator()(bool flag) const { out += flag ? "true" : "false"; }
    void operator()(const Datetime& when) const { out += when.to_string(); }
    void operator()(const Array& items) const {
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out += ", ";
            std::visit(*this, items[i].storage());
        }
        out += ']';
    }
    void operator()(const InlineTable& table) const {
        if (table.empty()) {
            out += "{}";
            return;
        }
        out += "{ ";
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (i > 0) out += ", ";
            out += key_text(table[i].first);
            out += " = ";
            std::visit(*this, table[i].second.storage());
        }
        out += " }";
    }
};

}  // namespace

std::vector<const Item*> entries_of(const TableNode& owner) {
    std::vector<const Item*> entries;
    gather_entries(owner, entries);
    auto order = [](const Item* item) { return item->entry.order; };
    // The numbers must be comparable between the owner and its dotted subtables. For `a.x = 1`, `b
    // = 2`, `a.y = 3`, numbered 0, 1, 2, the tree yields x, y, b with 0, 2, 1, and sorting
    // restores x, b, y.
    if (!std::ranges::is_sorted(entries, {}, order)) std::ranges::sort(entries, {}, order);
    return entries;
}

std::vector<Item*> entries_of(TableNode& owner) {
    std::vector<Item*> entries;
    // std::as_const selects the overload above; without it this function would call itself
    // forever. Casting const away is allowed because the items belong to an owner that was passed
    // in as mutable.
    for (const Item* item : entries_of(std::as_const(owner)))
        entries.push_back(const_cast<Item*>(item));
    return entries;
}

// TOML 1.0, strings: one quote around basic and literal strings, three around multi-line ones.
TextRange shown_span(const Item& item, std::size_t begin, std::size_t end) {
    if (item.value.kind != ValueKind::String) return {begin, end};
    const std::string_view raw = item.entry.value();
    const std::size_t quotes = raw.starts_with(R"(""")") || raw.starts_with("'''") ? 3 : 1;
    // `"abc"` at 10 to 15 gives 11 to 14, and the empty string `""` at 10 to 12 gives the empty
    // range 11 to 11.
    return {begin + quotes, end - quotes};
}

std::string render(const DocumentData& document, Placements placements) {
    std::string out;
    out.reserve(document.source.size() + 1024);
    Renderer(document, out, placements).document();
    return out;
}

std::string value_text(const Item& item) {
    if (item.value.kind != ValueKind::InlineTable) return std::string(item.entry.value());
    std::string text;
    append_inline_table(text, *item.value.table);
    return text;
}

std::string key_text(std::string_view key) {
    // all_of holds for an empty key, so that case is tested apart: an empty key has to be written
    // as `""`.
    if (!key.empty() && std::ranges::all_of(key, is_bare_key_char)) return std::string(key);
    std::string quoted;
    append_basic_string(quoted, key);
    return quoted;
}

std::string dotted_key_text(std::span<const std::string_view> path) {
    std::string text;
    for (auto segment : path) {
        // Testing the text works as a test for the first segment because key_text never returns an
        // empty string. The segments `a`, `b.c` and an empty one give `a."b.c".""`.
        if (!text.empty()) text += '.';
        text += key_text(segment);
    }
    return text;
}

}  // namespace detail

std::string to_toml(const Value& value) {
    std::string text;
    std::visit(detail::ValueWriter{text}, value.storage());
    return text;
}

std::string Document::render() const {
    return detail::render(*m_data, {});
}

}  // namespace ferrolink::patch::toml
