#include "cli/text.h"

#include <algorithm>
#include <array>
#include <utility>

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

std::size_t code_point_width(char32_t code_point) {
    if (in_ranges(zero_width_ranges, code_point)) return 0;
    if (in_ranges(wide_ranges, code_point) || in_ranges(wide_planes, code_point)) return 2;
    return 1;
}

constexpr std::string_view mask = "****";
// Below this many characters, showing seven of them would give most of the key away.
constexpr std::size_t shortest_partly_shown_key = 12;

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// How JSON and TOML basic strings write the two characters a key may hold that need escaping.
std::string escaped_in_string(std::string_view key) {
    std::string escaped;
    for (char c : key) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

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

std::string format_table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], display_width(row[i]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - display_width(row[i]) + 2, ' ');
        }
        out += line + '\n';
    }
    return out;
}

std::string masked_key(std::string_view key) {
    // Cutting bytes out of a multi-byte character would show broken text.
    if (key.size() < shortest_partly_shown_key || !is_ascii(key)) return std::string(mask);
    return std::string(key.substr(0, 3)) + std::string(mask) +
           std::string(key.substr(key.size() - 4));
}

std::string mask_key(std::string_view text, std::string_view key) {
    std::string masked(text);
    const std::string shown = masked_key(key);
    const std::string escaped = escaped_in_string(key);
    if (escaped != key) replace_all(masked, escaped, shown);
    replace_all(masked, key, shown);
    return masked;
}

}  // namespace ferrolink::cli
