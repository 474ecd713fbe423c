#include <gtest/gtest.h>

#include "apply_diff.h"
#include "diff/diff.h"

namespace ferrolink::diff {
namespace {

TEST(Masked, ShowsAtMostAQuarterOfTheSecret) {
    const struct {
        std::string secret;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"x", "****"},
        {"sk-abcd", "****"},                               // 7 characters: too few to show any
        {"sk-abcde", "s****e"},                            // 8: two
        {"sk-0123456789", "s****89"},                      // 13: three
        {"sk-ant-0123456789abcdefghijkl", "sk-****ijkl"},  // 29: seven, the most
        {"键键键键键键键键", "键****键"},                  // characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(masked(c.secret), c.shown) << c.secret;
    for (std::size_t length = 0; length < 80; ++length) {
        const std::string secret(length, 'k');
        const std::size_t shown = masked(secret).size() - (length == 0 ? 0 : 4);
        EXPECT_LE(shown * 4, length) << length;
    }
}

// The positions of `secret` in `text`, as an adapter would report where it wrote it.
std::vector<TextRange> at(const std::string& text, const std::string& secret,
                          std::size_t occurrence = 0) {
    std::size_t found = text.find(secret);
    for (std::size_t i = 0; i < occurrence; ++i) found = text.find(secret, found + 1);
    return {{found, found + secret.size()}};
}

TEST(UnifiedDiff, MasksTheSecretsOfEachSideWhereTheyAreWritten) {
    // The key "x" also occurs in other words: only its own place is masked.
    const std::string before = "[tui]\ncommand = \"npx\"\ntoken = \"old-key-0123\"\n";
    const std::string after = "[tui]\ncommand = \"npx\"\ntoken = \"x\"\ncontext_window = 1\n";
    const auto before_secrets = at(before, "old-key-0123");
    const auto after_secrets = at(after, "x", 1);
    const FileDiff diff =
        unified_diff({before, before_secrets}, {after, after_secrets}, "a/f", "b/f");
    EXPECT_EQ(diff.text,
              "--- a/f\n+++ b/f\n@@ -1,3 +1,4 @@\n [tui]\n command = \"npx\"\n"
              "-token = \"o****23\"\n+token = \"****\"\n+context_window = 1\n");
    EXPECT_EQ(diff.added, 2u);
    EXPECT_EQ(diff.removed, 1u);
}

TEST(UnifiedDiff, LinesThatDifferOnlyInTheirSecretStillShowAsChanged) {
    const std::string before = "token = \"sk-aaaa-0000-zz\"\n",
                      after = "token = \"sk-bbbb-1111-zz\"\n";
    const auto before_secrets = at(before, "sk-aaaa-0000-zz");
    const auto after_secrets = at(after, "sk-bbbb-1111-zz");
    const FileDiff diff =
        unified_diff({before, before_secrets}, {after, after_secrets}, "a/f", "b/f");
    EXPECT_EQ(diff.text,
              "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-token = \"s****zz\"\n+token = \"s****zz\"\n");
}

TEST(UnifiedDiff, MasksEachLineOfASecretWrittenOverSeveralLines) {
    const std::string before = "a\n";
    const std::string after = "t = \"\"\"\nsk-0123456789\nabcdefghijkl\"\"\"\nb\n";
    const std::size_t begin = after.find("sk-"), end = after.find("\"\"\"\nb");
    const std::vector<TextRange> secrets{{begin, end}};
    const FileDiff diff = unified_diff({before}, {after, secrets}, "a/f", "b/f");
    EXPECT_EQ(diff.text,
              "--- a/f\n+++ b/f\n@@ -1 +1,4 @@\n-a\n+t = \"\"\"\n+s****89\n+a****kl\"\"\"\n+b\n");
    EXPECT_EQ(testing::apply_unified_diff(before, diff.text),
              "t = \"\"\"\ns****89\na****kl\"\"\"\nb\n");
}

}  // namespace
}  // namespace ferrolink::diff
