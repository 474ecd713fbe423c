/*
 * Trims and splits UTF-8 text at Unicode white space. Both functions go through one walker that
 * decodes code points in order and hands over their byte offsets and a white space flag. The
 * results are views into the caller's text, so that text must outlive them.
 */
#include "compatibility/white_space.h"

#include <cstddef>
#include <optional>

namespace ferrolink::compatibility {

namespace {

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// The text is known to be valid, so the lead byte alone gives the length.
CodePoint decode_valid(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead. For E3 80 80 the length is 3, the mask 0x0F and
    // the start value 3; the two continuations make it 0xC0, then 0x3000.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return {value, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Calls `visit(start, end, white)` for each code point in order.
template <class Visit>
void for_each_code_point(std::string_view text, Visit visit) {
    for (std::size_t at = 0; at < text.size();) {
        CodePoint code_point = decode_valid(text, at);
        visit(at, at + code_point.length, is_white_space(code_point.value));
        at += code_point.length;
    }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::optional<std::size_t> begin;
    std::size_t end = 0;
    for_each_code_point(text, [&](std::size_t at, std::size_t next, bool white) {
        if (white) return;
        // The start is fixed once while the end follows each later non-space: "  a b " gives 2 and
        // 5, so the inner space stays.
        if (!begin) begin = at;
        end = next;
    });
    return begin ? text.substr(*begin, end - *begin) : std::string_view{};
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::optional<std::size_t> token_start;
    for_each_code_point(text, [&](std::size_t at, std::size_t /*next*/, bool white) {
        // Further spaces in a run find no open token and add nothing, so no token is empty.
        if (white && token_start) {
            tokens.push_back(text.substr(*token_start, at - *token_start));
            token_start.reset();
        } else if (!white && !token_start) {
            token_start = at;
        }
    });
    // A token that reaches the end of the text has no space after it to close it.
    if (token_start) tokens.push_back(text.substr(*token_start));
    return tokens;
}

}  // namespace ferrolink::compatibility
