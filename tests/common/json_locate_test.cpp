/*
 * Checks that locate_json_values finds the byte ranges of scalars at given paths in the original
 * text, without rewriting it. Each case names a text, its paths and the expected pieces; located
 * cuts the ranges out so that they compare as strings.
 */
#include "common/json_locate.h"

#include <gtest/gtest.h>

namespace ferrolink {
namespace {

// A path that matches nothing gives an empty list, while a text that cannot be read gives no list
// at all; the cases keep the two apart.
struct LocateCase {
    const char* name;
    std::string text;
    std::vector<JsonPath> paths;
    /// The located values as written, in text order; nothing: the text is refused.
    std::optional<std::vector<std::string>> found;
    // Plain JSON unless a case says otherwise, so comments are refused by default.
    JsonSyntax syntax = {};
};

// Ranges are half-open byte offsets into c.text. A string's range leaves out its quotes but keeps
// its escapes as written, so replacing the range leaves the surrounding JSON intact.
std::optional<std::vector<std::string>> located(const LocateCase& c) {
    auto ranges = locate_json_values(c.text, c.syntax, c.paths);
    if (!ranges) return std::nullopt;
    std::vector<std::string> values;
    for (const TextRange& range : *ranges)
        values.push_back(c.text.substr(range.begin, range.end - range.begin));
    return values;
}

using Found = std::vector<std::string>;
constexpr JsonSyntax with_comments = {
    .comments = true, .trailing_commas = true, .leading_bom = true, .empty_document = true};

TEST(LocateJsonValues, FindsTheValuesWrittenAtThePathsAndNothingElse) {
    const LocateCase cases[] = {
        {"a string's characters, inside its quotes",
         R"({"env": {"TOKEN": "sk-1", "OTHER": "sk-1"}, "TOKEN": "x"})",
         {{"env", "TOKEN"}},
         Found{"sk-1"}},
        {"other scalars whole",
         R"({"a": 12.5e3, "b": true, "c": null})",
         {{"a"}, {"b"}, {"c"}},
         Found{"12.5e3", "true", "null"}},
        {"every scalar below a container",
         R"({"tokens": {"id": "i", "list": [1, "r"]}, "x": "y"})",
         {{"tokens"}},
         Found{"i", "1", "r"}},
        {"array elements by index",
         R"({"list": [{"v": "a"}, {"v": "b"}, {"v": "c"}]})",
         {{"list", "1", "v"}},
         Found{"b"}},
        {"a key written with escapes",
         R"({"T\u004fKEN": "s", "TOKEN2": "n"})",
         {{"TOKEN"}},
         Found{"s"}},
        {"a string written with escapes stays as written",
         R"({"k": "a\"b\\c"})",
         {{"k"}},
         Found{R"(a\"b\\c)"}},
        {"both members of a repeated key",
         R"({"k": "first", "k": "second"})",
         {{"k"}},
         Found{"first", "second"}},
        {"a path that is not there", R"({"env": {}})", {{"env", "TOKEN"}}, Found{}},
        {"no path", R"({"k": "v"})", {}, Found{}},
        {"a text that is not JSON", R"({"k": "v")", {{"k"}}, std::nullopt},
        {"comments refused without the syntax", "{\"k\": \"v\" // c\n}", {{"k"}}, std::nullopt},
        {"comments and trailing commas with it",
         "{\n // \"k\": \"no\"\n \"k\": \"v\",\n}",
         {{"k"}},
         Found{"v"},
         with_comments},
        {"byte-order marks before the value",
         "\xEF\xBB\xBF\xEF\xBB\xBF{\"k\": \"v\"}",
         {{"k"}},
         Found{"v"},
         with_comments},
        {"a blank text holds nothing", " \n\t", {{"k"}}, Found{}, with_comments},
    };
    for (const auto& c : cases) EXPECT_EQ(located(c), c.found) << c.name;
}

}  // namespace
}  // namespace ferrolink
