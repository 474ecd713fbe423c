#pragma once

// TOML 1.0 documents that keep every byte of their text: comments, blank
// lines, key and table order, quoting, number spellings. Editing changes only
// the keys a patch names; everything else renders back exactly as it was read.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/text_range.h"
#include "patch/patch.h"

namespace ferrolink::patch::toml {

namespace detail {
struct DocumentData;
struct Item;
}  // namespace detail

enum class DatetimeKind : std::uint8_t { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };

/// One of the four TOML date-time forms; the fields a form lacks stay zero.
struct Datetime {
    DatetimeKind kind = DatetimeKind::LocalDate;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    int offset_minutes = 0;  // OffsetDateTime only; Z is 0

    /// RFC 3339 form with "T" and "Z" (or "+hh:mm"), fraction only when non-zero.
    std::string to_string() const;
    friend bool operator==(const Datetime&, const Datetime&) = default;
};

class Value;
using Array = std::vector<Value>;
/// A table as plain data: keys in order, each with its value.
using InlineTable = std::vector<std::pair<std::string, Value>>;

/// A decoded TOML value, without any decoration.
class Value {
  public:
    using Storage =
        std::variant<std::string, std::int64_t, double, bool, Datetime, Array, InlineTable>;

    Value(std::string text) : m_storage(std::move(text)) {}
    Value(std::string_view text) : m_storage(std::string(text)) {}
    Value(const char* text) : m_storage(std::string(text)) {}
    Value(std::int64_t number) : m_storage(number) {}
    Value(int number) : m_storage(std::int64_t{number}) {}
    Value(double number) : m_storage(number) {}
    Value(bool flag) : m_storage(flag) {}
    Value(Datetime when) : m_storage(when) {}
    Value(Array items) : m_storage(std::move(items)) {}
    Value(InlineTable table) : m_storage(std::move(table)) {}

    const Storage& storage() const { return m_storage; }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&m_storage);
    }

    /// Structural equality; a NaN equals a NaN, since both spell `nan`.
    friend bool operator==(const Value& left, const Value& right);

  private:
    Storage m_storage;
};

struct Item;

/// A standard table for a patch: written under its own [header], keys in order.
struct Table {
    std::vector<std::pair<std::string, Item>> entries;
};

/// What a patch sets: a value, or a whole standard table.
struct Item {
    std::variant<Value, Table> content;

    template <class T>
        requires std::constructible_from<Value, T>
    Item(T&& value) : content(Value(std::forward<T>(value))) {}
    Item(Table table) : content(std::move(table)) {}
};

/// A TOML document with all its formatting. Move-only: the tree points into
/// text that the document owns.
class Document {
  public:
    /// The empty document.
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    /// The document as text; unedited parts come back byte for byte.
    std::string render() const;
    /// The rendered text, and where the values at `paths` stand in it, placed as
    /// `value_range` places them in the text read: one range per path, nothing for a
    /// path that names no value. Spares reading the text again to find them.
    struct Rendering {
        std::string text;
        std::vector<std::optional<TextRange>> ranges;
    };
    Rendering render_placing(std::span<const KeyPath> paths) const;
    /// The whole document decoded, the root as a table.
    Value to_value() const;
    /// The decoded value at `path` (a table comes back as an InlineTable and an
    /// array of tables as an array of them), or nothing when no such key exists.
    std::optional<Value> get(const KeyPath& path) const;
    /// The keys of the table at `path`, in order; none when there is no such table.
    std::vector<std::string> keys(const KeyPath& path) const;
    /// Where the value at `path` is written in the text the document was read from: a
    /// string's characters inside its quotes, any other value whole. Nothing when there is
    /// no such key, it is a table, or its value was edited since.
    std::optional<TextRange> value_range(const KeyPath& path) const;

    detail::DocumentData& data() { return *m_data; }
    const detail::DocumentData& data() const { return *m_data; }

  private:
    const detail::Item* find(const KeyPath& path) const;

    std::unique_ptr<detail::DocumentData> m_data;
};

/// Where and why the reader refused a text.
struct ReadError {
    std::size_t offset = 0;
    std::string message;
};

/// The TOML 1.0 reader. A text it accepts is valid UTF-8: anything but ASCII may
/// stand only in strings and comments, whose UTF-8 it checks as it reads them.
std::expected<Document, ReadError> read(std::string_view text);

/// Reads a file's current contents (none: the empty document). Invalid UTF-8
/// and TOML errors become `Parse` with the line and column of the fault.
LiveResult<Document> parse(const std::filesystem::path& file,
                           std::optional<std::string_view> contents);

/// A value as TOML writes it by default: basic strings, decimal integers,
/// shortest floats, inline tables as "{ a = 1 }".
std::string to_toml(const Value& value);

/// The five patch lists run on a TOML document. Replaced values keep the old
/// value's spacing and comment; a replaced table keeps its header comments and
/// its place; new tables go after the existing ones.
struct TomlPatch final : LivePatch, PatchLists<Item> {
    /// Edits a parsed document in place, for a caller that reads the document itself.
    LiveResult<void> apply_to(const std::filesystem::path& file, Document& document) const;
    LiveResult<std::string> apply(const std::filesystem::path& file,
                                  std::optional<std::string_view> contents) const override;
};

}  // namespace ferrolink::patch::toml
