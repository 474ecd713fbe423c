/*
 * Holds the parts of patching that do not depend on a document format: key paths and their hash,
 * the wording of errors, and the preparation of a settings file's text. settings_text splits the
 * leading byte-order marks from what a parser reads. A position found in the rest comes from
 * position_of, and location_text adds the cut marks back through skipped(). patched_text runs a
 * patch and reduces its structured error to one message. No state is kept between calls.
 */
#include "patch/patch.h"

#include <algorithm>

#include "common/json_grammar.h"

namespace ferrolink::patch {

KeyPath::KeyPath(std::initializer_list<std::string_view> segments)
    : m_segments(segments.begin(), segments.end()) {}

KeyPath::KeyPath(std::span<const std::string_view> segments)
    : m_segments(segments.begin(), segments.end()) {}

KeyPath::KeyPath(std::span<const std::string> segments)
    : m_segments(segments.begin(), segments.end()) {}

KeyPath KeyPath::child(std::string_view key) const {
    KeyPath child = *this;
    child.m_segments.emplace_back(key);
    return child;
}

// Not reversible: the one segment "a.b" and the two segments "a", "b" both give a.b, so compare
// paths with == instead.
std::string KeyPath::display() const {
    if (m_segments.empty()) return "<root>";
    std::string text = m_segments.front();
    for (std::size_t i = 1; i < m_segments.size(); ++i) text += "." + m_segments[i];
    return text;
}

namespace {

// One overload per alternative of the error variant; std::visit does not compile if an alternative
// lacks one.
struct DisplayText {
    std::string operator()(const LiveWriteError::Parse& error) const {
        return "无法解析 " + error.file.string() + "（第 " + std::to_string(error.line) + " 行第 " +
               std::to_string(error.column) + " 列）: " + error.message;
    }
    std::string operator()(const LiveWriteError::WrongType& error) const {
        return error.file.string() + " 里的 " + error.key.display() + " 不是" +
               std::string(error.expected) + "，为避免覆盖你的配置，没有写入";
    }
    std::string operator()(const LiveWriteError::Io& error) const {
        return "IO 错误: " + error.file.string() + ": " + error.error;
    }
};

// UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) only A9 matches, so the pair
// counts as one character.
bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string LiveWriteError::display() const {
    return std::visit(DisplayText{}, detail);
}

TextPosition position_of(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    TextPosition position;
    std::size_t line_start = 0;
    for (std::size_t at = before.find('\n'); at != std::string_view::npos;
         at = before.find('\n', at + 1)) {
        ++position.line;
        line_start = at + 1;
    }
    for (char byte : before.substr(line_start)) {
        if (!is_continuation(static_cast<unsigned char>(byte))) ++position.column;
    }
    return position;
}

std::string location_text(const std::filesystem::path& file, TextPosition position,
                          std::size_t skipped) {
    // The marks sit before the first line only, so later lines keep their column.
    if (position.line == 1) position.column += skipped;
    return file.string() + " 第 " + std::to_string(position.line) + " 行第 " +
           std::to_string(position.column) + " 列";
}

LiveResult<std::string_view> decode_utf8(const std::filesystem::path& file,
                                         std::string_view bytes) {
    if (auto invalid = first_invalid_utf8(bytes)) {
        // The bytes before the first invalid one are valid UTF-8, so the column counts whole
        // characters.
        const TextPosition where = position_of(bytes, *invalid);
        return fail_live(LiveWriteError::Parse{where.line, where.column, file, "不是 UTF-8 文本"});
    }
    return bytes;
}

std::size_t SettingsText::skipped() const {
    return marks.size() / json_grammar::byte_order_mark.size();
}

// The returned views point into the caller's buffer or at the literal "{}", so that buffer must
// outlive the result.
SettingsText settings_text(std::optional<std::string_view> contents, SettingsDialect dialect) {
    constexpr std::string_view empty_object = "{}";
    // Whitespace as every JSON grammar here skips it: what the parser would pass over anyway.
    auto blank = [](std::string_view text) {
        return std::ranges::all_of(text, json_grammar::is_json_whitespace);
    };
    if (!contents) return {{}, empty_object};
    // Tested before any mark is cut: a mark is not JSON whitespace, so a mark followed by spaces
    // fails this test and ends up as a blank document.
    if (dialect == SettingsDialect::Jsonc && blank(*contents)) return {{}, empty_object};
    std::string_view document = *contents;
    while (document.starts_with(json_grammar::byte_order_mark)) {
        document.remove_prefix(json_grammar::byte_order_mark.size());
    }
    const std::string_view marks = contents->substr(0, contents->size() - document.size());
    // An empty rest counts as blank too. The marks are still returned, so skipped() stays right.
    if (dialect == SettingsDialect::Json && blank(document)) return {marks, empty_object};
    return {marks, document};
}

std::optional<std::vector<TextRange>> locate_settings_values(std::string_view text,
                                                             std::span<const JsonPath> paths) {
    return locate_json_values(text, {.leading_bom = true, .empty_document = true}, paths);
}

Result<std::string> patched_text(const LivePatch& patch, const std::filesystem::path& file,
                                 const std::optional<std::string>& contents) {
    // An absent file stays nullopt here, distinct from an empty one.
    auto after = patch.apply(file, contents);
    // UTF-8 throughout: a patch checks the bytes it keeps and writes only valid text.
    if (!after) return fail(after.error().display());
    return std::move(*after);
}

}  // namespace ferrolink::patch

std::size_t std::hash<ferrolink::patch::KeyPath>::operator()(
    const ferrolink::patch::KeyPath& path) const noexcept {
    // The root path has no segments and hashes to 0. Each step mixes in the previous seed, so the
    // order of segments matters.
    std::size_t seed = path.segments().size();
    for (const auto& segment : path.segments()) {
        // Boost's hash_combine: keeps ["a.b"] and ["a", "b"] apart.
        seed ^=
            std::hash<std::string>{}(segment) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
