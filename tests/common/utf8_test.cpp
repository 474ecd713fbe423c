#include "common/utf8.h"

#include <gtest/gtest.h>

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
        {"a\xFF" "b", 1, "a\xEF\xBF\xBD" "b"},
        {"\xC0\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong '/'
        {"x\xED\xA0\x80", 1, "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
        {"ok\xE4\xB8", 2, "ok\xEF\xBF\xBD\xEF\xBF\xBD"},       // truncated
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_invalid_utf8(c.text), c.first_invalid) << c.text;
        EXPECT_EQ(to_valid_utf8(c.text), c.lossy) << c.text;
    }
}

}  // namespace
}  // namespace ferrolink
