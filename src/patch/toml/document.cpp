#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "patch/toml/edit.h"
#include "patch/toml/nodes.h"
#include "patch/toml/scanner.h"
#include "patch/toml/toml.h"

namespace ferrolink::patch::toml {

namespace {

Value decode_table(const detail::TableNode& table);

// The reader checked every value already, so scanning its text again cannot fail.
Value decode_value(const detail::ValueNode& node, std::string_view raw) {
    using detail::ValueKind;
    switch (node.kind) {
        // The node records only that this is a string, so quotes and escapes are resolved from the
        // raw text on each call.
        case ValueKind::String: {
            std::string text;
            detail::Scanner(raw).string(&text);
            return text;
        }
        case ValueKind::Integer:
            return node.integer;
        case ValueKind::Float:
            return node.floating;
        case ValueKind::Boolean:
            return node.boolean;
        case ValueKind::Array: {
            Array items;
            items.reserve(node.element_count);
            for (const auto& element : node.elements())
                items.push_back(decode_value(element.node, element.raw));
            return items;
        }
        case ValueKind::InlineTable:
            // Goes by the node's children and not `raw`, which is empty for an inline table built
            // by an edit.
            return decode_table(*node.table);
        // The four date and time kinds end up here; the node holds no fields for them.
        default: {
            Datetime when;
            detail::Scanner(raw).datetime(when);
            return when;
        }
    }
}

Value decode_item(const detail::Item& item) {
    switch (item.kind) {
        case detail::ItemKind::Value:
            return decode_value(item.value, item.entry.value());
        case detail::ItemKind::Table:
            return decode_table(*item.table);
        case detail::ItemKind::ArrayOfTables:
            break;
    }
    // An array of tables decodes to the same type as a plain array of inline tables, so callers
    // cannot tell the two spellings apart.
    Array elements;
    for (const auto& element : *item.tables) elements.push_back(decode_table(*element));
    return elements;
}

Value decode_table(const detail::TableNode& table) {
    InlineTable entries;
    entries.reserve(table.children.size());
    for (const auto& child : table.children)
        entries.emplace_back(std::string(child.name), decode_item(child.item));
    return entries;
}

// Called with the alternatives two values hold. Different types are unequal without any
// conversion, so integer 1 does not equal float 1.0.
struct SameValue {
    template <class L, class R>
    bool operator()(const L& left, const R& right) const {
        if constexpr (!std::is_same_v<L, R>) {
            return false;
        } else if constexpr (std::is_same_v<L, double>) {
            // Plain == would make a NaN differ from itself, and an unchanged nan value would then
            // look changed.
            return left == right || (std::isnan(left) && std::isnan(right));
        } else {
            return left == right;
        }
    }
};

}  // namespace

bool operator==(const Value& left, const Value& right) {
    return std::visit(SameValue{}, left.storage(), right.storage());
}

std::string Datetime::to_string() const {
    char buffer[64];
    std::string text;
    if (kind != DatetimeKind::LocalTime) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
        text += buffer;
    }
    if (kind == DatetimeKind::LocalDate) return text;
    if (kind != DatetimeKind::LocalTime) text += 'T';
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second);
    text += buffer;
    // Nine padded digits lose their trailing zeros: 500000000 gives ".500000000", then ".5". The
    // nonzero check guarantees that a digit remains after the dot.
    if (nanosecond != 0) {
        std::snprintf(buffer, sizeof buffer, ".%09u", nanosecond);
        std::string fraction = buffer;
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += fraction;
    }
    if (kind != DatetimeKind::OffsetDateTime) return text;
    if (offset_minutes == 0) return text + 'Z';
    // The sign is written separately because division would lose it for offsets under an hour: -30
    // / 60 is 0, yet the text must be "-00:30".
    const int minutes = std::abs(offset_minutes);
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text + buffer;
}

// The root exists from the start, so lookups use it without a null check, even on an empty
// document.
Document::Document() : m_data(std::make_unique<detail::DocumentData>()) {
    m_data->root = detail::make_table(m_data->arena, detail::TableKind::Root, nullptr, {});
}

Document::~Document() = default;
// Moving hands over the pointer and leaves the arena and text where they are, so pointers between
// nodes stay valid. The moved-from document has no data, and its methods must not be called.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Value Document::to_value() const {
    return decode_table(*m_data->root);
}

// Returns null for an empty path, since the root is a table and not an item; get() and keys()
// handle that case before calling.
const detail::Item* Document::find(const KeyPath& path) const {
    const detail::Item* item = nullptr;
    const detail::TableNode* table = m_data->root;
    for (const auto& segment : path.segments()) {
        // Segments remain but the last item was no table. Scalars, plain arrays and arrays of
        // tables all end the walk here.
        if (table == nullptr) return nullptr;
        const detail::Child* child = table->find(segment);
        if (child == nullptr) return nullptr;
        item = &child->item;
        table = detail::container_of(*item);
    }
    return item;
}

std::optional<Value> Document::get(const KeyPath& path) const {
    if (path.segments().empty()) return to_value();
    const detail::Item* item = find(path);
    if (item == nullptr) return std::nullopt;
    return decode_item(*item);
}

// A missing path, a non-table and an empty table all give an empty list.
std::vector<std::string> Document::keys(const KeyPath& path) const {
    const detail::TableNode* table = m_data->root;
    if (!path.segments().empty()) {
        const detail::Item* item = find(path);
        table = item == nullptr ? nullptr : detail::container_of(*item);
    }
    std::vector<std::string> names;
    if (table == nullptr) return names;
    for (const auto& child : table->children) names.emplace_back(child.name);
    return names;
}

Document::Rendering Document::render_placing(std::span<const KeyPath> paths) const {
    Rendering rendering{.text = {}, .ranges = std::vector<std::optional<TextRange>>(paths.size())};
    std::vector<detail::Placement> placements;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const detail::Item* item = find(paths[i]);
        if (item != nullptr && item->kind == detail::ItemKind::Value)
            placements.push_back({item, &rendering.ranges[i]});
    }
    std::ranges::sort(placements, std::less<const detail::Item*>{}, &detail::Placement::item);
    rendering.text = detail::render(*m_data, placements);
    return rendering;
}

std::optional<TextRange> Document::value_range(const KeyPath& path) const {
    const detail::Item* item = find(path);
    if (item == nullptr || item->kind != detail::ItemKind::Value) return std::nullopt;
    const std::string_view raw = item->entry.value();
    const std::string_view source = m_data->source;
    const std::less<const char*> before;
    if (before(raw.data(), source.data()) ||
        before(source.data() + source.size(), raw.data() + raw.size())) {
        return std::nullopt;
    }
    const std::size_t begin = static_cast<std::size_t>(raw.data() - source.data());
    return detail::shown_span(*item, begin, begin + raw.size());
}

LiveResult<Document> parse(const std::filesystem::path& file,
                           std::optional<std::string_view> contents) {
    if (!contents) return Document{};
    auto document = read(*contents);
    if (document) return std::move(*document);
    // Bytes that are not UTF-8 are the fault to name, wherever they stand, even after
    // an earlier syntax error: the reader found only those before it stopped.
    if (auto text = decode_utf8(file, *contents); !text) return std::unexpected(text.error());
    const TextPosition at = position_of(*contents, document.error().offset);
    return fail_live(
        LiveWriteError::Parse{at.line, at.column, file, std::move(document.error().message)});
}

LiveResult<void> TomlPatch::apply_to(const std::filesystem::path& file, Document& document) const {
    detail::TomlEngine engine(document.data());
    return apply_lists(engine, *document.data().root, *this, file);
}

LiveResult<std::string> TomlPatch::apply(const std::filesystem::path& file,
                                         std::optional<std::string_view> contents) const {
    auto document = parse(file, contents);
    if (!document) return std::unexpected(document.error());
    // On failure the document is dropped here, so no partly patched text reaches the caller.
    if (auto applied = apply_to(file, *document); !applied) return std::unexpected(applied.error());
    return document->render();
}

}  // namespace ferrolink::patch::toml
