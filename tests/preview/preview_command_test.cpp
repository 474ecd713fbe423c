// The preview_config command through the dispatcher, against a session in the slot.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "desktop/app_state.h"
#include "desktop/dispatcher.h"
#include "models/session.h"
#include "support.h"

namespace ferrolink::desktop {
namespace {

// The members are built in the order home, state, dispatcher and destroyed in reverse, so the
// state and the dispatcher that refer to earlier members never outlive them.
class PreviewConfig : public ::testing::Test {
protected:
    PreviewConfig() : m_state(home.paths()), m_dispatcher(m_state) { register_commands(m_dispatcher); }

    // Returns the very pointer that was put in the slot, so a test can later check that the slot
    // still holds the same object and not an equal copy.
    std::shared_ptr<const models::DiscoverySession> store_session(Client client) {
        models::Discovered discovered{.client = client,
                                      .api_key = "sk-relay-0123456789",
                                      .root = "https://relay.example.com",
                                      .models = {{"gpt-5", "gpt-5"}, {"gpt-5.4", "GPT 5.4"}},
                                      .raw_catalog = Json::parse(R"({"data": [{"id": "gpt-5"}, {"id": "gpt-5.4"}]})"),
                                      .capabilities = {}};
        auto session = std::make_shared<const models::DiscoverySession>(
            models::DiscoverySession::create(std::move(discovered)));
        EXPECT_TRUE(m_state.store_session(session).has_value());
        return session;
    }

    // The default model is deliberately not the first selected one in these arguments, so the two
    // fields stay distinguishable.
    static Json args_for(const std::string& discovery_id, Json options = Json::object()) {
        return Json{{"input",
                     {{"discoveryId", discovery_id},
                      {"selectedModels", {"gpt-5.4", "gpt-5"}},
                      {"defaultModel", "gpt-5"},
                      {"options", std::move(options)}}}};
    }

    // Waits for the callback through a future, so it works whether the answer comes before
    // dispatch returns or later from another thread. A command that never answers would hang the
    // test here.
    Result<Json> preview(const Json& args) {
        std::promise<Result<Json>> answered;
        m_dispatcher.dispatch("preview_config", args, [&](Result<Json> result) { answered.set_value(std::move(result)); });
        return answered.get_future().get();
    }

    testing::TempHome home;
    AppState m_state;
    Dispatcher m_dispatcher;
};

TEST_F(PreviewConfig, AnswersThePreviewAndKeepsTheSession) {
    // The slot is still empty at this point; once a session is stored, an unknown id gets a
    // different message further down.
    EXPECT_EQ(preview(args_for("none")).error(), "请先获取可用模型。");

    auto session = store_session(Client::Codex);
    auto answer = preview(args_for(session->discovery_id, {{"webSearch", "cached"}}));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["summary"], "保留图片、上下文和思考能力；联网搜索：缓存。");
    EXPECT_EQ((*answer)["blocked"], nullptr);
    // The keys are collected by iteration because their order reaches the page, and a comparison
    // by name would not notice a change.
    std::vector<std::string> keys;
    for (const auto& member : answer->items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"toolSearchEnabled", "toolSearchState", "summary", "warnings",
                                              "blocked", "details"}));

    // A refusal of the selection or of the preview is the answer; the session stays.
    EXPECT_EQ(preview(args_for("stale")).error(), "模型列表已失效，请重新获取后再导入。");
    // Written after the successful preview, so the same session and selection now fail purely
    // because of the config.
    testing::write_file(home.paths().codex_dir / "config.toml", "web_search = true\n");
    EXPECT_EQ(preview(args_for(session->discovery_id)).error(),
              "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。");
    // Compares pointers: neither the success nor the refusals above replaced or emptied the slot.
    EXPECT_TRUE(m_state.discovery.with([&](auto& slot) { return slot == session; }).value());
    // The id "x" matches no session, yet the missing argument is what gets reported, so arguments
    // are decoded before the session is looked up.
    EXPECT_EQ(preview(Json{{"input", {{"discoveryId", "x"}}}}).error(), "缺少参数 input.selectedModels");
}

TEST_F(PreviewConfig, AFailedSlotAnswersItsMessage) {
    // An exception thrown while the slot is in use passes through to the caller and leaves the
    // slot marked as failed. From then on a command that needs it answers a message instead of
    // throwing.
    EXPECT_THROW((void)m_state.discovery.with([](auto&) { throw std::runtime_error("fault"); }), std::runtime_error);
    EXPECT_EQ(preview(args_for("any")).error(), "模型列表状态异常。");
}

}  // namespace
}  // namespace ferrolink::desktop
