/*
 * Checks how a list of words becomes one of three things: the options of a command, a start of the
 * window or the bridge, or a usage error. Most tests go through the local parse, which turns a
 * window or bridge start into an error, while those about the choice between them call
 * parse_options directly. Refusals are compared as whole messages, so their wording is fixed here.
 * Several tables also make sure that a word which could be a key is not repeated in the answer.
 */
#include "cli/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <variant>
#include <vector>

namespace ferrolink::cli {
namespace {

// The frame's texts follow the locale; these tests read the English ones.
const bool english = ::setenv("LC_ALL", "C", 1) == 0;

// What the command line itself answers; the window and the bridge are a launch of their own.
std::expected<Options, UsageError> parse(std::vector<std::string_view> words) {
    auto launch = parse_options(words);
    // A usage error passes through unchanged, so the tables below compare the parser's own
    // message.
    if (!launch) return std::unexpected(launch.error());
    // A window or bridge start becomes an error with a text of its own. A test that expected a
    // command then fails on its comparison, rather than on an exception from std::get.
    if (!std::holds_alternative<Options>(*launch)) {
        return std::unexpected(UsageError{{}, "starts the window or the bridge"});
    }
    return std::get<Options>(*launch);
}

// Mixes the ways of giving values: after "=", as the next word, several after one option, and the
// same option twice.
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
    // ASSERT, because the checks below read through `options`, which holds no value after an
    // error.
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->command, Command::Diff);
    EXPECT_EQ(options->client, Client::Claude);
    EXPECT_EQ(options->station, "https://s.example");
    // A repeated --model adds to the list and doesn't replace it: m1 and m2 from the first, then
    // m3.
    EXPECT_EQ(options->models, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(options->default_model, "m2");
    EXPECT_EQ(options->roles,
              (std::map<std::string, std::string>{{"haiku", "m1"}, {"sonnet", "m2"}}));
    EXPECT_EQ(options->tool_search, "enabled");
    EXPECT_EQ(options->artifacts, "disabled");
    // Not given above, so this is the default: leave the client's web search setting as it is.
    EXPECT_EQ(options->web_search, "preserve");
    EXPECT_EQ(options->home, std::filesystem::path("/tmp/h"));
    EXPECT_TRUE(options->json);
}

// The list after --model ends at the next option, so --yes is not taken for a third model. With no
// --default the first id, "a", is used.
TEST(ParseOptions, DefaultsToTheFirstModel) {
    auto options =
        parse({"import", "--client", "codex", "--station", "u", "--model", "a", "b", "--yes"});
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->default_model, "a");
    EXPECT_TRUE(options->yes);
}

// An import would otherwise need a client and a station; asking for help has to win over those
// checks.
TEST(ParseOptions, HelpNeedsNothingElse) {
    auto options = parse({"import", "--help"});
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_TRUE(options->help);
}

// The options on both sides of the command form one set. --model takes only m1 before `diff` and
// adds m2 after it, giving m1, m2 and m1 as the default. Were it to take several words there,
// `diff` would be read as a model.
TEST(ParseOptions, TakesOptionsBeforeTheCommandToo) {
    auto options = parse({"--home", "/tmp/h", "--json", "--client", "codex", "--model", "m1",
                          "diff", "--station", "u", "--model", "m2"});
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->command, Command::Diff);
    EXPECT_EQ(options->home, std::filesystem::path("/tmp/h"));
    EXPECT_TRUE(options->json);
    EXPECT_EQ(options->models, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(options->default_model, "m1");

    // Before the command an option takes one value, so the next word is the command.
    auto status = parse({"--home", "h", "status"});
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->command, Command::Status);
}

// With no command, --home alone still opens the window, while --json alone belongs to the command
// line. Misspelled words count as command line too, so that they are answered with a message and
// no window opens.
TEST(ParseOptions, TellsTheCommandLineFromTheWindow) {
    const struct {
        std::vector<std::string_view> words;
        bool command_line;
    } cases[] = {
        {{}, false},
        {{"--home", "/tmp/h"}, false},
        {{"--bridge", "--home", "/tmp/h"}, false},
        {{"--dev", "--automation"}, false},
        {{"status"}, true},
        {{"--home", "/tmp/h", "status"}, true},
        {{"--help"}, true},
        {{"--version"}, true},
        {{"stauts"}, true},
        {{"--frobnicate"}, true},
        {{"--json"}, true},
        {{"--bridge", "sk-secret-value"}, true},
        {{"--bridge", "--dev"}, true},
    };
    for (const auto& c : cases) {
        auto launch = parse_options(c.words);
        // An error counts as the command line, because that is where it gets reported. So
        // {"stauts"} passes through !launch and {"status"} through the variant.
        EXPECT_EQ(!launch || std::holds_alternative<Options>(*launch), c.command_line)
            << (c.words.empty() ? "" : c.words.front());
    }
}

// In these rows test_mode is true exactly where --home is given, for the window and the bridge
// alike. It has no word of its own in the table.
TEST(ParseOptions, StartsTheWindowOrTheBridgeWithTheirOptions) {
    const struct {
        std::vector<std::string_view> words;
        bool bridge, test_mode, dev_server, automation;
        std::optional<std::filesystem::path> home;
    } cases[] = {
        {{}, false, false, false, false, std::nullopt},
        {{"--dev"}, false, false, true, false, std::nullopt},
        {{"--automation", "--home", "/tmp/h"}, false, true, false, true, "/tmp/h"},
        {{"--bridge"}, true, false, false, false, std::nullopt},
        {{"--home", "/tmp/h", "--bridge"}, true, true, false, false, "/tmp/h"},
    };
    for (const auto& c : cases) {
        // Names the row by its first word in any failure below. The empty row has to be tested for
        // first, since front() needs an element.
        SCOPED_TRACE(c.words.empty() ? "" : c.words.front());
        auto launch = parse_options(c.words);
        ASSERT_TRUE(launch) << launch.error().message;
        // get_if yields null when the launch holds command options, so the wrong kind fails the
        // assertion below instead of throwing.
        const auto* start = std::get_if<desktop::Start>(&*launch);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->bridge, c.bridge);
        EXPECT_EQ(start->window.test_mode, c.test_mode);
        EXPECT_EQ(start->window.dev_server, c.dev_server);
        EXPECT_EQ(start->window.automation, c.automation);
        EXPECT_EQ(start->home, c.home);
    }
    // Either window option is refused beside --bridge, and the message names both, although only
    // --automation was given here.
    auto both = parse_options(std::vector<std::string_view>{"--bridge", "--automation"});
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message, "--dev and --automation concern the window, not --bridge");
}

TEST(ParseOptions, ReadsTheKeysCommandAndTheKeptKeyFlags) {
    // The action may come after an option: --home takes just one value, so `forget` is left over
    // as the action of `keys`.
    auto forget = parse({"keys", "--home", "/tmp/h", "forget", "--station", "https://s.example"});
    ASSERT_TRUE(forget) << forget.error().message;
    EXPECT_EQ(forget->command, Command::Keys);
    EXPECT_EQ(forget->keys_action, "forget");
    EXPECT_EQ(forget->station, "https://s.example");
    auto import =
        parse({"import", "--client", "codex", "--station", "u", "--model", "m", "--remember-key"});
    ASSERT_TRUE(import) << import.error().message;
    EXPECT_TRUE(import->remember_key);
    auto saved =
        parse({"diff", "--client", "codex", "--station", "u", "--model", "m", "--saved-key"});
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_TRUE(saved->saved_key);
}

// Positions count from 1 and include the command: the stray word in {"status", "sk-secret-value"}
// is in position 2, the one after "keys list" in position 3. A plain lower-case option name such
// as --verbose is repeated without its value, while --Sk-Secret-Value1 is given by position only.
TEST(ParseOptions, RefusesWithOneLineThatNeverRepeatsAValue) {
    const struct {
        std::vector<std::string_view> words;
        std::string message;
    } cases[] = {
        {{"models", "--client", "cursor", "--station", "u"},
         "unknown client; use one of codex, codex-desktop, claude, claude-desktop, claude-vscode"},
        {{"models", "--client", "codex"}, "missing --station URL"},
        {{"models", "--station", "u"}, "missing --client CLIENT"},
        {{"diff", "--client", "codex", "--station", "u", "--default", "m"},
         "--default, --role, --tool-search, --web-search and --artifacts need --model ID"},
        {{"diff", "--client", "codex", "--station", "u", "--model"}, "--model needs a value"},
        {{"diff", "--client=", "--station", "u", "--model", "m"}, "--client has an empty value"},
        {{"status", "--verbose=sk-secret-value"}, "unknown option --verbose"},
        {{"status", "sk-secret-value"}, "unexpected argument in position 2"},
        {{"status", "--client", "codex"}, "--client does not apply to this command"},
        {{"status", "--bridge"}, "--bridge is an option of the window, not of a command"},
        {{"--json"},
         "--json needs one of the commands status, models, diff, import, restore, keys, switch"},
        {{"diff", "--client", "codex", "--station", "u", "--model", "m", "--web-search", "sk-x"},
         "unknown value for --web-search; use one of preserve, disabled, cached, live"},
        {{"diff", "--client", "codex", "--station", "u", "--model", "m", "--role", "sk-x"},
         "--role takes ROLE=MODEL, e.g. --role haiku=claude-haiku-4-5"},
        {{"status", "--json=yes"}, "--json takes no value"},
        // Anything that could be a key is named by its position only.
        {{"--bridge", "sk-secret-value"},
         "unexpected argument in position 2; the commands are status, models, diff, import, "
         "restore, keys, switch"},
        {{"status", "--Sk-Secret-Value1"}, "unknown option in position 2"},
        {{"status", "-xsk-secret-value"}, "unknown option in position 2"},
        {{"status", "--"}, "unknown option in position 2"},
        {{"keys"}, "missing or unknown action: use list or forget"},
        {{"keys", "sk-secret-value"}, "missing or unknown action: use list or forget"},
        {{"keys", "list", "sk-secret-value"}, "unexpected argument in position 3"},
        {{"keys", "forget"}, "missing --station URL"},
        {{"keys", "list", "--station", "u"}, "--station applies to keys forget only"},
        {{"diff", "--client", "codex", "--station", "u", "--model", "m", "--remember-key"},
         "--remember-key does not apply to this command"},
        {{"models", "--client", "codex", "--station", "u", "--saved-key", "--key-stdin"},
         "--saved-key uses the kept key; it goes with neither --key-stdin nor --remember-key"},
    };
    for (const auto& c : cases) {
        auto options = parse(c.words);
        // error() may only be read when there is no value, so a row that parses after all has to
        // stop the test here.
        ASSERT_FALSE(options) << c.message;
        EXPECT_EQ(options.error().message, c.message);
        EXPECT_EQ(options.error().message.find("sk-"), std::string::npos);
        // The first letter is left out so that both "secret" and "Secret" are caught. The "sk-"
        // check would miss the capitalised row.
        EXPECT_EQ(options.error().message.find("ecret"), std::string::npos);
    }
}

// A mistyped command or option is repeated beside the suggestion. A mistyped value, such as the
// client "cladue" or the mode "cahced", is not: only the known word it resembles appears.
// --key-stdn begins like the refused --key, but must get the suggestion --key-stdin and not the
// refusal tested below.
TEST(ParseOptions, SuggestsTheNearestCommandOptionClientOrMode) {
    const struct {
        std::vector<std::string_view> words;
        std::string message;
    } cases[] = {
        {{"stauts"}, "unknown command 'stauts' (did you mean 'status'?)"},
        {{"--home", "h", "dif"}, "unknown command 'dif' (did you mean 'diff'?)"},
        {{"status", "--hoem", "h"}, "unknown option --hoem (did you mean --home?)"},
        {{"diff", "--client", "codex", "--station", "u", "--model", "m", "--tool-serach", "auto"},
         "unknown option --tool-serach (did you mean --tool-search?)"},
        {{"models", "--client", "cladue", "--station", "u"},
         "unknown client (did you mean 'claude'?); use one of codex, codex-desktop, claude, "
         "claude-desktop, claude-vscode"},
        {{"diff", "--client", "codex", "--station", "u", "--model", "m", "--web-search", "cahced"},
         "unknown value for --web-search (did you mean 'cached'?); use one of preserve, "
         "disabled, cached, live"},
        {{"models", "--client", "codex", "--station", "u", "--key-stdn"},
         "unknown option --key-stdn (did you mean --key-stdin?)"},
    };
    for (const auto& c : cases) {
        auto options = parse(c.words);
        ASSERT_FALSE(options) << c.message;
        EXPECT_EQ(options.error().message, c.message);
    }
}

// A key typed where an option was expected, alone, after "=" or glued to the option.
TEST(ParseOptions, RefusesKeyOptionsSayingWhy) {
    // `named` is the part of the word that the message may repeat. For "--api-keysk-secret" that
    // is "--api-key", so what was glued on is cut off.
    const struct {
        std::string_view word;
        std::string_view named;
    } cases[] = {
        {"--key", "--key"},
        {"--key=sk-secret", "--key"},
        {"--api-key", "--api-key"},
        {"--api-keysk-secret", "--api-key"},
        {"--token=sk-secret", "--token"},
        {"-k", "-k"},
        {"-ksk-secret", "-k"},
    };
    for (const auto& c : cases) {
        // The refusal has to come on either side of the command. After it, the word is also
        // followed by a separate "sk-secret", which must not turn the answer into one about an
        // unexpected argument.
        for (bool before : {false, true}) {
            auto options =
                before
                    ? parse({c.word, "models", "--client", "codex", "--station", "u"})
                    : parse({"models", "--client", "codex", "--station", "u", c.word, "sk-secret"});
            ASSERT_FALSE(options) << c.word;
            // The whole message is compared, so nothing of the key can appear in it, whether it
            // was glued on, given after "=" or typed as the next word.
            EXPECT_EQ(options.error().message,
                      std::string(c.named) +
                          " is refused: a key on the command line can be read by other users "
                          "in the process list and stays in the shell history; set "
                          "FERROLINK_API_KEY or pipe it with --key-stdin");
        }
    }
}

}  // namespace
}  // namespace ferrolink::cli
