// The preview_config command through the dispatcher, against a session in the slot;
// the session of each client family, and the choices every import remembers.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdexcept>

#include "desktop/desktop.h"
#include "models/models.h"
#include "support.h"

namespace ferrolink::desktop {
namespace {

namespace fs = std::filesystem;

class PreviewConfig : public ::testing::Test {
  protected:
    // The state takes its paths from the temporary home and the dispatcher takes the state, so the
    // order in which the members are declared is also the order in which they have to be built.
    PreviewConfig() : m_state(home.paths()), m_dispatcher(m_state) {
        register_commands(m_dispatcher);
    }

    // This puts a session in the slot without any network, as if a discovery had just succeeded.
    // The model list and the raw catalog are filled from the same ids, so they agree with each
    // other.
    std::shared_ptr<const models::DiscoverySession> store_session(
        Client client, const std::vector<std::string>& ids = {"gpt-5", "gpt-5.4"}) {
        models::Discovered discovered{.client = client,
                                      .api_key = "sk-relay-0123456789",
                                      .root = "https://relay.example.com",
                                      .models = {},
                                      .raw_catalog = Json{{"data", Json::array()}},
                                      .capabilities = {}};
        for (const auto& id : ids) {
            discovered.models.push_back({id, id});
            discovered.raw_catalog["data"].push_back({{"id", id}});
        }
        auto session = std::make_shared<const models::DiscoverySession>(
            models::DiscoverySession::create(std::move(discovered)));
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The slot
        // and the caller share one object, which lets tests check by pointer that a session was
        // not replaced.
        EXPECT_TRUE(m_state.store_session(session).has_value());
        return session;
    }

    // The selection lists gpt-5.4 before gpt-5, the reverse of the catalog, so later checks can
    // tell whether the order of the choice was kept.
    static Json args_for(const std::string& discovery_id, Json options = Json::object()) {
        return Json{{"input",
                     {{"discoveryId", discovery_id},
                      {"selectedModels", {"gpt-5.4", "gpt-5"}},
                      {"defaultModel", "gpt-5"},
                      {"options", std::move(options)}}}};
    }

    Result<Json> call(std::string_view command, const Json& args) {
        // The callback refers to this local promise, which is sound because the function does not
        // return before the answer has been set.
        std::promise<Result<Json>> answered;
        m_dispatcher.dispatch(command, args,
                              [&](Result<Json> result) { answered.set_value(std::move(result)); });
        return answered.get_future().get();
    }
    Result<Json> preview(const Json& args) { return call("preview_config", args); }

    testing::TempHome home;
    AppState m_state;
    Dispatcher m_dispatcher;
};

TEST_F(PreviewConfig, AnswersThePreviewAndKeepsTheSession) {
    // With no session at all, the message asks for a discovery first. Further down, an unknown id
    // while a session exists gets a different message, saying that the list is out of date.
    EXPECT_EQ(preview(args_for("none")).error(), "请先获取可用模型。");

    auto session = store_session(Client::Codex);
    auto answer = preview(args_for(session->discovery_id, {{"webSearch", "cached"}}));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["summary"], "保留图片、上下文和思考能力；联网搜索：缓存。");
    EXPECT_EQ((*answer)["blocked"], nullptr);
    std::vector<std::string> keys;
    for (const auto& member : answer->items()) keys.push_back(member.key());
    // The keys are compared as an ordered list, so a change in the order of the members fails here
    // just like a missing or an added one.
    EXPECT_EQ(keys, (std::vector<std::string>{"toolSearchEnabled", "toolSearchState", "summary",
                                              "warnings", "blocked", "details"}));

    // A refusal of the selection or of the preview is the answer; the session stays.
    EXPECT_EQ(preview(args_for("stale")).error(), "模型列表已失效，请重新获取后再导入。");
    // No webSearch option is passed this time, so the setting already in the file counts, and a
    // plain true is not a value the preview accepts for it.
    testing::write_file(home.paths().codex_dir / "config.toml", "web_search = true\n");
    EXPECT_EQ(preview(args_for(session->discovery_id)).error(),
              "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。");
    // Slot 0 belongs to the Codex family. Comparing pointers shows that the very same session is
    // still there after the refusals, not an equal copy.
    EXPECT_TRUE(m_state.discovery.with([&](auto& slots) { return slots[0] == session; }).value());
    EXPECT_EQ(preview(Json{{"input", {{"discoveryId", "x"}}}}).error(),
              "缺少参数 input.selectedModels");
}

// What would stop the import once the changes are prepared shows in the preview as
// its blocking reason, and the import then refuses with exactly that text.
TEST_F(PreviewConfig, BlocksWithWhatTheImportWouldRefuse) {
    const struct {
        Client client;
        std::vector<std::string> models;
        std::string file;
        std::string contents;
        std::string blocked;
    } cases[] = {
        {Client::Codex,
         {"deepseek-chat"},
         "",
         "",
         "模型 deepseek-chat 未提供上下文容量。请让中转站在模型目录中提供 "
         "context_window，或取消勾选该模型后重试；"
         "尚未修改客户端配置。"},
        {Client::ClaudeDesktop,
         {"claude-sonnet-4-5"},
         "Claude/claude_desktop_config.json",
         "{\"a\": ,}",
         "无法解析 @/Claude/claude_desktop_config.json（第 1 行第 7 列）: expected value at line 1 "
         "column 7"},
        {Client::ClaudeDesktop,
         {"gpt-5.4"},
         "",
         "",
         "Claude 桌面版需要 claude-sonnet-*、claude-opus-*、claude-haiku-* 或 claude-fable-* 模型 "
         "ID。"
         "请只勾选兼容模型；其他别名需要中转站提供 Claude 路由。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        const fs::path config_dir = home.home() / ".config";
        // Clearing the directory keeps the files of one case from changing the result of the next.
        fs::remove_all(config_dir);
        if (!c.file.empty()) testing::write_file(config_dir / c.file, c.contents);
        // The session is made for the client of the case, so the refusal comes from the models or
        // the file and not from a client of the wrong family.
        auto session = store_session(c.client, c.models);
        const Json args = Json{{"input",
                                {{"discoveryId", session->discovery_id},
                                 {"selectedModels", c.models},
                                 {"defaultModel", c.models.front()}}}};
        auto answer = preview(args);
        // A blocked preview is still a successful answer; the reason is carried in its "blocked"
        // member.
        ASSERT_TRUE(answer.has_value()) << answer.error();
        // The temporary home is not known until the test runs, so its path is put into the
        // expected message here.
        const std::string blocked = testing::replace_all(c.blocked, "@", config_dir.string());
        EXPECT_EQ((*answer)["blocked"], blocked);
        // The import gets the very arguments the preview had, so the two texts can be compared
        // exactly.
        EXPECT_EQ(call("import_config", args).error(), blocked);
    }
}

TEST_F(PreviewConfig, EachFamilyKeepsItsSessionForEveryClientOfIt) {
    auto codex = store_session(Client::Codex);
    // Storing this session leaves the Codex one alone, because each family has a slot of its own:
    // 0 for Codex and 1 for Claude.
    auto claude = store_session(Client::Claude, {"claude-sonnet-4-5"});
    const auto input = [](const auto& session, std::optional<std::string> client,
                          bool keep = false) {
        Json args = args_for(session->discovery_id);
        // The default arguments name models that the Claude session does not contain, so both the
        // selection and the default model are replaced for it.
        if (session->contents.client == Client::Claude) {
            args["input"]["selectedModels"] = {"claude-sonnet-4-5"};
            args["input"]["defaultModel"] = "claude-sonnet-4-5";
        }
        if (client) args["input"]["client"] = *client;
        if (keep) args["input"]["keepSession"] = true;
        return args;
    };
    // The client may be left out. If it is given, it can be another client of the same family, as
    // in the next line, but not one of the other family.
    EXPECT_TRUE(preview(input(codex, std::nullopt)).has_value());
    EXPECT_TRUE(preview(input(claude, "claude-desktop")).has_value());
    EXPECT_EQ(preview(input(codex, "claude")).error(),
              "这次获取的模型列表不适用于所选客户端，请为它重新获取模型。");

    // The next client of the family imports from the same discovery; the last ends it.
    auto first = call("import_config", input(codex, "codex-desktop", true));
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ((*first)["client"], "codex-desktop");
    auto second = call("import_config", input(codex, "codex"));
    ASSERT_TRUE(second.has_value()) << second.error();
    // The first import, made for the other client of the family, had already put these settings in
    // place, so this one finds nothing to change.
    EXPECT_EQ((*second)["changed"], false);
    // The Claude session is still held, so the spent id is answered as out of date and not with
    // the message given when there is no session.
    EXPECT_EQ(preview(input(codex, std::nullopt)).error(), "模型列表已失效，请重新获取后再导入。");
    EXPECT_TRUE(m_state.discovery.with([&](auto& slots) { return slots[1] == claude; }).value());

    const Json record = call("remembered_choices", Json::object()).value();
    // Both imports used one address and are still recorded separately, one entry for each client.
    // Codex comes first although it was imported second.
    ASSERT_EQ(record["entries"].size(), 2u) << record.dump();
    EXPECT_EQ(record["entries"][0]["client"], "codex");
    EXPECT_EQ(record["entries"][1]["client"], "codex-desktop");
    EXPECT_EQ(record["entries"][1]["baseUrl"], "https://relay.example.com");
    // The record keeps the models in the order they were chosen, gpt-5.4 first, while the
    // connection status below lists gpt-5 first.
    EXPECT_EQ(record["entries"][1]["selectedModels"], Json::array({"gpt-5.4", "gpt-5"}));
    const auto status = call("app_status", Json::object()).value();
    EXPECT_EQ(status["clients"][1]["connection"],
              Json::parse(R"({"baseUrl":"https://relay.example.com","model":"gpt-5",)"
                          R"("models":["gpt-5","gpt-5.4"],"byFerrolink":true})"));
}

// The page's own record is taken once; what the state directory holds wins.
TEST_F(PreviewConfig, MigratedChoicesJoinThoseKeptWithoutReplacingThem) {
    auto codex = store_session(Client::Codex);
    ASSERT_TRUE(call("import_config", args_for(codex->discovery_id)).has_value());
    // The first entry has the address and client of the import above, the second is new, and the
    // third is incomplete, with an empty selection and no default model.
    const Json page = Json::parse(R"({"version":1,"entries":[
        {"baseUrl":"https://relay.example.com","client":"codex","selectedModels":["x"],
         "defaultModel":"x","toolSearch":"auto","options":{"claudeModels":{},
         "artifactMode":"preserve","webSearch":"preserve"}},
        {"baseUrl":"https://other.example","client":"claude","selectedModels":["y"],
         "defaultModel":"y","toolSearch":"enabled","options":{"claudeModels":{},
         "artifactMode":"preserve","webSearch":"preserve"}},
        {"baseUrl":"https://other.example","client":"claude","selectedModels":[]}]})");
    const auto merged = call("migrate_choices", Json{{"record", page}});
    ASSERT_TRUE(merged.has_value()) << merged.error();
    // Three entries came in and one was already kept, yet two remain: the matching one gave way to
    // the kept choice and the incomplete one was dropped without failing the whole migration.
    ASSERT_EQ((*merged)["entries"].size(), 2u);
    EXPECT_EQ((*merged)["entries"][0]["selectedModels"], Json::array({"gpt-5.4", "gpt-5"}));
    EXPECT_EQ((*merged)["entries"][1]["toolSearch"], "enabled");
    // The page's entry carries no import time, so 0 is recorded for it.
    EXPECT_EQ((*merged)["entries"][1]["importedAt"], 0);
    // Reading the choices again gives the merged record, so the migration was stored and not just
    // returned.
    EXPECT_EQ(call("remembered_choices", Json::object()).value(), *merged);
    // A record of the wrong shape is refused as a whole, unlike a single bad entry inside a valid
    // record, which is skipped.
    EXPECT_EQ(call("migrate_choices", Json{{"record", Json::array()}}).error(),
              "记住的模型选择格式无效。");
    EXPECT_EQ(call("migrate_choices", Json::object()).error(), "缺少参数 record");
}

TEST_F(PreviewConfig, AFailedSlotAnswersItsMessage) {
    // The exception is expected to reach the test; its lasting effect is that the slot counts as
    // failed, and the preview then reports that instead of saying that no session exists.
    EXPECT_THROW((void)m_state.discovery.with([](auto&) { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_EQ(preview(args_for("any")).error(), "模型列表状态异常。");
}

// The file diffs asked right after a preview with the same arguments come from the
// preview's own preparation, read before the file changed; any other ask prepares
// afresh, and a preparation serves one diff only.
TEST_F(PreviewConfig, TheDiffOfTheSameArgumentsReusesThePreviewsPreparation) {
    auto session = store_session(Client::Codex);
    const fs::path config = home.paths().codex_dir / "config.toml";
    const Json args = args_for(session->discovery_id);
    // An answer without this kind of file gives an empty string, so the check fails with a
    // readable message instead of an exception.
    auto before_of = [&](const Json& answer) {
        for (const auto& file : answer["files"]) {
            if (file["kind"] == "CodexConfig") return file["diff"].get<std::string>();
        }
        return std::string();
    };
    // In the first row the preview and the diff share their arguments, so the diff shows the file
    // as the preview read it. In the second, the preview asked for live web search, so its
    // preparation does not fit and the file is read again.
    const struct {
        const char* name;
        Json previewed;     // the arguments of the preview before the diff
        const char* shown;  // a line of config.toml the diff shows
    } rows[] = {
        {"same arguments", args, "-model = \"first\""},
        {"other arguments", args_for(session->discovery_id, {{"webSearch", "live"}}),
         "-model = \"second\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::write_file(config, "model = \"first\"\n");
        ASSERT_TRUE(preview(row.previewed).has_value());
        // The file changes between the preview and the diff, so the value on the removed line
        // tells when the configuration was read: "first" means at the preview, "second" means
        // afterwards.
        testing::write_file(config, "model = \"second\"\n");
        auto changes = call("preview_changes", args);
        ASSERT_TRUE(changes.has_value()) << changes.error();
        EXPECT_TRUE(before_of(*changes).contains(row.shown)) << before_of(*changes);
        // The arguments are the same once more, but the preview's preparation has been used up or
        // did not match, so in both rows this diff shows the current file.
        auto again = call("preview_changes", args);
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_TRUE(before_of(*again).contains("-model = \"second\"")) << before_of(*again);
    }
}

}  // namespace
}  // namespace ferrolink::desktop
