#include "desktop/bridge.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <stdexcept>

namespace ferrolink::desktop {
namespace {

class BridgeTest : public testing::Test {
protected:
    BridgeTest() : m_state(paths::Paths::for_home("/nonexistent-home")), m_dispatcher(m_state) {
        register_commands(m_dispatcher);
        m_dispatcher.add({.name = "echo_flag", .runs = Runs::OnCaller, .body = echo_flag});
        m_dispatcher.add({.name = "faulty_busy",
                          .runs = Runs::OnCaller,
                          .body = faulty_busy,
                          .fault_message = "出错了"});
    }

    static Result<Json> echo_flag(AppState&, const Json& args) {
        auto reader = ObjectReader::open(args, "");
        if (!reader) return fail(reader.error());
        auto flag = reader->boolean("flag");
        if (!flag) return fail(flag.error());
        if (auto done = reader->finish(); !done) return fail(done.error());
        return Json(*flag);
    }

    static Result<Json> faulty_busy(AppState& state, const Json&) {
        auto guard = BusyGuard::begin(state.busy);
        if (!guard) return fail(guard.error());
        throw std::logic_error("unexpected");
    }

    std::vector<Json> serve(const std::string& input) {
        std::istringstream in(input);
        std::ostringstream out;
        serve_bridge(m_dispatcher, in, out);
        std::vector<Json> answers;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
        return answers;
    }

    AppState m_state;
    Dispatcher m_dispatcher;
};

TEST_F(BridgeTest, AnswersEveryBadLineAndKeepsServing) {
    auto answers = serve(
        "not json\n"
        "{\"id\":2,\"args\":{}}\n"
        "{\"id\":3,\"cmd\":\"no_such\",\"args\":{}}\n"
        "{\"id\":4,\"cmd\":\"echo_flag\",\"args\":{\"flag\":\"yes\"}}\n"
        "{\"id\":5,\"cmd\":\"echo_flag\",\"args\":{\"flag\":true,\"flag\":false}}\n"
        "{\"id\":6,\"cmd\":\"echo_flag\",\"args\":{}}\n"
        "{\"id\":7,\"cmd\":\"echo_flag\",\"args\":{\"flag\":true,\"more\":1}}\n"
        "\n"
        "{\"id\":[8],\"cmd\":\"echo_flag\",\"args\":{\"flag\":true}}\n");
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(answers[0]["id"], nullptr);
    EXPECT_TRUE(answers[0]["error"].get<std::string>().starts_with("请求不是有效的 JSON："));
    EXPECT_EQ(answers[1], Json::parse(R"({"id":2,"error":"缺少参数 cmd"})"));
    EXPECT_EQ(answers[2], Json::parse(R"({"id":3,"error":"未知命令 no_such"})"));
    EXPECT_EQ(answers[3], Json::parse(R"({"id":4,"error":"参数 flag 应为布尔值"})"));
    EXPECT_EQ(answers[4], Json::parse(R"({"id":5,"error":"重复的键 \"flag\""})"));
    EXPECT_EQ(answers[5], Json::parse(R"({"id":6,"error":"缺少参数 flag"})"));
    EXPECT_EQ(answers[6], Json::parse(R"({"id":7,"error":"未知参数 more"})"));
    EXPECT_EQ(answers[7], Json::parse(R"({"id":[8],"ok":true})"));
}

TEST_F(BridgeTest, ARepeatedKeyAmongTheRequestsOwnMembersLeavesTheIdUnknown) {
    auto answers = serve(R"({"id":1,"id":2,"cmd":"echo_flag","args":{"flag":true}})" "\n"
                         R"({"id":3,"cmd":"echo_flag","cmd":"echo_flag","args":{"flag":true}})" "\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], Json::parse(R"({"id":null,"error":"重复的键 \"id\""})"));
    EXPECT_EQ(answers[1], Json::parse(R"({"id":null,"error":"重复的键 \"cmd\""})"));
}

TEST_F(BridgeTest, RefusesHostileLinesAndKeepsServing) {
    const std::string request = R"({"id":1,"cmd":"echo_flag","args":{"flag":true}})";
    const std::size_t limit = 4 * 1024 * 1024;
    const std::string at_limit = request + std::string(limit - request.size(), ' ');
    const std::string deep =
        R"({"id":2,"args":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"cmd":"x"})";
    auto answers = serve(at_limit + "\n" + at_limit + " \n" + deep + "\n" +
                         R"({"id":4,"cmd":"echo_flag","args":{"flag":false}})");
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], Json::parse(R"({"id":1,"ok":true})"));
    EXPECT_EQ(answers[1], Json::parse(R"({"id":null,"error":"请求超过 4 MiB 的大小限制"})"));
    EXPECT_EQ(answers[2]["id"], nullptr);
    EXPECT_EQ(answers[2]["error"], "请求不是有效的 JSON：recursion limit exceeded at byte 526");
    EXPECT_EQ(answers[3], Json::parse(R"({"id":4,"ok":false})"));
}

TEST_F(BridgeTest, AFaultBecomesTheCommandsMessageAndFreesTheBusyFlag) {
    auto answers = serve(R"({"id":1,"cmd":"faulty_busy"})" "\n" R"({"id":2,"cmd":"faulty_busy"})" "\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], Json::parse(R"({"id":1,"error":"出错了"})"));
    EXPECT_EQ(answers[1], Json::parse(R"({"id":2,"error":"出错了"})"));
    EXPECT_TRUE(BusyGuard::begin(m_state.busy).has_value());
}

TEST_F(BridgeTest, WorkerCommandsAnswerThroughTheReply) {
    std::promise<Result<Json>> answered;
    m_dispatcher.dispatch("app_status", Json::object(),
                          [&](Result<Json> result) { answered.set_value(std::move(result)); });
    auto status = answered.get_future().get();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["sandbox"], true);

    auto refused = serve(R"({"id":1,"cmd":"app_status","args":{"x":1}})" "\n");
    EXPECT_EQ(refused[0]["error"], "未知参数 x");
}

}  // namespace
}  // namespace ferrolink::desktop
