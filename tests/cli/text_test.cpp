/*
 * Checks the helpers behind terminal output against tables of inputs and exact results. Cuts,
 * wrapped lines and table columns are judged in display columns rather than bytes, and
 * display_width, tested first, is what later tests use to confirm that a result fits. Other tests
 * cover turning control characters into visible escapes, the texts in both languages, and the
 * choice of language from the environment.
 */
#include "cli/text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/layout.h"
#include "cli/texts.h"

namespace ferrolink::cli {
namespace {

TEST(DisplayWidth, CountsTheColumnsATerminalGives) {
    // A hex escape takes in as many hex digits as follow it, so the literal is closed after \xFF;
    // a b joined to it would make one out-of-range escape.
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

TEST(Shown, EscapesWhatWouldControlTheTerminal) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain 文本 and café", "plain 文本 and café"},
        {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},  // retitles the terminal
        {"\x1b[2J", "\\x1b[2J"},                               // clears the screen
        {"line\r\nnext\tcell", "line\\r\\nnext\\tcell"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\u009b31m"},                                // the one-byte CSI as U+009B
        {"abc\xE2\x80\xAEgpj.exe", "abc\\u202egpj.exe"},  // right-to-left override
        {"\xE2\x81\xA6isolate\xE2\x81\xA9", "\\u2066isolate\\u2069"},
        {"mark\xE2\x80\x8F", "mark\\u200f"},
        {"bad\xFF\xC3", "bad\\xff\\xc3"},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.shown) << c.shown;
}

TEST(Shown, KeepsTheLinesOfADiff) {
    // Tabs, line feeds and a return directly before a line feed survive. The lone return after -c
    // is escaped, since it would move the cursor back and let later text cover the line.
    EXPECT_EQ(shown_lines("+a\tb\r\n-c\r\x1b[2J\n"), "+a\tb\r\n-c\\r\\x1b[2J\n");
}

TEST(Cut, KeepsTheStartByDisplayWidth) {
    // Nine columns of text and one for the ellipsis make 10. In the next case 模型 and the ellipsis
    // take 5 of the 6 columns, as a third character would make 7.
    EXPECT_EQ(cut_end("claude-sonnet-4-5-20250929", 10), "claude-so…");
    EXPECT_EQ(cut_end("模型模型模型", 6), "模型…");  // a wide character never straddles the cut
    EXPECT_EQ(cut_end("short", 10), "short");
}

TEST(Cut, KeepsTheFileNameAndCutsTheFolderInItsMiddle) {
    // In the first case the 12-column name leaves 18: 8 for the folder's start, 1 for the ellipsis
    // and 9 for the folder's end with its slash.
    const struct {
        std::string path;
        std::size_t width;
        std::string cut;
    } cases[] = {
        {"/home/u/.config/Claude-3p/configLibrary/profile.json", 30,
         "/home/u/…gLibrary/profile.json"},
        {"/home/u/.claude/settings.json", 40, "/home/u/.claude/settings.json"},
        // A name that does not fit beside the ellipsis keeps its end.
        {"/home/u/a-very-long-file-name.json", 12, "…e-name.json"},
        {"/首页/用户/配置/模型.json", 16, "/首…置/模型.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_middle(c.path, c.width), c.cut) << c.path;
        EXPECT_LE(display_width(cut_middle(c.path, c.width)), c.width) << c.path;
    }
}

TEST(Wrap, BreaksAtSpacesAndBetweenWideCharactersWithAHangingIndent) {
    // Width 0 turns wrapping off, and the indents count towards the width: at 12, "  - one two"
    // takes 11 columns and three no longer fits. In 一二三，四 at width 6 the first three characters
    // would fill the line, but the comma may not begin the next one, so 三 moves down with it.
    const struct {
        std::string text;
        std::size_t width;
        std::string first;
        std::string hanging;
        std::string wrapped;
    } cases[] = {
        {"one two three four", 0, "", "", "one two three four\n"},
        {"one two three four", 9, "", "", "one two\nthree\nfour\n"},
        {"one two three four", 12, "  - ", "    ", "  - one two\n    three\n    four\n"},
        // Chinese breaks between characters, never before closing punctuation.
        {"项目设置、组织管理策略和启动命令", 10, "", "",
         "项目设置、\n组织管理策\n略和启动命\n令\n"},
        {"检测到进程继承的服务商环境变量：A。", 8, "", "",
         "检测到进\n程继承的\n服务商环\n境变量：\nA。\n"},
        {"一二三，四", 6, "", "", "一二\n三，四\n"},
        // A word longer than the line stays whole on a line of its own.
        {"see https://relay.example.com/v1/models now", 12, "", "",
         "see\nhttps://relay.example.com/v1/models\nnow\n"},
        {"a\nb", 10, "- ", "  ", "- a\n  b\n"},
    };
    for (const auto& c : cases) {
        const std::string wrapped = wrap(c.text, c.width, c.first, c.hanging);
        EXPECT_EQ(wrapped, c.wrapped) << c.text;
        for (std::size_t at = 0; c.width > 0 && at < wrapped.size();) {
            const std::size_t end = wrapped.find('\n', at);
            const std::string_view line = std::string_view(wrapped).substr(at, end - at);
            // A URL alone on its line may pass the width; a line with a space in it could have
            // been broken, so it gets no exemption.
            if (line.find(' ') != std::string_view::npos || !line.starts_with("http")) {
                EXPECT_LE(display_width(line), c.width) << wrapped;
            }
            at = end + 1;
        }
    }
}

TEST(FormatTable, AlignsColumnsPastWideCharacters) {
    // Width 0 sets no limit. 模型 fills 4 columns just as NAME does, and the empty last cell leaves
    // no trailing spaces.
    const std::string table =
        format_table({{"ID"}, {"NAME"}, {"X"}}, {{"a", "模型", "1"}, {"long-id", "n", ""}}, 0);
    EXPECT_EQ(table,
              "ID       NAME  X\n"
              "a        模型  1\n"
              "long-id  n\n");
}

TEST(FormatTable, CutsTheColumnsThatMayGiveWayToFitTheWidth) {
    const std::vector<Column> columns = {{"ID", Fit::End}, {"NAME", Fit::End}, {"STATE"}};
    const std::vector<Row> rows = {
        {"claude-sonnet-4-5-20250929-thinking", "Claude Sonnet 4.5 Thinking", "supported"},
        {"gpt-5.4", "GPT-5.4", "unknown"}};
    // STATE may not be cut and keeps its 9 columns; with two gaps of 2 that leaves 27, shared as
    // 14 for ID and 13 for NAME.
    const std::string table = format_table(columns, rows, 40);
    EXPECT_EQ(table,
              "ID              NAME           STATE\n"
              "claude-sonnet…  Claude Sonne…  supported\n"
              "gpt-5.4         GPT-5.4        unknown\n");
    EXPECT_EQ(format_table(columns, rows, 0).find("…"), std::string::npos);
    // Columns that may not be cut stay whole even when the table cannot fit.
    EXPECT_EQ(format_table({{"CLIENT"}, {"STATE"}}, {{"claude-desktop", "supported"}}, 10),
              "CLIENT          STATE\nclaude-desktop  supported\n");
}

// Every text of the frame exists in both languages with the same placeholders, and
// the usage texts fit an 80-column terminal.
TEST(Texts, BothLanguagesFillTheSamePlaceholdersAndUsageFits80Columns) {
    // Collects the digits of placeholders such as {0} and sorts them, so a translation may reorder
    // placeholders but not drop or add one.
    auto placeholders = [](std::string_view text) {
        std::string found;
        for (std::size_t at = text.find('{'); at != std::string_view::npos;
             at = text.find('{', at + 1)) {
            if (at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '0' &&
                text[at + 1] <= '9')
                found += text[at + 1];
        }
        std::ranges::sort(found);
        return found;
    };
    // Relies on the Text values running from 0 to Count without gaps; a text added before Count is
    // then covered here too.
    for (std::size_t id = 0; id < static_cast<std::size_t>(Text::Count); ++id) {
        const std::string_view english = text_in(Language::English, static_cast<Text>(id));
        const std::string_view chinese = text_in(Language::Chinese, static_cast<Text>(id));
        EXPECT_FALSE(english.empty()) << id;
        EXPECT_FALSE(chinese.empty()) << id;
        EXPECT_EQ(placeholders(english), placeholders(chinese)) << english;
    }
    // This list is kept by hand: a new usage text is held to 80 columns once it is named here.
    for (Text usage : {Text::UsageTop, Text::UsageStatus, Text::UsageModels, Text::UsageDiff,
                       Text::UsageImport, Text::UsageRestore}) {
        for (Language language : {Language::English, Language::Chinese}) {
            const std::string_view text = text_in(language, usage);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find('\n', at);
                EXPECT_LE(display_width(text.substr(at, end - at)), 80u)
                    << text.substr(at, end - at);
                at = end == std::string_view::npos ? text.size() : end + 1;
            }
        }
    }
}

TEST(Texts, FollowTheLocaleAsTheCLibraryChoosesIt) {
    // An empty string stands for an unset variable. LC_ALL goes before LC_MESSAGES, and that
    // before LANG: C in LC_ALL gives English although the other two say zh_CN. The charset suffix
    // makes no difference, and German falls back to English.
    struct Row {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language language;
    };
    // Being static, it can be read by the lambda below without a capture. It has to point at the
    // row before language_of runs.
    static const Row* current = nullptr;
    const Row rows[] = {
        {"", "", "", Language::English},
        {"", "", "zh_CN.UTF-8", Language::Chinese},
        {"", "zh_TW.UTF-8", "en_US.UTF-8", Language::Chinese},
        {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", Language::English},
        {"zh_CN.GB18030", "", "en_US.UTF-8", Language::Chinese},
        {"", "", "de_DE.UTF-8", Language::English},
    };
    for (const Row& row : rows) {
        current = &row;
        const auto variable = [](const char* name) -> std::string_view {
            const std::string_view which = name;
            if (which == "LC_ALL") return current->lc_all;
            if (which == "LC_MESSAGES") return current->lc_messages;
            if (which == "LANG") return current->lang;
            return "";
        };
        EXPECT_EQ(language_of(variable), row.language) << row.lc_all << row.lc_messages << row.lang;
    }
}

}  // namespace
}  // namespace ferrolink::cli
