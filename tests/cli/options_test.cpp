#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace ferrolink::cli {
namespace {

Result<Options> parse(std::vector<std::string_view> words) {
    return parse_options(words);
}

TEST(ParseOptions, ReadsASelection) {
    auto options = parse({"diff",
                          "--client",
                          "claude",
                          "--station=https://s.example",
                          "--model",
                          "m1",
                          "m2",
                          "--model",
                          "m3",
                          "--default",
                          "m2",
                          "--role",
                          "haiku=m1",
                          "sonnet=m2",
                          "--tool-search",
                          "enabled",
                          "--artifacts",
                          "disabled",
                          "--home",
                          "/tmp/h",
                          "--json"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->command, Command::Diff);
    EXPECT_EQ(options->client, Client::Claude);
    EXPECT_EQ(options->station, "https://s.example");
    EXPECT_EQ(options->models, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(options->default_model, "m2");
    EXPECT_EQ(options->roles,
              (std::map<std::string, std::string>{{"haiku", "m1"}, {"sonnet", "m2"}}));
    EXPECT_EQ(options->tool_search, "enabled");
    EXPECT_EQ(options->artifacts, "disabled");
    EXPECT_EQ(options->web_search, "preserve");
    EXPECT_EQ(options->home, std::filesystem::path("/tmp/h"));
    EXPECT_TRUE(options->json);
}

TEST(ParseOptions, DefaultsToTheFirstModel) {
    auto options =
        parse({"import", "--client", "codex", "--station", "u", "--model", "a", "b", "--yes"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->default_model, "a");
    EXPECT_TRUE(options->yes);
}

TEST(ParseOptions, HelpNeedsNothingElse) {
    auto options = parse({"import", "--help"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_TRUE(options->help);
}

TEST(ParseOptions, RefusesWithOneLineThatNeverRepeatsAValue) {
    const struct {
        std::vector<std::string_view> words;
        std::string message;
    } cases[] = {
        {{"models", "--client", "cursor", "--station", "u"},
         "unknown client; use one of codex, codex-desktop, claude, claude-desktop, claude-vscode"},
        {{"models", "--client", "codex"}, "missing --station URL"},
        {{"models", "--station", "u"}, "missing --client CLIENT"},
        {{"diff", "--client", "codex", "--station", "u"}, "missing --model ID (at least one)"},
        {{"diff", "--client", "codex", "--station", "u", "--model"}, "--model needs a value"},
        {{"status", "--verbose=sk-secret-value"}, "unknown option --verbose"},
        {{"status", "sk-secret-value"}, "unexpected argument in position 1"},
        {{"status", "--client", "codex"}, "--client does not apply to this command"},
        {{"diff", "--client", "codex", "--station", "u", "--model", "m", "--web-search", "sk-x"},
         "unknown value for --web-search; use one of preserve, disabled, cached, live"},
        {{"diff", "--client", "codex", "--station", "u", "--model", "m", "--role", "sk-x"},
         "--role takes ROLE=MODEL, e.g. --role haiku=claude-haiku-4-5"},
        {{"status", "--json=yes"}, "--json takes no value"},
    };
    for (const auto& c : cases) {
        auto options = parse(c.words);
        ASSERT_FALSE(options) << c.message;
        EXPECT_EQ(options.error(), c.message);
        EXPECT_EQ(options.error().find("sk-"), std::string::npos);
    }
}

TEST(ParseOptions, RefusesKeyOptionsSayingWhy) {
    for (std::string_view word :
         {"--key", "--key=sk-secret", "--api-key", "--token=sk-secret", "-k"}) {
        auto options = parse({"models", "--client", "codex", "--station", "u", word, "sk-secret"});
        ASSERT_FALSE(options) << word;
        EXPECT_NE(options.error().find(
                      "is refused: a key on the command line can be read by other users"),
                  std::string::npos);
        EXPECT_EQ(options.error().find("sk-secret"), std::string::npos);
    }
}

}  // namespace
}  // namespace ferrolink::cli
