/*
 * Measures UTF-8 text in terminal columns, escapes what must not reach a terminal, and shortens
 * text to a column budget. It walks the bytes with next_code_point, and a byte that does not
 * decode counts as one column or becomes an escape. display_width and the two fitting helpers
 * share code_point_width, so what is measured and what is cut agree. cut_end and cut_middle escape
 * nothing themselves: a caller with foreign text passes it through shown first, since escapes
 * change the width.
 */
#include "cli/text.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/unicode_text.h"

namespace ferrolink::cli {

namespace {

using CodeRange = std::pair<char32_t, char32_t>;

// Unicode East Asian Width (UAX #11): the W and F ranges, merged where adjacent.
constexpr std::array<CodeRange, 38> wide_ranges = {{
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F5}, {0x26FA, 0x26FD},
    {0x2705, 0x2705},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2E80, 0x303E}, {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
}};

constexpr std::array<CodeRange, 3> wide_planes = {{
    {0x16FE0, 0x1B2FF},  // Tangut, Khitan, Nushu, Kana supplements
    {0x20000, 0x2FFFD},  // CJK Extension B and beyond
    {0x30000, 0x3FFFD},
}};

// Combining marks (Mn/Me in the common blocks) and zero-width format characters.
constexpr std::array<CodeRange, 8> zero_width_ranges = {{
    {0x0300, 0x036F},
    {0x0483, 0x0489},
    {0x0591, 0x05BD},
    {0x200B, 0x200F},
    {0x20D0, 0x20FF},
    {0x302A, 0x302D},
    {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},
}};

template <std::size_t N>
bool in_ranges(const std::array<CodeRange, N>& ranges, char32_t code_point) {
    return std::ranges::any_of(ranges, [&](const CodeRange& range) {
        return code_point >= range.first && code_point <= range.second;
    });
}

// Zero width is tested first because the tables overlap: U+302A lies in the wide range 0x2E80 to
// 0x303E but is a combining mark, and must give 0, not 2.
std::size_t code_point_width(char32_t code_point) {
    if (in_ranges(zero_width_ranges, code_point)) return 0;
    if (in_ranges(wide_ranges, code_point) || in_ranges(wide_planes, code_point)) return 2;
    return 1;
}

enum class LineBreaks { Escaped, Kept };

// The characters that reorder the text around them: the Arabic letter mark, the
// left-to-right and right-to-left marks, embeddings, overrides and isolates.
bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Writes exactly `digits` lower-case hex digits, highest first, and drops higher bits: 0x202e with
// 4 digits is shifted by 12, 8, 4 and 0 and gives 202e.
void append_hex(std::string& out, std::string_view prefix, std::uint32_t value, int digits) {
    constexpr std::string_view hex = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xf];
}

void append_escaped_byte(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            append_hex(out, "\\x", byte, 2);
    }
}

// A carriage return stays only as half of a CR LF pair; alone it would send the cursor back over
// the line already printed. The size test covers one at the very end.
bool kept(std::string_view text, std::size_t at, LineBreaks breaks) {
    if (breaks == LineBreaks::Escaped) return false;
    const char c = text[at];
    return c == '\n' || c == '\t' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
}

std::string sanitized(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        char32_t c = 0;
        if (!next_code_point(text, at, c)) {
            // Relies on a failed decode leaving `at` where it was; the single step then lets
            // decoding resume at the next byte.
            append_escaped_byte(out, static_cast<unsigned char>(text[at++]));
        } else if (c < 0x80 && is_control(c) && !kept(text, start, breaks)) {
            append_escaped_byte(out, static_cast<unsigned char>(c));
        } else if (c >= 0x80 && (is_control(c) || is_bidi_control(c))) {
            append_hex(out, "\\u", static_cast<std::uint32_t>(c), 4);
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

// The length in bytes of the longest start of `text` that fits into `width` columns.
std::size_t prefix_fitting(std::string_view text, std::size_t width) {
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        char32_t c = 0;
        std::size_t columns = 1;
        if (next_code_point(text, next, c)) {
            columns = code_point_width(c);
        } else {
            ++next;
        }
        // Stops before a character that would only half fit. A zero-width mark adds 0, so it stays
        // with the last character that fitted: "e" plus U+0301 in one column gives all 3 bytes.
        if (used + columns > width) break;
        used += columns;
        at = next;
    }
    return at;
}

// Where the longest end of `text` that fits into `width` columns starts.
std::size_t suffix_fitting(std::string_view text, std::size_t width) {
    // UTF-8 is decoded forwards here, so the character starts are collected first and then walked
    // from the back.
    std::vector<std::pair<std::size_t, std::size_t>> starts;  // offset, columns
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at;
        char32_t c = 0;
        const std::size_t columns = next_code_point(text, next, c) ? code_point_width(c) : 1;
        if (next == at) ++next;
        starts.emplace_back(at, columns);
        at = next;
    }
    std::size_t used = 0;
    std::size_t start = text.size();
    for (auto point = starts.rbegin(); point != starts.rend(); ++point) {
        if (used + point->second > width) break;
        used += point->second;
        start = point->first;
    }
    return start;
}

// Three bytes but one column, hence the `width - 1` in the cuts below.
constexpr std::string_view ellipsis = "…";

}  // namespace

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t position = 0; position < text.size();) {
        char32_t code_point = 0;
        if (next_code_point(text, position, code_point)) {
            width += code_point_width(code_point);
        } else {
            ++width;
            ++position;
        }
    }
    return width;
}

std::string shown(std::string_view text) {
    return sanitized(text, LineBreaks::Escaped);
}

std::string shown_lines(std::string_view text) {
    return sanitized(text, LineBreaks::Kept);
}

std::string cut_end(std::string_view text, std::size_t width) {
    if (display_width(text) <= width) return std::string(text);
    // Keeps `width - 1` from wrapping round to a huge number.
    if (width == 0) return "";
    // May come out narrower than `width`: three wide characters cut to 4 columns leave 3 for text,
    // so one character (2) and the ellipsis give 3.
    return std::string(text.substr(0, prefix_fitting(text, width - 1))) + std::string(ellipsis);
}

std::string cut_middle(std::string_view path, std::size_t width) {
    if (display_width(path) <= width) return std::string(path);
    if (width == 0) return "";
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash);
    const std::size_t name_width = display_width(name);
    // No column would be left for the folder. A path without a slash also ends up here, since its
    // name is the whole path.
    if (name_width + 1 >= width)
        return std::string(ellipsis) + std::string(path.substr(suffix_fitting(path, width - 1)));
    const std::string_view folder = path.substr(0, path.size() - name.size());
    // The start says where the folder is (the home, a system folder), its end which
    // program's folder it is: the budget is shared, the start first.
    const std::size_t budget = width - 1 - name_width;
    // With "/home/user/.config/codex/config.toml" and 20 columns the name with its slash takes 12
    // and the budget is 7: the end gets 3 ("dex"), the start 4, giving "/hom…dex/config.toml".
    // Measuring the real end hands a column it could not use to the start.
    const std::string_view end = folder.substr(suffix_fitting(folder, budget / 2));
    const std::string_view start =
        folder.substr(0, prefix_fitting(folder, budget - display_width(end)));
    return std::string(start) + std::string(ellipsis) + std::string(end) + std::string(name);
}

}  // namespace ferrolink::cli
