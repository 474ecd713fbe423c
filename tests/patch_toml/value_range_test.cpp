/*
 * Checks where a value stands inside a text, by cutting the reported range out and comparing the
 * piece. value_range refers to the text a document was read from and gives nothing for a value
 * that an edit has replaced. render_placing covers that case: it renders the edited document and
 * gives the ranges in the new text. The order in which keys lists a table's entries is checked
 * here too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "patch/toml/toml.h"

namespace ferrolink::patch::toml {
namespace {

struct RangeCase {
    const char* name;
    std::string text;
    KeyPath path;
    /// The text at the range; nothing when there is no range.
    std::optional<std::string> value;
};

// A range is half-open and counted in bytes. For token = "sk-1" it runs from 9 to 13, inside the
// quotes, while an integer is covered whole, as in 0x1F. The range shows source text and not the
// decoded value: the line break after an opening """ is part of it, although TOML drops that break
// when decoding.
TEST(ValueRange, PlacesTheValueInTheTextItWasReadFrom) {
    const RangeCase cases[] = {
        {"a basic string inside its quotes", "token = \"sk-1\"  # note\n", {"token"}, "sk-1"},
        {"a literal string", "token = 'sk-\\1'\n", {"token"}, "sk-\\1"},
        {"a multi-line string", "token = \"\"\"\nab\ncd\"\"\"\n", {"token"}, "\nab\ncd"},
        {"a multi-line literal string", "token = '''x'''\n", {"token"}, "x"},
        {"an integer whole", "n = 0x1F\n", {"n"}, "0x1F"},
        {"under a table header",
         "[p.q]\ntoken = \"a\"\n[r]\ntoken = \"b\"\n",
         {"p", "q", "token"},
         "a"},
        {"through dotted keys", "p.q.token = \"a\"\n", {"p", "q", "token"}, "a"},
        {"inside an inline table",
         "p = { q = { token = \"a\" }, token = \"b\" }\n",
         {"p", "q", "token"},
         "a"},
        {"a quoted key", "[p.\"my relay\"]\ntoken = \"a\"\n", {"p", "my relay", "token"}, "a"},
        {"a table has no value", "[p]\ntoken = \"a\"\n", {"p"}, std::nullopt},
        {"a missing key", "token = \"a\"\n", {"other"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto document = read(c.text);
        ASSERT_TRUE(document.has_value()) << c.name;
        const auto range = document->value_range(c.path);
        std::optional<std::string> value;
        // Without a range, value stays empty, so the rows for a table and a missing key compare
        // nothing with nothing.
        if (range) value = c.text.substr(range->begin, range->end - range->begin);
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// A key counts from its first appearance. p is listed before q because [p.x] already implies it,
// and the later [p] does not move it. Dotted keys add just their first part below the table they
// stand in, so p.z.k under [p.y] adds nothing to the list for p.
TEST(Keys, ListsATablesKeysInOrderWhereverItIsWritten) {
    auto document = read("a = 1\n[p.x]\nk = 1\n[q]\n[p.y]\np.z.k = 2\n[p]\ninline = { b = 1 }\n");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->keys({}), (std::vector<std::string>{"a", "p", "q"}));
    EXPECT_EQ(document->keys({"p"}), (std::vector<std::string>{"x", "y", "inline"}));
    EXPECT_EQ(document->keys({"p", "inline"}), std::vector<std::string>{"b"});
    // A plain value and a missing path both give an empty list, so the result cannot tell either
    // from an empty table.
    EXPECT_EQ(document->keys({"a"}), std::vector<std::string>{});
    EXPECT_EQ(document->keys({"none"}), std::vector<std::string>{});
}

TEST(ValueRange, HasNoRangeForAValueAnEditReplaced) {
    auto document = read("token = \"old\"\n");
    ASSERT_TRUE(document.has_value());
    TomlPatch patch;
    patch.sets = {{{"token"}, "new"}};
    // apply_to changes the document itself, so the range is asked of the edited object. The old
    // offsets would still point at "old" in the source text, which is no longer the value.
    ASSERT_TRUE(patch.apply_to("config.toml", *document).has_value());
    EXPECT_EQ(document->value_range({"token"}), std::nullopt);
}

TEST(RenderPlacing, PlacesValuesInTheRenderedTextAsValueRangeDoesInTheTextRead) {
    auto document = read(
        "# head\ntoken = \"old\"  # note\n[p]\ninline = { q = { token = '''x''' }, n = 7 }\n"
        "[r]\ntoken = \"\"\"kept\"\"\"\n");
    ASSERT_TRUE(document.has_value());
    TomlPatch patch;
    // The new values are longer than those they replace, and token comes first in the file.
    // Untouched values such as n and kept therefore move, and offsets from the reading would miss
    // them in the rendered text. s is a new table that has no place in the source at all.
    patch.sets = {{{"token"}, "sk-new"},
                  {{"p", "inline", "q", "token"}, "sk-inline"},
                  {{"s"}, Table{{{"token", "sk-table"}}}}};
    ASSERT_TRUE(patch.apply_to("config.toml", *document).has_value());
    const KeyPath paths[] = {{"token"},
                             {"p", "inline", "q", "token"},
                             {"p", "inline", "n"},
                             {"r", "token"},
                             {"s", "token"},
                             {"s"},
                             {"missing"}};
    // The ranges come back in the order of the paths, one for each. A table or a missing key keeps
    // its slot with no range, so results can be matched by index.
    const auto rendering = document->render_placing(paths);
    // Tracking the ranges must not alter the output, so the text has to equal a plain render.
    EXPECT_EQ(rendering.text, document->render());
    std::vector<std::optional<std::string>> shown;
    for (const auto& range : rendering.ranges) {
        if (range) {
            shown.push_back(rendering.text.substr(range->begin, range->end - range->begin));
        } else {
            shown.push_back(std::nullopt);
        }
    }
    EXPECT_EQ(shown,
              (std::vector<std::optional<std::string>>{"sk-new", "sk-inline", "7", "kept",
                                                       "sk-table", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace ferrolink::patch::toml
