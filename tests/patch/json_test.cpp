/*
 * Checks the strict reader, the dialect with comments, the writer and the value comparison against
 * literal texts and values. Refusals are compared by their full message, so wording and position
 * both matter. The writer test feeds the reader's result straight into the writer, which shows
 * what a round trip normalises.
 */
#include "patch/json/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace ferrolink::patch::json {
namespace {

TEST(JsonRead, RefusesWhatIsNotStrictJsonWithThePositionInTheMessage) {
    struct Row {
        std::string text;
        std::string message;
    };
    // Columns start at 1 and count characters: in {"中文": tru} the bad literal begins at column 8.
    // A bad number is reported at its first digit, a bad escape at its backslash, and an early end
    // one past the last character. Of the 600 open brackets, the 513th is the one refused.
    const Row rows[] = {
        {"{\"a\": 1, // note\n}", "key must be a string at line 1 column 10"},
        {"{\"a\": 1,\n}", "trailing comma at line 2 column 1"},
        {"[1, 2,]", "trailing comma at line 1 column 7"},
        {"{\"a\": [1, 2", "EOF while parsing an array at line 1 column 12"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{a: 1}", "key must be a string at line 1 column 2"},
        {"{\"中文\": tru}", "invalid literal at line 1 column 8"},
        {"[01]", "invalid number at line 1 column 2"},
        {"[1e999]", "number out of range at line 1 column 2"},
        {"[\"\\x\"]", "invalid escape at line 1 column 3"},
        {"[\"\\ud800\"]", "lone surrogate in \\u escape at line 1 column 3"},
        {"[\"a\tb\"]",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {std::string(600, '['), "recursion limit exceeded at line 1 column 513"},
    };
    for (const auto& row : rows) {
        auto value = read(row.text);
        ASSERT_FALSE(value) << row.text;
        EXPECT_EQ(value.error().message, row.message);
    }
}

TEST(JsonRead, WithCommentsAcceptsCommentsTrailingCommasAndAByteOrderMarkOnly) {
    // The byte-order mark, both comment styles and the commas before ] and } are accepted here,
    // and none of them leaves a trace in the value.
    auto value =
        read("\xEF\xBB\xBF// lead\n{\"a\": [1, /* two */ 2,], \"b\": {},}", Dialect::WithComments);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json::parse(R"({"a": [1, 2], "b": {}})"));
    // The dialect stays narrow: other quotes, bare names, hexadecimal, a plus sign, missing or
    // doubled commas and an unclosed comment are still refused.
    for (const char* text :
         {"{'a': 1}", "{a: 1}", "[0x1]", "[+1]", "[1 2]", "[,]", "{,}", "[1,,]", "/* open"}) {
        EXPECT_FALSE(read(text, Dialect::WithComments)) << text;
    }
}

TEST(JsonRead, ARepeatedKeyKeepsItsFirstPlaceAndLastValueInObjectsOfAnySize) {
    for (int size : {4, 16, 17, 200}) {
        std::string text = "{";
        for (int i = 0; i < size; ++i)
            text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        // The loop leaves a comma after the last member, so the repeats can follow directly. They
        // hit the first, the last and a middle key, which are three different keys even at size 4.
        text += "\"k0\": \"last\", \"k" + std::to_string(size - 1) + "\": \"end\", \"k2\": [2]}";
        auto value = read(text);
        ASSERT_TRUE(value) << size;
        // Seen as a container, the members can be indexed by position, which is how the test
        // checks that a repeat kept its first place.
        const Json::object_t::Container& members = value->get_ref<const Json::object_t&>();
        // The repeats must not add members: 200 keys and three repeats still give 200.
        ASSERT_EQ(members.size(), static_cast<std::size_t>(size)) << size;
        EXPECT_EQ(members[0].second, "last");
        EXPECT_EQ(members[1].first, "k1");
        EXPECT_EQ(members[2].second, Json::array({2}));
        EXPECT_EQ(members.back().second, "end");
    }
}

TEST(JsonRead, NumbersKeepTheirKind) {
    auto value = read(
        R"([1, -1, 18446744073709551615, -9223372036854775808, 18446744073709551616, 1.0, -0, 1E2])");
    ASSERT_TRUE(value);
    const Json& v = *value;
    // An integer that fits 64 bits stays an integer: 18446744073709551615 is the largest unsigned
    // one, and one more becomes a double.
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_EQ(v[1].get<std::int64_t>(), -1);
    EXPECT_EQ(v[2].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(v[3].get<std::int64_t>(), INT64_MIN);
    EXPECT_TRUE(v[4].is_number_float());
    EXPECT_TRUE(v[5].is_number_float());
    // An integer has no negative zero, so -0 must be read as a double to keep its sign.
    EXPECT_TRUE(v[6].is_number_float() && std::signbit(v[6].get<double>()));
    EXPECT_EQ(v[7].get<double>(), 100.0);
}

TEST(JsonWrite, SpellingsAreNormalisedAndLayoutsFollowed) {
    struct Row {
        std::string input;
        Layout layout;
        std::string output;
    };
    // The fields are the indentation unit, the line break, the indentation the value already
    // stands at, and whether to write on one line. With a two-space unit and four spaces already
    // there, members begin at 6 spaces and the closing brace at 4.
    const Layout one_line{"  ", "\n", "", true};
    // 1e3 is written as 1000.0, with a fraction, so that it reads back as a double. Escapes that
    // are not needed become plain characters, including the surrogate pair, and empty containers
    // stay {} or [] in a layout with lines.
    const Row rows[] = {
        {R"([1.50, 1e3, 1E-7, -0, 0.1, 123456789012345678901234567890])", one_line,
         "[1.5, 1000.0, 1e-07, -0.0, 0.1, 1.2345678901234568e+29]"},
        {R"(["\u00e9\/\"\\\b\f\n\r\t\u0001\u007f\ud83c\udf89"])", one_line,
         "[\"é/\\\"\\\\\\b\\f\\n\\r\\t\\u0001\x7f🎉\"]"},
        {R"({"a": {}, "b": [], "c": [{}]})", Layout{"\t", "\n", "", false},
         "{\n\t\"a\": {},\n\t\"b\": [],\n\t\"c\": [\n\t\t{}\n\t]\n}"},
        {R"({"a": [1, {"b": null}]})", Layout{"  ", "\r\n", "    ", false},
         "{\r\n      \"a\": [\r\n        1,\r\n        {\r\n          \"b\": null\r\n        }\r\n "
         "     ]\r\n    }"},
    };
    for (const auto& row : rows) {
        std::string out;
        ASSERT_TRUE(write(read(row.input).value(), row.layout, out)) << row.input;
        EXPECT_EQ(out, row.output);
    }
}

TEST(JsonWrite, RefusesTextsJsonCannotHold) {
    std::string out;
    // One bad string deep in a value refuses the whole write; a key is held to the same rule
    // below.
    EXPECT_EQ(write(Json::array({"ok", "bad \xFF"}), {}, out).error(),
              "a string is not UTF-8 text");
    // JSON has no spelling for infinity.
    EXPECT_FALSE(write(Json(std::numeric_limits<double>::infinity()), {}, out));
    EXPECT_FALSE(write(Json::object({{"k\xC3", 1}}), {}, out));
}

TEST(JsonValues, EqualityKeepsIntegersAndDoublesApart) {
    struct Row {
        Json left;
        Json right;
        bool same;
    };
    // Signed and unsigned integers compare by value, so -1 differs from 18446744073709551615
    // although their 64 bits are the same. The order of members does not matter, the order of
    // array elements does.
    const Row rows[] = {
        {1, 1.0, false},
        {Json(1u), Json(1), true},  // an unsigned from a file, a signed from code
        {-1, Json(18446744073709551615u), false},
        {1.5, 1.5, true},
        {"1", 1, false},
        {nullptr, false, false},
        {Json::parse(R"({"a": 1, "b": [1, {}]})"), Json::parse(R"({"b": [1, {}], "a": 1})"), true},
        {Json::parse(R"({"a": 1})"), Json::parse(R"({"a": 1.0})"), false},
        {Json::parse(R"({"a": 1})"), Json::parse(R"({"a": 1, "b": 2})"), false},
        {Json::parse("[1, 2]"), Json::parse("[2, 1]"), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(same_value(row.left, row.right), row.same) << row.left << " vs " << row.right;
        // Swapping the sides catches a comparison that looks up just the left object's members:
        // {"a": 1} would then pass against {"a": 1, "b": 2}.
        EXPECT_EQ(same_value(row.right, row.left), row.same);
    }
}

}  // namespace
}  // namespace ferrolink::patch::json
