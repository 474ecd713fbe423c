#include <algorithm>
#include <array>
#include <cstring>

#include "common/utf8.h"
#include "url/detail.h"

namespace ferrolink::url::detail {

namespace {

constexpr std::uint8_t bit(EncodeSet set) {
    return static_cast<std::uint8_t>(1u << static_cast<int>(set));
}

constexpr std::uint8_t fragment_bits = bit(EncodeSet::Fragment);
constexpr std::uint8_t query_bits = bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery);
constexpr std::uint8_t path_bits = bit(EncodeSet::Path) | bit(EncodeSet::Userinfo);
constexpr std::uint8_t userinfo_bits = bit(EncodeSet::Userinfo);
constexpr std::uint8_t all_bits = 0x3f;

// URL Standard: percent-encode sets. Each set includes the C0 control set, and the
// query, path and userinfo sets each include the one before them.
constexpr std::array<std::uint8_t, 128> encode_set_table = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = all_bits;
    table[0x7f] = all_bits;
    auto add = [&](std::string_view chars, std::uint8_t bits) {
        for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
    };
    add(" \"<>`", fragment_bits);
    add(" \"#<>", query_bits | path_bits);
    add("'", bit(EncodeSet::SpecialQuery));
    add("?^`{}", path_bits);
    add("/:;=@[\\]|", userinfo_bits);
    return table;
}();

constexpr char hex_upper[] = "0123456789ABCDEF";

int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    return ascii_lower(c) - 'a' + 10;
}

bool needs_encoding(unsigned char byte, EncodeSet set) {
    return byte >= 0x80 || (encode_set_table[byte] & bit(set));
}

void append_escape(std::string& out, unsigned char byte) {
    const char escape[3] = {'%', hex_upper[byte >> 4], hex_upper[byte & 0xf]};
    out.append(escape, 3);
}

}  // namespace

void percent_encode_byte(std::string& out, unsigned char byte, EncodeSet set) {
    if (needs_encoding(byte, set)) {
        append_escape(out, byte);
    } else {
        out.push_back(static_cast<char>(byte));
    }
}

void percent_encode(std::string& out, std::string_view text, EncodeSet set) {
    std::size_t plain_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (!needs_encoding(byte, set)) continue;
        out.append(text.substr(plain_start, i - plain_start));
        append_escape(out, byte);
        plain_start = i + 1;
    }
    out.append(text.substr(plain_start));
}

// URL Standard: percent-decode a byte sequence; a "%" not followed by two hex
// digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
            is_ascii_hex_digit(text[i + 2])) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8_step(text, i);
        out.append(step.valid ? text.substr(i, step.length) : "\xEF\xBF\xBD");
        i += step.length;
    }
    return out;
}

namespace {

bool is_c0_control_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// What the clean-up below has to look for, one table lookup per byte.
constexpr std::uint8_t tab_or_newline_bit = 1, non_ascii_bit = 2;
constexpr std::array<std::uint8_t, 256> input_byte_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (char c : {'\t', '\n', '\r'}) classes[static_cast<unsigned char>(c)] = tab_or_newline_bit;
    for (int byte = 0x80; byte < 0x100; ++byte) classes[byte] = non_ascii_bit;
    return classes;
}();

// Whether a byte of `text` is below 0x0e (which takes in tab, line feed and
// carriage return) or is not ASCII, looked at eight bytes at a time. Inputs
// seldom hold either, so the exact look at every byte seldom runs.
bool may_need_cleaning(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101, high_bits = 0x8080808080808080;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // Among ASCII bytes, only one below 0x0e borrows and so sets its high bit.
        if (((word - ones * 0x0e) | word) & high_bits) return true;
    }
    return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x0e || static_cast<unsigned char>(c) >= 0x80;
    });
}

}  // namespace

std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    if (!may_need_cleaning(input)) return input;
    std::uint8_t classes = 0;
    for (char c : input) classes |= input_byte_classes[static_cast<unsigned char>(c)];
    bool needs_repair = (classes & non_ascii_bit) && !is_valid_utf8(input);
    if (!(classes & tab_or_newline_bit) && !needs_repair) return input;
    for (char c : input) {
        if (!is_tab_or_newline(c)) storage.push_back(c);
    }
    if (needs_repair) storage = replace_invalid_utf8(storage);
    return storage;
}

}  // namespace ferrolink::url::detail
