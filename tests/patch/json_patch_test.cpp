/*
 * Applies patches to literal texts and compares the results byte for byte, so spacing, number
 * spellings and line endings are all part of what is tested. Table rows carry a function that
 * fills a fresh patch; apply_ok runs the patch and turns a refusal into a test failure, and
 * expect_rows runs it again on the expected output, where it must change nothing. The error tests
 * compare the whole displayed message, with its path and its position or key path.
 */
#include "patch/json_patch/json_patch.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "patch/json/json.h"

namespace ferrolink::patch::json {
namespace {

// The contents are passed separately as text; this path is what the expected error messages are
// built from.
const std::filesystem::path file = "/home/u/.claude/settings.json";

// The prefix is captured by value, so the predicate stays valid inside a patch after the argument
// is gone.
KeyPredicate starts_with(std::string prefix) {
    return [prefix](std::string_view key) { return key.starts_with(prefix); };
}

// Uses EXPECT because gtest's ASSERT macros cannot return from a function that yields a value.
// After a refusal the caller gets "<failed>", which then differs from the expected text as well. A
// nullopt for contents stands for a file that does not exist.
std::string apply_ok(const JsonPatch& patch, std::optional<std::string_view> contents) {
    auto result = patch.apply(file, contents);
    EXPECT_TRUE(result) << (result ? "" : result.error().display());
    return result.value_or("<failed>");
}

TEST(JsonPatchStyle, AnEmptyPatchKeepsEveryByte) {
    struct Row {
        std::optional<std::string> input;
        std::string output;
    };
    // A missing, empty or whitespace-only file becomes "{}", and a lone byte-order mark is kept
    // while the newline after it goes. A text that already holds an object comes back untouched,
    // even with two byte-order marks, a repeated "a" or a spelling such as 1.50e0.
    const Row rows[] = {
        {std::nullopt, "{}"},
        {"{}", "{}"},
        {"", "{}"},
        {" \r\n\t", "{}"},
        {"\xEF\xBB\xBF\n", "\xEF\xBB\xBF{}"},
        {"{\n\t\"a\": [1,2],\"b\":{}\n}", "{\n\t\"a\": [1,2],\"b\":{}\n}"},
        {"{\r\n    \"a\": 1\r\n}\r\n", "{\r\n    \"a\": 1\r\n}\r\n"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":\"\\u4e2d\",\n \"b\": 1.50e0}\n",
         "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":\"\\u4e2d\",\n \"b\": 1.50e0}\n"},
        {R"({"a": 1, "b": 2, "a": 3})", R"({"a": 1, "b": 2, "a": 3})"},
    };
    const JsonPatch nothing;
    for (const auto& row : rows) EXPECT_EQ(apply_ok(nothing, row.input), row.output);
}

struct PatchRow {
    std::string name;
    std::optional<std::string> input;
    // A function rather than a finished patch, so that a row can fill whichever lists it needs, in
    // its own order.
    std::function<void(JsonPatch&)> build;
    std::string output;
};

// Each row gives exactly its output, and the same patch on that output changes nothing.
void expect_rows(std::span<const PatchRow> rows) {
    for (const auto& row : rows) {
        JsonPatch patch;
        row.build(patch);
        EXPECT_EQ(apply_ok(patch, row.input), row.output) << row.name;
        // The second run starts from the expected text, not from the first result, so a failure in
        // the first check does not spill into this one.
        EXPECT_EQ(apply_ok(patch, row.output), row.output) << row.name << ": a second run";
    }
}

TEST(JsonPatchOperations, ProduceExactlyTheExpectedText) {
    const std::string settings =
        "{\n  \"model\": \"old\",\n  \"env\": {\n    \"ANTHROPIC_A\": \"1\",\n    \"KEEP\": "
        "\"k\",\n"
        "    \"ANTHROPIC_B\": \"2\"\n  },\n  \"theme\": \"dark\"\n}";
    const PatchRow rows[] = {
        {"set into a missing file", std::nullopt,
         [](JsonPatch& p) {
             // The parent "env" does not exist either and is created on the way. With no file to
             // imitate, the layout is two spaces per level and no final newline.
             p.sets.push_back({{"env", "ANTHROPIC_MODEL"}, "m"});
         },
         "{\n  \"env\": {\n    \"ANTHROPIC_MODEL\": \"m\"\n  }\n}"},
        {"an existing key keeps its place, a new one goes last", settings,
         [](JsonPatch& p) {
             // "model" is rewritten where it stands, while "added" is new and lands after "theme",
             // the last member.
             p.sets.push_back({{"model"}, "new"});
             p.sets.push_back({{"added"}, Json::array()});
         },
         "{\n  \"model\": \"new\",\n  \"env\": {\n    \"ANTHROPIC_A\": \"1\",\n    \"KEEP\": "
         "\"k\",\n"
         "    \"ANTHROPIC_B\": \"2\"\n  },\n  \"theme\": \"dark\",\n  \"added\": []\n}"},
        {"clearing a family keeps the owned member in place", settings,
         [](JsonPatch& p) {
             // The predicate matches ANTHROPIC_A and ANTHROPIC_B but not KEEP. ANTHROPIC_B is also
             // named by a set, so it survives the clearing and takes the new value.
             p.clear_scopes.push_back({{"env"}, starts_with("ANTHROPIC_")});
             p.sets.push_back({{"env", "ANTHROPIC_B"}, "new"});
         },
         "{\n  \"model\": \"old\",\n  \"env\": {\n    \"KEEP\": \"k\",\n    \"ANTHROPIC_B\": "
         "\"new\"\n"
         "  },\n  \"theme\": \"dark\"\n}"},
        {"a set replaces an object whole, it does not merge", settings,
         [](JsonPatch& p) {
             // The three old members of "env" disappear, and the new ones appear in the order
             // given, Z before A.
             p.sets.push_back({{"env"}, Json::parse(R"({"Z": 1, "A": 2})")});
         },
         "{\n  \"model\": \"old\",\n  \"env\": {\n    \"Z\": 1,\n    \"A\": 2\n  },\n  \"theme\": "
         "\"dark\"\n}"},
        {"removals: missing parents are fine, owned paths are kept", settings,
         [](JsonPatch& p) {
             // "model" is both removed and set. It stays the first member with the set value;
             // removing it and adding it again would have put it after "theme".
             p.removals = {{"env", "KEEP"}, {"nothing", "here"}, {"model"}};
             p.sets.push_back({{"model"}, "set wins"});
         },
         "{\n  \"model\": \"set wins\",\n  \"env\": {\n    \"ANTHROPIC_A\": \"1\",\n"
         "    \"ANTHROPIC_B\": \"2\"\n  },\n  \"theme\": \"dark\"\n}"},
        {"a default fills only an absent key, even over null", "{\"a\": null}",
         [](JsonPatch& p) {
             // A null counts as present, so "a" is not filled. "b" is absent, so it is created
             // together with its child, on the one line the file uses.
             p.defaults = {{{"a"}, 1}, {{"b", "c"}, true}};
         },
         "{\"a\": null, \"b\": {\"c\": true}}"},
        {"a value removal needs the same type of number",
         "{\"one\": 1, \"float\": 1.0, \"text\": \"x\", \"owned\": 5}",
         [](JsonPatch& p) {
             // Each entry is a path and a list of values, and the member goes when its value
             // equals one of them. The integer 1 does not equal 1.0 and stays; "text" goes because
             // "x" is the second candidate. "owned" matches 5 but is also set, so it stays, and an
             // absent parent is no error.
             p.value_removals = {{{"one"}, {1.0}},
                                 {{"float"}, {1.0}},
                                 {{"text"}, {"y", "x"}},
                                 {{"owned"}, {5}},
                                 {{"absent", "key"}, {nullptr}}};
             p.sets.push_back({{"owned"}, 5});
         },
         "{\"one\": 1, \"owned\": 5}"},
        {"four-space files stay four-space, CRLF and the final newline stay",
         "{\r\n    \"a\": {\r\n        \"b\": 1\r\n    }\r\n}\r\n",
         [](JsonPatch& p) {
             // Indentation follows depth in the file's own unit: "c" sits at 8 spaces, its element
             // at 12, and the new line breaks are CRLF.
             p.sets.push_back({{"a", "c"}, Json::array({1})});
         },
         "{\r\n    \"a\": {\r\n        \"b\": 1,\r\n        \"c\": [\r\n            1\r\n        "
         "]\r\n"
         "    }\r\n}\r\n"},
    };
    expect_rows(rows);
}

// Only the members the lists name change; new ones take the layout of the object
// they join, and removed ones leave their neighbours as they were.
TEST(JsonPatchOperations, EditInPlaceInTheObjectsOwnLayout) {
    const PatchRow rows[] = {
        {"a compact file stays compact, spellings and inline arrays stay",
         "{\"permissions\":{\"allow\":[ \"Bash(ls:*)\" ]},\"n\":1.50,\"s\":\"\\u00e9\"}",
         [](JsonPatch& p) {
             // With no space after a colon or comma in the file's own members, the new ones have
             // none either.
             p.sets.push_back({{"env", "A"}, "1"});
             p.sets.push_back({{"model"}, "m"});
         },
         "{\"permissions\":{\"allow\":[ \"Bash(ls:*)\" ]},\"n\":1.50,\"s\":\"\\u00e9\","
         "\"env\":{\"A\":\"1\"},\"model\":\"m\"}"},
        {"\":\" separators on lines of their own",
         "{\n  \"a\":1,\n  \"env\":{\n    \"B\":\"2\"\n  }\n}\n",
         [](JsonPatch& p) {
             // The missing space after the colon carries into nested new values too, as in "x":[.
             p.sets.push_back({{"env", "C"}, "3"});
             p.sets.push_back({{"picker"}, Json::object({{"x", Json::array({1})}})});
         },
         "{\n  \"a\":1,\n  \"env\":{\n    \"B\":\"2\",\n    \"C\":\"3\"\n  },\n"
         "  \"picker\":{\n    \"x\":[\n      1\n    ]\n  }\n}\n"},
        {"an empty object joins the layout around it",
         "{\n  \"env\": {},\n  \"inline\": {\"env\": {}}\n}",
         [](JsonPatch& p) {
             // The first "env" sits on a line of its own, so its new member gets a line as well.
             // The second is inside an object written on one line and stays on it.
             p.sets.push_back({{"env", "A"}, "1"});
             p.sets.push_back({{"inline", "env", "A"}, "1"});
         },
         "{\n  \"env\": {\n    \"A\": \"1\"\n  },\n  \"inline\": {\"env\": {\"A\": \"1\"}}\n}"},
        {"removing the first, a middle and the last member",
         "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3,\n  \"d\": 4\n}",
         [](JsonPatch& p) {
             // With "c" and "d" both gone, "b" becomes the last member and must lose its comma, or
             // the text would no longer be strict JSON.
             p.removals = {{"a"}, {"c"}, {"d"}};
         },
         "{\n  \"b\": 2\n}"},
        {"removing on one line, and an object emptied", "{\"a\": 1, \"b\": {\"x\": 1}, \"c\": 3}",
         [](JsonPatch& p) {
             // The removals run against the order of the file, and "b" loses its only member but
             // remains as an empty object.
             p.removals = {{"c"}, {"b", "x"}, {"a"}};
         },
         "{\"b\": {}}"},
        {"a value already equal keeps its spelling", "{\"model\": \"op\\u0075s\", \"n\": 1.0}",
         [](JsonPatch& p) {
             p.sets.push_back({{"model"}, "opus"});
             p.sets.push_back({{"n"}, 1.0});
         },
         "{\"model\": \"op\\u0075s\", \"n\": 1.0}"},
        // Found by the fuzz target: text appended earlier once made a new member look as if
        // it began a line, and a second run laid the object out differently.
        {"members added to an object on one line whose file ends in a lone CR", "{\"deep\":8\n}\r",
         [](JsonPatch& p) {
             p.defaults = {{{"permissions", "allow"}, Json::array()}, {{"a"}, 1}};
         },
         "{\"deep\":8, \"permissions\":{\"allow\":[]}, \"a\":1\n}\r"},
        {"a repeated owned name: the last is set, the earlier ones go",
         "{\n  \"model\": \"a\",\n  \"x\": 1,\n  \"model\": \"b\",\n  \"x\": 2\n}",
         [](JsonPatch& p) {
             // "x" is repeated too, but the patch does not name it, so both copies stay.
             p.sets.push_back({{"model"}, "c"});
         },
         "{\n  \"x\": 1,\n  \"model\": \"c\",\n  \"x\": 2\n}"},
        {"a repeated name is removed everywhere, so that no earlier one takes effect",
         "{\"env\": {\"K\": 1, \"K\": 2}, \"env\": {\"K\": 3, \"L\": 4, \"K\": 5}}",
         [](JsonPatch& p) {
             // The path leads into the last "env", the one that takes effect, and both K members
             // there go. The earlier "env" is left alone.
             p.clear_scopes.push_back({{"env"}, starts_with("K")});
         },
         "{\"env\": {\"K\": 1, \"K\": 2}, \"env\": {\"L\": 4}}"},
    };
    expect_rows(rows);
}

TEST(JsonPatchOperations, LaterSetsSeeEarlierOnesAndTheRootGrowsWithoutCopying) {
    JsonPatch patch;
    patch.sets.push_back({{"a"}, Json::object({{"x", 1}})});
    // This path goes through the object that the previous set created, so the sets must be applied
    // in order.
    patch.sets.push_back({{"a", "y"}, 2});
    for (int i = 0; i < 40; ++i) patch.sets.push_back({{"k" + std::to_string(i)}, i});
    auto result = read(apply_ok(patch, R"({"big": [[[1]]], "s": "t"})"));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["a"], Json::parse(R"({"x": 1, "y": 2})"));
    EXPECT_EQ((*result)["big"], Json::parse("[[[1]]]"));
    // "big" and "s" from the input, "a", and the 40 numbered keys make 43.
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
    // Columns count characters, not bytes, and a leading byte-order mark is not counted. In {"中",}
    // the brace is column 1, 中 is column 3 and the comma, where a colon was expected, is column 5.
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
             // The string is not replaced by an object to make room for the child; the patch is
             // refused instead.
             p.sets.push_back({{"env", "A"}, 1});
         },
         prefix + " 里的 env 不是对象，为避免覆盖你的配置，没有写入"},
        {"a removal walks through an array", "{\"a\": {\"b\": []}}",
         [](JsonPatch& p) {
             // The message names the first step that is not an object, a.b, and not the full path
             // of the removal.
             p.removals = {{"a", "b", "c", "d"}};
         },
         prefix + " 里的 a.b 不是对象，为避免覆盖你的配置，没有写入"},
        {"a value that cannot be written", "{}",
         [](JsonPatch& p) {
             // A lone lead byte is not UTF-8, so it is writing the new value that fails, not
             // parsing the file.
             p.sets.push_back({{"k"}, "\xC3"});
         },
         "IO 错误: " + prefix + ": a string is not UTF-8 text"},
    };
    for (const auto& row : rows) {
        JsonPatch patch;
        row.build(patch);
        auto result = patch.apply(file, row.input);
        // Must stop here on success, since there would be no error to read below.
        ASSERT_FALSE(result) << row.name;
        EXPECT_EQ(result.error().display(), row.message) << row.name;
    }
}

TEST(JsonPatchErrors, RemovingUnderAMissingParentSucceedsUnchanged) {
    JsonPatch patch;
    patch.removals = {{"env", "A"}};
    patch.value_removals = {{{"env", "B"}, {"x"}}};
    // "env2" merely begins like "env"; keys match whole, and the absent parent is not created.
    EXPECT_EQ(apply_ok(patch, "{\n  \"env2\": 1\n}"), "{\n  \"env2\": 1\n}");
}

}  // namespace
}  // namespace ferrolink::patch::json
