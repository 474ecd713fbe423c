/*
 * Checks how a secret is masked for display, comparing exact results and then the general rule
 * that at most a quarter of its characters may show. Lengths are counted in characters, so
 * multi-byte ones stay whole.
 */
#include "common/secret_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unicode_text.h"

namespace ferrolink {
namespace {

// A byte that does not decode is stepped over and counts as one character, so the loop always
// advances.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t position = 0; position < text.size(); ++count) {
        char32_t code_point = 0;
        if (!next_code_point(text, position, code_point)) ++position;
    }
    return count;
}

TEST(MaskedSecret, ShowsAtMostAQuarterOfTheCharactersAndNeverCutsOne) {
    struct Case {
        std::string secret;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"", "****"},
        {"abc", "****"},
        {"abcdefg", "****"},
        {"abcdefgh", "a****h"},
        {"sk-e2e-0c1d2e3f", "s****3f"},
        {"0123456789abcdef", "01****ef"},
        {"sk-" + std::string(21, 'x') + "wxyz", "sk-****wxyz"},
        {"sk-" + std::string(45, 'x') + "wxyz", "sk-****wxyz"},
        // Eight characters of two, three and four bytes: one shown at each end, whole.
        {"é密🔑ab密é🔑", "é****🔑"},
    };
    for (const auto& [secret, shown] : cases) {
        EXPECT_EQ(masked_secret(secret), shown) << secret;
        // The four asterisks are not part of the secret. With 15 characters, "s****3f" shows
        // three, and 3 * 4 is within 15; a fourth would need 16.
        const std::size_t visible = characters(shown) - 4;
        EXPECT_LE(visible * 4, characters(secret)) << secret;
    }
}

}  // namespace
}  // namespace ferrolink
