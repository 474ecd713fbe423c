#pragma once

// Editing the format-preserving tree: the container operations the shared
// patch walks run on, with the decoration rules of a TOML edit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patch/toml/nodes.h"
#include "patch/toml/toml.h"

namespace ferrolink::patch::toml::detail {

/// The key-value entries written in `owner`'s body (its own and those of its
/// dotted tables), in writing order.
std::vector<const Item*> entries_of(const TableNode& owner);
std::vector<Item*> entries_of(TableNode& owner);

/// The text of an entry's value as it stands in the file, without decoration.
std::string value_text(const Item& item);
/// Where a value written at [begin, end) shows what it holds: a string's characters
/// inside its quotes, any other value whole.
TextRange shown_span(const Item& item, std::size_t begin, std::size_t end);

/// A value whose place in the rendered text is asked for, and where to note it.
struct Placement {
    const Item* item;
    std::optional<TextRange>* range;
};
/// The document as text, noting where each placed value lands; `placements` are
/// sorted by item (std::less).
std::string render(const DocumentData& document, std::span<const Placement> placements);
/// A key as TOML writes it: bare when it can be, else a basic string.
std::string key_text(std::string_view key);
std::string dotted_key_text(std::span<const std::string_view> path);

/// The patch engine of the shared walks over a document's tables.
class TomlEngine {
  public:
    using Container = TableNode;
    using Node = detail::Item;
    using Value = toml::Item;
    static constexpr std::string_view container_name = "表";

    explicit TomlEngine(DocumentData& document) : m_document(document) {}

    Node* member(Container& table, std::string_view key);
    Container* as_container(Node& node) { return container_of(node); }
    Container& append_container(Container& table, std::string_view key);
    std::vector<std::string> keys(Container& table);
    void remove(Container& table, std::string_view key);
    void set(Container& table, std::string_view key, const Value& value);
    void insert(Container& table, std::string_view key, const Value& value);
    bool equals(Node& node, const Value& value);

  private:
    Child& insert_value(TableNode& table, std::string_view name, const toml::Value& value);
    Child& insert_table(TableNode& table, std::string_view name, const Table& content);
    TableNode* build_table(TableNode& parent, std::string_view name, const Table& content);
    /// The node of a new value; `raw` receives its text (empty for an inline
    /// table, which is written from its entries).
    ValueNode build_value(const toml::Value& value, TableNode* parent, std::string_view name,
                          std::string_view& raw);
    void replace_value(TableNode& table, Child& child, const toml::Value& value);
    void replace_table(Child& child, const Table& content);
    void replace_whole(TableNode& table, std::string_view key, const Value& value);
    void place_whole(TableNode& table, std::string_view key, const Value& value, bool take_spacing);
    std::optional<std::uint32_t> writing_slot(TableNode& table, std::string_view key);
    void shift_body_from(TableNode& table, std::uint32_t slot);
    std::string_view keep(std::string text) { return m_document.store.keep(std::move(text)); }

    DocumentData& m_document;
};

}  // namespace ferrolink::patch::toml::detail
