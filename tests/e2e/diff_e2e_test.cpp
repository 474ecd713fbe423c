// The diffs the bridge shows before an import and before a restore, through the real
// executable against a station on 127.0.0.1: applied to the files as they were, with the
// key put back where the diff masks it, they give exactly the bytes then written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "apply_diff.h"
#include "bridge_session.h"
#include "common/json.h"
#include "e2e_support.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

// What a diff shows of e2e_api_key: a quarter of its 15 characters.
constexpr const char* shown_key = "s****3f";

// One masked text and the secret it stands for, such as "s****3f" and e2e_api_key.
struct Unmask {
    std::string shown;
    std::string secret;
};

// The pairs are applied in list order over the whole diff, so a later pair also sees what an
// earlier one put in. `shown` must be specific enough not to match inside another mask.
std::string unmasked(std::string diff, const std::vector<Unmask>& secrets) {
    for (const auto& [shown, secret] : secrets) diff = replace_all(diff, shown, secret);
    return diff;
}

// Nothing for a missing file, an empty string for an empty one. The checks on `exists`, `deleted`
// and `changed` depend on that difference.
std::optional<std::string> read_optional(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    return read_bytes(path);
}

class DiffTest : public ::testing::Test {
  protected:
    // The process id and the test name keep parallel runs apart. A parameterised test's name
    // contains a slash, so the path can be more than one level deep and needs create_directories.
    // Whatever an earlier process with the same id left there is removed first.
    DiffTest()
        : m_home(fs::temp_directory_path() /
                 ("ferrolink-diff-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    ~DiffTest() override { fs::remove_all(m_home); }

    // Replaces the whole file and creates its parent directories. Binary mode keeps line endings
    // as given, which the byte comparisons rely on.
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((m_home / relative).parent_path());
        std::ofstream(m_home / relative, std::ios::binary) << text;
    }

    // Runs a discovery and builds the arguments that preview_changes and import_config both take.
    // The key goes into the discovery request alone; the returned input refers to it through the
    // discovery id. The first model becomes the default, so `models` must not be empty.
    Json selection(BridgeSession& bridge, const std::string& client,
                   const std::vector<std::string>& models, const std::string& key = e2e_api_key,
                   const Json& options = Json::object()) {
        const Json discovery = bridge.ok(
            "discover_models",
            {{"input", {{"client", client}, {"apiKey", key}, {"baseUrl", m_station.url()}}}});
        return Json{{"input",
                     {{"discoveryId", discovery.value("discoveryId", "")},
                      {"selectedModels", models},
                      {"defaultModel", models.front()},
                      {"options", options}}}};
    }

    // Restore points are listed under the storage name, while the request keeps the client's own
    // name: for "codex-desktop" this looks for "codex" but sends "codex-desktop". Ask again after
    // each change to the files, as a review id that no longer fits is refused. Without a match the
    // test is marked as failed and an empty object is returned.
    Json restore_arguments(BridgeSession& bridge, const std::string& client, bool overwrite) {
        for (const auto& point : bridge.ok("restore_points", Json::object())) {
            if (point["client"] == storage_name(client) && point["available"] == true) {
                return {{"client", client},
                        {"reviewId", point["reviewId"]},
                        {"overwriteModified", overwrite}};
            }
        }
        ADD_FAILURE() << "no restore point for " << client;
        return Json::object();
    }

    // Every file's diff, unmasked, turns what the file held into what it holds now.
    static void expect_diffs_give(const Json& files,
                                  const std::map<fs::path, std::optional<std::string>>& held,
                                  const std::vector<Unmask>& secrets) {
        // Call this after the write, with `held` taken before it. A file the import creates has
        // exists false, deleted false and changed true; one the restore removes has all three
        // true.
        for (const auto& file : files) {
            const fs::path path = file["path"].get<std::string>();
            const auto now = read_optional(path);
            // A failed ASSERT returns from this helper alone, skipping the remaining files, and
            // the calling test carries on.
            ASSERT_TRUE(held.contains(path)) << path;
            const auto& then = held.at(path);
            EXPECT_EQ(file["exists"], then.has_value()) << path;
            EXPECT_EQ(file["deleted"], then.has_value() && !now.has_value()) << path;
            EXPECT_EQ(file["changed"], then != now) << path;
            ASSERT_TRUE(file["diff"].is_string()) << path << ": " << file.dump();
            // A missing file counts as empty text on both sides, so the diff of a new file must
            // add all its lines and that of a deleted file must remove them all.
            EXPECT_EQ(apply_unified_diff(then.value_or(""), unmasked(file["diff"], secrets)),
                      now.value_or(""))
                << path;
        }
    }

    // Reads the current content of the files a preview lists, so it belongs between the preview
    // and the write it describes. Paths are used just as the bridge gives them, and a file that
    // does not exist yet is kept as an entry without a value.
    std::map<fs::path, std::optional<std::string>> held(const Json& files) const {
        std::map<fs::path, std::optional<std::string>> contents;
        for (const auto& file : files) {
            const fs::path path = file["path"].get<std::string>();
            contents[path] = read_optional(path);
        }
        return contents;
    }

    // Joins the diffs so that one search covers all files. An entry whose diff was left out adds
    // nothing.
    static std::string all_diffs(const Json& files) {
        std::string text;
        for (const auto& file : files)
            text += file["diff"].is_string() ? file["diff"].get<std::string>() : "";
        return text;
    }

    fs::path m_home;
    Station m_station;
};

// The first of `models` becomes the default model. `options` is passed on unchanged with the
// selection.
struct ClientCase {
    std::string client;
    std::vector<std::string> models;
    Json options = Json::object();
};

// DiffTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ClientDiffs : public DiffTest, public ::testing::WithParamInterface<ClientCase> {};

// Each half goes the same way: preview, record what the listed files hold, write, then check that
// the recorded bytes plus the unmasked diffs give the new bytes. The restore half starts from the
// files the import half left behind.
TEST_P(ClientDiffs, TheImportAndTheRestoreWriteWhatTheirDiffsShow) {
    const ClientCase& c = GetParam();
    write_tree(m_home, ClientFixture(c.client, m_home, m_station.url()).before());
    const Tree original = snapshot(m_home);
    BridgeSession bridge(m_home);
    const Json input = selection(bridge, c.client, c.models, e2e_api_key, c.options);

    // Taken after the discovery and with the state directory included, so a difference below can
    // come from the preview alone, even if it wrote nothing but state.
    const Tree with_state = snapshot(m_home, true);
    const Json changes = bridge.ok("preview_changes", input)["files"];
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(snapshot(m_home, true), with_state) << "the diff wrote something";
    // Both searches are needed: the first would also pass if the diffs left the key's line out,
    // and the second proves that the line is there in masked form.
    EXPECT_EQ(all_diffs(changes).find(e2e_api_key), std::string::npos);
    EXPECT_NE(all_diffs(changes).find(shown_key), std::string::npos);
    const auto before_import = held(changes);
    bridge.ok("import_config", input);
    expect_diffs_give(changes, before_import, {{shown_key, e2e_api_key}});

    // Nothing was edited since the import, so the restore must go ahead without permission to
    // overwrite.
    const Json restore = restore_arguments(bridge, c.client, false);
    const Json restoring = bridge.ok("preview_restore", restore)["files"];
    ASSERT_EQ(restoring.size(), changes.size());
    EXPECT_EQ(all_diffs(restoring).find(e2e_api_key), std::string::npos);
    const auto before_restore = held(restoring);
    bridge.ok("restore_config", restore);
    expect_diffs_give(restoring, before_restore, {{shown_key, e2e_api_key}});
    // This snapshot leaves out the state directory, so what the bridge keeps there does not count
    // as a difference.
    EXPECT_EQ(snapshot(m_home), original);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ClientDiffs,
    ::testing::Values(ClientCase{"codex", {"gpt-5.4", "gpt-5.4-mini"}},
                      ClientCase{"codex-desktop", {"gpt-5.4"}},
                      ClientCase{"claude", {"claude-sonnet-4-5", "claude-haiku-4-5"}},
                      ClientCase{"claude-vscode",
                                 {"claude-sonnet-4-5", "claude-haiku-4-5"},
                                 Json{{"artifactMode", "disabled"}}},
                      ClientCase{"claude-desktop", {"claude-sonnet-4-5", "claude-opus-4-1"}}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in parameter names, so
        // "claude-vscode" becomes "claude_vscode".
        std::string name = info.param.client;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The key "x" also occurs in words all over the files, and the files already hold older
// keys: each is masked where it is written, and every other byte is shown as it is.
TEST_F(DiffTest, KeysAreMaskedWhereTheyAreWrittenOnBothSides) {
    const std::string older = "sk-older-0123456789";  // 19 characters show 4
    const std::string older_shown = "sk****89";
    // The harmless values "x marks the spot" and "npx" contain the new key's text and must come
    // through unmasked, while the token below them holds the older key and must not.
    write(".codex/config.toml",
          "model = \"gpt-4.1\"\ncontext_window_note = \"x marks the spot\"\n"
          "[mcp_servers.docs]\ncommand = \"npx\"\n\n"
          "[model_providers.ferrolink]\nname = \"ferrolink\"\nexperimental_bearer_token = \"" +
              older + "\"\n");
    write(".claude/settings.json", "{\n  \"env\": {\n    \"ANTHROPIC_AUTH_TOKEN\": \"" + older +
                                       "\",\n    \"EXTRA\": \"xx\"\n  }\n}\n");
    BridgeSession bridge(m_home);
    // One bridge process serves both clients in turn, each with a discovery of its own. Codex
    // covers a TOML file and Claude a JSON file.
    for (const auto& [client, model] :
         {std::pair{"codex", "gpt-5.4"}, std::pair{"claude", "claude-sonnet-4-5"}}) {
        const Json input = selection(bridge, client, {model}, "x");
        const Json files = bridge.ok("preview_changes", input)["files"];
        const std::string diffs = all_diffs(files);
        EXPECT_EQ(diffs.find(older), std::string::npos) << diffs;
        EXPECT_NE(diffs.find(older_shown), std::string::npos) << diffs;
        // This is what "context" would turn into if every "x" in the text were masked instead of
        // the key's own value.
        EXPECT_EQ(diffs.find("conte****t"), std::string::npos) << diffs;
        const auto before = held(files);
        bridge.ok("import_config", input);
        // A quarter of one character is none, so "x" is shown as "****" alone. The quotes in the
        // pair matter: a bare "****" would also match inside "sk****89" and turn it into "skx89",
        // and the second pair would then find nothing to put back.
        expect_diffs_give(files, before, {{"\"****\"", "\"x\""}, {older_shown, older}});
    }
}

TEST_F(DiffTest, ABlockedImportHasNoDiffAndAnUnblockedOneGoesAhead) {
    write(".codex/config.toml", "profile = \"work\"\nmodel = \"gpt-4.1\"\n");
    BridgeSession bridge(m_home);
    const Json input = selection(bridge, "codex", {"gpt-5.4"});
    const std::string reason = "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";
    // The same reason arrives in two ways: preview_config succeeds and carries it in `blocked`,
    // while preview_changes answers with an error.
    EXPECT_EQ(bridge.ok("preview_config", input)["blocked"], reason);
    EXPECT_EQ(bridge.call("preview_changes", input)["error"], reason);
    write(".codex/config.toml", "model = \"gpt-4.1\"\n");
    // The input is the one that was refused, discovery id included. The block follows from the
    // file as it stands at each call, so removing the profile is enough and no new discovery is
    // needed.
    EXPECT_EQ(bridge.ok("preview_changes", input)["files"].size(), 2u);
    EXPECT_EQ(bridge.ok("import_config", input)["changed"], true);
}

// A file the user broke after the import cannot be shown without risking its key: its
// diff is left out with the reason, the others are shown, and the restore still works.
TEST_F(DiffTest, AFileThatCannotBeReadLeavesItsDiffOutAndTheRestoreWorking) {
    write_tree(m_home, ClientFixture("claude-vscode", m_home, m_station.url()).before());
    const Tree original = snapshot(m_home);
    BridgeSession bridge(m_home);
    bridge.ok("import_config", selection(bridge, "claude-vscode", {"claude-sonnet-4-5"}));
    // Both closing braces are missing, so this does not parse as JSON, yet the full key stands in
    // it in plain text.
    write(".claude/settings.json",
          "{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"" + std::string(e2e_api_key) + "\"");

    // Overwriting has to be allowed here, because the file was edited after the import.
    const Json restore = restore_arguments(bridge, "claude-vscode", true);
    const Json files = bridge.ok("preview_restore", restore)["files"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["diff"], nullptr);
    EXPECT_EQ(files[0]["error"], "无法读懂这个文件的格式，为免显示密钥，不列出改动。");
    // A change is still reported, so a null diff must not be read as "nothing to do".
    EXPECT_EQ(files[0]["changed"], true);
    EXPECT_TRUE(files[1]["diff"].is_string());
    EXPECT_EQ(all_diffs(files).find(e2e_api_key), std::string::npos);
    EXPECT_EQ(bridge.ok("restore_config", restore)["restoredFiles"], 2);
    // The restore brings back the original bytes although the broken file could not be parsed.
    EXPECT_EQ(snapshot(m_home), original);
}

TEST_F(DiffTest, ARestoreOfLaterEditsIsShownOnlyWhenItWouldOverwriteThem) {
    write_tree(m_home, ClientFixture("claude", m_home, m_station.url()).before());
    BridgeSession bridge(m_home);
    bridge.ok("import_config", selection(bridge, "claude", {"claude-sonnet-4-5"}));
    // This edit comes after the import, so the file no longer holds what the import wrote.
    write(".claude/settings.json", "{}\n");
    EXPECT_EQ(bridge.call("preview_restore", restore_arguments(bridge, "claude", false))["error"],
              "导入后的配置有新改动。请确认备份当前配置后再恢复。");
    Json stale = restore_arguments(bridge, "claude", true);
    // Every other argument is valid and overwriting is allowed, which shows that this permission
    // does not replace the check of the review id.
    stale["reviewId"] = std::string(64, '0');
    EXPECT_EQ(bridge.call("preview_restore", stale)["error"],
              "备份或当前配置已经变化，请刷新预览后再恢复。");
    const Json files =
        bridge.ok("preview_restore", restore_arguments(bridge, "claude", true))["files"];
    ASSERT_EQ(files.size(), 1u);
    // The diff header names the file relative to the home directory and displayPath starts with
    // "~", so neither contains the path of the temporary directory.
    EXPECT_TRUE(files[0]["diff"].get<std::string>().starts_with("--- a/.claude/settings.json\n"));
    EXPECT_EQ(files[0]["displayPath"], "~/.claude/settings.json");
}

}  // namespace
}  // namespace ferrolink::testing
