#pragma once

// The format-preserving document tree. Every piece of text is a view into the
// document's text store, so a tree holds the bytes it was read from without
// copying them, and rendering only concatenates views. Nodes live in the
// document's arena: they are never freed one by one and never move, and the
// whole tree goes at once with its document.

#include <cstdint>
#include <deque>
#include <iterator>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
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

/// Where a document's nodes live. Objects made here are never destroyed: every
/// node type holds only views, plain values and pointers into the same arena.
class Arena {
  public:
    template <class T, class... Args>
    T* make(Args&&... args) {
        return ::new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }
    template <class T>
    std::span<T> copy(std::span<const T> items) {
        T* stored = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
        std::uninitialized_copy(items.begin(), items.end(), stored);
        return {stored, items.size()};
    }
    std::pmr::memory_resource* resource() { return &m_resource; }

  private:
    // A document makes nodes by the ten thousand: each is carved out of the current
    // block here, without a call through the memory resource.
    void* allocate(std::size_t size, std::size_t alignment) {
        const std::uintptr_t at = (m_next + alignment - 1) & ~(alignment - 1);
        if (at + size > m_end) return allocate_slow(size, alignment);
        m_next = at + size;
        return reinterpret_cast<void*>(at);
    }
    void* allocate_slow(std::size_t size, std::size_t alignment);

    std::pmr::monotonic_buffer_resource m_resource;
    std::uintptr_t m_next = 0;
    std::uintptr_t m_end = 0;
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

/// How one key-value pair is written: prefix, key, separator, value and
/// suffix, back to back in one piece of text so that an unedited entry renders
/// with one copy. In a table body the prefix holds the comment and blank lines
/// above the key and its indentation, and the suffix the spacing, comment and
/// line end after the value; inside an inline table they hold the spacing after
/// "{" or "," and before "," or "}".
struct Entry {
    const char* text = nullptr;
    std::uint32_t key_at = 0;
    std::uint32_t separator_at = 0;
    std::uint32_t value_at = 0;
    std::uint32_t suffix_at = 0;
    std::uint32_t end = 0;
    std::uint32_t order = 0;  // place in its section, in writing order

    std::string_view prefix() const { return {text, key_at}; }
    std::string_view key() const { return {text + key_at, separator_at - key_at}; }
    std::string_view separator() const { return {text + separator_at, value_at - separator_at}; }
    std::string_view value() const { return {text + value_at, suffix_at - value_at}; }
    std::string_view suffix() const { return {text + suffix_at, end - suffix_at}; }
    std::string_view whole() const { return {text, end}; }
};

/// An entry over text that is already laid out: the parts follow each other. Inline,
/// so that the reader builds each entry in place instead of copying one handed back.
inline Entry entry_over(const char* text, std::size_t key_at, std::size_t separator_at,
                        std::size_t value_at, std::size_t suffix_at, std::size_t end,
                        std::uint32_t order) {
    return Entry{text,
                 static_cast<std::uint32_t>(key_at),
                 static_cast<std::uint32_t>(separator_at),
                 static_cast<std::uint32_t>(value_at),
                 static_cast<std::uint32_t>(suffix_at),
                 static_cast<std::uint32_t>(end),
                 order};
}

struct EntryParts {
    std::string_view prefix;
    std::string_view key;
    std::string_view separator;
    std::string_view value;
    std::string_view suffix;
};

/// An entry whose parts are copied, back to back, into the store.
Entry compose_entry(TextStore& store, const EntryParts& parts, std::uint32_t order);

inline EntryParts parts_of(const Entry& entry) {
    return {entry.prefix(), entry.key(), entry.separator(), entry.value(), entry.suffix()};
}

struct Element;

// Kept small: a document holds one per key-value pair. Which union members
// are in use follows from `kind`.
struct ValueNode {
    ValueKind kind = ValueKind::String;
    std::uint32_t element_count = 0;  // Array
    union {
        std::int64_t integer = 0;
        double floating;
        bool boolean;
    };
    union {
        TableNode* table = nullptr;    // InlineTable
        const Element* first_element;  // Array, kept for reading
    };

    std::span<const Element> elements() const;
    void set_elements(std::span<const Element> elements);
};

/// An array element: its text and what it holds.
struct Element {
    std::string_view raw;
    ValueNode node;
};

inline std::span<const Element> ValueNode::elements() const {
    return {first_element, element_count};
}

inline void ValueNode::set_elements(std::span<const Element> elements) {
    first_element = elements.data();
    element_count = static_cast<std::uint32_t>(elements.size());
}

enum class ItemKind : std::uint8_t { Value, Table, ArrayOfTables };

struct Item {
    ItemKind kind = ItemKind::Value;
    Entry entry;      // Value
    ValueNode value;  // Value
    union {
        TableNode* table = nullptr;            // Table
        std::pmr::vector<TableNode*>* tables;  // ArrayOfTables
    };
};

struct Child {
    std::string_view name;  // the decoded key
    Item item;
    Child* next = nullptr;
};

/// A table's children in key order, linked so that they never move.
class ChildList {
  public:
    template <class C>
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Child;
        using difference_type = std::ptrdiff_t;
        using pointer = C*;
        using reference = C&;
        Iterator() = default;
        explicit Iterator(C* child) : m_child(child) {}
        C& operator*() const { return *m_child; }
        C* operator->() const { return m_child; }
        Iterator& operator++() {
            m_child = m_child->next;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

      private:
        C* m_child = nullptr;
    };

    Iterator<Child> begin() { return Iterator<Child>(m_first); }
    Iterator<Child> end() { return {}; }
    Iterator<const Child> begin() const { return Iterator<const Child>(m_first); }
    Iterator<const Child> end() const { return {}; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Child& back() { return *m_last; }

    void push_back(Child* child);
    /// Unlinks the child named `key`, if there is one.
    bool unlink(std::string_view key);
    /// Moves the last child to `index`, keeping the others in order.
    void move_last_to(std::size_t index);

  private:
    Child* m_first = nullptr;
    Child* m_last = nullptr;
    std::size_t m_size = 0;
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
    explicit TableNode(Arena& arena) : m_slots(arena.resource()) {}

    TableKind kind = TableKind::Implicit;
    TableNode* parent = nullptr;
    std::string_view name;  // key in the parent; empty for the root
    ChildList children;
    Header header;                         // Header and ArrayElement
    std::uint32_t position = no_position;  // order of the header in the document
    std::string_view inline_padding;       // spacing inside an empty "{ }"

    Child* find(std::string_view key);
    const Child* find(std::string_view key) const;
    Child& append(Arena& arena, std::string_view key, const Item& item);
    void erase(std::string_view key);
    void move_last_to(std::size_t index);

  private:
    // A child and its key's hash, kept so that growing the index hashes no key
    // again and a probe passes other keys without reading their nodes.
    struct Slot {
        const Child* child = nullptr;
        std::size_t hash = 0;
    };

    void index_if_large() const;
    void index_child(const Child& child, std::size_t hash) const;

    // Open addressing over the children of large tables, or null for a free
    // slot; the size is a power of two at least twice the keys.
    mutable std::pmr::vector<Slot> m_slots;
};

inline TableNode* make_table(Arena& arena, TableKind kind, TableNode* parent,
                             std::string_view name) {
    TableNode* table = arena.make<TableNode>(arena);
    table->kind = kind;
    table->parent = parent;
    table->name = name;
    return table;
}

inline Item table_item(TableNode* table) {
    Item item;
    item.kind = ItemKind::Table;
    item.table = table;
    return item;
}

/// Adds an empty table of `kind` under `parent`.
inline Child& append_table(Arena& arena, TableNode& parent, TableKind kind, std::string_view name) {
    return parent.append(arena, name, table_item(make_table(arena, kind, &parent, name)));
}

inline TableNode* container_of(Item& item) {
    if (item.kind == ItemKind::Table) return item.table;
    if (item.kind == ItemKind::Value && item.value.kind == ValueKind::InlineTable)
        return item.value.table;
    return nullptr;
}

inline const TableNode* container_of(const Item& item) {
    return container_of(const_cast<Item&>(item));
}

/// Whether the table's own entries are written in another table's text: a
/// dotted table's entries live in the body of the table that holds the dots.
inline bool writes_own_body(const TableNode& table) {
    return table.kind != TableKind::Dotted;
}

/// The whole parsed document: the tree, the text it points into, and the
/// bytes outside every item.
struct DocumentData {
    TextStore store;
    Arena arena;
    std::string_view source;
    TableNode* root = nullptr;
    std::string_view leading;   // byte-order mark and the file's opening comment block
    std::string_view trailing;  // comment and blank lines after the last item
    std::string_view newline = "\n";
    std::uint32_t next_order = 0;
    std::uint32_t next_position = 1;
};

}  // namespace ferrolink::patch::toml::detail
