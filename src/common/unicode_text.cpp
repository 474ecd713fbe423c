/*
 * Classifies code points and cuts UTF-8 text at white space. Trimming and splitting share one walk
 * that hands each character's byte bounds and a space flag to a callback, and they return views
 * into the caller's text, which must outlive them. Ill-formed bytes never stop the walk; they
 * count as text and stay in the results.
 */
#include "common/unicode_text.h"

#include <optional>

#include "common/utf8.h"

namespace ferrolink {

bool is_white_space(char32_t code_point) {
    switch (code_point) {
        case 0x0009:
        case 0x000a:
        case 0x000b:
        case 0x000c:
        case 0x000d:
        case 0x0020:
        case 0x0085:
        case 0x00a0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202f:
        case 0x205f:
        case 0x3000:
            return true;
        default:
            return code_point >= 0x2000 && code_point <= 0x200a;
    }
}

// Tab (0x09) and 0x85, among others, are both control characters and white space, so the two tests
// overlap.
bool is_control(char32_t code_point) {
    return code_point <= 0x1f || (code_point >= 0x7f && code_point <= 0x9f);
}

// On failure neither position nor code_point is changed, so the caller must step past the bad byte
// itself.
bool next_code_point(std::string_view text, std::size_t& position, char32_t& code_point) {
    const Utf8Step step = decode_utf8_step(text, position);
    if (!step.valid) return false;
    code_point = step.code_point;
    position += step.length;
    return true;
}

namespace {

// Calls `visit(start, end, white)` for each code point in order; an ill-formed
// byte is one character of text, never space.
template <class Visit>
void for_each_character(std::string_view text, Visit visit) {
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t start = position;
        char32_t code_point = 0;
        const bool space =
            next_code_point(text, position, code_point) && is_white_space(code_point);
        // An unmoved position means decoding failed; without this step the loop would never end.
        if (position == start) ++position;
        visit(start, position, space);
    }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::optional<std::size_t> begin;
    std::size_t end = 0;
    for_each_character(text, [&](std::size_t start, std::size_t next, bool space) {
        if (space) return;
        if (!begin) begin = start;
        // Moves on with each non-space character, so inner spaces are kept: "  a b " gives begin 2
        // and end 5, hence "a b".
        end = next;
    });
    return begin ? text.substr(*begin, end - *begin) : std::string_view{};
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> runs;
    std::optional<std::size_t> run_start;
    for_each_character(text, [&](std::size_t start, std::size_t /*next*/, bool space) {
        // A space with no open run is skipped, so repeated or leading spaces yield no empty
        // pieces.
        if (space && run_start) {
            runs.push_back(text.substr(*run_start, start - *run_start));
            run_start.reset();
        } else if (!space && !run_start) {
            run_start = start;
        }
    });
    // A run that reaches the end of the text has no space to close it.
    if (run_start) runs.push_back(text.substr(*run_start));
    return runs;
}

}  // namespace ferrolink
