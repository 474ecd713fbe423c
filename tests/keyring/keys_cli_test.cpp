// The kept key from the command line, through the real executable against a real
// Secret Service: import --remember-key, --saved-key, keys list and keys forget.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/json.h"
#include "e2e_support.h"
#include "ferrolink_process.h"
#include "private_keyring.h"
#include "terminal_session.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

class KeysCli : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = fs::temp_directory_path() / ("ferrolink-keys-cli-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        write_tree(m_home, ClientFixture("codex", m_home, m_station.url()).before());
    }
    void TearDown() override {
        if (!m_home.empty()) fs::remove_all(m_home);
    }

    // Every run is looked at: the key is never printed, on either stream.
    Finished run(std::vector<std::string> args,
                 const std::optional<std::string>& key = std::nullopt) {
        args.insert(args.end(), {"--home", m_home.string()});
        Finished finished = run_ferrolink(args, key);
        EXPECT_EQ(finished.out.find(e2e_api_key), std::string::npos) << finished.out;
        EXPECT_EQ(finished.err.find(e2e_api_key), std::string::npos) << finished.err;
        return finished;
    }

    std::vector<std::string> import_args() const {
        return {"import",  "--client", "codex", "--station", m_station.url() + "/v1",
                "--model", "gpt-5.4",  "--yes"};
    }

    Station m_station;
    fs::path m_home;
};

// A key kept by --remember-key stays kept when the user then writes nothing: "n" and
// Ctrl-C at the question say so, with the command that forgets it.
TEST_F(KeysCli, AnImportNotConfirmedSaysTheKeptKeyStaysWithTheCommandThatForgetsIt) {
    const std::string forget =
        "The key stays in the system keyring; to forget it, run: "
        "ferrolink keys forget --station " +
        m_station.url() + "/v1 --home " + m_home.string();
    for (const std::string answer : {"n\n", "\x03"}) {
        std::vector<std::string> args = {
            "import",  "--client", "codex",          "--station", m_station.url() + "/v1",
            "--model", "gpt-5.4",  "--remember-key", "--home",    m_home.string()};
        Terminal terminal(args, e2e_api_key, {{"PAGER", "cat"}}, Screen{.columns = 200});
        ASSERT_TRUE(terminal.wait_for("Write these changes? [y/N] ")) << terminal.transcript();
        terminal.type(answer);
        EXPECT_EQ(terminal.finish(), answer == "n\n" ? 1 : 130);
        EXPECT_NE(terminal.transcript().find("Nothing was written.\r\n" + forget + "\r\n"),
                  std::string::npos)
            << terminal.transcript();
        EXPECT_EQ(terminal.transcript().find(e2e_api_key), std::string::npos);
    }
    const Finished forgotten = run({"keys", "forget", "--station", m_station.url() + "/v1"});
    EXPECT_EQ(forgotten.status, 0) << forgotten.err;
    EXPECT_NE(forgotten.out.find("Forgot the key kept for"), std::string::npos) << forgotten.out;
}

TEST_F(KeysCli, ImportRemembersTheKeyThatLaterRunsUseListAndForget) {
    std::vector<std::string> remember = import_args();
    remember.push_back("--remember-key");
    const Finished imported = run(remember, e2e_api_key);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("The key is kept in the system keyring for this station.\n"),
              std::string::npos)
        << imported.out;

    const Finished listed = run({"keys", "list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::string url = m_station.url();
    EXPECT_EQ(listed.out,
              "STATION" + std::string(url.size() - 5, ' ') + "KEY\n" + url + "  s****3f\n");
    const Json document = Json::parse(run({"keys", "list", "--json"}).out);
    EXPECT_EQ(
        document,
        Json({{"keys", Json::array({{{"baseUrl", m_station.url()}, {"maskedKey", "s****3f"}}})}}));

    // No key anywhere in the environment: the kept one is used.
    const Finished models =
        run({"models", "--client", "codex", "--station", m_station.url(), "--saved-key"});
    ASSERT_EQ(models.status, 0) << models.err;
    EXPECT_NE(models.out.find("gpt-5.4-mini"), std::string::npos) << models.out;
    std::vector<std::string> again = import_args();
    again.push_back("--saved-key");
    EXPECT_EQ(run(again).status, 0);

    const Finished forgotten = run({"keys", "forget", "--station", m_station.url() + "/v1/"});
    EXPECT_EQ(forgotten.status, 0) << forgotten.err;
    EXPECT_EQ(forgotten.out, "Forgot the key kept for " + m_station.url() + ".\n");
    EXPECT_EQ(run({"keys", "forget", "--station", m_station.url()}).out,
              "No key was kept for " + m_station.url() + ".\n");
    EXPECT_EQ(run({"keys", "list"}).out, "No key is kept in the system keyring.\n");
    const Finished refused =
        run({"models", "--client", "codex", "--station", m_station.url(), "--saved-key"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "这个中转站没有保存的密钥，请输入 API 密钥。\n");

    // Of our own files, none holds the key: only the client files the import wrote do.
    for (const auto& [path, bytes] : snapshot(m_home / ".ferrolink", true)) {
        EXPECT_EQ(bytes.find(e2e_api_key), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace ferrolink::testing
