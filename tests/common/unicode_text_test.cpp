/*
 * Checks trimming and splitting against one table, so each input must satisfy both functions.
 */
#include "common/unicode_text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace ferrolink {
namespace {

TEST(WhiteSpace, TrimsAndSplitsOnEveryWhiteSpaceCharacter) {
    struct Row {
        std::string_view text;
        std::string_view trimmed;
        std::vector<std::string_view> runs;
    };
    // Empty and all-space inputs give no runs at all, not one empty run. U+2003 inside the text
    // survives trimming, yet it separates "2.1" from "(Code)".
    const Row rows[] = {
        {"", "", {}},
        {" \t\n", "", {}},
        {"\xE3\x80\x80 1.0\xC2\xA0\n", "1.0", {"1.0"}},  // ideographic and no-break spaces
        {"claude 2.1\xE2\x80\x83(Code)",
         "claude 2.1\xE2\x80\x83(Code)",
         {"claude", "2.1", "(Code)"}},
        // An ill-formed byte is text, never space.
        {" \xFF ", "\xFF", {"\xFF"}},
        {"a\xC2", "a\xC2", {"a\xC2"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(trim_white_space(row.text), row.trimmed) << row.text;
        EXPECT_EQ(split_white_space(row.text), row.runs) << row.text;
    }
}

}  // namespace
}  // namespace ferrolink
