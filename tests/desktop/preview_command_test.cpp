// The preview_config command through the dispatcher, against a session in the slot.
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
    PreviewConfig() : m_state(home.paths()), m_dispatcher(m_state) {
        register_commands(m_dispatcher);
    }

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
        EXPECT_TRUE(m_state.store_session(session).has_value());
        return session;
    }

    static Json args_for(const std::string& discovery_id, Json options = Json::object()) {
        return Json{{"input",
                     {{"discoveryId", discovery_id},
                      {"selectedModels", {"gpt-5.4", "gpt-5"}},
                      {"defaultModel", "gpt-5"},
                      {"options", std::move(options)}}}};
    }

    Result<Json> call(std::string_view command, const Json& args) {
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
    EXPECT_EQ(preview(args_for("none")).error(), "请先获取可用模型。");

    auto session = store_session(Client::Codex);
    auto answer = preview(args_for(session->discovery_id, {{"webSearch", "cached"}}));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["summary"], "保留图片、上下文和思考能力；联网搜索：缓存。");
    EXPECT_EQ((*answer)["blocked"], nullptr);
    std::vector<std::string> keys;
    for (const auto& member : answer->items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"toolSearchEnabled", "toolSearchState", "summary",
                                              "warnings", "blocked", "details"}));

    // A refusal of the selection or of the preview is the answer; the session stays.
    EXPECT_EQ(preview(args_for("stale")).error(), "模型列表已失效，请重新获取后再导入。");
    testing::write_file(home.paths().codex_dir / "config.toml", "web_search = true\n");
    EXPECT_EQ(preview(args_for(session->discovery_id)).error(),
              "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。");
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
        fs::remove_all(config_dir);
        if (!c.file.empty()) testing::write_file(config_dir / c.file, c.contents);
        auto session = store_session(c.client, c.models);
        const Json args = Json{{"input",
                                {{"discoveryId", session->discovery_id},
                                 {"selectedModels", c.models},
                                 {"defaultModel", c.models.front()}}}};
        auto answer = preview(args);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        const std::string blocked = testing::replace_all(c.blocked, "@", config_dir.string());
        EXPECT_EQ((*answer)["blocked"], blocked);
        EXPECT_EQ(call("import_config", args).error(), blocked);
    }
}

TEST_F(PreviewConfig, AFailedSlotAnswersItsMessage) {
    EXPECT_THROW((void)m_state.discovery.with([](auto&) { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_EQ(preview(args_for("any")).error(), "模型列表状态异常。");
}

}  // namespace
}  // namespace ferrolink::desktop
