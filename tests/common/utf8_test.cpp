#include "common/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ferrolink {
namespace {

struct Utf8Case {
    std::string text;
    std::optional<std::size_t> first_invalid;
    std::string lossy;
};

TEST(Utf8, FindsTheFirstIllFormedByteAndReplacesEachOne) {
    const Utf8Case cases[] = {
        {"", std::nullopt, ""},
        {"plain 中文 \xF0\x9F\x98\x80", std::nullopt, "plain 中文 \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         1,
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong '/'
        {"x\xED\xA0\x80", 1, "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
        {"ok\xE4\xB8", 2, "ok\xEF\xBF\xBD\xEF\xBF\xBD"},                              // truncated
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_invalid_utf8(c.text), c.first_invalid) << c.text;
        EXPECT_EQ(to_valid_utf8(c.text), c.lossy) << c.text;
    }
}

TEST(Utf8, FirstInvalidByteIsTheStartOfTheBadSequence) {
    struct Row {
        std::string bytes;
        std::optional<std::size_t> invalid;
    };
    const Row rows[] = {
        {"plain ascii text longer than eight bytes", std::nullopt},
        {"\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x8E\x89", std::nullopt},
        {"0123456789\xFF", 10},   // after the eight-byte fast path
        {"ab\xC3", 2},            // truncated at the end
        {"ab\xE4\xB8z", 2},       // truncated in the middle
        {"\xC0\xAF", 0},          // overlong
        {"\xE0\x80\xAF", 0},      // overlong three-byte form
        {"x\xED\xA0\x80", 1},     // UTF-16 surrogate
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\x80", 0},  // lone continuation byte
        {"\xF0\x9F\x8E", 0},
    };
    for (const auto& row : rows) EXPECT_EQ(first_invalid_utf8(row.bytes), row.invalid);
}

// The one decoding step: a code point with its length, or the maximal subpart
// of an ill-formed sequence, which a replacing decoder turns into one U+FFFD.
TEST(Utf8, DecodeStepAnswersTheCodePointOrTheMaximalSubpart) {
    struct Row {
        std::string bytes;
        char32_t code_point;
        std::size_t length;
        bool valid;
    };
    const Row rows[] = {
        {"A", U'A', 1, true},
        {"\xC3\xA9", U'\u00E9', 2, true},
        {"\xE4\xB8\xAD", U'\u4E2D', 3, true},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        {"\x80", 0, 1, false},              // lone continuation byte
        {"\xC0\xAF", 0, 1, false},          // overlong lead never starts a sequence
        {"\xE0\x80\xAF", 0, 1, false},      // overlong: second byte out of range
        {"\xED\xA0\x80", 0, 1, false},      // surrogate
        {"\xF4\x90\x80\x80", 0, 1, false},  // past U+10FFFF
        {"\xE4\xB8", 0, 2, false},          // truncated at the end: both bytes, one U+FFFD
        {"\xF0\x9F\x98z", 0, 3, false},     // truncated before a new character
        {"\xF5\x80", 0, 1, false},
    };
    for (const auto& row : rows) {
        const Utf8Step step = decode_utf8_step(row.bytes, 0);
        EXPECT_EQ(step.valid, row.valid) << row.bytes;
        EXPECT_EQ(step.length, row.length) << row.bytes;
        EXPECT_EQ(step.code_point, row.code_point) << row.bytes;
    }
}

}  // namespace
}  // namespace ferrolink
