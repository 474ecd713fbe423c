/*
 * Applies a patch to the text of a settings file and returns the new text, without writing the
 * file itself. The contents are decoded, parsed strictly and examined for their style; the patch
 * lists then edit the parsed object through a small adapter, and the result is printed afresh from
 * value and style. A failure in one step ends the run before any text is returned.
 */
#include <algorithm>

#include "common/json_object.h"
#include "patch/json/grammar.h"
#include "patch/json/json.h"

namespace ferrolink::patch::json {

namespace {

// Returns the leading blanks of the first indented line after line one, provided they are all
// spaces or all tabs; a mixed indent, such as a tab and two spaces, is passed over. For `{`
// followed by `    "a": 1` the unit is four spaces. The view points into `text`, so a caller that
// keeps it must copy it.
std::optional<std::string_view> indent_unit(std::string_view text) {
    std::size_t line_start = text.find('\n');  // the first line never decides
    while (line_start != std::string_view::npos && ++line_start < text.size()) {
        const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
        std::string_view line = text.substr(line_start, line_end - line_start);
        // Otherwise a CRLF line of blanks alone would look indented, its carriage return taken for
        // content.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t indent = line.find_first_not_of(" \t");
        if (indent != std::string_view::npos && indent > 0) {
            const std::string_view unit = line.substr(0, indent);
            if (unit.find_first_not_of(unit.front()) == std::string_view::npos) return unit;
        }
        line_start = line_end;
    }
    return std::nullopt;
}

// The operations apply_lists is given to edit a Json tree. Container and node are one type here,
// so a null from as_container is what tells other values from an object. The methods that use
// get_ref need an object: it throws on any other type.
struct JsonEngine {
    using Container = Json;
    using Node = Json;
    using Value = Json;
    static constexpr std::string_view container_name = "对象";

    Json* member(Json& object, std::string_view key) {
        for (auto& [name, value] : object.get_ref<Json::object_t&>()) {
            if (name == key) return &value;
        }
        return nullptr;
    }
    Json* as_container(Json& node) { return node.is_object() ? &node : nullptr; }
    Json& append_container(Json& object, std::string_view key) {
        return append_member(object, key, Json::object());
    }
    // Copies the names, so the list stays good while members are removed.
    std::vector<std::string> keys(Json& object) {
        std::vector<std::string> names;
        for (const auto& member : object.get_ref<Json::object_t&>()) names.push_back(member.first);
        return names;
    }
    void remove(Json& object, std::string_view key) {
        auto& members = object.get_ref<Json::object_t&>();
        auto found = std::ranges::find_if(members, [&](const auto& m) { return m.first == key; });
        if (found != members.end()) members.erase(found);
    }
    void set(Json& object, std::string_view key, const Json& value) {
        // An existing member is overwritten where it stands, which keeps the file's key order; a
        // new key goes to the end.
        if (Json* existing = member(object, key)) {
            *existing = value;
        } else {
            append_member(object, key, value);
        }
    }
    void insert(Json& object, std::string_view key, const Json& value) {
        append_member(object, key, value);
    }
    bool equals(const Json& node, const Json& value) { return same_value(node, value); }
};

struct Document {
    Json value = Json::object();
    JsonStyle style;
};

LiveResult<Document> read_document(const std::filesystem::path& file,
                                   std::optional<std::string_view> contents) {
    // Absent contents count as an empty object in the default style: two spaces, LF, no final
    // newline, no mark.
    if (!contents) return Document{};
    auto decoded = decode_utf8(file, *contents);
    if (!decoded) return std::unexpected(decoded.error());
    const SettingsText text = settings_text(*decoded, SettingsDialect::Json);
    auto value = read(text.document);
    if (!value) {
        const ReadFailure& failure = value.error();
        return fail_live(LiveWriteError::Parse{failure.position.line, failure.position.column, file,
                                               failure.message});
    }
    if (!value->is_object()) {
        return fail_live(LiveWriteError::WrongType{JsonEngine::container_name, file, {}});
    }
    Document document{std::move(*value), detect_style(text.document)};
    // One mark is written back: a second one is no part of any client's reading.
    document.style.bom = !text.marks.empty();
    return document;
}

LiveResult<std::string> render(const Document& document, std::size_t size_hint,
                               const std::filesystem::path& file) {
    const JsonStyle& style = document.style;
    const Layout layout{style.indent, style.crlf ? "\r\n" : "\n", "", false};
    std::string text;
    text.reserve(size_hint + size_hint / 8 + 64);
    if (style.bom) text += detail::byte_order_mark;
    if (auto written = write(document.value, layout, text); !written) {
        return fail_live(LiveWriteError::Io{written.error(), file});
    }
    // The writer stops at the closing bracket, so the file's last line end has to be put back
    // here.
    if (style.final_newline) text += layout.newline;
    return text;
}

}  // namespace

JsonStyle detect_style(std::string_view text) {
    JsonStyle style;
    if (auto unit = indent_unit(text)) style.indent = *unit;
    style.final_newline = text.ends_with('\n');
    // A single CRLF anywhere makes every line break CRLF on output.
    style.crlf = text.find("\r\n") != std::string_view::npos;
    return style;
}

LiveResult<std::string> JsonPatch::apply(const std::filesystem::path& file,
                                         std::optional<std::string_view> contents) const {
    auto document = read_document(file, contents);
    if (!document) return std::unexpected(document.error());
    JsonEngine engine;
    if (auto applied = apply_lists(engine, document->value, *this, file); !applied) {
        return std::unexpected(applied.error());
    }
    return render(*document, contents.value_or("").size(), file);
}

}  // namespace ferrolink::patch::json
