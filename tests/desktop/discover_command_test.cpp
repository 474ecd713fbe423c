// The discover_models command, in process and through the real executable's bridge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <regex>

#include "bridge_session.h"
#include "desktop/app_state.h"
#include "desktop/commands.h"
#include "desktop/dispatcher.h"
#include "failure.h"
#include "fake_server.h"

namespace ferrolink::desktop {
namespace {

using ferrolink::testing::message_of;

namespace fs = std::filesystem;
using ferrolink::testing::BridgeSession;
using ferrolink::testing::FakeServer;
using ferrolink::testing::Finished;

// The text is long and distinctive, so finding it in captured output means the key itself was
// printed, not that some other text happened to match.
constexpr const char* key = "sk-never-shown-7f3a9c";

// A station serving two models and a capability document, or 401 when `refuse` is set.
class Station {
  public:
    // Both routes are registered here, but the server does not listen until start(), so a test can
    // decide beforehand whether the gate is open. The handler captures `this`, so the station has
    // to stay where it was built.
    explicit Station(bool refuse = false) {
        m_server.server().Get("/v1/models", [this, refuse](const httplib::Request& request,
                                                           httplib::Response& response) {
            {
                // The inner block releases the lock before the gate is waited on. Held any longer,
                // it would make authorization() block for as long as a request is parked.
                std::lock_guard lock(m_mutex);
                m_authorization = request.get_header_value("Authorization");
            }
            m_server.gate().wait();
            // The gate comes before the refusal, so a refusing station also needs open() before it
            // answers 401.
            if (refuse) {
                response.status = 401;
                return;
            }
            // The second model has no display_name on purpose: the bridge test expects its name to
            // fall back to the id, "m2".
            response.set_content(R"({"data":[{"id":"m1","display_name":"Model One"},{"id":"m2"}]})",
                                 "application/json");
        });
        m_server.server().Get("/v1/brennic/connect", [](const httplib::Request&,
                                                        httplib::Response& response) {
            // The document describes m1 alone and gives it one capability. The bridge test relies
            // on both gaps: m1's "messages" comes out as unknown with an empty reason, and m2 gets
            // no capabilities entry.
            response.set_content(R"({"object":"quorvale.connect_capabilities","schema_version":1,
                                     "models":{"m1":{"claude_tool_search":{"status":"unsupported","reason":"r"}}}})",
                                 "application/json");
        });
    }
    /// Requests wait until this is called.
    void open() { m_server.gate().open(); }
    void start() { m_server.start(); }
    std::string url() const { return m_server.url(); }
    std::string authorization() {
        std::lock_guard lock(m_mutex);
        return m_authorization;
    }

  private:
    FakeServer m_server;
    std::mutex m_mutex;
    std::string m_authorization;
};

// The address goes in exactly as given, so a test can pass spaces, a path or an unsupported scheme
// and see how the command treats it.
Json discover_args(const std::string& client, const std::string& base_url) {
    return Json{{"input", {{"client", client}, {"apiKey", key}, {"baseUrl", base_url}}}};
}

// The id comes back in the answer, which is how the bridge tests tell which request an answer
// belongs to.
std::string request_line(int id, const Json& args) {
    return to_compact_json(Json{{"id", id}, {"cmd", "discover_models"}, {"args", args}});
}

// The home is a path not expected to exist, which keeps these tests away from the configuration of
// whoever runs them.
AppState sandbox_state() {
    return AppState(paths::Paths::for_home("/nonexistent-home"));
}

TEST(DiscoverModels, StoresTheSessionOnSuccessAndLeavesNoneOnFailure) {
    Station station;
    station.open();
    station.start();
    AppState state = sandbox_state();
    const Command command = discover_models_command();
    auto response = command.body(state, discover_args("claude", station.url()));
    ASSERT_TRUE(response.has_value()) << response.error();
    // The input carries neither key nor address. When prepare_from_session returns both, they must
    // have come from the session that the discovery stored.
    models::SelectionInput input;
    input.discovery_id = (*response)["discoveryId"];
    input.selected_models = {"m2"};
    input.default_model = "m2";
    auto prepared = state.prepare_from_session(input);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_EQ(prepared->api_key, key);
    EXPECT_EQ(prepared->root, station.url());

    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // quickly without leaving the machine.
    EXPECT_EQ(message_of(command.body(state, discover_args("claude", "http://127.0.0.1:1"))),
              "无法连接 API，请检查网络、证书和 API 地址。");
    // This is the same input that was accepted above. It is now refused because the failed
    // discovery also removed the session of the earlier successful one.
    EXPECT_EQ(message_of(state.prepare_from_session(input)), "请先获取可用模型。");
    // Arguments are refused before anything else happens.
    EXPECT_EQ(message_of(command.body(state, Json::object())), "缺少参数 input");
    // Both apiKey and baseUrl are missing here; the answer names apiKey, so the order in which the
    // arguments are checked is part of what is tested.
    EXPECT_EQ(message_of(command.body(state, Json{{"input", {{"client", "claude"}}}})),
              "缺少参数 input.apiKey");
}

TEST(DiscoverModels, ASlotMarkedFailedAnswersItsMessage) {
    AppState state = sandbox_state();
    EXPECT_EQ(message_of(state.prepare_from_session({})), "请先获取可用模型。");
    // An exception leaving the callback reaches the caller and also marks the slot as failed. From
    // then on, commands that need the slot answer an error instead of working on state that may be
    // half changed.
    EXPECT_THROW((void)state.discovery.with([](auto&) { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_EQ(message_of(state.prepare_from_session({})), "模型列表状态异常。");
    // This address would give a connection error, so getting the slot's message instead shows that
    // the failed slot decides the answer.
    EXPECT_EQ(message_of(discover_models_command().body(
                  state, discover_args("codex", "http://127.0.0.1:1"))),
              "模型列表状态异常。");
}

// Each answer of the dispatcher, waited for as the page and the command line wait.
class Calls {
  public:
    // The dispatcher works on the caller's state, so declare the AppState before the Calls object;
    // it is then destroyed after it.
    explicit Calls(AppState& state) : m_dispatcher(state) { register_commands(m_dispatcher); }
    // Waiting here lets commands still running finish while the dispatcher and the state they use
    // exist, even when a failed ASSERT leaves the test early.
    ~Calls() { m_dispatcher.wait_idle(); }

    std::future<Result<Json>> call(std::string_view name, const Json& args) {
        // The promise is shared with the callback because call() may return before the command
        // answers; a local promise would be gone by then. The future is taken before dispatching,
        // so an immediate answer is not lost.
        auto answer = std::make_shared<std::promise<Result<Json>>>();
        auto future = answer->get_future();
        m_dispatcher.dispatch(
            name, args, [answer](Result<Json> result) { answer->set_value(std::move(result)); });
        return future;
    }
    // This blocks until the answer arrives. Use call() instead when the test has to act while the
    // command is still running.
    Result<Json> now(std::string_view name, const Json& args) { return call(name, args).get(); }

  private:
    Dispatcher m_dispatcher;
};

TEST(DiscoverModels, ACancelEndsTheDiscoveryInFlightAndClearsTheWayForTheNext) {
    Station station;
    station.open();
    station.start();
    FakeServer silent;
    ferrolink::testing::Gate reached;
    // The handler reports that a request has arrived and then waits on a gate this test does not
    // open, so the cancel, not an answer from the server, ends the discovery.
    silent.server().Get("/v1/models", [&](const httplib::Request&, httplib::Response&) {
        reached.open();
        silent.gate().wait();
    });
    silent.start();
    AppState state = sandbox_state();
    Calls calls(state);
    const Json cancelled_none = {{"cancelled", false}};
    // Cancelling with nothing in flight is an ordinary answer, false, and not an error.
    EXPECT_EQ(calls.now("cancel_discovery", Json::object()).value(), cancelled_none);
    // This discovery completes and leaves a session. Its id is used further down to show that a
    // later, cancelled discovery removes that session as well.
    auto first = calls.now("discover_models", discover_args("codex", station.url()));
    ASSERT_TRUE(first.has_value()) << first.error();

    auto held = calls.call("discover_models", discover_args("codex", silent.url()));
    // Without this wait the cancel could run before the request was sent, and the test would not
    // show a discovery being interrupted while in flight.
    reached.wait();
    const Json cancelled_one = {{"cancelled", true}};
    EXPECT_EQ(calls.now("cancel_discovery", Json::object()).value(), cancelled_one);
    EXPECT_EQ(message_of(held.get()), "已取消获取模型列表。");
    // Nothing of the family is left, and the busy guard is free again.
    models::SelectionInput input;
    // The id belongs to the discovery that succeeded, not to the cancelled one, so the refusal
    // below means the older session is gone too.
    input.discovery_id = (*first)["discoveryId"];
    input.selected_models = {"m2"};
    input.default_model = "m2";
    EXPECT_EQ(message_of(state.prepare_from_session(input)), "请先获取可用模型。");
    auto next = calls.now("discover_models", discover_args("codex", station.url()));
    EXPECT_TRUE(next.has_value()) << next.error();
    // A discovery that has finished no longer counts as running, so there is nothing to cancel and
    // the answer is false again.
    EXPECT_EQ(calls.now("cancel_discovery", Json::object()).value(), cancelled_none);
    EXPECT_EQ(message_of(calls.now("cancel_discovery", Json{{"client", "codex"}})),
              "未知参数 client");
}

// The executable's bridge, fed the lines at once, as the page may send them.
std::unique_ptr<BridgeSession> bridge_with(const fs::path& home,
                                           const std::vector<std::string>& lines) {
    auto bridge = std::make_unique<BridgeSession>(home);
    for (const std::string& line : lines) bridge->send(line);
    return bridge;
}

// Everything the program printed, on either stream, once it has ended.
std::string printed_by(BridgeSession& bridge) {
    // The exit status has to be 0 even when requests were answered with errors: a failed command
    // is an answer, not a failure of the program. Callers add the lines they have already read
    // themselves.
    const Finished finished = bridge.finish();
    EXPECT_EQ(finished.status, 0);
    return finished.out + finished.err;
}

class DiscoverModelsBridge : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the path, so TearDown has to empty it before the next one starts.
        m_home = fs::temp_directory_path() / ("ferrolink-discover-" + std::to_string(::getpid()));
        fs::create_directories(m_home);
    }
    void TearDown() override { fs::remove_all(m_home); }

    fs::path m_home;
};

TEST_F(DiscoverModelsBridge, AnswersTheResponseAsCompactJsonAndNeverPrintsTheKey) {
    Station station;
    station.open();
    station.start();
    Station refusing(true);
    refusing.open();
    refusing.start();
    // One request at a time, so that the busy guard stays out of this test.
    const auto first = bridge_with(
        m_home, {request_line(1, discover_args("claude", " " + station.url() + "/v1/ "))});
    const std::string answer = first->next_line();
    std::smatch id;
    // The id differs from run to run, so it is taken from the answer and put into the expected
    // text. The raw string needs the `re` delimiter because the pattern itself contains `)"`,
    // which would end a plain one.
    ASSERT_TRUE(
        std::regex_search(answer, id, std::regex(R"re("discoveryId":"([0-9a-f]+-[0-9a-f]+)")re")))
        << answer;
    // Comparing the whole line fixes the member order, the absence of spaces and the final
    // newline. The address was sent with spaces around it and "/v1/" at its end, yet comes back as
    // the bare station.url().
    const std::string expected =
        R"({"id":1,"ok":{"discoveryId":")" + id[1].str() + R"(","client":"claude","baseUrl":")" +
        station.url() +
        R"(","models":[{"id":"m1","name":"Model One","refusal":null},)"
        R"({"id":"m2","name":"m2","refusal":null}],)"
        R"("capabilities":{"models":{"m1":{"messages":{"status":"unknown","reason":""},)"
        R"("claude_tool_search":{"status":"unsupported","reason":"r"}}}},"warnings":[]}})"
        "\n";
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(station.authorization(), std::string("Bearer ") + key);
    std::string printed = answer + printed_by(*first);

    // Each failing discovery in a bridge of its own too: sent together, whichever the
    // bridge started first would leave the others only the busy guard's answer.
    const std::vector<std::string> failing = {
        request_line(2, discover_args("codex", refusing.url())),
        request_line(3, discover_args("claude-desktop", "http://127.0.0.1:1")),
        request_line(4, discover_args("codex-desktop", "ftp://" + std::string(key)))};
    // The last of these addresses contains the key itself, so an error message that quoted the
    // address would give it away in the search below.
    for (const std::string& line : failing) printed += printed_by(*bridge_with(m_home, {line}));
    EXPECT_NE(printed.find(R"({"id":2,"error":"密钥未通过验证，请检查是否复制完整。"})"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find(key), std::string::npos) << printed;
}

TEST_F(DiscoverModelsBridge, ASecondDiscoveryWhileOneRunsIsRefusedAtOnce) {
    // The gate stays closed, so whichever discovery starts first is held at the station and keeps
    // the busy guard taken.
    Station held;
    held.start();
    const auto bridge = bridge_with(m_home, {request_line(1, discover_args("claude", held.url())),
                                             request_line(2, discover_args("claude", held.url()))});
    // Whichever request came second is answered while the station still holds the first.
    const Json refused = Json::parse(bridge->next_line());
    EXPECT_EQ(refused["error"], "正在处理另一个操作，请稍候。");
    // The gate opens after the refusal has been read, which proves that the refusal did not wait
    // for the first discovery to finish.
    held.open();
    const Json answered = Json::parse(bridge->next_line());
    // Which of the two requests won is left open, so the ids are compared with each other and not
    // with 1 or 2.
    EXPECT_NE(answered["id"], refused["id"]);
    EXPECT_TRUE(answered.contains("ok")) << answered.dump();
    // The text is not needed here; the call ends the bridge and checks its exit status.
    printed_by(*bridge);
}

}  // namespace
}  // namespace ferrolink::desktop
