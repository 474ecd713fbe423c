/*
 * Checks how JSON text is read within bounds, written back, and decoded into arguments. read_json
 * reports a failure with its description and offset, and merely records a repeated key;
 * parse_json_strict refuses one and turns failures into messages for the user. ObjectReader then
 * takes a parsed object apart member by member, and its finish comes after the reads so that it
 * can name a key none of them asked for.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "common/client.h"

namespace ferrolink {
namespace {

TEST(ParseJsonStrict, RefusesARepeatedKeyAtAnyDepth) {
    EXPECT_EQ(parse_json_strict(R"({"a":1,"a":2})").error(), "重复的键 \"a\"");
    EXPECT_EQ(parse_json_strict(R"({"x":{"b":1,"c":2,"b":3}})").error(), "重复的键 \"b\"");
    // The same key in sibling objects is no repetition.
    EXPECT_TRUE(parse_json_strict(R"([{"a":1},{"a":2}])").has_value());
}

TEST(ParseJsonStrict, NamesTheReadersProblem) {
    auto parsed = parse_json_strict("{\"a\":");
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().starts_with("请求不是有效的 JSON："));
}

// Nesting far past the bound with a sibling after it, as a hostile file or
// request would have it.
std::string nested_too_deeply() {
    return R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"b":1})";
}

TEST(ReadJson, RefusesNestingPastTheBoundBeforeBuildingAnything) {
    const std::string at_bound =
        std::string(max_json_depth, '[') + std::string(max_json_depth, ']');
    EXPECT_TRUE(read_json(at_bound).has_value());
    // The object takes up one level itself, so one bracket pair is stripped to stay exactly at the
    // bound.
    EXPECT_TRUE(read_json(R"({"a":)" + at_bound.substr(1, at_bound.size() - 2) + "}"));
    const auto past = read_json("[" + at_bound + "]");
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().description, "recursion limit exceeded");
    EXPECT_EQ(past.error().offset, max_json_depth);

    EXPECT_FALSE(parse_json(nested_too_deeply()));
    // Five bytes come before the brackets and the object takes one level, so the first bracket too
    // deep is at offset 5 + max_json_depth - 1, counted from 0. The 516 therefore belongs to a
    // bound of 512 and has to change with it.
    EXPECT_EQ(parse_json_strict(nested_too_deeply()).error(),
              "请求不是有效的 JSON：recursion limit exceeded at byte 516");
}

// Strings are scanned many bytes at a time: whatever ends their plain run (the
// closing quote, an escape, a control character) is found at any position, and
// a space, DEL or a multi-byte character is not taken for one.
TEST(ReadJson, FindsWhatEndsAStringsPlainRunAtAnyPosition) {
    // The replacements keep the byte length and do not overlap: at length 5 the bytes are DEL, a
    // space and the three of one CJK character, which then stands right before whatever ends the
    // run.
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string valid(length, 'a');
        if (length >= 3) valid.replace(length - 3, 3, "\xE4\xB8\xAD");  // right before the end
        if (length >= 4) valid[0] = '\x7F';
        if (length >= 5) valid[1] = ' ';
        SCOPED_TRACE(length);

        auto closed = read_json("[\"" + valid + "\",1]");
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->value[0], valid);
        auto escaped = read_json("{\"" + valid + "\\n\":\"" + valid + "\\\"x\"}");
        ASSERT_TRUE(escaped);
        EXPECT_EQ(escaped->value.begin().key(), valid + "\n");
        EXPECT_EQ(escaped->value.begin().value(), valid + "\"x");

        const char control_character = length % 2 == 0 ? '\x01' : '\x1F';
        const auto control =
            read_json("[\"" + valid + control_character + std::string(40, 'b') + "\"]");
        ASSERT_FALSE(control);
        // The bracket and the opening quote are the two bytes before valid.
        EXPECT_EQ(control.error().offset, 2 + valid.size());
        EXPECT_EQ(control.error().description,
                  "control character (\\u0000-\\u001F) found while parsing a string");
    }
}

TEST(ReadJson, RefusesTheFirstContainerOrStringPastTheBudget) {
    // The outer array, the object and the inner array: keys, numbers, booleans and
    // null have no memory of their own.
    EXPECT_TRUE(read_json(R"([{"a":0,"b":true,"c":null},[]])", {}, {.max_values = 3}));
    // The outer array, the object and the inner array use up the budget of three. The empty
    // string, whose quote is at offset 12, is the fourth and is refused although it holds nothing.
    const auto past = read_json(R"([{"a":0},[],""])", {}, {.max_values = 3});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().description, "too many containers and strings");
    EXPECT_EQ(past.error().offset, 12u);
    EXPECT_TRUE(past.error().too_large);
    // Three containers are within the budget, so this fails for the missing bracket and too_large
    // stays false.
    EXPECT_FALSE(read_json("[[],[]", {}, {.max_values = 3}).error().too_large);
}

TEST(ReadJson, KeepsTheFirstElementsOfTheOutermostObjectsListsAndChecksTheRest) {
    const JsonReadBounds two = {.kept_list_elements = 2};
    // data and models sit directly in the outermost object and are cut to two elements. The list
    // in deeper is one object further down and stays whole, as does the outermost array tested
    // next.
    const auto kept =
        read_json(R"({"data":[{"id":"a"},[1],{"id":"c","x":[{}]},"d",4],"models":[1,2,3],)"
                  R"("deeper":{"list":[1,2,3]},"n":5})",
                  {}, two);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value, Json::parse(R"({"data":[{"id":"a"},[1]],"models":[1,2],)"
                                       R"("deeper":{"list":[1,2,3]},"n":5})"));
    EXPECT_EQ(read_json(R"([1,2,3])", {}, two)->value, Json::parse("[1,2,3]"));
    // A dropped element is still read: a fault in it is the text's fault.
    for (const char* faulty :
         {R"({"data":[1,2,{"a":}]})", R"({"data":[1,2,1e999]})", R"({"data":[1,2,[[]]})"}) {
        // The fault is in the third element, past the two that are kept: a missing value, a number
        // out of range without huge_numbers, or an array that is not closed.
        EXPECT_FALSE(read_json(faulty, {}, two)) << faulty;
    }
}

// Asked to, valid numbers no double holds are read as the nearest one, kept or
// dropped alike, rather than failing a text that is valid JSON.
TEST(ReadJson, ReadsANumberBeyondTheDoubleRangeAsTheNearestDoubleWhenAsked) {
    const JsonSyntax huge = {.huge_numbers = true};
    EXPECT_FALSE(read_json("[1e400]"));
    const double infinity = std::numeric_limits<double>::infinity();
    // The exponent alone does not decide: 0.5e310 is 5e309 and still too large, while 1.5e308 fits
    // and has to come through unchanged.
    const std::pair<const char*, double> cases[] = {
        {"1e400", infinity},   {"-1e400", -infinity},
        {"1E+400", infinity},  {"123456789e99999999999", infinity},
        {"0.5e310", infinity}, {"1e-400", 0.0},
        {"-1e-400", -0.0},     {"0.0001e-330", 0.0},
        {"1.5e308", 1.5e308},
    };
    for (const auto& [spelling, expected] : cases) {
        auto reading = read_json(std::string("[") + spelling + "]", huge);
        ASSERT_TRUE(reading) << spelling;
        const double read = reading->value.at(0).get<double>();
        EXPECT_EQ(read, expected) << spelling;
        // -0.0 compares equal to 0.0, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(read), std::signbit(expected)) << spelling;
    }
    const auto kept =
        read_json(R"({"data":[{"id":1e400},2,1e400]})", huge, {.kept_list_elements = 1});
    ASSERT_TRUE(kept);
    // JSON has no infinity, so the kept 1e400 is written as null.
    EXPECT_EQ(to_compact_json(kept->value), R"({"data":[{"id":null}]})");
}

TEST(ReadJson, ReadsAWideObjectKeepingTheFirstPositionOfARepeatedKey) {
    std::string text = "{";
    // Comparing each new key with all earlier ones would take some 20 billion comparisons at this
    // size, so a slow lookup would show here.
    for (int i = 0; i < 200000; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k5":-5,"k7":-7,"inner":{"x":1,"x":2}})";
    auto reading = read_json(text);
    ASSERT_TRUE(reading);
    const Json& object = reading->value;
    // k5 and k7 replace earlier values, so inner is the one member added to the 200000. k5 keeps
    // position 5 but takes the last value, -5, and as the first repetition met it is the one
    // reported, ahead of k7 and x.
    EXPECT_EQ(object.size(), 200001u);
    EXPECT_EQ(std::next(object.begin(), 5).key(), "k5");
    EXPECT_EQ(object["k5"], -5);
    EXPECT_EQ(object["inner"]["x"], 2);
    EXPECT_EQ(reading->repeated_key, "k5");
    EXPECT_TRUE(reading->repeated_at_top);

    auto nested_only = read_json(R"({"id":1,"args":{"x":1,"x":2}})");
    EXPECT_EQ(nested_only->repeated_key, "x");
    EXPECT_FALSE(nested_only->repeated_at_top);
}

// Keys with escapes are told apart by what they decode to, in objects scanned,
// indexed and wide alike, however many of them come before.
TEST(ReadJson, FindsAKeyRepeatedInAnotherSpelling) {
    for (int width : {3, 40, 5000}) {
        SCOPED_TRACE(width);
        std::string text = "{";
        for (int i = 0; i < width; ++i)
            text += "\"\\u006b" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text += R"("k1":"again","\u00e9":1,"é":2})";
        auto reading = read_json(text);
        ASSERT_TRUE(reading);
        const Json& object = reading->value;
        ASSERT_EQ(object.size(), static_cast<std::size_t>(width) + 1);
        EXPECT_EQ(std::next(object.begin(), 1).key(), "k1");
        EXPECT_EQ(object["k1"], "again");
        EXPECT_EQ(std::prev(object.end()).key(), "é");
        EXPECT_EQ(object["é"], 2);
        EXPECT_EQ(object["k" + std::to_string(width - 1)], width - 1);
        EXPECT_EQ(reading->repeated_key, "k1");
    }
}

TEST(Release, EmptiesADocumentAsDeepAsTheReaderAllows) {
    const std::string deep = std::string(max_json_depth, '[') + std::string(max_json_depth, ']');
    for (const std::string& text : {deep, std::string(R"({"a":[1,{"b":"c"}],"d":{}})")}) {
        Json value = *parse_json(text);
        release(value);
        // A null value is empty too, so is_structured is what shows that an array or object
        // remains.
        EXPECT_TRUE(value.is_structured() && value.empty()) << text.substr(0, 20);
    }
}

TEST(ToCompactJson, KeepsOrderAndReplacesInvalidUtf8) {
    Json value = Json::object();
    value["z"] = 1;
    // The byte FF is never valid in UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
    value["a"] = std::string("x\xff");
    EXPECT_EQ(to_compact_json(value), "{\"z\":1,\"a\":\"x\xEF\xBF\xBD\"}");
}

struct ReaderCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Has to be valid JSON, since Json::parse reads it before decode is called.
    const char* args;
    const char* expected_error;  // empty: decodes
};

class ObjectReaderTest : public testing::TestWithParam<ReaderCase> {};

// Decodes {"client": Client, "reviewId": string, "overwriteModified": bool} the way
// a command does, so the table shows which message each bad input gets.
Result<void> decode(const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    // The order of the reads decides which message wins: with client 1, reviewId 7 and no flag,
    // the client error is returned.
    if (auto client = reader->enumeration("client", client_from_wire); !client)
        return fail(client.error());
    if (auto id = reader->string("reviewId"); !id) return fail(id.error());
    if (auto flag = reader->boolean("overwriteModified"); !flag) return fail(flag.error());
    return reader->finish();
}

TEST_P(ObjectReaderTest, DecodesStrictly) {
    const auto& param = GetParam();
    auto result = decode(Json::parse(param.args));
    if (std::string(param.expected_error).empty()) {
        EXPECT_TRUE(result.has_value()) << result.error();
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), param.expected_error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectReaderTest,
    testing::Values(
        ReaderCase{"valid", R"({"client":"codex","reviewId":"r","overwriteModified":false})", ""},
        ReaderCase{"not_object", "[1]", "参数应为 JSON 对象"},
        ReaderCase{"missing_first", R"({"reviewId":"r","overwriteModified":false})",
                   "缺少参数 client"},
        ReaderCase{"unknown_client", R"({"client":"vim","reviewId":"r","overwriteModified":true})",
                   "参数 client 的值 \"vim\" 无效"},
        ReaderCase{"wrong_type", R"({"client":"codex","reviewId":7,"overwriteModified":true})",
                   "参数 reviewId 应为字符串"},
        ReaderCase{"first_failure_wins", R"({"client":1,"reviewId":7})", "参数 client 应为字符串"},
        ReaderCase{"unknown_key",
                   R"({"client":"codex","reviewId":"r","overwriteModified":true,"extra":0})",
                   "未知参数 extra"}),
    [](const auto& info) { return info.param.name; });

TEST(ObjectReader, NamesNestedMembersByTheirPath) {
    Json args = Json::parse(R"({"input":{"apiKey":false}})");
    auto reader = ObjectReader::open(args, "");
    auto input = reader->object("input");
    ASSERT_TRUE(input);
    // The reader that object returns carries its path, so its errors say input.apiKey rather than
    // apiKey, for a wrong type and a missing member alike.
    EXPECT_EQ(input->string("apiKey").error(), "参数 input.apiKey 应为字符串");
    EXPECT_EQ(input->string("baseUrl").error(), "缺少参数 input.baseUrl");
}

TEST(ObjectReader, IntegersRefuseFractionsAndOverflow) {
    // 1.0 is refused although its value is whole, because it is read as a floating-point number.
    // 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed
    // one, hence out of range and not a wrong type.
    Json args = Json::parse(R"({"a":1.0,"b":18446744073709551615,"c":-3})");
    auto reader = ObjectReader::open(args, "");
    EXPECT_EQ(reader->integer("a").error(), "参数 a 应为整数");
    EXPECT_EQ(reader->integer("b").error(), "参数 b 超出范围");
    EXPECT_EQ(reader->integer("c").value(), -3);
}

}  // namespace
}  // namespace ferrolink
