/*
 * Tests the parts a patch is built on, from small to large: key paths, error texts, text positions
 * and the preparing of settings text, then the running of patch lists. The last group uses an
 * in-memory tree as its engine. Each of its tests starts from the same small tree, runs lists over
 * it and compares the rendered result or the error.
 */
#include "patch/patch.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <unordered_set>

namespace ferrolink::patch {
namespace {

using namespace std::string_literals;

TEST(KeyPath, DisplaysSegmentsJoinedWithDotsAndTheRootByName) {
    EXPECT_EQ(KeyPath{}.display(), "<root>");
    EXPECT_EQ((KeyPath{"env", "ANTHROPIC_MODEL"}).display(), "env.ANTHROPIC_MODEL");
    EXPECT_EQ((KeyPath{"a.b"}).child("").child("c").display(), "a.b..c");
}

// Both paths display as a.b, so the display text can't serve as an identity. Hashing has to agree
// with equality on segments: the set keeps three entries, and a path built with child finds the
// one built from a list.
TEST(KeyPath, SegmentsAreLiteralSoDotsNeverSplitOrMerge) {
    const KeyPath dotted{"a.b"};
    const KeyPath nested{"a", "b"};
    EXPECT_NE(dotted, nested);
    EXPECT_EQ(dotted.display(), nested.display());
    std::unordered_set<KeyPath> owned{dotted, nested, KeyPath{}};
    EXPECT_EQ(owned.size(), 3u);
    EXPECT_TRUE(owned.contains(KeyPath{"a"}.child("b")));
}

TEST(LiveWriteError, DisplayTexts) {
    const std::filesystem::path file = "/home/u/.claude/settings.json";
    struct Row {
        LiveWriteError error;
        std::string text;
    };
    // The reader's message is passed on as it is, so a parse error gives its position twice, in
    // the prefix and in the message.
    const Row rows[] = {
        {{LiveWriteError::Parse{3, 14, file, "expected `:` at line 3 column 14"}},
         "无法解析 /home/u/.claude/settings.json（第 3 行第 14 列）: expected `:` at line 3 column "
         "14"},
        {{LiveWriteError::WrongType{"对象", file, KeyPath{"env"}}},
         "/home/u/.claude/settings.json 里的 env 不是对象，为避免覆盖你的配置，没有写入"},
        {{LiveWriteError::WrongType{"表", "/c/config.toml", KeyPath{}}},
         "/c/config.toml 里的 <root> 不是表，为避免覆盖你的配置，没有写入"},
        {{LiveWriteError::Io{"disk full", file}},
         "IO 错误: /home/u/.claude/settings.json: disk full"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.error.display(), row.text);
}

TEST(TextRules, PositionCountsLineFeedsAndCharacters) {
    struct Row {
        std::string text;
        std::size_t offset;
        TextPosition expected;
    };
    const Row rows[] = {
        {"", 0, {1, 1}},
        {"abc", 3, {1, 4}},
        {"ab\ncd", 3, {2, 1}},
        {"ab\ncd", 2, {1, 3}},
        {"a\r\nb", 3, {2, 1}},
        {"中文x\n\n日本x", 15, {3, 3}},  // characters, not bytes
        {"\xEF\xBB\xBF{", 3, {1, 2}},    // a byte-order mark is one character
    };
    for (const auto& row : rows) {
        EXPECT_EQ(position_of(row.text, row.offset), row.expected) << row.text;
    }
}

TEST(TextRules, InvalidUtf8IsAParseErrorAtItsLineAndColumn) {
    const auto decoded = decode_utf8("/f.json", "{\n\"a\xff\": 1}");
    ASSERT_FALSE(decoded);
    const auto& parse = std::get<LiveWriteError::Parse>(decoded.error().detail);
    EXPECT_EQ(parse.line, 2u);
    EXPECT_EQ(parse.column, 3u);
    EXPECT_EQ(parse.message, "不是 UTF-8 文本");
    EXPECT_EQ(decode_utf8("/f.json", "é").value(), "é");
}

// Byte-order marks × blank content × dialect. Strict JSON sets the marks apart
// before the blank test; VS Code's reading tests the whole file first, so marks
// before nothing are left for its parser to refuse.
TEST(TextRules, SettingsTextSetsTheMarksApartAndReadsBlankAsAnEmptyObject) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Row {
        const char* name;
        std::optional<std::string> contents;
        SettingsDialect dialect;
        std::string marks;
        std::string document;
    };
    // For a mark, a space and a line feed, JSON drops the mark, finds the rest blank and gives {},
    // while JSONC finds the whole text not blank and keeps the space and line feed as the
    // document.
    const Row rows[] = {
        {"absent, JSON", std::nullopt, SettingsDialect::Json, "", "{}"},
        {"absent, JSONC", std::nullopt, SettingsDialect::Jsonc, "", "{}"},
        {"empty, JSON", "", SettingsDialect::Json, "", "{}"},
        {"empty, JSONC", "", SettingsDialect::Jsonc, "", "{}"},
        {"blank, JSON", " \r\n\t", SettingsDialect::Json, "", "{}"},
        {"blank, JSONC", " \r\n\t", SettingsDialect::Jsonc, "", "{}"},
        {"a mark and blanks, JSON", bom + " \n", SettingsDialect::Json, bom, "{}"},
        {"a mark and blanks, JSONC", bom + " \n", SettingsDialect::Jsonc, bom, " \n"},
        {"two marks and blanks, JSON", bom + bom + "\n", SettingsDialect::Json, bom + bom, "{}"},
        {"two marks and blanks, JSONC", bom + bom + "\n", SettingsDialect::Jsonc, bom + bom, "\n"},
        {"a mark and a value, JSON", bom + "{\"a\": 1}", SettingsDialect::Json, bom, "{\"a\": 1}"},
        {"a mark and a value, JSONC", bom + "{}//c", SettingsDialect::Jsonc, bom, "{}//c"},
        {"two marks and a value, JSON", bom + bom + "[]", SettingsDialect::Json, bom + bom, "[]"},
        {"two marks and a value, JSONC", bom + bom + "{}", SettingsDialect::Jsonc, bom + bom, "{}"},
        {"a value, JSON", " {} ", SettingsDialect::Json, "", " {} "},
        {"a mark after a blank is content", " " + bom + "{}", SettingsDialect::Json, "",
         " " + bom + "{}"},
        // Only what JSON itself skips is blank: these reach the parser, which names them.
        {"a form feed, JSON", "\f", SettingsDialect::Json, "", "\f"},
        {"a form feed, JSONC", "\f", SettingsDialect::Jsonc, "", "\f"},
        {"a no-break space after a mark", bom + "\xC2\xA0", SettingsDialect::Json, bom, "\xC2\xA0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto text = settings_text(row.contents, row.dialect);
        EXPECT_EQ(text.marks, row.marks);
        EXPECT_EQ(text.document, row.document);
        // The count is in marks, not bytes: two marks are 6 bytes, and 6 / 3 = 2.
        EXPECT_EQ(text.skipped(), row.marks.size() / bom.size());
    }
}

// A minimal engine over nested ordered maps of strings, to check the order of
// the lists and the walks apart from any file format.
struct Tree;
using TreeNode = std::variant<std::string, std::unique_ptr<Tree>>;
struct Tree {
    // A vector keeps the order of insertion, which the tests compare. Child trees sit behind
    // pointers because the type is still incomplete where the node type is declared.
    std::vector<std::pair<std::string, TreeNode>> members;
};

struct TreeEngine {
    using Container = Tree;
    using Node = TreeNode;
    using Value = std::string;
    static constexpr std::string_view container_name = "box";

    // Gives null when the key is absent. The pointer leads into the tree's vector and may go stale
    // when a member is added or removed there.
    TreeNode* member(Tree& tree, std::string_view key) {
        for (auto& [name, node] : tree.members) {
            if (name == key) return &node;
        }
        return nullptr;
    }
    Tree* as_container(TreeNode& node) {
        auto* child = std::get_if<std::unique_ptr<Tree>>(&node);
        return child ? child->get() : nullptr;
    }
    // Doesn't look for an existing member, so the caller must know the name is free. The returned
    // reference survives later growth of the parent, because the child is allocated on its own.
    Tree& append_container(Tree& tree, std::string_view key) {
        tree.members.emplace_back(std::string(key), std::make_unique<Tree>());
        return *std::get<std::unique_ptr<Tree>>(tree.members.back().second);
    }
    // Copies the names, so a caller can remove members while going through the list.
    std::vector<std::string> keys(Tree& tree) {
        std::vector<std::string> names;
        for (const auto& member : tree.members) names.push_back(member.first);
        return names;
    }
    // The key must not be a view of a name stored in this tree, since erasing moves the members
    // while the comparison still reads it.
    void remove(Tree& tree, std::string_view key) {
        std::erase_if(tree.members, [&](const auto& member) { return member.first == key; });
    }
    // An existing member is overwritten where it stands, a container losing its whole subtree; a
    // new one goes to the end.
    void set(Tree& tree, std::string_view key, const std::string& value) {
        if (TreeNode* node = member(tree, key)) {
            *node = value;
        } else {
            insert(tree, key, value);
        }
    }
    void insert(Tree& tree, std::string_view key, const std::string& value) {
        tree.members.emplace_back(std::string(key), value);
    }
    bool equals(TreeNode& node, const std::string& value) {
        auto* text = std::get_if<std::string>(&node);
        return text && *text == value;
    }
};

// "a=1;env{A=x;B=y}" style rendering, enough to compare whole documents.
std::string render(const Tree& tree) {
    std::string text;
    for (const auto& [name, node] : tree.members) {
        if (!text.empty()) text += ';';
        if (const auto* value = std::get_if<std::string>(&node)) {
            text += name + "=" + *value;
        } else {
            text += name + "{" + render(*std::get<std::unique_ptr<Tree>>(node)) + "}";
        }
    }
    return text;
}

class ApplyLists : public ::testing::Test {
  protected:
    // Gives each test a tree that renders as
    // a=1;env{P_ONE=old;KEEP=old;P_TWO=old;P_THREE=old};s=text.
    ApplyLists() {
        m_engine.insert(m_root, "a", "1");
        Tree& env = m_engine.append_container(m_root, "env");
        for (auto key : {"P_ONE", "KEEP", "P_TWO", "P_THREE"}) m_engine.insert(env, key, "old");
        m_engine.insert(m_root, "s", "text");
    }
    LiveResult<void> run(const PatchLists<std::string>& lists) {
        return apply_lists(m_engine, m_root, lists, "/f");
    }
    // The prefix is captured by copy because the predicate outlives this call. An empty prefix
    // matches every key.
    static KeyPredicate prefixed(std::string prefix) {
        return [prefix](std::string_view key) { return key.starts_with(prefix); };
    }
    TreeEngine m_engine;
    Tree m_root;
};

// P_ONE and P_THREE go and KEEP does not match the prefix. P_TWO matches, but a set names it, so
// it stays and is overwritten.
TEST_F(ApplyLists, ClearScopeSparesOwnedPathsWhichKeepTheirPlace) {
    PatchLists<std::string> lists;
    lists.clear_scopes.push_back({KeyPath{"env"}, prefixed("P_")});
    lists.sets.push_back({KeyPath{"env", "P_TWO"}, "new"});
    ASSERT_TRUE(run(lists));
    EXPECT_EQ(render(m_root), "a=1;env{KEEP=old;P_TWO=new};s=text");
}

TEST_F(ApplyLists, ListsRunInTheirFixedOrder) {
    PatchLists<std::string> lists;
    // A default sees the set before it; a value removal sees both; a removal of
    // an owned path is ignored.
    lists.removals = {KeyPath{"a"}, KeyPath{"env", "KEEP"}};
    lists.sets = {{KeyPath{"a"}, "2"}, {KeyPath{"n", "m"}, "v"}};
    lists.defaults = {{KeyPath{"a"}, "default"}, {KeyPath{"n", "d"}, "d"}};
    // n.d was just added by the defaults with the value d and goes again, so a default does not
    // protect a path. The member a holds the listed 2 but a set owns it, so it stays; s stays
    // because its text is not in the list.
    lists.value_removals = {
        {KeyPath{"n", "d"}, {"x", "d"}}, {KeyPath{"a"}, {"2"}}, {KeyPath{"s"}, {"other"}}};
    ASSERT_TRUE(run(lists));
    EXPECT_EQ(render(m_root), "a=2;env{P_ONE=old;P_TWO=old;P_THREE=old};s=text;n{m=v}");
}

// A clear scope or a removal must not create the parents it walks through, or an empty "missing"
// container would show up in the rendering.
TEST_F(ApplyLists, FindOnAMissingParentDoesNothing) {
    PatchLists<std::string> lists;
    lists.clear_scopes.push_back({KeyPath{"missing"}, prefixed("")});
    lists.removals = {KeyPath{"missing", "deeper", "key"}};
    lists.value_removals = {{KeyPath{"missing", "key"}, {"old"}}};
    const std::string before = render(m_root);
    ASSERT_TRUE(run(lists));
    EXPECT_EQ(render(m_root), before);
}

// The error names the first node on the way that is not a container, not the full path asked for:
// s.deeper.key stops at s. Going on would mean replacing an existing value with a container.
TEST_F(ApplyLists, ANonContainerOnTheWayIsNamedByItsOwnPath) {
    struct Row {
        PatchLists<std::string> lists;
        KeyPath named;
    };
    // The rows share one tree, so each refusal has to leave it as it was for the next.
    std::vector<Row> rows(4);
    rows[0].lists.sets = {{KeyPath{"s", "deeper", "key"}, "v"}};
    rows[0].named = KeyPath{"s"};
    rows[1].lists.removals = {KeyPath{"env", "KEEP", "key"}};
    rows[1].named = KeyPath{"env", "KEEP"};
    rows[2].lists.clear_scopes.push_back({KeyPath{"a"}, prefixed("")});
    rows[2].named = KeyPath{"a"};
    rows[3].lists.defaults = {{KeyPath{"env", "P_ONE", "x"}, "v"}};
    rows[3].named = KeyPath{"env", "P_ONE"};
    for (const auto& row : rows) {
        const auto result = run(row.lists);
        ASSERT_FALSE(result);
        const auto& wrong = std::get<LiveWriteError::WrongType>(result.error().detail);
        EXPECT_EQ(wrong.key, row.named);
        EXPECT_EQ(wrong.expected, "box");
    }
}

// The set is valid by itself, yet a must still be 1, because one bad path refuses the whole patch.
TEST_F(ApplyLists, AnEmptyKeyPathIsRefusedBeforeAnythingChanges) {
    PatchLists<std::string> lists;
    lists.sets = {{KeyPath{"a"}, "changed"}};
    lists.removals = {KeyPath{}};
    const auto result = run(lists);
    ASSERT_FALSE(result);
    EXPECT_EQ(std::get<LiveWriteError::Io>(result.error().detail).error,
              "patch paths must name a key, not the document root");
    EXPECT_EQ(render(m_root).substr(0, 3), "a=1");
}

// A clear scope names the container to search, not a key to remove, so the empty path is allowed
// here. The member a goes, env fails the predicate and s is spared by its set.
TEST_F(ApplyLists, AClearScopeMayNameTheRoot) {
    PatchLists<std::string> lists;
    lists.clear_scopes.push_back({KeyPath{}, [](std::string_view key) { return key != "env"; }});
    lists.sets = {{KeyPath{"s"}, "kept"}};
    ASSERT_TRUE(run(lists));
    EXPECT_EQ(render(m_root), "env{P_ONE=old;KEEP=old;P_TWO=old;P_THREE=old};s=kept");
}

}  // namespace
}  // namespace ferrolink::patch
