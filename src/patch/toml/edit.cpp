#include "patch/toml/edit.h"

#include <algorithm>
#include <optional>

namespace ferrolink::patch::toml::detail {

namespace {

// The table whose text holds `table`'s entries (a dotted table's entries are
// written in the body of the table holding the dots), and the dotted path
// from there.
struct Owner {
    TableNode* table;
    std::vector<std::string_view> path;
};

Owner owner_of(TableNode& table) {
    Owner owner{&table, {}};
    while (owner.table->kind == TableKind::Dotted) {
        owner.path.insert(owner.path.begin(), owner.table->name);
        owner.table = owner.table->parent;
    }
    return owner;
}

// The writing orders of the lines an item has in its table's body: its own,
// or those of a dotted table's keys.
void body_orders(const Item& item, std::vector<std::uint32_t>& orders) {
    if (item.kind == ItemKind::Value) {
        orders.push_back(item.entry.order);
    } else if (item.kind == ItemKind::Table && !writes_own_body(*item.table)) {
        for (const Child& child : item.table->children) body_orders(child.item, orders);
    }
}

bool in_inline_table(TableNode& table) {
    return owner_of(table).table->kind == TableKind::Inline;
}

toml::Value as_inline(const Table& table) {
    InlineTable entries;
    for (const auto& [key, item] : table.entries) {
        if (const auto* value = std::get_if<toml::Value>(&item.content)) {
            entries.emplace_back(key, *value);
        } else {
            entries.emplace_back(key, as_inline(std::get<Table>(item.content)));
        }
    }
    return entries;
}

// Runs `change` on an inline table's entries while keeping its outer spacing:
// the first entry keeps the spacing after "{" and the last the spacing before
// "}", so "{ a = 1 }" grows into "{ a = 1, b = 2 }" and shrinks back.
template <class Change>
void keep_inline_spacing(TextStore& store, TableNode& inline_table, Change change) {
    const auto before = entries_of(inline_table);
    const std::string_view first_prefix = before.empty() ? " " : before.front()->entry.prefix();
    std::string_view last_suffix =
        inline_table.inline_padding.empty() ? " " : inline_table.inline_padding;
    std::optional<std::uint32_t> last_order;
    if (!before.empty()) {
        last_suffix = before.back()->entry.suffix();
        last_order = before.back()->entry.order;
    }
    change();
    const auto after = entries_of(inline_table);
    if (after.empty()) {
        inline_table.inline_padding = {};
        return;
    }
    auto respace = [&](Entry& entry, std::string_view prefix, std::string_view suffix) {
        if (entry.prefix() == prefix && entry.suffix() == suffix) return;
        EntryParts parts = parts_of(entry);
        parts.prefix = prefix;
        parts.suffix = suffix;
        entry = compose_entry(store, parts, entry.order);
    };
    for (Item* item : after) {
        if (item->entry.order == last_order) respace(item->entry, item->entry.prefix(), {});
    }
    respace(after.front()->entry, first_prefix, after.front()->entry.suffix());
    respace(after.back()->entry, after.back()->entry.prefix(), last_suffix);
}

struct ScalarPayload {
    ValueNode& node;
    void operator()(const std::string&) const { node.kind = ValueKind::String; }
    void operator()(std::int64_t number) const {
        node.kind = ValueKind::Integer;
        node.integer = number;
    }
    void operator()(double number) const {
        node.kind = ValueKind::Float;
        node.floating = number;
    }
    void operator()(bool flag) const {
        node.kind = ValueKind::Boolean;
        node.boolean = flag;
    }
    void operator()(const Datetime& when) const {
        static constexpr ValueKind kinds[] = {ValueKind::OffsetDateTime, ValueKind::LocalDateTime,
                                              ValueKind::LocalDate, ValueKind::LocalTime};
        node.kind = kinds[static_cast<int>(when.kind)];
    }
    void operator()(const Array&) const { node.kind = ValueKind::Array; }
    void operator()(const InlineTable&) const { node.kind = ValueKind::InlineTable; }
};

}  // namespace

Item* TomlEngine::member(TableNode& table, std::string_view key) {
    Child* child = table.find(key);
    return child == nullptr ? nullptr : &child->item;
}

// Ensure creates missing tables as implicit tables, which get a header only
// once they hold keys; inside an inline table they have to be inline as well.
TableNode& TomlEngine::append_container(TableNode& table, std::string_view key) {
    const std::string_view name = keep(std::string(key));
    if (in_inline_table(table)) return *insert_value(table, name, InlineTable{}).item.value.table;
    return *append_table(m_document.arena, table, TableKind::Implicit, name).item.table;
}

std::vector<std::string> TomlEngine::keys(TableNode& table) {
    std::vector<std::string> names;
    names.reserve(table.children.size());
    for (const auto& child : table.children) names.emplace_back(child.name);
    return names;
}

// The entry goes with the comment lines above it; a table with everything
// under it, header comments included.
void TomlEngine::remove(TableNode& table, std::string_view key) {
    if (table.find(key) == nullptr) return;
    Owner owner = owner_of(table);
    if (owner.table->kind == TableKind::Inline) {
        keep_inline_spacing(m_document.store, *owner.table, [&] { table.erase(key); });
    } else {
        table.erase(key);
    }
}

void TomlEngine::set(TableNode& table, std::string_view key, const Value& value) {
    Child* child = table.find(key);
    if (child == nullptr) {
        insert(table, key, value);
        return;
    }
    const auto* new_table = std::get_if<Table>(&value.content);
    if (new_table != nullptr && in_inline_table(table)) {
        set(table, key, Value(as_inline(*new_table)));
        return;
    }
    if (new_table == nullptr && child->item.kind == ItemKind::Value) {
        replace_value(table, *child, std::get<toml::Value>(value.content));
    } else if (new_table != nullptr && child->item.kind == ItemKind::Table) {
        replace_table(*child, *new_table);
    } else {
        replace_whole(table, key, value);
    }
}

void TomlEngine::insert(TableNode& table, std::string_view key, const Value& value) {
    const std::string_view name = keep(std::string(key));
    if (const auto* plain = std::get_if<toml::Value>(&value.content)) {
        insert_value(table, name, *plain);
    } else if (in_inline_table(table)) {
        insert_value(table, name, as_inline(std::get<Table>(value.content)));
    } else {
        insert_table(table, name, std::get<Table>(value.content));
    }
}

bool TomlEngine::equals(Item& node, const Value& value) {
    const auto* plain = std::get_if<toml::Value>(&value.content);
    return plain != nullptr && node.kind == ItemKind::Value && value_text(node) == to_toml(*plain);
}

// A new key-value pair at the end of the table's body, written "key = value".
Child& TomlEngine::insert_value(TableNode& table, std::string_view name, const toml::Value& value) {
    Owner owner = owner_of(table);
    owner.path.push_back(name);
    const bool inline_owner = owner.table->kind == TableKind::Inline;
    Item item;
    std::string_view raw;
    item.value = build_value(value, &table, name, raw);
    const std::string key = dotted_key_text(owner.path);
    const EntryParts parts{inline_owner ? " " : "", key, " = ", raw,
                           inline_owner ? "" : m_document.newline};
    item.entry = compose_entry(m_document.store, parts, m_document.next_order++);
    if (!inline_owner) {
        if (owner.table->kind == TableKind::Implicit) owner.table->kind = TableKind::Header;
        return table.append(m_document.arena, name, item);
    }
    Child* added = nullptr;
    keep_inline_spacing(m_document.store, *owner.table,
                        [&] { added = &table.append(m_document.arena, name, item); });
    return *added;
}

Child& TomlEngine::insert_table(TableNode& table, std::string_view name, const Table& content) {
    return table.append(m_document.arena, name, table_item(build_table(table, name, content)));
}

// A table that holds only sub-tables stays implicit and gets no header; an
// empty one needs its header to exist at all.
TableNode* TomlEngine::build_table(TableNode& parent, std::string_view name, const Table& content) {
    TableNode* table = make_table(m_document.arena, TableKind::Implicit, &parent, name);
    for (const auto& [key, item] : content.entries) {
        const std::string_view child_name = keep(key);
        if (const auto* value = std::get_if<toml::Value>(&item.content)) {
            insert_value(*table, child_name, *value);
        } else {
            insert_table(*table, child_name, std::get<Table>(item.content));
        }
    }
    if (table->children.empty()) table->kind = TableKind::Header;
    return table;
}

ValueNode TomlEngine::build_value(const toml::Value& value, TableNode* parent,
                                  std::string_view name, std::string_view& raw) {
    ValueNode node;
    std::visit(ScalarPayload{node}, value.storage());
    if (const auto* entries = value.as<InlineTable>()) {
        raw = {};
        node.table = make_table(m_document.arena, TableKind::Inline, parent, name);
        for (const auto& [key, element] : *entries) insert_value(*node.table, keep(key), element);
        return node;
    }
    raw = keep(to_toml(value));
    if (const auto* items = value.as<Array>()) {
        std::vector<Element> elements(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            elements[i].node = build_value((*items)[i], nullptr, {}, elements[i].raw);
        }
        node.set_elements(m_document.arena.copy<Element>(elements));
    }
    return node;
}

// The new value takes over the old one's decoration: the key, the spacing
// around "=" and the comment after the value stay as they were.
void TomlEngine::replace_value(TableNode& table, Child& child, const toml::Value& value) {
    Entry& entry = child.item.entry;
    EntryParts parts = parts_of(entry);
    child.item.value = build_value(value, &table, child.name, parts.value);
    entry = compose_entry(m_document.store, parts, entry.order);
}

// The new table takes over the old one's header (with the comments above it)
// and its place among the tables; its contents replace the old ones whole.
void TomlEngine::replace_table(Child& child, const Table& content) {
    TableNode& old = *child.item.table;
    TableNode* fresh = build_table(*old.parent, child.name, content);
    if (old.kind == TableKind::Header) {
        fresh->kind = TableKind::Header;
        fresh->header = old.header;
        fresh->position = old.position;
    }
    child.item.table = fresh;
}

// A value replacing a table or the other way round: the old item goes, the
// new one takes its key's place in the table, and a new value also its place
// among the lines of the table's body. Inside an inline table that place is
// one of the entries between the braces, whose spacing the value takes over.
void TomlEngine::replace_whole(TableNode& table, std::string_view key, const Value& value) {
    TableNode& owner = *owner_of(table).table;
    if (owner.kind != TableKind::Inline) {
        place_whole(table, key, value, false);
        return;
    }
    keep_inline_spacing(m_document.store, owner, [&] { place_whole(table, key, value, true); });
}

void TomlEngine::place_whole(TableNode& table, std::string_view key, const Value& value,
                             bool take_spacing) {
    std::size_t index = 0;
    for (const Child& child : table.children) {
        if (child.name == key) break;
        ++index;
    }
    const std::optional<std::uint32_t> slot = writing_slot(table, key);
    std::optional<EntryParts> taken;
    if (take_spacing && slot) {
        for (const Item* item : entries_of(*owner_of(table).table)) {
            if (item->entry.order == *slot) taken = parts_of(item->entry);
        }
    }
    remove(table, key);
    insert(table, key, value);
    table.move_last_to(index);
    Item& placed = table.find(key)->item;
    if (!slot || placed.kind != ItemKind::Value) return;
    shift_body_from(table, *slot);
    if (!taken) {
        placed.entry.order = *slot;
        return;
    }
    EntryParts parts = parts_of(placed.entry);
    parts.prefix = taken->prefix;
    parts.suffix = taken->suffix;
    placed.entry = compose_entry(m_document.store, parts, *slot);
}

// Where a value for `key` is written among the lines of its table's body:
// where the first line of its dotted keys stood, or else right after the lines
// of the keys before it, or else right before the lines of the keys after it.
std::optional<std::uint32_t> TomlEngine::writing_slot(TableNode& table, std::string_view key) {
    std::vector<std::uint32_t> own;
    std::vector<std::uint32_t> earlier;
    std::vector<std::uint32_t> later;
    auto* into = &earlier;
    for (const Child& child : table.children) {
        if (child.name == key) {
            body_orders(child.item, own);
            into = &later;
        } else {
            body_orders(child.item, *into);
        }
    }
    if (!own.empty()) return std::ranges::min(own);
    if (!earlier.empty()) return std::ranges::max(earlier) + 1;
    if (!later.empty()) return std::ranges::min(later);
    return std::nullopt;
}

// Makes room at `slot`: every line of the body at or after it moves down one.
void TomlEngine::shift_body_from(TableNode& table, std::uint32_t slot) {
    for (Item* item : entries_of(*owner_of(table).table)) {
        if (item->entry.order < slot) continue;
        ++item->entry.order;
        m_document.next_order = std::max(m_document.next_order, item->entry.order + 1);
    }
}

}  // namespace ferrolink::patch::toml::detail
