#include "cli/text.h"

#include <gtest/gtest.h>

namespace ferrolink::cli {
namespace {

TEST(DisplayWidth, CountsTheColumnsATerminalGives) {
    const struct {
        std::string text;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"codex", 5},
        {"隔离测试", 8},                // CJK ideographs are wide
        {"Claude Code · VS Code", 21},  // the middle dot is narrow
        {"ＡＢ", 4},                    // fullwidth forms
        {"e\xCC\x81", 1},               // e + combining acute accent
        {"\xF0\x9F\x9A\x80", 2},        // an emoji
        {"a\xFF"
         "b",
         3},              // an ill-formed byte takes one column
        {"\xE4\xB8", 2},  // a cut-off character: two ill-formed bytes
    };
    for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(FormatTable, AlignsColumnsPastWideCharacters) {
    const std::string table =
        format_table({{"ID", "NAME", "X"}, {"a", "模型", "1"}, {"long-id", "n", "2"}});
    EXPECT_EQ(table,
              "ID       NAME  X\n"
              "a        模型  1\n"
              "long-id  n     2\n");
}

TEST(MaskKey, ShowsAtMostSevenCharactersOfTheKey) {
    EXPECT_EQ(masked_key("sk-0123456789abcdef"), "sk-****cdef");
    EXPECT_EQ(masked_key("short-key"), "****");
    EXPECT_EQ(masked_key("sk-ключ-0123456789"), "****");
}

TEST(MaskKey, ReplacesTheKeyAsWrittenAndAsEscapedInStrings) {
    const std::string key = R"(sk-ab"cd\efgh-1234)";
    const std::string file = "token = \"sk-ab\\\"cd\\\\efgh-1234\"\n" + key + "\n";
    const std::string masked = mask_key(file, key);
    EXPECT_EQ(masked, "token = \"sk-****1234\"\nsk-****1234\n");
    EXPECT_EQ(masked.find("cd"), std::string::npos);
}

}  // namespace
}  // namespace ferrolink::cli
