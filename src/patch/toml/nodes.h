#pragma once

// The format-preserving document tree. Every piece of text is a view into the
// document's text store, so a tree holds the bytes it was read from without
// copying them, and rendering only concatenates views.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferrolink::patch::toml::detail {

/// Owns every byte a document refers to. Pieces never move once kept, so views
/// into them stay valid for the life of the store, also when the store is moved.
class TextStore {
public:
    std::string_view keep(std::string text) { return m_pieces.emplace_back(std::move(text)); }

private:
    std::deque<std::string> m_pieces;
};

enum class ValueKind : std::uint8_t {
    String,
    Integer,
    Float,
    Boolean,
    OffsetDateTime,
    LocalDateTime,
    LocalDate,
    LocalTime,
    Array,
    InlineTable,
};

enum class TableKind : std::uint8_t {
    Root,
    Header,        // [a.b], written with its own header
    ArrayElement,  // one [[a.b]]
    Implicit,      // exists only as the parent of other tables; no text of its own
    Dotted,        // defined by dotted keys (a.b = 1) inside another table's body
    Inline,        // { ... }
};

struct TableNode;

/// How one key-value pair is written. In a table body `prefix` holds the comment
/// and blank lines above the key and its indentation, and `suffix` the spacing,
/// comment and line end after the value; inside an inline table they hold the
/// spacing after "{" or "," and before "," or "}".
struct Entry {
    std::string_view prefix;
    std::string_view key;        // the whole (dotted) key as written
    std::string_view separator;  // spacing, "=", spacing
    std::string_view suffix;
    std::uint32_t order = 0;     // place in its section, in writing order
};

struct ValueNode {
    ValueKind kind = ValueKind::String;
    std::string_view raw;  // the value exactly as written, without decoration
    union {
        std::int64_t integer = 0;
        double floating;
        bool boolean;
    };
    std::vector<ValueNode> elements;   // Array: kept for reading, rendered from `raw`
    std::unique_ptr<TableNode> table;  // InlineTable
};

enum class ItemKind : std::uint8_t { Value, Table, ArrayOfTables };

struct Item {
    ItemKind kind = ItemKind::Value;
    Entry entry;                                     // Value
    ValueNode value;                                 // Value
    std::unique_ptr<TableNode> table;                // Table
    std::vector<std::unique_ptr<TableNode>> tables;  // ArrayOfTables
};

struct Child {
    std::string_view name;  // the decoded key
    Item item;
};

/// The comment and blank lines above a table header, the header as written
/// ("[a . b]"), and the spacing, comment and line end after it.
struct Header {
    std::string_view prefix;
    std::string_view raw;
    std::string_view suffix;
};

/// The position of a table created by an edit: it goes after the existing ones.
inline constexpr std::uint32_t no_position = UINT32_MAX;

struct TableNode {
    TableKind kind = TableKind::Implicit;
    TableNode* parent = nullptr;
    std::string_view name;  // key in the parent; empty for the root and array elements
    std::vector<Child> children;
    Header header;                       // Header and ArrayElement
    std::uint32_t position = no_position;   // order of the header in the document
    std::string_view inline_padding;     // spacing inside an empty "{ }"

    Child* find(std::string_view key);
    const Child* find(std::string_view key) const;
    Child& append(std::string_view key, Item item);
    void erase(std::string_view key);
    /// Moves the last child to `index`, keeping the others in order.
    void move_last_to(std::size_t index);

private:
    void index_if_large() const;
    mutable std::unordered_map<std::string_view, std::uint32_t> m_index;
};

inline std::unique_ptr<TableNode> make_table(TableKind kind, TableNode* parent, std::string_view name) {
    auto table = std::make_unique<TableNode>();
    table->kind = kind;
    table->parent = parent;
    table->name = name;
    return table;
}

inline Item table_item(std::unique_ptr<TableNode> table) {
    Item item;
    item.kind = ItemKind::Table;
    item.table = std::move(table);
    return item;
}

inline TableNode* container_of(Item& item) {
    if (item.kind == ItemKind::Table) return item.table.get();
    if (item.kind == ItemKind::Value && item.value.kind == ValueKind::InlineTable) {
        return item.value.table.get();
    }
    return nullptr;
}

inline const TableNode* container_of(const Item& item) {
    return container_of(const_cast<Item&>(item));
}

/// Whether the table's own entries are written in another table's text: a
/// dotted table's entries live in the body of the table that holds the dots.
inline bool writes_own_body(const TableNode& table) { return table.kind != TableKind::Dotted; }

/// The whole parsed document: the tree, the text it points into, and the
/// bytes outside every item.
struct DocumentData {
    TextStore store;
    std::string_view source;
    std::unique_ptr<TableNode> root;
    std::string_view leading;   // byte-order mark and the file's opening comment block
    std::string_view trailing;  // comment and blank lines after the last item
    std::string_view newline = "\n";
    std::uint32_t next_order = 0;
    std::uint32_t next_position = 1;
};

}  // namespace ferrolink::patch::toml::detail
