/*
 * Feeds lines of JSON requests to serve_bridge and checks the lines it writes back. Most tests go
 * through serve(), which runs the bridge over string streams until the input ends and parses one
 * answer per output line; the dispatcher behind it holds the registered commands plus one that
 * checks its arguments and one that throws. The backlog test swaps in two stream buffers:
 * RequestSource makes requests on demand and reads StalledCaller's answer count, so the backlog is
 * known at the moment the bridge asks for more. There the bridge has its own thread, and output
 * must be let through before that thread can be joined.
 */
#include "desktop/bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ferrolink::desktop {
namespace {

// GoogleTest builds a new fixture for each test, so a busy flag or a session left behind by one
// test cannot reach the next.
class BridgeTest : public testing::Test {
  protected:
    BridgeTest() : m_state(paths::Paths::for_home("/nonexistent-home")), m_dispatcher(m_state) {
        register_commands(m_dispatcher);
        // Both extra commands run on the caller, so their answers come in the order of the
        // requests and the tests can check them by index.
        m_dispatcher.add({.name = "echo_flag", .runs = Runs::OnCaller, .body = echo_flag});
        m_dispatcher.add({.name = "faulty_busy",
                          .runs = Runs::OnCaller,
                          .body = faulty_busy,
                          .fault_message = "出错了"});
    }

    // Each way to get the arguments wrong has its own exit here: not an object, flag missing or
    // not a boolean, and a member nobody read. finish() has to come after the last read, since it
    // refuses whatever was not asked for by then.
    static Result<Json> echo_flag(AppState&, const Json& args) {
        auto reader = ObjectReader::open(args, "");
        if (!reader) return fail(reader.error());
        auto flag = reader->boolean("flag");
        if (!flag) return fail(flag.error());
        if (auto done = reader->finish(); !done) return fail(done.error());
        return Json(*flag);
    }

    // Throws while it holds the busy flag, so the flag is freed only if the guard's destructor
    // runs as the exception unwinds.
    static Result<Json> faulty_busy(AppState& state, const Json&) {
        auto guard = BusyGuard::begin(state.busy);
        if (!guard) return fail(guard.error());
        throw std::logic_error("unexpected");
    }

    // Reads the output only after serve_bridge has returned, so it counts on every answer being
    // written by then, those of worker commands included. Parsing drops the exact text of an
    // answer; a test that cares about the text has to call serve_bridge itself.
    std::vector<Json> serve(const std::string& input) {
        std::istringstream in(input);
        std::ostringstream out;
        serve_bridge(m_dispatcher, in, out);
        std::vector<Json> answers;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
        return answers;
    }

    // Stays above m_dispatcher, whose constructor is given it: members are built in the order they
    // are declared.
    AppState m_state;
    Dispatcher m_dispatcher;
};

TEST_F(BridgeTest, AnswersEveryBadLineAndKeepsServing) {
    // The flag repeated inside args still leaves the request's own id readable, so that answer
    // carries 5 and not null.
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
    // Nine lines go in and eight answers come out, because the empty line gets none.
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(answers[0]["id"], nullptr);
    EXPECT_TRUE(answers[0]["error"].get<std::string>().starts_with("请求不是有效的 JSON："));
    EXPECT_EQ(answers[1], Json::parse(R"({"id":2,"error":"缺少参数 cmd"})"));
    EXPECT_EQ(answers[2], Json::parse(R"({"id":3,"error":"未知命令 no_such"})"));
    EXPECT_EQ(answers[3], Json::parse(R"({"id":4,"error":"参数 flag 应为布尔值"})"));
    EXPECT_EQ(answers[4], Json::parse(R"({"id":5,"error":"重复的键 \"flag\""})"));
    EXPECT_EQ(answers[5], Json::parse(R"({"id":6,"error":"缺少参数 flag"})"));
    EXPECT_EQ(answers[6], Json::parse(R"({"id":7,"error":"未知参数 more"})"));
    // An id need not be a number or a string; the array comes back as it was.
    EXPECT_EQ(answers[7], Json::parse(R"({"id":[8],"ok":true})"));
}

TEST_F(BridgeTest, ARepeatedKeyAmongTheRequestsOwnMembersLeavesTheIdUnknown) {
    // With two members of the same name there is no telling which was meant, so even the second
    // request, whose single id is plain, is answered with null.
    auto answers = serve(R"({"id":1,"id":2,"cmd":"echo_flag","args":{"flag":true}})"
                         "\n"
                         R"({"id":3,"cmd":"echo_flag","cmd":"echo_flag","args":{"flag":true}})"
                         "\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], Json::parse(R"({"id":null,"error":"重复的键 \"id\""})"));
    EXPECT_EQ(answers[1], Json::parse(R"({"id":null,"error":"重复的键 \"cmd\""})"));
}

// The id pairs an answer with its request, so it goes back as the very text it came
// in, even where a number has no exact double.
TEST_F(BridgeTest, EchoesTheIdAsItWasSent) {
    // Each of these would change if it were parsed and written again: 18446744073709551616 is one
    // more than 64 unsigned bits hold, 1e2 could return as 100.0, and the escaped letter as a
    // plain A. The object keeps its inner space and the trailing zero of 2.50.
    const std::string ids[] = {
        "18446744073709551616", "1.0", "1e2", "-0", "12345678901234567890123", R"("\u0041")",
        R"({"n": [1, 2.50]})"};
    std::string input;
    std::string expected;
    for (const std::string& id : ids) {
        input += R"({"id":)" + id +
                 R"(,"cmd":"echo_flag","args":{"flag":true}})"
                 "\n";
        expected += R"({"id":)" + id +
                    R"(,"ok":true})"
                    "\n";
    }
    // The blanks around the value are not part of the id, so 1.50 comes back without them but with
    // its last zero.
    input += R"({ "id" : 1.50 , "cmd":"no_such"})"
             "\n";
    expected += R"({"id":1.50,"error":"未知命令 no_such"})"
                "\n";
    // The id's text has to survive a refusal of the arguments too, not just an unknown command.
    input += R"({"id":2.0,"cmd":"echo_flag","args":{"flag":true,"flag":true}})"
             "\n";
    expected += R"({"id":2.0,"error":"重复的键 \"flag\""})"
                "\n";
    std::istringstream in(input);
    std::ostringstream out;
    serve_bridge(m_dispatcher, in, out);
    // Compares raw text, since 1.0 and 1 would be equal once parsed.
    EXPECT_EQ(out.str(), expected);
}

TEST_F(BridgeTest, RefusesHostileLinesAndKeepsServing) {
    const std::string request = R"({"id":1,"cmd":"echo_flag","args":{"flag":true}})";
    const std::size_t limit = 4 * 1024 * 1024;
    // Blanks after the object keep the JSON valid while filling the line to exactly 4194304 bytes,
    // the newline not counted. That line is still accepted; the same line with one more blank is
    // refused.
    const std::string at_limit = request + std::string(limit - request.size(), ' ');
    // Nested far deeper than the parser will follow. The error names byte 526, some 510 brackets
    // past the 15 bytes that open the line, so parsing stops long before the 100000th.
    const std::string deep = R"({"id":2,"args":)" + std::string(100000, '[') +
                             std::string(100000, ']') + R"(,"cmd":"x"})";
    // The last request has no newline after it and must be answered all the same.
    auto answers = serve(at_limit + "\n" + at_limit + " \n" + deep + "\n" +
                         R"({"id":4,"cmd":"echo_flag","args":{"flag":false}})");
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], Json::parse(R"({"id":1,"ok":true})"));
    // The id is null although the line starts with id 1: a line over the limit is refused whole.
    EXPECT_EQ(answers[1], Json::parse(R"({"id":null,"error":"请求超过 4 MiB 的大小限制"})"));
    EXPECT_EQ(answers[2]["id"], nullptr);
    EXPECT_EQ(answers[2]["error"], "请求不是有效的 JSON：recursion limit exceeded at byte 526");
    EXPECT_EQ(answers[3], Json::parse(R"({"id":4,"ok":false})"));
}

TEST_F(BridgeTest, AFaultBecomesTheCommandsMessageAndFreesTheBusyFlag) {
    // Had the first fault left the flag set, the second request would get the busy guard's error
    // instead of the same message.
    auto answers = serve(R"({"id":1,"cmd":"faulty_busy"})"
                         "\n"
                         R"({"id":2,"cmd":"faulty_busy"})"
                         "\n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], Json::parse(R"({"id":1,"error":"出错了"})"));
    EXPECT_EQ(answers[1], Json::parse(R"({"id":2,"error":"出错了"})"));
    EXPECT_TRUE(BusyGuard::begin(m_state.busy).has_value());
}

TEST_F(BridgeTest, WorkerCommandsAnswerThroughTheReply) {
    std::promise<Result<Json>> answered;
    // The reply may come from another thread, so the test waits on the future before it looks at
    // the result.
    m_dispatcher.dispatch("app_status", Json::object(),
                          [&](Result<Json> result) { answered.set_value(std::move(result)); });
    auto status = answered.get_future().get();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["sandbox"], true);

    auto refused = serve(R"({"id":1,"cmd":"app_status","args":{"x":1}})"
                         "\n");
    EXPECT_EQ(refused[0]["error"], "未知参数 x");
}

// Holds every answer back until let through, as a caller that does not read its end
// of the pipe; counts the answers written.
class StalledCaller : public std::streambuf {
  public:
    void let_through() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    std::size_t answers() const { return m_answers; }

  protected:
    // Blocks the thread that writes until let_through. Every answer is one line, so the newlines
    // in the text count the answers, however the bridge splits its writes.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        m_answers += static_cast<std::size_t>(std::count(text, text + count, '\n'));
        return count;
    }
    // No put area is ever set, so single characters arrive here; they take the same path to wait
    // and be counted alike.
    int_type overflow(int_type c) override {
        const char one = traits_type::to_char_type(c);
        return xsputn(&one, 1) == 1 ? c : traits_type::eof();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    // Atomic because RequestSource reads it without the mutex while the bridge may be writing.
    std::atomic<std::size_t> m_answers = 0;
};

// Requests made one line at a time as the bridge asks for them, noting how many of
// the earlier ones were still unanswered whenever it asked for another.
class RequestSource : public std::streambuf {
  public:
    RequestSource(std::size_t requests, std::size_t padding, const StalledCaller& caller)
        : m_requests(requests), m_padding(padding), m_caller(caller) {}

    // Takes no lock, so it is for use after the bridge thread has been joined.
    std::size_t most_unanswered() const { return m_most_unanswered; }

    /// Returns once the bridge asked for a request with more than `bound` unanswered,
    /// or after a moment: nothing tells that it stopped asking.
    void wait_for_asking_past(std::size_t bound) {
        std::unique_lock lock(m_mutex);
        m_asked.wait_for(lock, std::chrono::milliseconds(200),
                         [&] { return m_most_unanswered > bound; });
    }

  protected:
    // Called when the previous line has been used up, so each call means that the bridge wants one
    // more request.
    int_type underflow() override {
        if (m_served == m_requests) return traits_type::eof();
        {
            std::lock_guard lock(m_mutex);
            // A request is answered only after it was served, so the subtraction cannot go below
            // zero. It is taken before the new request is counted: with 63 served and none
            // answered it notes 63.
            m_most_unanswered = std::max(m_most_unanswered, m_served - m_caller.answers());
        }
        m_asked.notify_all();
        // The commands refuse the pad member, but a refusal is an answer too and fills the backlog
        // just as well.
        m_line = R"({"id":)" + std::to_string(++m_served) +
                 R"(,"cmd":"app_status","args":{"pad":")" + std::string(m_padding, 'x') + "\"}}\n";
        // The get area points into m_line, which must stay untouched until the next call.
        setg(m_line.data(), m_line.data(), m_line.data() + m_line.size());
        return traits_type::to_int_type(m_line.front());
    }

  private:
    std::size_t m_requests;
    std::size_t m_padding;
    const StalledCaller& m_caller;
    std::string m_line;
    std::size_t m_served = 0;
    std::mutex m_mutex;
    std::condition_variable m_asked;
    std::size_t m_most_unanswered = 0;
};

// A caller that sends and never reads must not make the bridge hold every request:
// it stops reading while 64 answers, or 16 MiB of requests, wait.
TEST_F(BridgeTest, StopsReadingWhileTooManyAnswersWait) {
    struct Backlog {
        const char* name;
        std::size_t requests;
        std::size_t padding;
        std::size_t most_unanswered;  // when asking for another request
    };
    // The bounds are one less than the limits. Asking for the 64th small request finds 63 waiting;
    // after it the bridge must stop. Large requests are each a little over 1 MiB, so 15 stay below
    // 16 MiB and the 16th passes it.
    for (const Backlog& backlog : {Backlog{"many small requests", 300, 10, 63},
                                   Backlog{"large requests", 20, 1024 * 1024, 15}}) {
        SCOPED_TRACE(backlog.name);
        StalledCaller caller;
        RequestSource source(backlog.requests, backlog.padding, caller);
        std::istream in(&source);
        std::ostream out(&caller);
        std::thread bridge([&] { serve_bridge(m_dispatcher, in, out); });
        // A bridge that keeps to the bound makes this wait its full 200 ms; one that reads on ends
        // it early.
        source.wait_for_asking_past(backlog.most_unanswered);
        // Without this the bridge could never finish writing and the join would hang.
        caller.let_through();
        bridge.join();
        // Stopping for a while must not lose requests: all are answered in the end.
        EXPECT_EQ(caller.answers(), backlog.requests);
        EXPECT_LE(source.most_unanswered(), backlog.most_unanswered);
    }
}

}  // namespace
}  // namespace ferrolink::desktop
