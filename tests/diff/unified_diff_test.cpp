#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "apply_diff.h"
#include "diff/diff.h"

namespace ferrolink::diff {
namespace {

struct DiffCase {
    const char* name;
    std::string before;
    std::string after;
    std::string hunks;  // the expected diff without its two header lines
};

// The expected hunks are those `diff -u` prints for the same pair of files.
const std::vector<DiffCase> diff_cases = {
    {"equal texts have no diff", "a\nb\n", "a\nb\n", ""},
    {"a new file", "", "x\n", "@@ -0,0 +1 @@\n+x\n"},
    {"a removed file", "x\n", "", "@@ -1 +0,0 @@\n-x\n"},
    {"a line added after the only one", "x\n", "x\ny\n", "@@ -1 +1,2 @@\n x\n+y\n"},
    {"three lines of context on each side", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
     "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n", "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
    {"the last line gains its newline", "a\nb", "a\nb\n",
     "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
    {"the last line loses its newline", "a\nb\n", "a\nb",
     "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
    {"changes six lines apart share a hunk", "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
     "one\n2\n3\n4\n5\n6\n7\nEIGHT\n9\n",
     "@@ -1,9 +1,9 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+EIGHT\n 9\n"},
    {"changes further apart get a hunk each",
     "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n",
     "one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\nsixteen\n",
     "@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -13,4 +13,4 @@\n 13\n 14\n 15\n-16\n+sixteen\n"},
};

TEST(UnifiedDiff, PrintsWhatDiffUPrints) {
    for (const DiffCase& c : diff_cases) {
        // Equal texts must give an empty string, not a pair of headers without hunks.
        const std::string expected = c.hunks.empty() ? "" : "--- a/f\n+++ b/f\n" + c.hunks;
        EXPECT_EQ(unified_diff({c.before}, {c.after}, "a/f", "b/f").text, expected) << c.name;
    }
}

// Texts of lines drawn from a small alphabet, so that matches are frequent and ambiguous;
// the last of the alphabet, without a newline, may end the text. The second alphabet's
// lines end and begin alike, so that texts share bytes across line boundaries.
const std::vector<std::vector<std::string>> alphabets = {
    {"a\n", "b\n", "c\n", "{\n", "}\n", "a"},
    {"ab\n", "b\n", "bab\n", "\n", "abab\n", "ab"},
};

std::string random_text(std::mt19937& random, const std::vector<std::string>& lines) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < count; ++i) {
        text += lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 2)(random)];
    }
    if (random() % 4 == 0) text += lines.back();
    return text;
}

// Lines keep their newline, so an "a" with one and an "a" without count as different lines, as
// they do in a diff.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The fewest lines a diff can add and remove: both sizes less twice the longest common subsequence.
std::size_t shortest_edit(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // `common[i][j]` is the length of the longest common subsequence of the lines from i and from
    // j onwards. The extra row and column of zeros stand for empty remainders, so filling runs
    // backwards.
    std::vector<std::vector<std::size_t>> common(a.size() + 1,
                                                 std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    // For {a, b} and {a, c} the common length is 1, so 2 + 2 - 2 = 2: one removal and one
    // addition.
    return a.size() + b.size() - 2 * common[0][0];
}

std::size_t edited_lines(const std::string& diff) {
    std::size_t count = 0;
    for (const std::string& line : lines_of(diff)) {
        // A removed line whose text begins with "-- " would look like a header here, but the
        // alphabet above has no such line.
        const bool header = line.starts_with("--- ") || line.starts_with("+++ ");
        if (!header && (line.starts_with('-') || line.starts_with('+'))) ++count;
    }
    return count;
}

// Whether a removed line follows an added one with no context between them.
bool interleaved(const std::string& diff) {
    bool after_addition = false;
    for (const std::string& line : lines_of(diff)) {
        if (line.starts_with('-') && !line.starts_with("--- ") && after_addition) return true;
        // Anything but an added line clears the flag, so `-a +b -c` is interleaved and `-a -c +b`
        // is not.
        after_addition = line.starts_with('+') && !line.starts_with("+++ ");
    }
    return false;
}

TEST(UnifiedDiff, AppliesBackToTheNewTextWithTheFewestEdits) {
    std::mt19937 random(20261216);
    for (int run = 0; run < 1000; ++run) {
        const auto& alphabet = alphabets[run % alphabets.size()];
        const std::string before = random_text(random, alphabet);
        const std::string after =
            run % 3 == 0 ? before + random_text(random, alphabet) : random_text(random, alphabet);
        const FileDiff diff = unified_diff({before}, {after}, "a/f", "b/f");
        EXPECT_EQ(testing::apply_unified_diff(before, diff.text), after) << before << "\n=>\n"
                                                                         << after;
        EXPECT_EQ(edited_lines(diff.text), shortest_edit(lines_of(before), lines_of(after)))
            << diff.text;
        EXPECT_EQ(diff.added + diff.removed, edited_lines(diff.text)) << diff.text;
        EXPECT_FALSE(interleaved(diff.text)) << diff.text;
    }
}

std::string numbered_lines(const std::string& tag, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += tag + std::to_string(i) + "\n";
    return text;
}

// `count` lines drawn from `alphabet` distinct ones: few distinct lines make matches
// everywhere, so the search is at its most expensive and gives up at its cost bound.
std::string lines_from(std::mt19937& random, int count, int alphabet) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(std::uniform_int_distribution<int>(0, alphabet - 1)(random)) + "\n";
    }
    return text;
}

// Every line of `text`, in turn kept, dropped, replaced or followed by a new one.
std::string edited(std::mt19937& random, const std::string& text, int percent) {
    std::string result;
    int added = 0;
    for (const std::string& line : lines_of(text)) {
        const int roll = std::uniform_int_distribution<int>(0, 299)(random);
        if (roll >= 3 * percent) {
            result += line;
        } else if (roll >= 2 * percent) {
            result += "new " + std::to_string(added++) + "\n" + line;
        } else if (roll >= percent) {
            result += "replaced " + std::to_string(added++) + "\n";
        }
    }
    return result;
}

// Inputs too large for the fewest edits to be checked, built where the search takes its
// shortcuts or reaches its bound: each diff must still give exactly the new text back.
TEST(UnifiedDiff, LargeAndAdversarialInputsStillApply) {
    std::mt19937 random(20270104);
    const std::string numbered = numbered_lines("line ", 4000);
    std::string shuffled_lines = numbered;
    {
        std::vector<std::string> lines = lines_of(numbered);
        std::ranges::shuffle(lines, random);
        shuffled_lines.clear();
        for (const std::string& line : lines) shuffled_lines += line;
    }
    const std::string few = lines_from(random, 6000, 3);
    struct Pair {
        const char* name;
        std::string before;
        std::string after;
    };
    const Pair pairs[] = {
        {"every line changed", numbered, numbered_lines("other ", 4000)},
        {"every line changed, one more", numbered, numbered_lines("other ", 4001)},
        {"the lines shuffled", numbered, shuffled_lines},
        {"five percent edited", numbered, edited(random, numbered, 5)},
        {"half edited", numbered, edited(random, numbered, 50)},
        {"three distinct lines, unrelated", few, lines_from(random, 6000, 3)},
        {"three distinct lines, a third edited", few, edited(random, few, 33)},
        {"two distinct lines against one", lines_from(random, 5000, 2), std::string(7000, 'x')},
        {"one line repeated, longer", std::string(3000, '\n'), std::string(9000, '\n')},
        {"unique lines among repeated ones", few + numbered + few, numbered + few + numbered},
        {"no final newline", numbered + "end", few + "end"},
    };
    for (const Pair& pair : pairs) {
        const FileDiff diff = unified_diff({pair.before}, {pair.after}, "a/f", "b/f");
        EXPECT_EQ(testing::apply_unified_diff(pair.before, diff.text), pair.after) << pair.name;
        EXPECT_EQ(diff.added + diff.removed, edited_lines(diff.text)) << pair.name;
        EXPECT_FALSE(interleaved(diff.text)) << pair.name;
    }
}

// Below the cost bound the shortcuts lose nothing: still the fewest edits, on texts whose
// lines repeat, occur on one side only, or start and end alike.
TEST(UnifiedDiff, MidSizedInputsKeepTheFewestEdits) {
    std::mt19937 random(20270105);
    for (int run = 0; run < 60; ++run) {
        const int alphabet = std::uniform_int_distribution<int>(2, 40)(random);
        const std::string shared = lines_from(random, 20, alphabet);
        const std::string before = shared + lines_from(random, 150, alphabet) + shared;
        const std::string after = run % 2 == 0 ? shared + lines_from(random, 180, alphabet) + shared
                                               : edited(random, before, 20);
        const FileDiff diff = unified_diff({before}, {after}, "a/f", "b/f");
        EXPECT_EQ(testing::apply_unified_diff(before, diff.text), after) << run;
        EXPECT_EQ(edited_lines(diff.text), shortest_edit(lines_of(before), lines_of(after))) << run;
    }
}

}  // namespace
}  // namespace ferrolink::diff
