/*
 * Checks TOML reading, patching and writing against exact texts, since an edit has to leave the
 * bytes it does not name as they were. Edit rows go through check_edit, which renders the
 * untouched input, applies the patch to the same text and reads the result again. Refused edits
 * and parse errors are compared by their displayed message or by line, column and reader message.
 * The input is passed in as strings, so the tests share no state beyond the constant path.
 */
#include "patch/toml/toml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace ferrolink::patch::toml {
namespace {

// The tests supply the text themselves, so this path matters only in error messages, where the
// expected texts repeat it.
const std::filesystem::path config = "/home/u/.codex/config.toml";

// Passed to a clear scope, which asks it about the keys directly below the scope's table. It gets
// "ollama" and not "ollama.sub": the sub-table goes because its parent does.
bool is_reserved_provider(std::string_view name) {
    return name == "openai" || name == "ollama" || name == "lmstudio";
}

// The entries are written in this order, so the expected texts list name, base_url and
// requires_openai_auth the same way. Setting a whole table replaces its contents: a key such as
// legacy that is not listed here disappears from the old table.
Table provider_table() {
    return Table{{{"name", "ferrolink"},
                  {"base_url", "https://relay.example/v1"},
                  {"requires_openai_auth", false}}};
}

// An absent input differs from an empty one: it skips the round trip and goes to the patch as "no
// file". The expected text is the whole output, not a fragment.
struct EditCase {
    const char* name;
    std::optional<std::string> input;  // none: the file does not exist
    TomlPatch patch;
    std::string expected;
};

// Every row: the untouched input renders back byte for byte, the patch gives
// exactly the expected text, and that text reads again as TOML.
void check_edit(const EditCase& row) {
    // Adds the row's name to each failure below. A failed ASSERT returns from check_edit alone, so
    // the caller's loop goes on with the next row.
    SCOPED_TRACE(row.name);
    if (row.input) {
        auto untouched = parse(config, *row.input);
        ASSERT_TRUE(untouched) << untouched.error().display();
        EXPECT_EQ(untouched->render(), *row.input);
    }
    // The patch gets the raw text again and not the document parsed above, so apply does its own
    // parsing and also covers the missing file.
    auto output = row.patch.apply(config, row.input);
    ASSERT_TRUE(output) << output.error().display();
    EXPECT_EQ(*output, row.expected);
    // Guards against an expected text that is itself wrong: output and expectation could match and
    // still not be TOML.
    auto reread = read(*output);
    EXPECT_TRUE(reread) << reread.error().message;
}

// Builds a patch that holds sets and nothing else. The order of the entries matters: new keys are
// written in the order given, so model_provider comes before approval in the row that adds both.
TomlPatch sets(std::vector<KeyValue<Item>> entries) {
    TomlPatch patch;
    patch.sets = std::move(entries);
    return patch;
}

TEST(TomlPatch, EditsKeepEverythingTheyDoNotName) {
    TomlPatch clear_reserved;
    // The scope names the parent and the predicate picks among its children. openai and ollama go
    // together with ollama.sub and the comment above the openai header, while mine keeps its own
    // comment and header.
    clear_reserved.clear_scopes = {{{"model_providers"}, is_reserved_provider}};
    TomlPatch remove_x;
    // Each entry pairs a key path with what the value has to be for the key to go. The written
    // form counts: a = "x" is removed, while b = 'x' stays although both decode to the same
    // string.
    remove_x.value_removals = {{{"a"}, {"x"}}, {{"b"}, {"x"}}};
    TomlPatch remove_comment_key;
    // The comment "# about b" stands directly above b and goes with it. "# my config" is separated
    // from model by a blank line, so it stays as the file's opening comment.
    remove_comment_key.removals = {{"model"}, {"b"}};
    TomlPatch owned_wins;
    owned_wins.removals = {{"model"}};
    // The same path is both removed and set, and the set wins. The trailing "# c" survives, which
    // shows that the value is replaced on its line and not deleted and added again.
    owned_wins.sets = {{{"model"}, "kept"}};
    TomlPatch defaults;
    // model exists, so its default is dropped without touching the line. web_search is absent and
    // is written after the last root key.
    defaults.defaults = {{{"model"}, "ignored"}, {{"web_search"}, "cached"}};

    // The rows fix where text lands. A new root key goes after the existing root keys and before
    // the first header and its comments, because below a header it would belong to that table. A
    // new table goes to the end after a blank line. A value that replaces several dotted keys
    // takes the place of the first and drops the rest: setting a.b to 5 in { b.c = 1, d = 2, b.e =
    // 3 } gives { b = 5, d = 2 }. Line ends follow the file, so CRLF input gets CRLF in added
    // lines.
    const EditCase rows[] = {
        {"a missing file with a set of model", std::nullopt, sets({{{"model"}, "x"}}),
         "model = \"x\"\n"},
        {"a replaced value keeps spacing and trailing comment",
         "model   =  \"old\"   # note\nother = 1\n", sets({{{"model"}, "new"}}),
         "model   =  \"new\"   # note\nother = 1\n"},
        {"a key inside an inline table stays inline",
         "model_providers = { a = { name = \"x\" } }\n",
         sets({{{"model_providers", "a", "name"}, "y"}}),
         "model_providers = { a = { name = \"y\" } }\n"},
        {"a value replacing an inline sub-table keeps its place", "a = { b = { c = 1 }, d = 2 }\n",
         sets({{{"a", "b"}, 5}}), "a = { b = 5, d = 2 }\n"},
        {"a value replacing dotted keys inside an inline table keeps their place",
         "a = { b.c = 1, d = 2, b.e = 3 }\n", sets({{{"a", "b"}, 5}}), "a = { b = 5, d = 2 }\n"},
        {"an inline table grows and keeps its spacing", "t = { a = 1 } # c\n",
         sets({{{"t", "b"}, 2}}), "t = { a = 1, b = 2 } # c\n"},
        {"an implicit parent gets no header", "model = \"m\"\n",
         sets({{{"model_providers", "ferrolink", "name"}, "ferrolink"}}),
         "model = \"m\"\n\n[model_providers.ferrolink]\nname = \"ferrolink\"\n"},
        {"a clear scope removes reserved tables with the comments above their headers",
         "# file\n\nmodel = \"m\"\n\n# the built-in one\n[model_providers.openai]\nname = "
         "\"OpenAI\"\n\n"
         "# mine\n[model_providers.mine]\nname = \"Mine\" # keep\n\n[model_providers.ollama]\nx = "
         "1\n"
         "[model_providers.ollama.sub]\ny = 2\n\n# tail\n",
         clear_reserved,
         "# file\n\nmodel = \"m\"\n\n# mine\n[model_providers.mine]\nname = \"Mine\" # keep\n\n# "
         "tail\n"},
        {"a whole-table set keeps its header comment and its place",
         "[a]\nx = 1\n\n# relay, written by hand\n[model_providers.ferrolink] # old\nname = "
         "\"old\"\nlegacy = 1\n"
         "[model_providers.ferrolink.extra]\nz = 1\n\n[b]\ny = 2\n",
         sets({{{"model_providers", "ferrolink"}, provider_table()}}),
         "[a]\nx = 1\n\n# relay, written by hand\n[model_providers.ferrolink] # old\nname = "
         "\"ferrolink\"\n"
         "base_url = \"https://relay.example/v1\"\nrequires_openai_auth = false\n\n[b]\ny = 2\n"},
        {"a new table goes after the existing ones",
         "[model_providers.a]\nname = \"A\"\n\n[profiles.p]\nmodel = \"m\"\n",
         sets({{{"model_providers", "ferrolink"}, provider_table()}}),
         "[model_providers.a]\nname = \"A\"\n\n[profiles.p]\nmodel = "
         "\"m\"\n\n[model_providers.ferrolink]\n"
         "name = \"ferrolink\"\nbase_url = \"https://relay.example/v1\"\nrequires_openai_auth = "
         "false\n"},
        {"a value removal compares the written form", "a = \"x\"\nb = 'x'\n", remove_x,
         "b = 'x'\n"},
        {"a removed key takes the comments above it, not the file's opening comment",
         "# my config\n\nmodel = \"m\"\n# about b\nb = 1\nc = 2\n", remove_comment_key,
         "# my config\n\nc = 2\n"},
        {"an owned path is never removed", "model = \"m\" # c\n", owned_wins,
         "model = \"kept\" # c\n"},
        {"defaults fill only absent keys", "model = \"m\"\n", defaults,
         "model = \"m\"\nweb_search = \"cached\"\n"},
        {"a last line without a line end gets one before new keys", "a = 1", sets({{{"b"}, 2}}),
         "a = 1\nb = 2\n"},
        {"CRLF files get CRLF in new lines", "a = 1\r\n[t]\r\nx = 1\r\n",
         sets({{{"t", "y"}, 2}, {{"n", "k"}, true}}),
         "a = 1\r\n[t]\r\nx = 1\r\ny = 2\r\n\r\n[n]\r\nk = true\r\n"},
        {"dotted keys are edited where they stand", "tui.a = 1 # one\ntui.b = 2\n\n[x]\n",
         sets({{{"tui", "a"}, 5}, {{"tui", "c"}, 3}}),
         "tui.a = 5 # one\ntui.b = 2\ntui.c = 3\n\n[x]\n"},
        {"new root keys go before the first table", "a = 1\n\n# t\n[t]\n", sets({{{"b"}, "v"}}),
         "a = 1\nb = \"v\"\n\n# t\n[t]\n"},
        {"an implicit table that receives keys gets its own header", "[a.b]\nx = 1\n",
         sets({{{"a", "y"}, 2}}), "[a.b]\nx = 1\n\n[a]\ny = 2\n"},
        {"a value replacing a table", "[t]\nx = 1\n[u]\n", sets({{{"t"}, 5}}), "t = 5\n[u]\n"},
        {"a value replacing dotted keys takes the line of the first",
         "a = 1\nmodel.name = \"x\" # n\nb = 2\nmodel.effort = \"high\"\nc = 3\n",
         sets({{{"model"}, "gpt"}}), "a = 1\nmodel = \"gpt\"\nb = 2\nc = 3\n"},
        {"a value replacing nested dotted keys stays in its table's lines",
         "[profiles.p]\ntui.model.name = \"x\"\nz = 1\n",
         sets({{{"profiles", "p", "tui", "model"}, "m"}}),
         "[profiles.p]\ntui.model = \"m\"\nz = 1\n"},
        {"a value replacing a table keeps its key's place among new keys",
         "model = \"m\"\n\n[web_search]\nenabled = true\n\n[tui]\nx = 1\n",
         sets({{{"model_provider"}, "f"}, {{"web_search"}, "live"}, {{"approval"}, "never"}}),
         "model = \"m\"\nweb_search = \"live\"\nmodel_provider = \"f\"\napproval = "
         "\"never\"\n\n[tui]\nx = 1\n"},
        {"root keys set after a new table still go before it", std::nullopt,
         sets({{{"model"}, "m"},
               {{"model_providers", "ferrolink"}, provider_table()},
               {{"catalog"}, "/c.json"}}),
         "model = \"m\"\ncatalog = \"/c.json\"\n\n[model_providers.ferrolink]\nname = "
         "\"ferrolink\"\n"
         "base_url = \"https://relay.example/v1\"\nrequires_openai_auth = false\n"},
        {"the byte-order mark stays first", "\xEF\xBB\xBF", sets({{{"a"}, 1}}),
         "\xEF\xBB\xBF"
         "a = 1\n"},
    };
    for (const auto& row : rows) check_edit(row);
}

// A removed entry has to take exactly one comma with it, or the inline table stops being valid.
// Removing the last key drops the comma before it, removing the first drops the one after it, and
// the space or lack of space inside the braces stays. A table that loses its only entry becomes {}
// without inner spaces.
TEST(TomlPatch, RemovalsInsideInlineTablesKeepTheirSpacing) {
    struct Row {
        const char* input;
        const char* key;
        const char* expected;
    };
    const Row rows[] = {
        {"t = { a = 1, b = 2 }\n", "b", "t = { a = 1 }\n"},
        {"t = {a = 1, b = 2}\n", "a", "t = {b = 2}\n"},
        {"t = { a = 1, b = 2, c = 3 }\n", "b", "t = { a = 1, c = 3 }\n"},
        {"t = { a = 1 }\n", "a", "t = {}\n"},
        {"t = { a.x = 1, b = 2, a.y = 3 }\n", "a", "t = { b = 2 }\n"},
    };
    for (const auto& row : rows) {
        TomlPatch patch;
        // The path names a key below t. For "a" in the last row it covers both a.x and a.y,
        // although b stands between them, so only b = 2 remains.
        patch.removals = {{"t", row.key}};
        // The input doubles as the row's name, so a failure shows the text that was edited.
        check_edit({row.input, row.input, patch, row.expected});
    }
}

// ANTHROPIC_MODEL matches the clear scope and is also set. It must keep its line above OTHER: if
// the scope removed it first, the set would add it again at the end of the table. ANTHROPIC_A and
// ANTHROPIC_B match without being set, so they go.
TEST(TomlPatch, ClearScopeKeepsOwnedKeysInPlace) {
    TomlPatch patch;
    patch.clear_scopes = {
        {{"env"}, [](std::string_view key) { return key.starts_with("ANTHROPIC_"); }}};
    patch.sets = {{{"env", "ANTHROPIC_MODEL"}, "new"}};
    check_edit({"owned",
                "[env]\nANTHROPIC_A = 1\nANTHROPIC_MODEL = \"old\"\nOTHER = 2\nANTHROPIC_B = 3\n",
                patch, "[env]\nANTHROPIC_MODEL = \"new\"\nOTHER = 2\n"});
}

// An edit must not replace a user's value just to reach a path below it. The message names the
// shortest prefix that is not a table: for a.b.c with b = [1] it is "a.b", not the full path. An
// array of tables is refused as well, since the path does not say which element is meant.
TEST(TomlPatch, NonTablesOnThePathAreRefusedWithTheirKeyPath) {
    struct Row {
        const char* input;
        KeyPath path;
        const char* key_path;
    };
    const Row rows[] = {
        {"model_providers = \"x\"\n", {"model_providers", "ferrolink", "name"}, "model_providers"},
        {"[[model_providers]]\nname = \"a\"\n",
         {"model_providers", "ferrolink", "name"},
         "model_providers"},
        {"a = { b = [1] }\n", {"a", "b", "c"}, "a.b"},
    };
    for (const auto& row : rows) {
        // A removal fails in the same way as a set. A value of the wrong kind on the path is not
        // treated like an absent parent, which a removal passes over silently.
        for (bool as_set : {true, false}) {
            TomlPatch patch;
            if (as_set) {
                patch.sets = {{row.path, "v"}};
            } else {
                patch.removals = {row.path};
            }
            auto output = patch.apply(config, std::string(row.input));
            ASSERT_FALSE(output);
            EXPECT_EQ(output.error().display(), config.string() + " 里的 " + row.key_path +
                                                    " 不是表，为避免覆盖你的配置，没有写入");
        }
    }
}

// Wide tables are looked up through an index that grows as keys are read and is
// rebuilt after a removal: every key must still be found where it is written.
TEST(TomlPatch, WideTablesFindEveryKeyAcrossGrowthAndRemovals) {
    // Each key holds its own number, so an edit that lands on the wrong line shows in the output.
    std::string text = "[t]\n";
    for (int i = 0; i < 300; ++i)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    TomlPatch patch;
    // Removing the first key and one in the middle shifts the lines behind them. The sets of k17
    // and k299 would go wrong if positions from before the removal were still used.
    patch.removals = {{"t", "k0"}, {"t", "k150"}};
    patch.sets = {{{"t", "k299"}, "last"}, {{"t", "k17"}, "seventeen"}, {{"t", "k300"}, true}};
    // k33 exists, so its default is ignored. k150 counts as absent once the removal has taken it,
    // so the default brings it back, but at the end of the table and not at its old place.
    patch.defaults = {{{"t", "k33"}, "not set"}, {{"t", "k150"}, "back"}};
    auto edited = patch.apply(config, text);
    ASSERT_TRUE(edited.has_value());
    std::string expected = "[t]\n";
    // Starts at 1 because k0 was removed. k150 is skipped here and added last, after k300, since
    // defaults are written after sets.
    for (int i = 1; i < 300; ++i) {
        if (i == 150) continue;
        const std::string value = i == 17    ? "\"seventeen\""
                                  : i == 299 ? "\"last\""
                                             : std::to_string(i);
        expected += "k" + std::to_string(i) + " = " + value + "\n";
    }
    expected += "k300 = true\nk150 = \"back\"\n";
    EXPECT_EQ(*edited, expected);
    // The repeated key comes after 300 others, so the duplicate check has to work on the grown
    // index too, not just in a small table.
    auto duplicate = parse(config, text + "k200 = 1\n");
    ASSERT_FALSE(duplicate.has_value());
    // std::get throws if the error holds another alternative, so a different kind of failure fails
    // the test here.
    EXPECT_EQ(std::get<LiveWriteError::Parse>(duplicate.error().detail).message,
              "duplicate key `k200`");
}

// Removals below missing tables do nothing, and they must not create the missing parents: no
// [agents] or [model_providers] header may appear.
TEST(TomlPatch, AbsentParentsOfRemovalsChangeNothing) {
    TomlPatch patch;
    patch.removals = {{"model_providers", "openai"}, {"agents", "x", "y"}};
    patch.value_removals = {{{"missing", "key"}, {"x"}}};
    check_edit({"absent", "model = \"m\" # c\n", patch, "model = \"m\" # c\n"});
}

TEST(TomlParse, ErrorsCarryTheReaderMessageAndThePosition) {
    struct Row {
        std::string input;
        std::size_t line;
        std::size_t column;
        const char* message;
    };
    const Row rows[] = {
        {"a = 1\nb = \"é\" x\n", 2, 9, "expected the end of the line"},
        {"a = 1\n中文 = \xFF\n", 2, 6, "不是 UTF-8 文本"},
        {"a = 1 # caf\xA9\n", 1, 12, "不是 UTF-8 文本"},
        {"s = 'x\xE4\xB8'\n", 1, 7, "不是 UTF-8 文本"},
        {"k = \"\xF4\x90\x80\x80\"\n", 1, 6, "不是 UTF-8 文本"},
        {"x = = 1\n# \xFF\n", 2, 3, "不是 UTF-8 文本"},
        {"a = 1\na = 2\n", 2, 1, "duplicate key `a`"},
        {"[t]\n[t]\n", 2, 1, "table `t` is already defined"},
        {"x = 9223372036854775808\n", 1, 5, "integer does not fit in 64 bits"},
        {"s = \"abc\n", 1, 5, "unterminated string"},
        {"d = 2023-02-29\n", 1, 13, "day out of range for its month"},
    };
    for (const auto& row : rows) {
        auto document = parse(config, row.input);
        ASSERT_FALSE(document) << row.input;
        // get_if gives null for another alternative, so the assertion below stops the test before
        // the pointer is used.
        const auto* error = std::get_if<LiveWriteError::Parse>(&document.error().detail);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->line, row.line) << row.input;
        EXPECT_EQ(error->column, row.column) << row.input;
        EXPECT_EQ(error->message, row.message);
    }
    // Even an empty patch parses the text, so a broken file is an error when there is nothing to
    // change. The value is missed at column 5, just behind the space that follows the equals sign.
    const auto text = TomlPatch{}.apply(config, std::string("a = \n")).error().display();
    EXPECT_EQ(text,
              "无法解析 " + config.string() + "（第 1 行第 5 列）: expected a value after \"=\"");
}

TEST(TomlRead, GetDecodesValuesAtAPath) {
    // The backslash at the end of the opening line swallows the line break and the blanks after
    // it, so s decodes to "joined é" without leading spaces. The second [[bin]] has no keys and
    // still adds an element.
    auto document = read(
        "model = \"m\"\neffort = 3\n[model_providers.ferrolink]\nbase_url = 'https://r/v1'\n"
        "s = \"\"\"\\\n   joined \\u00e9\"\"\"\nwhen = 1979-05-27 07:32:00.5-07:00\n[[bin]]\nn = "
        "1\n[[bin]]\n");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->get({"model"}), Value("m"));
    EXPECT_EQ(document->get({"effort"}), Value(3));
    EXPECT_EQ(document->get({"model_providers", "ferrolink", "base_url"}), Value("https://r/v1"));
    EXPECT_EQ(document->get({"model_providers", "ferrolink", "s"}), Value("joined é"));
    // The date is written with a space before the time and comes back with a T, so to_string gives
    // a normal form and not the source text. The fraction stays .5, without padding.
    EXPECT_EQ(document->get({"model_providers", "ferrolink", "when"})->as<Datetime>()->to_string(),
              "1979-05-27T07:32:00.5-07:00");
    // An array of tables reads as an ordinary array of inline tables, so callers need no separate
    // case for the [[bin]] spelling.
    EXPECT_EQ(document->get({"bin"}), Value(Array{InlineTable{{"n", 1}}, InlineTable{}}));
    // A path that runs through a string gives no value, like an absent key. Reading does not tell
    // the two apart, while patching refuses the first.
    EXPECT_FALSE(document->get({"model", "deeper"}));
    EXPECT_FALSE(document->get({"absent"}));
}

TEST(TomlWrite, NewValuesUseTheDefaultFormatting) {
    struct Row {
        Value value;
        const char* text;
    };
    const Row rows[] = {
        {"a \"q\" \\ \t\n\x01\x7F é", R"("a \"q\" \\ \t\n\u0001\u007F é")"},
        {std::int64_t{-42}, "-42"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1e300, "1e+300"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
        {false, "false"},
        {Array{1, "two", Array{}}, "[1, \"two\", []]"},
        {InlineTable{{"bare-key_1", 1}, {"needs quotes", InlineTable{}}, {"", true}},
         "{ bare-key_1 = 1, \"needs quotes\" = {}, \"\" = true }"},
        {Datetime{DatetimeKind::LocalTime, 0, 0, 0, 7, 5, 0, 120'000'000, 0}, "07:05:00.12"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(to_toml(row.value), row.text);
        auto reread = read("x = " + to_toml(row.value));
        ASSERT_TRUE(reread) << row.text;
        // The nan row passes only because Value's comparison takes two NaNs as equal, unlike == on
        // two doubles.
        EXPECT_EQ(reread->get({"x"}), row.value) << row.text;
    }
}

}  // namespace
}  // namespace ferrolink::patch::toml
