/*
 * Pins down the JSON layer from the bottom up: reading text into values, writing values in a given
 * layout, comparing values, detecting a file's style, and JsonPatch, which combines them. Applying
 * a patch parses the old contents, changes the tree and renders it again in the style found in the
 * old text. Most tests are tables of rows compared with exact output or exact messages, so a
 * change in spacing, key order or column counting shows up as a failure.
 */
#include "patch/json/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace ferrolink::patch::json {
namespace {

// The contents are handed to apply separately, and this path is what the error messages quote.
const std::filesystem::path file = "/home/u/.claude/settings.json";

// The prefix is captured by copy, so the predicate stays valid inside a patch after this call has
// returned.
KeyPredicate starts_with(std::string prefix) {
    return [prefix](std::string_view key) { return key.starts_with(prefix); };
}

// An empty optional stands for a file that does not exist. On failure the error is reported and a
// marker is returned that matches no expected output, so the caller's table carries on with its
// next row.
std::string apply_ok(const JsonPatch& patch, std::optional<std::string_view> contents) {
    auto result = patch.apply(file, contents);
    EXPECT_TRUE(result) << (result ? "" : result.error().display());
    return result.value_or("<failed>");
}

TEST(JsonRead, RefusesWhatIsNotStrictJsonWithThePositionInTheMessage) {
    struct Row {
        std::string text;
        std::string message;
    };
    // Columns start at 1 and count characters, not bytes: in {"中文": tru} the bad literal is at
    // column 8, where bytes would give 12. A trailing comma is reported at the closing bracket,
    // and an early end one past the last character. Nesting of 512 is the limit, so the 513th of
    // 600 brackets is refused.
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
        // Must be an ASSERT, because the next line reads error(), which exists only when reading
        // failed.
        ASSERT_FALSE(value) << row.text;
        EXPECT_EQ(value.error().message, row.message);
    }
}

TEST(JsonRead, WithCommentsAcceptsCommentsTrailingCommasAndAByteOrderMarkOnly) {
    auto value =
        read("\xEF\xBB\xBF// lead\n{\"a\": [1, /* two */ 2,], \"b\": {},}", Dialect::WithComments);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json::parse(R"({"a": [1, 2], "b": {}})"));
    // The dialect stays narrow: single quotes, bare keys, hex, a leading plus, missing commas, a
    // comma without a value, a second trailing comma and an unclosed comment are all still errors.
    for (const char* text :
         {"{'a': 1}", "{a: 1}", "[0x1]", "[+1]", "[1 2]", "[,]", "{,}", "[1,,]", "/* open"}) {
        EXPECT_FALSE(read(text, Dialect::WithComments)) << text;
    }
}

TEST(JsonRead, ARepeatedKeyKeepsItsFirstPlaceAndLastValueInObjectsOfAnySize) {
    // Size 4 is the smallest that works, because k0, k2 and the last key must be three different
    // keys. For size 4 the text holds seven members, k0 to k3 and then k0, k3 and k2 again, and
    // four must remain.
    for (int size : {4, 16, 17, 200}) {
        std::string text = "{";
        for (int i = 0; i < size; ++i)
            text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        text += "\"k0\": \"last\", \"k" + std::to_string(size - 1) + "\": \"end\", \"k2\": [2]}";
        auto value = read(text);
        ASSERT_TRUE(value) << size;
        // The container reference allows access by position, which is how the test sees that a
        // repeated key did not move to the end.
        const Json::object_t::Container& members = value->get_ref<const Json::object_t&>();
        ASSERT_EQ(members.size(), static_cast<std::size_t>(size)) << size;
        EXPECT_EQ(members[0].second, "last");
        EXPECT_EQ(members[1].first, "k1");
        EXPECT_EQ(members[2].second, Json::array({2}));
        EXPECT_EQ(members.back().second, "end");
    }
}

TEST(JsonRead, NumbersKeepTheirKind) {
    // 18446744073709551615 is the largest unsigned 64-bit value and stays an integer; one more
    // falls back to a double. -0 has to become a double, since an integer zero would lose the
    // sign.
    auto value = read(
        R"([1, -1, 18446744073709551615, -9223372036854775808, 18446744073709551616, 1.0, -0, 1E2])");
    ASSERT_TRUE(value);
    const Json& v = *value;
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_EQ(v[1].get<std::int64_t>(), -1);
    EXPECT_EQ(v[2].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(v[3].get<std::int64_t>(), INT64_MIN);
    EXPECT_TRUE(v[4].is_number_float());
    EXPECT_TRUE(v[5].is_number_float());
    EXPECT_TRUE(v[6].is_number_float() && std::signbit(v[6].get<double>()));
    EXPECT_EQ(v[7].get<double>(), 100.0);
}

TEST(JsonWrite, SpellingsAreNormalisedAndLayoutsFollowed) {
    struct Row {
        std::string input;
        Layout layout;
        std::string output;
    };
    const Layout one_line{"  ", "\n", "", true};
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
    // \xFF can never occur in UTF-8, and the \xC3 used as a key below is a lead byte without its
    // continuation. Keys are checked as well as values, and infinity has no JSON spelling.
    EXPECT_EQ(write(Json::array({"ok", "bad \xFF"}), {}, out).error(),
              "a string is not UTF-8 text");
    EXPECT_FALSE(write(Json(std::numeric_limits<double>::infinity()), {}, out));
    EXPECT_FALSE(write(Json::object({{"k\xC3", 1}}), {}, out));
}

TEST(JsonValues, EqualityKeepsIntegersAndDoublesApart) {
    struct Row {
        Json left;
        Json right;
        bool same;
    };
    // -1 and 18446744073709551615 share the same 64 bits, so comparing after a cast would wrongly
    // call them equal. Member order is ignored in objects but counts in arrays.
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
        // The swapped call guards against an answer that depends on which side holds the signed,
        // unsigned or double value.
        EXPECT_EQ(same_value(row.right, row.left), row.same);
    }
}

TEST(JsonStyleDetection, ReadsTheUnitLineEndsAndFinalNewline) {
    struct Row {
        std::string text;
        std::string indent;
        bool final_newline;
        bool crlf;
    };
    // The unit comes from the first later line indented purely with spaces or purely with tabs. In
    // the fourth row the space-and-tab line is skipped and the three spaces below it win, while a
    // single CRLF among bare line feeds sets crlf. Indentation on the first line does not count,
    // so the last row falls back to two spaces.
    const Row rows[] = {
        {"{}", "  ", false, false},
        {"{\n\t\"a\": 1\n}\n", "\t", true, false},
        {"{ \"a\": {\n    \"b\": 1}}", "    ", false, false},
        {"{\n\n \t\"mixed\": 1,\n   \"a\": 1\r\n}", "   ", false, true},
        {"\t{\"first line\": 1,\n\"b\": 2}", "  ", false, false},
    };
    for (const auto& row : rows) {
        const JsonStyle style = detect_style(row.text);
        EXPECT_EQ(style.indent, row.indent) << row.text;
        EXPECT_EQ(style.final_newline, row.final_newline) << row.text;
        EXPECT_EQ(style.crlf, row.crlf) << row.text;
        EXPECT_FALSE(style.bom);
    }
}

TEST(JsonPatchStyle, AnEmptyPatchReRendersInTheFilesOwnStyle) {
    struct Row {
        std::optional<std::string> input;
        std::string output;
    };
    const Row rows[] = {
        {std::nullopt, "{}"},
        {"{}", "{}"},
        {"", "{}"},
        {" \r\n\t", "{}"},
        {"\xEF\xBB\xBF\n", "\xEF\xBB\xBF{}"},
        {"{\n\t\"a\": [1,2],\"b\":{}\n}", "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t],\n\t\"b\": {}\n}"},
        {"{\r\n    \"a\": 1\r\n}\r\n", "{\r\n    \"a\": 1\r\n}\r\n"},
        {"\xEF\xBB\xBF{\"a\":\"\\u4e2d\",\n \"b\": 1.50}\n",
         "\xEF\xBB\xBF{\n \"a\": \"中\",\n \"b\": 1.5\n}\n"},
        {R"({"a": 1, "b": 2, "a": 3})", "{\n  \"a\": 3,\n  \"b\": 2\n}"},
    };
    const JsonPatch nothing;
    for (const auto& row : rows) EXPECT_EQ(apply_ok(nothing, row.input), row.output);
}

// One patch scenario. build fills an empty patch, so a row states just the operations it needs.
struct PatchRow {
    std::string name;
    std::optional<std::string> input;
    std::function<void(JsonPatch&)> build;
    std::string output;
};

TEST(JsonPatchOperations, ProduceExactlyTheExpectedText) {
    // KEEP sits between the two ANTHROPIC_ keys, so the outputs show both which members went and
    // whether the rest kept their order.
    const std::string settings =
        "{\n  \"model\": \"old\",\n  \"env\": {\n    \"ANTHROPIC_A\": \"1\",\n    \"KEEP\": "
        "\"k\",\n"
        "    \"ANTHROPIC_B\": \"2\"\n  },\n  \"theme\": \"dark\"\n}";
    const PatchRow rows[] = {
        {"set into a missing file", std::nullopt,
         [](JsonPatch& p) {
             // A set is a path and a value; the missing env object is created on the way.
             p.sets.push_back({{"env", "ANTHROPIC_MODEL"}, "m"});
         },
         "{\n  \"env\": {\n    \"ANTHROPIC_MODEL\": \"m\"\n  }\n}"},
        {"an existing key keeps its place, a new one goes last", settings,
         [](JsonPatch& p) {
             p.sets.push_back({{"model"}, "new"});
             p.sets.push_back({{"added"}, Json::array()});
         },
         "{\n  \"model\": \"new\",\n  \"env\": {\n    \"ANTHROPIC_A\": \"1\",\n    \"KEEP\": "
         "\"k\",\n"
         "    \"ANTHROPIC_B\": \"2\"\n  },\n  \"theme\": \"dark\",\n  \"added\": []\n}"},
        {"clearing a family keeps the owned member in place", settings,
         [](JsonPatch& p) {
             // The predicate matches both ANTHROPIC_ keys, but the set names ANTHROPIC_B, so
             // clearing takes away just ANTHROPIC_A.
             p.clear_scopes.push_back({{"env"}, starts_with("ANTHROPIC_")});
             p.sets.push_back({{"env", "ANTHROPIC_B"}, "new"});
         },
         "{\n  \"model\": \"old\",\n  \"env\": {\n    \"KEEP\": \"k\",\n    \"ANTHROPIC_B\": "
         "\"new\"\n"
         "  },\n  \"theme\": \"dark\"\n}"},
        {"a set replaces an object whole, it does not merge", settings,
         [](JsonPatch& p) {
             // Z stays before A in the output: members keep the order they were given and are not
             // sorted.
             p.sets.push_back({{"env"}, Json::parse(R"({"Z": 1, "A": 2})")});
         },
         "{\n  \"model\": \"old\",\n  \"env\": {\n    \"Z\": 1,\n    \"A\": 2\n  },\n  \"theme\": "
         "\"dark\"\n}"},
        {"removals: missing parents are fine, owned paths are kept", settings,
         [](JsonPatch& p) {
             // model is both removed and set. It keeps its first place, where a real removal
             // followed by a set would have moved it to the end.
             p.removals = {{"env", "KEEP"}, {"nothing", "here"}, {"model"}};
             p.sets.push_back({{"model"}, "set wins"});
         },
         "{\n  \"model\": \"set wins\",\n  \"env\": {\n    \"ANTHROPIC_A\": \"1\",\n"
         "    \"ANTHROPIC_B\": \"2\"\n  },\n  \"theme\": \"dark\"\n}"},
        {"a default fills only an absent key, even over null", "{\"a\": null}",
         [](JsonPatch& p) {
             // Null counts as present, so "a" is left alone, while the missing parent "b" is
             // created to hold its default.
             p.defaults = {{{"a"}, 1}, {{"b", "c"}, true}};
         },
         "{\n  \"a\": null,\n  \"b\": {\n    \"c\": true\n  }\n}"},
        {"a value removal needs the same type of number",
         "{\"one\": 1, \"float\": 1.0, \"text\": \"x\", \"owned\": 5}",
         [](JsonPatch& p) {
             // Each entry lists the values that may be removed at a path. Integer 1 survives
             // because 1.0 is a different kind, "x" goes because it is one of two candidates, and
             // owned stays because the same patch sets it.
             p.value_removals = {{{"one"}, {1.0}},
                                 {{"float"}, {1.0}},
                                 {{"text"}, {"y", "x"}},
                                 {{"owned"}, {5}},
                                 {{"absent", "key"}, {nullptr}}};
             p.sets.push_back({{"owned"}, 5});
         },
         "{\n  \"one\": 1,\n  \"owned\": 5\n}"},
        {"four-space files stay four-space, CRLF and the final newline stay",
         "{\r\n    \"a\": {\r\n        \"b\": 1\r\n    }\r\n}\r\n",
         [](JsonPatch& p) {
             p.sets.push_back({{"a", "c"}, Json::array({1})});
         },
         "{\r\n    \"a\": {\r\n        \"b\": 1,\r\n        \"c\": [\r\n            1\r\n        "
         "]\r\n"
         "    }\r\n}\r\n"},
    };
    for (const auto& row : rows) {
        // A fresh patch per row keeps operations from leaking into the next one.
        JsonPatch patch;
        row.build(patch);
        EXPECT_EQ(apply_ok(patch, row.input), row.output) << row.name;
    }
}

TEST(JsonPatchOperations, LaterSetsSeeEarlierOnesAndTheRootGrowsWithoutCopying) {
    JsonPatch patch;
    patch.sets.push_back({{"a"}, Json::object({{"x", 1}})});
    // This works only if sets run in order: "a" must already hold {"x": 1} when "y" is added to
    // it.
    patch.sets.push_back({{"a", "y"}, 2});
    for (int i = 0; i < 40; ++i) patch.sets.push_back({{"k" + std::to_string(i)}, i});
    auto result = read(apply_ok(patch, R"({"big": [[[1]]], "s": "t"})"));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["a"], Json::parse(R"({"x": 1, "y": 2})"));
    EXPECT_EQ((*result)["big"], Json::parse("[[[1]]]"));
    // Two original keys, "a", and k0 to k39 make 2 + 1 + 40 = 43.
    EXPECT_EQ(result->size(), 43u);
    EXPECT_EQ(result->begin().key(), "big");
}

TEST(JsonPatchErrors, NameTheFileThePathAndThePosition) {
    struct Row {
        std::string name;
        std::string input;
        std::function<void(JsonPatch&)> build;
        std::string message;
    };
    const std::string prefix = file.string();
    // Columns count characters and leave out the byte-order mark: in {"中",} the comma is at column
    // 5. The invalid byte on the second line follows a quote and two letters, hence column 4.
    const Row rows[] = {
        {"invalid UTF-8 on the second line", "{\n\"ab\xFF\": 1}", [](JsonPatch&) {},
         "无法解析 " + prefix + "（第 2 行第 4 列）: 不是 UTF-8 文本"},
        {"a comment", "{\n  // c\n}", [](JsonPatch&) {},
         "无法解析 " + prefix + "（第 2 行第 3 列）: key must be a string at line 2 column 3"},
        {"the position counts after a byte-order mark", "\xEF\xBB\xBF{\"中\",}", [](JsonPatch&) {},
         "无法解析 " + prefix + "（第 1 行第 5 列）: expected `:` at line 1 column 5"},
        {"an array at the top", "[]", [](JsonPatch&) {},
         prefix + " 里的 <root> 不是对象，为避免覆盖你的配置，没有写入"},
        {"env is a string and must be a parent", "{\"env\": \"x\"}",
         [](JsonPatch& p) {
             p.sets.push_back({{"env", "A"}, 1});
         },
         prefix + " 里的 env 不是对象，为避免覆盖你的配置，没有写入"},
        {"a removal walks through an array", "{\"a\": {\"b\": []}}",
         [](JsonPatch& p) {
             // The message names the first parent that is not an object, a.b, and not the full
             // path that was asked for.
             p.removals = {{"a", "b", "c", "d"}};
         },
         prefix + " 里的 a.b 不是对象，为避免覆盖你的配置，没有写入"},
        {"a value that cannot be written", "{}",
         [](JsonPatch& p) {
             // The existing contents parse without trouble. The bad string is caught while
             // rendering, which is why this error has the IO form and no position.
             p.sets.push_back({{"k"}, "\xC3"});
         },
         "IO 错误: " + prefix + ": a string is not UTF-8 text"},
    };
    for (const auto& row : rows) {
        JsonPatch patch;
        row.build(patch);
        auto result = patch.apply(file, row.input);
        ASSERT_FALSE(result) << row.name;
        EXPECT_EQ(result.error().display(), row.message) << row.name;
    }
}

TEST(JsonPatchErrors, RemovingUnderAMissingParentSucceedsUnchanged) {
    JsonPatch patch;
    // Neither kind of removal may create the missing env object on its way, or the output would
    // gain an empty member.
    patch.removals = {{"env", "A"}};
    patch.value_removals = {{{"env", "B"}, {"x"}}};
    EXPECT_EQ(apply_ok(patch, "{\n  \"env2\": 1\n}"), "{\n  \"env2\": 1\n}");
}

}  // namespace
}  // namespace ferrolink::patch::json
