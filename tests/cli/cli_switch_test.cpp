// Moving clients between stations from the command line: the choices remembered per
// station and client, `switch`, and answers that say when nothing had to change.
#include <atomic>

#include "cli_fixture.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

// A second station that offers fewer models than the first.
StationAnswers fewer_models() {
    // Leaves out claude-haiku-4-5 and gpt-5.4-mini, which the tests import at the first station,
    // so a move here has models to drop. The capabilities stay the usual ones, so the catalog is
    // the only difference between the two answers.
    return {.catalog = R"({"object":"list","data":[
            {"id":"gpt-5.4"},{"id":"claude-sonnet-4-5"},{"id":"claude-opus-4-1"}]})",
            .capabilities = usual_answers().capabilities};
}

// Adds a second station to the home and first station that CliTest supplies. The tests import at
// m_station, switch to m_other, and judge the result by the JSON answer, the client's status and
// snapshots of the home.
class CliSwitchTest : public CliTest {
  protected:
    // The handler captures this and counts catalog requests only, so other paths asked of the
    // second station don't disturb the number.
    CliSwitchTest()
        : m_other(
              [this](const httplib::Request& request) {
                  if (request.path == "/v1/models") ++m_other_catalogs;
              },
              fewer_models()) {}

    // Passing `more` replaces the default {"--yes"}, so a caller with options of its own has to
    // include --yes again.
    Finished import(const std::string& client, const std::vector<std::string>& models,
                    const std::string& station, std::vector<std::string> more = {"--yes"}) {
        std::vector<std::string> args{"import", "--home",    m_home.string(), "--client",
                                      client,   "--station", station};
        // A single --model takes all the ids that follow it. With no ids the option is left out
        // altogether, which is what sends the program to its remembered choices.
        if (!models.empty()) args.push_back("--model");
        args.insert(args.end(), models.begin(), models.end());
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }

    // With no clients given, --client is left out and the program itself decides which clients
    // move. Naming them makes it consider exactly those.
    Json switch_json(const std::string& station, const std::vector<std::string>& clients = {},
                     int expected_status = 0) {
        std::vector<std::string> args{"switch", "--home", m_home.string(), "--station",
                                      station,  "--yes",  "--json"};
        for (const auto& client : clients) args.insert(args.end(), {"--client", client});
        Finished finished = run(args);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that returns Json.
        EXPECT_EQ(finished.status, expected_status) << finished.out << finished.err;
        return Json::parse(finished.out)["switch"];
    }

    // The result refers into `answer`, so the answer has to outlive it: either a named variable,
    // or a temporary used within the same expression.
    static const Json& entry_of(const Json& answer, const std::string& client) {
        for (const auto& entry : answer["clients"]) {
            if (entry["client"] == client) return entry;
        }
        // Static, so that the returned reference is still valid after a failed lookup. The failure
        // recorded here is what fails the test.
        static const Json none;
        ADD_FAILURE() << "no entry for " << client << " in " << answer.dump();
        return none;
    }

    // Declared before m_other because the station's handler increments it: members are built in
    // this order and destroyed in reverse, so the counter exists for as long as the station does.
    std::atomic<int> m_other_catalogs = 0;
    Station m_other;
};

TEST_F(CliSwitchTest, ImportWithoutModelsUsesTheChoicesOfTheLastImportAtThatStation) {
    const Finished none = import("claude", {}, m_station.url());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "no models were chosen for claude at this station yet; give them with --model ID\n");
    EXPECT_TRUE(snapshot(m_home, true).empty());

    // The default is the second model and tool search is set explicitly, so the later runs can't
    // match by falling back to the first model or to an unset option.
    ASSERT_EQ(import("claude", {"claude-sonnet-4-5", "claude-haiku-4-5"}, m_station.url(),
                     {"--default", "claude-haiku-4-5", "--tool-search", "disabled", "--yes"})
                  .status,
              0);
    const auto choices = m_home / ".ferrolink/choices.json";
    // Compares the whole permission set: read and write for the owner, and no bit for group or
    // others.
    EXPECT_EQ(fs::status(choices).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_bytes(choices).find(api_key), std::string::npos);
    const Tree imported = snapshot(m_home, true);

    // Once more without --model: the same setup, so nothing is asked and nothing touched.
    const Finished again = import("claude", {}, m_station.url());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("using the models you chose at this station last time: "
                             "claude-sonnet-4-5, claude-haiku-4-5 (default claude-haiku-4-5)\n"),
              std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("Nothing to change: the files already hold this setup.\n"),
              std::string::npos);
    EXPECT_NE(again.out.find("(already up to date, nothing written)"), std::string::npos);
    EXPECT_EQ(snapshot(m_home, true), imported);

    // No --tool-search is given here, so "disabled" in the answer has to come from the remembered
    // choices. They cover more than the model list.
    const Json answer = run_json({"import", "--home", m_home.string(), "--client", "claude",
                                  "--station", m_station.url(), "--yes"});
    EXPECT_EQ(answer["choices"]["toolSearch"], "disabled");
    EXPECT_EQ(answer["result"]["changed"], false);
    // Another client remembers nothing yet.
    EXPECT_EQ(import("claude-vscode", {}, m_station.url()).status, 1);
}

TEST_F(CliSwitchTest, SwitchMovesTheClientsFerrolinkConnectedAndCarriesTheirModels) {
    ASSERT_EQ(import("claude", {"claude-sonnet-4-5", "claude-haiku-4-5"}, m_station.url()).status,
              0);
    // The first model given becomes the default, here gpt-5.4-mini. The second station lacks it,
    // so the switch has to find another default as well as drop a model.
    ASSERT_EQ(import("codex", {"gpt-5.4-mini", "gpt-5.4"}, m_station.url()).status, 0);

    const Json moved = switch_json(m_other.url());
    // codex-desktop shares the files of codex, which was imported: it stands for both.
    ASSERT_EQ(moved["clients"].size(), 2u) << moved.dump();
    const Json& claude = entry_of(moved, "claude");
    // Nothing was ever chosen for claude at the second station, so its models are carried over
    // from the first and cut down to those on offer.
    EXPECT_EQ(claude["remembered"], false);
    EXPECT_EQ(claude["choices"]["selectedModels"], Json::array({"claude-sonnet-4-5"}));
    EXPECT_EQ(claude["dropped"], Json::array({"claude-haiku-4-5"}));
    EXPECT_EQ(claude["changed"], true);
    const Json& codex = entry_of(moved, "codex");
    EXPECT_EQ(codex["choices"]["selectedModels"], Json::array({"gpt-5.4"}));
    // With gpt-5.4-mini gone, the default moves to the model that is left.
    EXPECT_EQ(codex["choices"]["defaultModel"], "gpt-5.4");
    EXPECT_EQ(codex["dropped"], Json::array({"gpt-5.4-mini"}));
    EXPECT_EQ(codex["changed"], true);
    // Once for the Codex clients and once for the Claude clients.
    EXPECT_EQ(m_other_catalogs, 2);
    // codex-desktop had no entry in the answer, yet it has to report the new station too, since it
    // reads the files that were rewritten for codex.
    for (const char* client : {"claude", "codex", "codex-desktop"}) {
        const Json connection = client_status(client)["connection"];
        EXPECT_EQ(connection["baseUrl"], m_other.url()) << client;
        EXPECT_EQ(connection["byFerrolink"], true) << client;
    }

    const Finished status = run({"status", "--home", m_home.string()});
    const std::string host = m_other.url().substr(std::string("http://").size());
    // The spacing is literal. The STATION column is 17 wide, which fits a host of 15 characters
    // and a gap of two, as a loopback address with a five-digit port has.
    EXPECT_NE(status.out.find("CLIENT          STATION          MODEL              SET BY "
                              "FERROLINK\n"
                              "codex-desktop   " +
                              host + "  gpt-5.4            yes\n"),
              std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("claude-desktop  -                -                  -\n"),
              std::string::npos);
    EXPECT_NE(status.out.find("claude          " + host + "  claude-sonnet-4-5  yes\n"),
              std::string::npos);

    // Everything is on that station now: nothing to switch, nothing touched.
    const Tree switched = snapshot(m_home, true);
    // Having nothing to switch still ends with status 0, the status switch_json expects by
    // default.
    const Json nothing = switch_json(m_other.url());
    EXPECT_TRUE(nothing["clients"].empty());
    EXPECT_EQ(snapshot(m_home, true), switched);

    // Back again: the choices made at the first station come back whole.
    const Json back = switch_json(m_station.url(), {"claude", "codex"});
    EXPECT_EQ(entry_of(back, "claude")["remembered"], true);
    EXPECT_EQ(entry_of(back, "claude")["choices"]["selectedModels"],
              Json::array({"claude-sonnet-4-5", "claude-haiku-4-5"}));
    EXPECT_EQ(entry_of(back, "codex")["choices"]["defaultModel"], "gpt-5.4-mini");
    const Tree returned = snapshot(m_home, true);
    // Naming the clients gives them entries even though they are already at this station. They are
    // reported as unchanged, whereas the unnamed switch above returned no entries.
    const Json again = switch_json(m_station.url(), {"claude", "codex"});
    EXPECT_EQ(entry_of(again, "claude")["changed"], false);
    EXPECT_EQ(entry_of(again, "codex")["changed"], false);
    EXPECT_EQ(snapshot(m_home, true), returned);
}

// The station is read from the client's files: one moved by hand is not taken for ours,
// and a switch leaves it alone unless it is named.
TEST_F(CliSwitchTest, AClientMovedByHandIsReadAsItIsAndNotSwitchedUnlessNamed) {
    ASSERT_EQ(import("claude", {"claude-sonnet-4-5"}, m_station.url()).status, 0);
    const fs::path settings = m_home / ".claude/settings.json";
    // The edit adds /v1 to the address, and the status below reports the base URL without it.
    const std::string moved =
        replace_all(read_bytes(settings), m_station.url(), "https://hand.example/v1");
    write_tree(m_home, {{".claude/settings.json", moved}});
    const Json connection = client_status("claude")["connection"];
    EXPECT_EQ(connection["baseUrl"], "https://hand.example");
    EXPECT_EQ(connection["byFerrolink"], false);
    // Without --client only connections that Ferrolink made are moved, and this one no longer
    // counts as such.
    EXPECT_TRUE(switch_json(m_other.url())["clients"].empty());
    EXPECT_EQ(read_bytes(settings), moved);
    EXPECT_EQ(entry_of(switch_json(m_other.url(), {"claude"}), "claude")["changed"], true);
    EXPECT_EQ(client_status("claude")["connection"]["byFerrolink"], true);
}

// The two clients are chosen to part ways: claude has only a model the second station lacks, while
// codex has one it offers. One client being skipped must not stop the other from moving.
TEST_F(CliSwitchTest, AClientWithNoModelTheStationOffersIsSkippedWithItsReason) {
    ASSERT_EQ(import("claude", {"claude-haiku-4-5"}, m_station.url()).status, 0);
    ASSERT_EQ(import("codex", {"gpt-5.4"}, m_station.url()).status, 0);
    // Only claude's directory is compared, because the same run is expected to rewrite the files
    // of codex.
    const Tree before = snapshot(m_home / ".claude");
    const Finished text = run(
        {"switch", "--home", m_home.string(), "--station", m_other.url(), "--yes", "--no-pager"});
    // A skipped client makes the whole run end with status 1, although codex was switched.
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_NE(text.out.find("claude: skipped: none of its models is offered by this station\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("not offered by this station, dropped: claude-haiku-4-5\n"),
              std::string::npos);
    EXPECT_NE(text.out.find("Imported into codex: "), std::string::npos) << text.out;
    EXPECT_EQ(snapshot(m_home / ".claude"), before);
    EXPECT_EQ(client_status("codex")["connection"]["baseUrl"], m_other.url());
}

}  // namespace
}  // namespace ferrolink::testing
