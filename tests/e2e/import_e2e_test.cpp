// Whole imports through the real executable's bridge, against a station on 127.0.0.1:
// discover, preview, import, import again, list restore points, restore.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge_session.h"
#include "common/json.h"
#include "e2e_support.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

// A client with the models of two imports in a row; the first of each list is that import's
// default model. Neither list may be empty.
struct ClientCase {
    std::string client;
    std::vector<std::string> first_models;
    std::vector<std::string> second_models;
    Json options = Json::object();
};

// These arguments serve both preview_config and import_config. `discovery_id` has to come from the
// running bridge process, unless a refusal is what the test wants.
Json selection_input(const std::string& discovery_id, const std::vector<std::string>& models,
                     const Json& options) {
    return Json{{"input",
                 {{"discoveryId", discovery_id},
                  {"selectedModels", models},
                  {"defaultModel", models.front()},
                  {"options", options}}}};
}

class ImportRoundTrip : public ::testing::TestWithParam<ClientCase> {
  protected:
    void SetUp() override {
        // Both tests of one client use the same path within a process, so whatever is there is
        // cleared before the fixture's files are written.
        m_home = fs::temp_directory_path() /
                 ("ferrolink-e2e-" + GetParam().client + "-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        write_tree(m_home, fixture().before());
    }
    void TearDown() override { fs::remove_all(m_home); }

    // An answer without an id gives an empty string here, and the failure then shows up in the
    // request that uses it.
    std::string discover(BridgeSession& bridge) {
        Json response = bridge.ok("discover_models", {{"input",
                                                       {{"client", GetParam().client},
                                                        {"apiKey", e2e_api_key},
                                                        {"baseUrl", m_station.url()}}}});
        return response.value("discoveryId", "");
    }

    // Each import starts with a discovery of its own and must pass the preview unblocked. A
    // blocked preview marks the test as failed but does not stop it, so the import's own answer is
    // still seen.
    Json import(BridgeSession& bridge, const std::vector<std::string>& models) {
        const Json input = selection_input(discover(bridge), models, GetParam().options);
        Json preview = bridge.ok("preview_config", input);
        EXPECT_EQ(preview["blocked"], nullptr) << preview.dump();
        return bridge.ok("import_config", input);
    }

    ClientFixture fixture() const {
        return ClientFixture(GetParam().client, m_home, m_station.url());
    }

    // Takes the storage name, not the client's: a restore point for "codex-desktop" is listed as
    // "codex". The id must be fetched after the last import, because it is checked against the
    // backup and the current files.
    std::string review_id(BridgeSession& bridge, const std::string& storage_name) {
        for (const auto& point : bridge.ok("restore_points", Json::object())) {
            if (point["client"] == storage_name && point["available"] == true)
                return point["reviewId"];
        }
        ADD_FAILURE() << "no restore point for " << storage_name;
        return "";
    }

    Station m_station;
    fs::path m_home;
};

// The user widens a model's context window in the catalog between two imports.
void edit_catalog_context(const fs::path& catalog, const std::string& model, int context_window) {
    Json document = Json::parse(read_bytes(catalog));
    // The reference makes the assignment land in `document`. A slug that is not found changes no
    // value, though the file is still written again with an indent of two.
    for (auto& entry : document["models"]) {
        if (entry["slug"] == model) entry["context_window"] = context_window;
    }
    std::ofstream(catalog, std::ios::binary) << document.dump(2);
}

// The sandbox goes through import, a user edit for the Codex clients, a second import and a
// restore. The restore has to lead back to the files from before the first import, not to those
// between the two.
TEST_P(ImportRoundTrip, ImportsImportsAgainAndRestoresEveryByte) {
    const ClientCase& c = GetParam();
    const Tree original = snapshot(m_home);
    BridgeSession bridge(m_home);

    Json first = import(bridge, c.first_models);
    EXPECT_EQ(first["client"], c.client);
    EXPECT_EQ(first["changed"], true);
    expect_written_files_match(fixture(), original);
    // The backup record lies in the state directory under the storage name, so "codex-desktop"
    // reads ".ferrolink/codex.backup.json".
    const Json first_record =
        Json::parse(read_bytes(m_home / ".ferrolink" / (storage_name(c.client) + ".backup.json")));

    const fs::path catalog = m_home / ".codex/ferrolink-models.json";
    const bool codex = c.client.starts_with("codex");
    // The edited model must already be in the catalog from the first import. Both Codex cases pick
    // "gpt-5.4" here, which is in their first list as well as their second.
    if (codex) edit_catalog_context(catalog, c.second_models.back(), 200000);

    Json second = import(bridge, c.second_models);
    EXPECT_EQ(second["model"], c.second_models.front());
    const Json record =
        Json::parse(read_bytes(m_home / ".ferrolink" / (storage_name(c.client) + ".backup.json")));
    // The second import must keep the first one's backup. If it stored the files as it found them,
    // the restore would bring back the result of the first import.
    EXPECT_EQ(record["createdAt"], first_record["createdAt"]);
    // Entries are compared by position, so both records must list the files in the same order.
    for (std::size_t i = 0; i < first_record["entries"].size(); ++i) {
        EXPECT_EQ(record["entries"][i]["before"], first_record["entries"][i]["before"]);
    }
    if (codex) {
        // The second import writes this catalog again, and the user's 200000 has to survive that.
        Json merged = Json::parse(read_bytes(catalog));
        for (const auto& entry : merged["models"]) {
            if (entry["slug"] == c.second_models.back()) {
                EXPECT_EQ(entry["context_window"], 200000);
            }
        }
    }

    // Overwriting is not needed although the user edited the catalog: the edit came before the
    // second import, so the files still hold what the last import wrote.
    Json restored =
        bridge.ok("restore_config", {{"client", c.client},
                                     {"reviewId", review_id(bridge, storage_name(c.client))},
                                     {"overwriteModified", false}});
    EXPECT_EQ(restored["client"], storage_name(c.client));
    EXPECT_EQ(snapshot(m_home), original);
    // A restore ends the session: nothing more to import until the next discovery.
    EXPECT_EQ(
        bridge.call("import_config", selection_input("x", c.first_models, c.options))["error"],
        "请先获取可用模型。");
}

TEST_P(ImportRoundTrip, ARefusedImportLeavesTheWholeSandboxAsItWas) {
    const ClientCase& c = GetParam();
    BridgeSession bridge(m_home);
    const std::string discovery_id = discover(bridge);
    // Taken after the discovery and with the state directory, so the refused import may not leave
    // even a backup record behind.
    const Tree before = snapshot(m_home, true);
    // A default model that is not among the ticked ones is refused before anything is read.
    Json input = selection_input(discovery_id, c.first_models, c.options);
    // The discovery id and the ticked models stay valid, so the default model is the one reason
    // left for a refusal.
    input["input"]["defaultModel"] = "not-ticked";
    EXPECT_EQ(bridge.call("import_config", input)["error"], "请从已勾选模型中指定一个默认模型。");
    EXPECT_EQ(snapshot(m_home, true), before);
}

// The second lists vary what changes between imports: "codex" keeps both models but swaps the
// default, "codex-desktop" drops one, "claude" replaces one, and the last two choose an entirely
// new model.
INSTANTIATE_TEST_SUITE_P(
    Clients, ImportRoundTrip,
    ::testing::Values(ClientCase{"codex", {"gpt-5.4", "gpt-5.4-mini"}, {"gpt-5.4-mini", "gpt-5.4"}},
                      ClientCase{"codex-desktop", {"gpt-5.4", "gpt-5.4-mini"}, {"gpt-5.4"}},
                      ClientCase{"claude",
                                 {"claude-sonnet-4-5", "claude-haiku-4-5"},
                                 {"claude-opus-4-1", "claude-sonnet-4-5"}},
                      ClientCase{"claude-vscode",
                                 {"claude-sonnet-4-5", "claude-haiku-4-5"},
                                 {"claude-opus-4-1"},
                                 Json{{"artifactMode", "disabled"}}},
                      ClientCase{"claude-desktop",
                                 {"claude-sonnet-4-5", "claude-opus-4-1"},
                                 {"claude-haiku-4-5"}}),
    [](const auto& info) {
        // GoogleTest does not accept a hyphen in a parameter name, so "codex-desktop" becomes
        // "codex_desktop".
        std::string name = info.param.client;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace ferrolink::testing
