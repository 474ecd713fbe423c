// The command line on a terminal (a pseudo-terminal the test drives): the key prompt
// without echo, the confirmation, the spinner while discovery is slow, the pager, and
// text laid out to the terminal's width.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "cli/text.h"
#include "e2e_support.h"
#include "ferrolink_process.h"
#include "terminal_session.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

// The tests search transcripts and files for this exact text to tell whether the key was shown or
// stored.
constexpr const char* api_key = "sk-e2e-0c1d2e3f";
const fs::path fixtures = FERROLINK_E2E_FIXTURES;

// Each test starts the program on a terminal, waits for a text, types an answer and then checks
// the exit status, the transcript and the files. The home starts out as the codex fixture, so a
// refused import or a restore can be compared with a known state.
class CliTerminalTest : public ::testing::Test {
  protected:
    // The handler blocks on the gate only while m_slow is set, so a test that wants a slow station
    // sets it before starting its Terminal. The process id in the path keeps test processes that
    // run at the same time out of each other's homes.
    CliTerminalTest()
        : m_station([this](const httplib::Request&) {
              if (m_slow) m_gate.wait();
          }),
          m_home(fs::temp_directory_path() / ("ferrolink-tty-" + std::to_string(::getpid()))) {
        // Tests that run in one process share this path, and a run that was cut short may have
        // left files in it.
        fs::remove_all(m_home);
        write_tree(m_home, snapshot(fixtures / "codex/before"));
    }
    ~CliTerminalTest() override {
        // Opened before the members are destroyed, so that a request still held by the handler can
        // finish when the station shuts down. The interrupt test relies on this, as it never opens
        // the gate itself.
        m_gate.open();
        fs::remove_all(m_home);
    }

    // Leaves out --yes, so the program asks. The list ends in a --model value, so anything
    // appended must begin with an option or it would be read as another model.
    std::vector<std::string> import_args() const {
        return {"import",    "--home",        m_home.string(), "--client", "codex",
                "--station", m_station.url(), "--model",       "gpt-5.4"};
    }

    // The flag and the gate come before m_station, whose handler uses both: they are built before
    // it and destroyed after it.
    std::atomic<bool> m_slow = false;
    Gate m_gate;
    Station m_station;
    fs::path m_home;
};

TEST_F(CliTerminalTest, AsksForTheKeyWithoutEchoThenForConfirmation) {
    // No key is put in the environment, which is what brings up the prompt.
    Terminal terminal(import_args(), std::nullopt);
    ASSERT_TRUE(terminal.wait_for("API key (not shown): ")) << terminal.transcript();
    terminal.type(std::string(api_key) + "\n");
    ASSERT_TRUE(terminal.wait_for("Write these changes? [y/N] ")) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("+++ b/.codex/config.toml"), std::string::npos);
    terminal.type("y\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    // Covers the diff as well as the prompt: the key does end up in the config file, as the next
    // check shows, so the preview of that file has to leave it out.
    EXPECT_EQ(terminal.transcript().find(api_key), std::string::npos) << terminal.transcript();
    EXPECT_NE(read_bytes(m_home / ".codex/config.toml").find(api_key), std::string::npos);
}

TEST_F(CliTerminalTest, AnAnswerOtherThanYesWritesNothing) {
    const Tree before = snapshot(m_home, true);
    Terminal terminal(import_args(), api_key);
    ASSERT_TRUE(terminal.wait_for("[y/N] ")) << terminal.transcript();
    // Enter alone takes the default, the capital N. It ends with status 1, as a typed "n" does.
    terminal.type("\n");
    EXPECT_EQ(terminal.finish(), 1);
    EXPECT_NE(terminal.transcript().find("Nothing was written."), std::string::npos);
    EXPECT_EQ(snapshot(m_home, true), before);
}

TEST_F(CliTerminalTest, ShowsWhatARestoreWritesBeforeAskingForIt) {
    std::vector<std::string> import = import_args();
    import.push_back("--yes");
    Terminal imported(import, api_key);
    ASSERT_EQ(imported.finish(), 0) << imported.transcript();
    // A restore works on local files only, so it runs without a key and must not ask for one.
    Terminal terminal({"restore", "--home", m_home.string(), "--client", "codex"}, std::nullopt);
    ASSERT_TRUE(terminal.wait_for("[y/N] ")) << terminal.transcript();
    // Copied before anything is typed, so what is found in it was on the screen ahead of the
    // answer.
    const std::string shown = terminal.transcript();
    // The terminal ends each line with "\r\n".
    EXPECT_NE(shown.find("--- a/.codex/config.toml\r\n+++ b/.codex/config.toml\r\n"),
              std::string::npos)
        << shown;
    // The import created this file, so undoing it means deleting it, which the diff shows as a
    // change to /dev/null.
    EXPECT_NE(shown.find("--- a/.codex/ferrolink-models.json\r\n+++ /dev/null\r\n"),
              std::string::npos)
        << shown;
    // The config being replaced holds the key, so the lines shown as removed have to hide it too.
    EXPECT_EQ(shown.find(api_key), std::string::npos) << shown;
    terminal.type("y\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    EXPECT_EQ(snapshot(m_home), snapshot(fixtures / "codex/before"));
}

// Asking is for changes: the same setup again is said to be in place and nothing is asked;
// a switch asks once for all its clients; a restore says what it undoes before asking.
TEST_F(CliTerminalTest, AsksOnlyWhenSomethingWouldChangeAndSaysWhatARestoreUndoes) {
    std::vector<std::string> import = import_args();
    import.push_back("--yes");
    Terminal imported(import, api_key);
    ASSERT_EQ(imported.finish(), 0) << imported.transcript();
    Terminal again(
        {"import", "--home", m_home.string(), "--client", "codex", "--station", m_station.url()},
        api_key);
    // Nothing is typed in this run. It can only end with status 0 if no question was waiting for
    // an answer.
    EXPECT_EQ(again.finish(), 0) << again.transcript();
    EXPECT_NE(again.transcript().find("using the models you chose at this station last time: "
                                      "gpt-5.4 (default gpt-5.4)"),
              std::string::npos)
        << again.transcript();
    EXPECT_NE(again.transcript().find("Nothing to change: the files already hold this setup."),
              std::string::npos);
    EXPECT_EQ(again.transcript().find("[y/N]"), std::string::npos) << again.transcript();

    // A station with its own catalog that still offers the one imported model, so the switch has
    // nothing to drop.
    Station other({}, {.catalog = R"({"data":[{"id":"gpt-5.4"}]})", .capabilities = "{}"});
    Terminal switched({"switch", "--home", m_home.string(), "--station", other.url()}, api_key);
    ASSERT_TRUE(switched.wait_for("Switch codex to this station? [y/N] ")) << switched.transcript();
    EXPECT_NE(switched.transcript().find("codex: from " + m_station.url() + " to " + other.url()),
              std::string::npos)
        << switched.transcript();
    switched.type("y\n");
    EXPECT_EQ(switched.finish(), 0) << switched.transcript();

    Terminal restore({"restore", "--home", m_home.string(), "--client", "codex"}, std::nullopt);
    ASSERT_TRUE(restore.wait_for("[y/N] ")) << restore.transcript();
    EXPECT_NE(restore.transcript().find("Restoring codex returns its files to how they were "
                                        "before the import of"),
              std::string::npos)
        << restore.transcript();
    restore.type("y\n");
    EXPECT_EQ(restore.finish(), 0) << restore.transcript();
    EXPECT_NE(restore.transcript().find("What the files held before the restore was saved"),
              std::string::npos);
    // One restore goes back past both the switch and the import, to the files as they were before
    // Ferrolink touched them.
    EXPECT_EQ(snapshot(m_home), snapshot(fixtures / "codex/before"));
}

TEST_F(CliTerminalTest, ShowsASpinnerWhileTheStationIsSlow) {
    // Set before the program starts, so its first request is already held back. The label then has
    // to appear while no answer has come, and opening the gate lets the run finish normally.
    m_slow = true;
    Terminal terminal(
        {"models", "--home", m_home.string(), "--client", "codex", "--station", m_station.url()},
        api_key);
    ASSERT_TRUE(terminal.wait_for("Fetching the models from the station")) << terminal.transcript();
    m_gate.open();
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("gpt-5.4-mini"), std::string::npos);
}

TEST_F(CliTerminalTest, CutsTablesAndWrapsTextToTheTerminalsWidth) {
    // The id has 56 characters and the display name 35. With a gap of two that makes 93 columns,
    // too many for a terminal of 80, so the table has to cut.
    const std::string long_id = "claude-sonnet-4-5-20250929-with-a-very-long-route-suffix";
    Station station({}, {.catalog = R"({"data":[{"id":")" + long_id +
                                    R"(","display_name":"Claude Sonnet 4.5 on the long route"},
                                        {"id":"claude-haiku-4-5"}]})",
                         .capabilities = "{}"});
    const std::vector<std::string> args = {"models", "--home",    m_home.string(), "--client",
                                           "claude", "--station", station.url()};
    Terminal narrow(args, api_key);
    EXPECT_EQ(narrow.finish(), 0) << narrow.transcript();
    // Measured in display columns rather than bytes: the "…" that marks a cut takes three bytes in
    // UTF-8 but one column.
    for (const auto& line : lines_of(narrow.transcript()))
        EXPECT_LE(cli::display_width(line), 80u) << line;
    EXPECT_EQ(narrow.transcript().find(long_id), std::string::npos);
    EXPECT_NE(narrow.transcript().find("claude-sonnet-4-5-20250929-"), std::string::npos);
    // Both columns give up space, the id and the display name, and each ends in the mark.
    EXPECT_NE(narrow.transcript().find("…  Claude Sonn…"), std::string::npos)
        << narrow.transcript();

    std::vector<std::string> wide_args = args;
    wide_args.push_back("--wide");
    Terminal wide(wide_args, api_key);
    EXPECT_EQ(wide.finish(), 0);
    EXPECT_NE(wide.transcript().find(long_id), std::string::npos);

    // The preview's warnings wrap at 60 columns, each continued under its text.
    Terminal diff({"diff", "--home", m_home.string(), "--client", "codex", "--station",
                   m_station.url(), "--model", "gpt-5.4", "--web-search", "live"},
                  api_key, {}, {.columns = 60, .rows = 20});
    EXPECT_EQ(diff.finish(), 0) << diff.transcript();
    const auto lines = lines_of(diff.transcript());
    // The width is checked from the summary onwards. The diff above it consists of file lines and
    // is not held to 60 columns here.
    const auto summary = std::ranges::find_if(
        lines, [](const std::string& line) { return line.starts_with("Summary: "); });
    ASSERT_NE(summary, lines.end()) << diff.transcript();
    std::size_t continued = 0;
    for (auto line = summary; line != lines.end(); ++line) {
        EXPECT_LE(cli::display_width(*line), 60u) << *line;
        // Exactly four leading spaces mark a continued line; five or more are some other
        // indentation and don't count.
        if (line->starts_with("    ") && !line->starts_with("     ")) ++continued;
    }
    // Guards against a pass without any wrapping, which texts that happened to be short would
    // give.
    EXPECT_GE(continued, 2u) << diff.transcript();
}

TEST_F(CliTerminalTest, ImportShowsALongDiffThroughThePagerThenAsks) {
    const fs::path paged = m_home / "paged";
    // This pager writes its input to a file instead of showing it, so the existence of the file
    // tells whether the program used a pager. The quotes keep the path one word for the shell.
    const Variables pager = {{"PAGER", "cat > '" + paged.string() + "'"}};
    {
        Terminal terminal(import_args(), api_key, pager);
        ASSERT_TRUE(terminal.wait_for("Write these changes? [y/N] ")) << terminal.transcript();
        terminal.type("n\n");
        EXPECT_EQ(terminal.finish(), 1);
        // The user's own file first, the generated catalog after it.
        const std::string diff = read_bytes(paged);
        EXPECT_LT(diff.find("+++ b/.codex/config.toml"), diff.find("ferrolink-models.json"))
            << diff;
        // On the terminal: the summary and the warnings, then the question.
        EXPECT_EQ(terminal.transcript().find("+++ b/"), std::string::npos) << terminal.transcript();
        EXPECT_NE(terminal.transcript().find("Summary: "), std::string::npos);
    }
    // Removed so that the checks below see only what their own runs create.
    fs::remove(paged);
    // Two ways to do without the pager: refusing it on the default screen, and a screen of 1000
    // rows on which the whole diff fits.
    for (const auto& [more, screen] : {std::pair{std::vector<std::string>{"--no-pager"}, Screen{}},
                                       std::pair{std::vector<std::string>{}, Screen{80, 1000}}}) {
        std::vector<std::string> args = import_args();
        args.insert(args.end(), more.begin(), more.end());
        Terminal terminal(args, api_key, pager, screen);
        ASSERT_TRUE(terminal.wait_for("[y/N] ")) << terminal.transcript();
        terminal.type("n\n");
        EXPECT_EQ(terminal.finish(), 1);
        EXPECT_FALSE(fs::exists(paged));
        EXPECT_NE(terminal.transcript().find("+++ b/.codex/config.toml"), std::string::npos);
    }
    // Nor with --yes, which imports without waiting for anyone.
    std::vector<std::string> yes = import_args();
    // Unlike the runs above, this one does write, which gives the restores below something to
    // undo.
    yes.push_back("--yes");
    Terminal terminal(yes, api_key, pager);
    EXPECT_EQ(terminal.finish(), 0) << terminal.transcript();
    EXPECT_FALSE(fs::exists(paged));

    // A restore pages its diff the same way, so that its table stays above the question.
    for (const bool no_pager : {false, true}) {
        std::vector<std::string> args = {"restore", "--home", m_home.string(), "--client", "codex"};
        if (no_pager) args.push_back("--no-pager");
        Terminal restore(args, std::nullopt, pager);
        ASSERT_TRUE(restore.wait_for("Restore the files of codex? [y/N] ")) << restore.transcript();
        // Answering no keeps the import in place, so the second round has the same restore to
        // show.
        restore.type("n\n");
        EXPECT_EQ(restore.finish(), 1);
        // The diff goes to exactly one place: the file when the pager runs, the terminal when it
        // is refused.
        EXPECT_EQ(fs::exists(paged), !no_pager);
        EXPECT_EQ(restore.transcript().find("+++ b/.codex/config.toml") != std::string::npos,
                  no_pager)
            << restore.transcript();
        EXPECT_NE(restore.transcript().find("Restoring codex returns its files"),
                  std::string::npos);
        // Does nothing in the round without a pager, since removing a missing file is not an
        // error.
        fs::remove(paged);
    }
}

TEST_F(CliTerminalTest, EndOfInputAtTheQuestionEndsTheLineFirst) {
    const Tree before = snapshot(m_home, true);
    Terminal terminal(import_args(), api_key);
    ASSERT_TRUE(terminal.wait_for("[y/N] ")) << terminal.transcript();
    // Ctrl-D at the start of a line is end of input. Unlike Enter it moves no cursor, so the
    // program itself has to end the question's line before it prints.
    terminal.type("\x04");
    EXPECT_EQ(terminal.finish(), 1);
    const auto at = terminal.transcript().find("Nothing was written.");
    ASSERT_NE(at, std::string::npos) << terminal.transcript();
    // The question came earlier in the transcript, so there is a character before the message to
    // look at.
    EXPECT_EQ(terminal.transcript()[at - 1], '\n') << terminal.transcript();
    EXPECT_EQ(snapshot(m_home, true), before);
}

// Ctrl-C while the station is slow cancels the request (the station is still holding
// its answer back) and says so on a line of its own, as the shell counts an interrupt.
TEST_F(CliTerminalTest, AnInterruptWhileFetchingCancelsAndSaysNothingWasWritten) {
    m_slow = true;
    const Tree before = snapshot(m_home, true);
    Terminal terminal(import_args(), api_key);
    ASSERT_TRUE(terminal.wait_for("Fetching the models from the station")) << terminal.transcript();
    // The terminal turns this byte into an interrupt signal. The gate stays shut, so the program
    // can't end by receiving its answer.
    terminal.type("\x03");
    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(terminal.finish(), 130) << terminal.transcript();
    const std::string& transcript = terminal.transcript();
    // The spinner may have drawn its label several times, so the search starts from the last one.
    // After it must come a carriage return and the sequence that erases to the end of the line, so
    // that the message replaces the label.
    const auto label = transcript.rfind("Fetching the models from the station");
    EXPECT_NE(transcript.find("\r\x1b[KNothing was written.\r\n", label), std::string::npos)
        << transcript;
    EXPECT_EQ(lines_of(transcript).back(), "Nothing was written.") << transcript;
    EXPECT_EQ(snapshot(m_home, true), before);
}

// Ctrl-C at the question: the line ends, nothing is written, and a key kept for the
// station is said to stay in the keyring with the command that forgets it.
TEST_F(CliTerminalTest, AnInterruptAtTheQuestionEndsTheLineAndWritesNothing) {
    const Tree before = snapshot(m_home, true);
    Terminal terminal(import_args(), api_key);
    ASSERT_TRUE(terminal.wait_for("Write these changes? [y/N] ")) << terminal.transcript();
    terminal.type("\x03");
    // Interrupting is told apart from declining: 130 here, 1 for an answer of no.
    EXPECT_EQ(terminal.finish(), 130) << terminal.transcript();
    // The terminal echoes the interrupt as ^C on the question's line, so the message has to start
    // on the next one.
    EXPECT_NE(terminal.transcript().find("[y/N] ^C\r\nNothing was written.\r\n"), std::string::npos)
        << terminal.transcript();
    EXPECT_EQ(snapshot(m_home, true), before);
}

}  // namespace
}  // namespace ferrolink::testing
