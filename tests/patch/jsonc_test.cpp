/*
 * Edits JSON with comments through a document tree and checks that every byte outside the edit
 * survives. Most edits go through check, which parses a row's input, prints it back, applies the
 * edits in turn, compares the text and then reads that text again to find the edited values. Other
 * tests address nested objects by node, and make sure that a refused edit changes nothing. The
 * read tests cover error positions, repeated names and the difference between parsing and
 * decoding.
 */
#include "patch/jsonc/jsonc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ferrolink::patch::jsonc {
namespace {

// One set_property call. The name is the decoded one, not the way a key is spelled in the text.
struct Edit {
    std::string name;
    Json value;
};

struct EditRow {
    std::string name;
    std::string input;
    // Applied in order to the same document, so a later edit must cope with the text an earlier
    // one produced.
    std::vector<Edit> edits;
    std::string output;
};

// Every row: the input prints back unchanged, the edits give exactly the
// expected text, and that text reads back with the edited values in it.
void check(const EditRow& row) {
    // The ASSERT macros below leave this helper, not the test, so the remaining rows still run;
    // the trace tells which row failed.
    SCOPED_TRACE(row.name);
    auto document = Document::parse(row.input);
    ASSERT_TRUE(document) << document.error().message;
    EXPECT_EQ(document->print(), row.input);
    for (const auto& edit : row.edits) ASSERT_TRUE(document->set_property(edit.name, edit.value));
    EXPECT_EQ(document->print(), row.output);
    // Comparing text alone would not show that the result is still valid, so it is parsed afresh.
    // A new member that ended up inside a comment would be missing from the decoded value.
    auto reread = Document::parse(document->print());
    ASSERT_TRUE(reread) << reread.error().message;
    auto decoded = reread->decode();
    ASSERT_TRUE(decoded) << decoded.error().message;
    for (const auto& edit : row.edits) EXPECT_EQ((*decoded)[edit.name], edit.value);
}

// An object inside an array, so the rows that use it show the indentation at several depths.
const Json small_array = Json::array({Json::object({{"name", "A"}, {"value", "1"}})});

TEST(JsoncEdit, ReplacesValuesInPlace) {
    const EditRow rows[] = {
        {"a multi-line value at the member's indentation",
         "{\n    // keep\n    \"a\": [ /* gone */ 1 ], // stays\n    \"b\": 2\n}",
         {{"a", small_array}},
         "{\n    // keep\n    \"a\": [\n        {\n            \"name\": \"A\",\n"
         "            \"value\": \"1\"\n        }\n    ], // stays\n    \"b\": 2\n}"},
        {"tabs and CRLF",
         "{\r\n\t\"a\": 1,\r\n\t\"b\": {\"c\": 0},\r\n}",
         {{"a", Json::array({1, 2})}},
         "{\r\n\t\"a\": [\r\n\t\t1,\r\n\t\t2\r\n\t],\r\n\t\"b\": {\"c\": 0},\r\n}"},
        {"a member that shares its line is written on one line",
         "{\"a\": 1, \"b\": {\"x\": [1.50]}}",
         {{"b", Json::array({true, nullptr})}},
         "{\"a\": 1, \"b\": [true, null]}"},
        {"the last of a repeated name, the one that counts",
         "{\n  \"a\": 1,\n  \"a\": 2\n}",
         {{"a", 3}},
         "{\n  \"a\": 1,\n  \"a\": 3\n}"},
        {"a name written with escapes",
         "{\n  \"claudeCode\\u002eflag\": false\n}",
         {{"claudeCode.flag", true}},
         "{\n  \"claudeCode\\u002eflag\": true\n}"},
    };
    for (const auto& row : rows) check(row);
}

// The separating comma goes directly after the last value and before any comment: 1 // one becomes
// 1, // one. Placed after a line comment, it would be part of that comment and the members would
// run together. If the object already ends in a comma, that comma serves as the separator and the
// new member gets one of its own, so the trailing comma survives.
TEST(JsoncEdit, AddsMembersRightAfterTheLastValue) {
    // New members start on a new line when the last one began its line, and otherwise stay on the
    // same line, unless a line comment ends it. Then the member must begin after the line break,
    // and a lone CR counts as one. Line breaks follow the file, so a CRLF file gets CRLF. Where
    // there is no member to imitate, the indentation is four spaces.
    const EditRow rows[] = {
        {"a line comment stays on the line of the member it followed",
         "{\n    \"a\": 1 // one\n}",
         {{"k", true}},
         "{\n    \"a\": 1, // one\n    \"k\": true\n}"},
        {"so does a block comment",
         "{\n  \"a\": 1 /* one */\n}",
         {{"k", true}},
         "{\n  \"a\": 1, /* one */\n  \"k\": true\n}"},
        {"and a comment after a CRLF file's last member",
         "{\r\n\t\"a\": 1 // one\r\n}",
         {{"k", true}},
         "{\r\n\t\"a\": 1, // one\r\n\t\"k\": true\r\n}"},
        {"two additions after a commented member, as an import of VS Code settings makes",
         "{\n  \"x\": 1 // note\n}",
         {{"k", 1}, {"l", 2}},
         "{\n  \"x\": 1, // note\n  \"k\": 1,\n  \"l\": 2\n}"},
        {"a comment on a line of its own stays last",
         "{\n  \"a\": 1\n  // end\n}",
         {{"k", true}},
         "{\n  \"a\": 1,\n  \"k\": true\n  // end\n}"},
        {"a trailing comma stays a trailing comma, the comment after it on its line",
         "{\n  \"a\": 1, /* x\n  y */\n  // end\n}\n",
         {{"k", small_array}},
         "{\n  \"a\": 1, /* x\n  y */\n  \"k\": [\n    {\n      \"name\": \"A\",\n"
         "      \"value\": \"1\"\n    }\n  ],\n  // end\n}\n"},
        {"a comment before the comma stays before it",
         "{\n  \"a\": 1 /* one */, // two\n}",
         {{"k", true}},
         "{\n  \"a\": 1 /* one */, // two\n  \"k\": true,\n}"},
        {"one line with a comment",
         "{\"a\": 1 /* one */}",
         {{"k", 2}},
         "{\"a\": 1, /* one */ \"k\": 2}"},
        {"a closing bracket on the last member's line stays there",
         "{\n\t\"a\": 1}",
         {{"k", Json::object()}},
         "{\n\t\"a\": 1,\n\t\"k\": {}}"},
        {"an empty object", "{}", {{"k", true}}, "{\n    \"k\": true\n}"},
        {"an empty object with a comment on its line",
         "{ // settings\r\n}",
         {{"k", true}},
         "{ // settings\r\n    \"k\": true\r\n}"},
        {"one line",
         "{\"a\": 1}",
         {{"k", "v"}, {"l", Json::array({1, 2})}},
         "{\"a\": 1, \"k\": \"v\", \"l\": [1, 2]}"},
        {"one line with a trailing comma", "{\"a\": 1, }", {{"k", 2}}, "{\"a\": 1, \"k\": 2, }"},
        // Both found by the round-trip fuzz target: the new members went into the comment.
        {"a line comment after the last member of a line: the new member starts the next line",
         "{ \"editor.fontSize\": 14 // my font\n}",
         {{"k", true}, {"l", 1}},
         "{ \"editor.fontSize\": 14, // my font\n\"k\": true,\n\"l\": 1\n}"},
        {"a line comment ended by a lone CR, after a trailing comma",
         "{\"a\": 1,// c\r }",
         {{"k", 2}},
         "{\"a\": 1,// c\r\"k\": 2,\r }"},
        {"two additions in turn",
         "{\n  \"a\": 1\n}",
         {{"k", 1}, {"l", 2}},
         "{\n  \"a\": 1,\n  \"k\": 1,\n  \"l\": 2\n}"},
        {"comments only: an object is created after them",
         "// nothing yet",
         {{"k", true}},
         "// nothing yet\n{\n    \"k\": true\n}"},
        {"a byte-order mark and whitespace",
         "\xEF\xBB\xBF \n",
         {{"k", true}},
         "\xEF\xBB\xBF \n{\n    \"k\": true\n}"},
    };
    for (const auto& row : rows) check(row);
}

TEST(JsoncEdit, RefusalsLeaveTheDocumentAsItWas) {
    auto array = Document::parse("[1] // list");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->set_property("k", 1).error(), "the document's value is not an object");
    // A document holding just a comment would get a new object from set_property. The value has to
    // be checked before that, or a refusal would leave an empty object behind; has_value below
    // confirms that none was created.
    auto empty = Document::parse("// c");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->set_property("k", "\xFF").error(), "a string is not UTF-8 text");
    EXPECT_FALSE(empty->set_property("\xFF", 1));
    EXPECT_EQ(empty->print(), "// c");
    EXPECT_FALSE(empty->has_value());
    // Within an object: a new member and a new value are refused before any byte changes.
    const std::string text = "{\"a\": 1 // c\n}";
    auto object = Document::parse(text);
    ASSERT_TRUE(object);
    const NodeId root = *object->root();
    EXPECT_EQ(object->set_member(root, "k", "\xFF").error(), "a string is not UTF-8 text");
    EXPECT_FALSE(object->set_member(root, "\xFF", 1));
    // NaN has no spelling in JSON. Here the member exists, so this is the replacing path, where
    // the old value must survive the refusal.
    EXPECT_FALSE(object->set_member(root, "a", std::nan("")));
    EXPECT_EQ(object->print(), text);
    // The refusals leave the document usable. The comma goes between the 1 and its comment, and
    // "k" starts the next line because the comment runs to the end of its own.
    ASSERT_TRUE(object->set_member(root, "k", 2));
    EXPECT_EQ(object->print(), "{\"a\": 1, // c\n\"k\": 2\n}");
}

// Containers are read one level at a time: an edit deep inside finds its way
// through comments and strings holding brackets, and every byte it does not
// touch stays.
TEST(JsoncEdit, EditsDeepInsideKeepEverythingAroundThem) {
    // The comments and the string "}]" hold unbalanced brackets, so anything that finds the end of
    // a container by counting brackets without skipping them would stop in the wrong place.
    const std::string input =
        "{\n    \"a\": { // \"{ [\n        \"list\": [ {\"x\": 1}, /* ] } */ [2,], ],\n"
        "        \"b\": {\n            \"c\": 1, // c\n            \"d\": \"}]\" /* ] */,\n"
        "        },\n    },\n    \"z\": [ {\"a\": {}} ],\n}\n";
    auto document = Document::parse(input);
    ASSERT_TRUE(document) << document.error().message;
    // The nodes of "a" and "b" are looked up once and then used across all the edits, so they must
    // stay valid while the text around them changes.
    const auto a = document->member(*document->root(), "a");
    ASSERT_TRUE(a);
    const auto b = document->member(*a, "b");
    ASSERT_TRUE(b && document->is_object(*b));
    EXPECT_EQ(document->member_names(*b), (std::vector<std::string>{"c", "d"}));
    ASSERT_TRUE(document->set_member(*b, "c", 2));
    // "b" ends in a trailing comma, so "e" gets one too. It stands at 12 spaces like its
    // neighbours, and the nested "f" at 16.
    ASSERT_TRUE(document->set_member(*b, "e", Json::object({{"f", true}})));
    // "list" stands before "b" in the same object, and its whole line goes. The comment after the
    // opening brace of "a" is not part of it and stays.
    document->remove_members(*a, "list");
    EXPECT_EQ(document->print(),
              "{\n    \"a\": { // \"{ [\n        \"b\": {\n            \"c\": 2, // c\n"
              "            \"d\": \"}]\" /* ] */,\n            \"e\": {\n"
              "                \"f\": true\n            },\n        },\n    },\n"
              "    \"z\": [ {\"a\": {}} ],\n}\n");
    // The node still leads to "b" after its sibling was removed, and the added name comes last.
    EXPECT_EQ(document->member_names(*b), (std::vector<std::string>{"c", "d", "e"}));
}

TEST(JsoncRead, AcceptsCommentsAndTrailingCommasOnly) {
    struct Row {
        std::string text;
        std::string message;
    };
    // CRLF counts as one line break and a tab as one column. In the second row 0 is read as a
    // number, so the error is the x after it, at column 14. A byte-order mark is accepted at the
    // very start only; after a space it is an unexpected character.
    const Row rows[] = {
        {"{'a': 1}", "key must be a string at line 1 column 2"},
        {"{\r\n\t\"b\": {\"c\": 0x0},\r\n}", "expected `,` or `}` at line 2 column 14"},
        {"[+1]", "expected value at line 1 column 2"},
        {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        {"[1,,]", "expected value at line 1 column 4"},
        {"{\"a\": 1} /* open", "EOF while parsing a comment at line 1 column 17"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"// c\n{\"中\": \xE4\xB8}", "invalid UTF-8 at line 2 column 7"},
        {" \xEF\xBB\xBF{}", "expected value at line 1 column 2"},
    };
    for (const auto& row : rows) {
        auto document = Document::parse(row.text);
        ASSERT_FALSE(document) << row.text;
        EXPECT_EQ(document.error().message, row.message);
    }
}

TEST(JsoncRead, CountsAndDecodesTopLevelMembers) {
    auto document =
        Document::parse("/* a */ {\"x\": 1, \"x\": {\"y\": [1,],}, \"z\\u0020\": null, // c\n}");
    ASSERT_TRUE(document);
    // Repeats are counted one by one, and just at the top level: "y" sits inside "x" and gives 0.
    EXPECT_EQ(document->count_properties("x"), 2u);
    EXPECT_EQ(document->count_properties("z "), 1u);
    EXPECT_EQ(document->count_properties("y"), 0u);
    // Decoding keeps the last "x", as the strict reader does with a repeated key.
    EXPECT_EQ(document->decode().value(), Json::parse(R"({"x": {"y": [1]}, "z ": null})"));
    auto nothing = Document::parse("  // only a comment\n");
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());
    EXPECT_EQ(nothing->count_properties("x"), 0u);
    // Parsing accepts a text without a value, but there is nothing to decode. The error points to
    // the end of the text, after the final newline.
    EXPECT_EQ(nothing->decode().error().message, "EOF while parsing a value at line 2 column 1");
    // The tree keeps a number as it is spelled, so the range is checked on decoding and not on
    // parsing.
    EXPECT_EQ(Document::parse("[1e999]")->decode().error().message,
              "number out of range at line 1 column 2");
    // A name compares with what a key stands for, never with its spelling.
    auto escaped = Document::parse(R"({"a\nb": 1, "c\\d": 2})");
    ASSERT_TRUE(escaped);
    // The raw string in the document holds a backslash and an n, which stand for one newline
    // character. The argument here is that real newline, while the raw a\nb on the next line is
    // the spelling and finds nothing.
    EXPECT_EQ(escaped->count_properties("a\nb"), 1u);
    EXPECT_EQ(escaped->count_properties(R"(a\nb)"), 0u);
    EXPECT_EQ(escaped->count_properties(R"(c\d)"), 1u);
    EXPECT_EQ(escaped->count_properties(R"(c\\d)"), 0u);
}

// A VS Code user settings file as people keep them: a byte-order mark, CRLF,
// line and block comments, trailing commas, escapes and number spellings that a
// re-serialiser would change. Only the two edited values may differ.
TEST(JsoncEdit, AVsCodeSettingsFileKeepsEveryOtherByte) {
    // Ends right before the value to be replaced. Both texts below are built from the same head
    // and theme, so a difference can come only from the replaced value and the added member.
    const std::string head =
        "\xEF\xBB\xBF// Place your settings in this file to overwrite the defaults\r\n"
        "{\r\n"
        "    /* Editor */\r\n"
        "    \"editor.fontSize\": 14.0,\r\n"
        "    \"editor.rulers\": [80, 120,],\r\n"
        "    \"files.exclude\": { \"**/.git\": true, /* keep */ },\r\n"
        "    \"claudeCode.environmentVariables\": ";
    const std::string theme = ",\r\n    \"workbench.colorTheme\": \"Solarized \\u004cight\",";
    const std::string before = head +
                               "[\r\n"
                               "        // old entries\r\n"
                               "        { \"name\": \"MY_VAR\", \"value\": \"x\" },\r\n"
                               "    ]" +
                               theme + " // theme\r\n}\r\n";
    // The whole array is written anew, so its inner comment and the one-line form of the old entry
    // are gone. The new member goes below the theme comment, with a trailing comma.
    const std::string after = head +
                              "[\r\n"
                              "        {\r\n"
                              "            \"name\": \"MY_VAR\",\r\n"
                              "            \"value\": \"x\"\r\n"
                              "        },\r\n"
                              "        {\r\n"
                              "            \"name\": \"ANTHROPIC_BASE_URL\",\r\n"
                              "            \"value\": \"https://relay.example/中转\"\r\n"
                              "        }\r\n"
                              "    ]" +
                              theme +
                              " // theme\r\n    \"claudeCode.disableLoginPrompt\": true,\r\n}\r\n";
    const Json variables = Json::array(
        {Json::object({{"name", "MY_VAR"}, {"value", "x"}}),
         Json::object({{"name", "ANTHROPIC_BASE_URL"}, {"value", "https://relay.example/中转"}})});
    // The first edit replaces a value in the middle of the file and the second adds a member at
    // its end, so one row covers both paths on the same document.
    check(
        {"settings",
         before,
         {{"claudeCode.environmentVariables", variables}, {"claudeCode.disableLoginPrompt", true}},
         after});
}

}  // namespace
}  // namespace ferrolink::patch::jsonc
