// The restore commands as the page calls them: through the dispatcher, and through the
// bridge of the real executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "desktop/app_state.h"
#include "desktop/dispatcher.h"
#include "restore/restore.h"
#include "support.h"

namespace ferrolink::desktop {
namespace {

namespace fs = std::filesystem;
using paths::FileKind;
using testing::read_file;
using testing::write_file;

// A success gives an empty string, so comparing with an expected message also fails when the call
// unexpectedly succeeds.
std::string message_of(const Result<Json>& answer) { return answer ? "" : answer.error(); }

class RestoreCommands : public ::testing::Test {
public:
    RestoreCommands() : m_state(m_home.paths()), m_dispatcher(m_state, 1) {
        register_commands(m_dispatcher);
    }

    const paths::Paths& paths() const { return m_home.paths(); }
    fs::path config() const { return paths().target(FileKind::CodexConfig); }

    // Leaves the config holding "b" with a backup of "a", which is the state the tests restore
    // from. The file is written first because the commit names "a" as the content it expects to
    // replace.
    void import_codex() {
        write_file(config(), "a");
        ASSERT_TRUE(storage::commit(paths(), Client::Codex, {{FileKind::CodexConfig, "a", "b"}}));
    }

    // Plans a restore without applying it. A failed plan or one without an id gives an empty
    // string, which then shows up as a refused restore in the test.
    std::string review_id() const {
        auto planned = restore::plan(paths(), Client::Codex);
        return planned ? planned->point.review_id.value_or("") : "";
    }

    // Reads the answer as soon as dispatch returns, so it relies on the command answering before
    // that. Otherwise the result stays "no answer".
    Result<Json> call(std::string_view name, const Json& args) {
        Result<Json> answer = fail("no answer");
        m_dispatcher.dispatch(name, args, [&answer](Result<Json> result) { answer = std::move(result); });
        return answer;
    }

    AppState& state() { return m_state; }

private:
    testing::TempHome m_home;
    AppState m_state;
    Dispatcher m_dispatcher;
};

TEST_F(RestoreCommands, ArgumentsAreDecodedInOrderBeforeAnythingRuns) {
    import_codex();
    // Each case repairs the fault reported by the one before and leaves a later one in place. The
    // first has a number as reviewId but is told about client, which shows the order client,
    // reviewId, overwriteModified. The last decodes completely and is refused by the restore
    // itself, as "x" matches no plan.
    const std::pair<Json, std::string> cases[] = {
        {Json{{"reviewId", 1}}, "缺少参数 client"},
        {Json{{"client", "codex-web"}, {"reviewId", 1}}, R"(参数 client 的值 "codex-web" 无效)"},
        {Json{{"client", "codex"}, {"reviewId", 1}}, "参数 reviewId 应为字符串"},
        {Json{{"client", "codex"}, {"reviewId", "x"}}, "缺少参数 overwriteModified"},
        {Json{{"client", "codex"}, {"reviewId", "x"}, {"overwriteModified", false}},
         "备份或当前配置已经变化，请刷新预览后再恢复。"},
    };
    for (const auto& [args, expected] : cases) {
        auto answer = call("restore_config", args);
        ASSERT_FALSE(answer) << args.dump();
        EXPECT_EQ(answer.error(), expected);
    }
    // None of the refused calls touched the config.
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_EQ(message_of(call("restore_points", Json{{"x", 1}})), "未知参数 x");
}

TEST_F(RestoreCommands, RestoreTakesTheBusyGuard) {
    import_codex();
    // The id is taken once and used for both restore calls. It is still valid for the second
    // because the refused call changes nothing on disk.
    const Json args{{"client", "codex"}, {"reviewId", review_id()}, {"overwriteModified", false}};
    {
        // Held until the end of this block, standing in for another running operation. Listing the
        // restore points is still allowed meanwhile, as it does not take the guard.
        auto busy = BusyGuard::begin(state().busy);
        ASSERT_TRUE(busy);
        EXPECT_EQ(message_of(call("restore_config", args)), "正在处理另一个操作，请稍候。");
        EXPECT_TRUE(call("restore_points", Json::object()));
    }
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_TRUE(call("restore_config", args));
    EXPECT_EQ(read_file(config()), "a");
    // A new guard can be taken, so the finished restore has released its own.
    EXPECT_TRUE(BusyGuard::begin(state().busy));
}

TEST_F(RestoreCommands, FailedSessionSlotIsTheAnswerAfterTheFilesAreBack) {
    import_codex();
    // Puts the session slot into its failed state before the restore starts.
    EXPECT_THROW((void)state().discovery.with([](auto&) { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    auto answer = call("restore_config", Json{{"client", "codex-desktop"},
                                              {"reviewId", review_id()},
                                              {"overwriteModified", false}});
    // The command reports the slot's failure although the file is already back to "a". An error
    // from this command therefore does not mean that nothing was restored.
    EXPECT_EQ(message_of(answer), "模型列表状态异常。");
    EXPECT_EQ(read_file(config()), "a");
}

// The status is the raw value from pclose; 0 means the process exited normally with code 0.
struct Outcome {
    int status;
    std::string output;
};

// Runs the built executable on the given home with the requests as its standard input, and
// collects what it prints until it closes its output.
Outcome run_bridge(const fs::path& home, const std::string& requests) {
    const fs::path input = home / "requests.jsonl";
    // The stream is a temporary, closed at the end of this statement, so the requests are
    // completely on disk before the process is started.
    std::ofstream(input) << requests;
    const std::string command = FERROLINK_BINARY_DIR "/src/lib/ferrolink --bridge --home '" +
                                home.string() + "' < '" + input.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {status, output};
}

TEST_F(RestoreCommands, WorkThroughTheBridge) {
    import_codex();
    // Computed in this process and accepted by another one, so the id must depend on what is
    // stored in the home and not on memory.
    const std::string review = review_id();
    const Outcome outcome = run_bridge(
        paths().home,
        R"({"id":1,"cmd":"restore_points"})"
        "\n"
        R"({"id":2,"cmd":"restore_config","args":{"client":"codex-desktop","reviewId":")" + review +
            R"(","overwriteModified":false}})"
            "\n"
            R"({"id":3,"cmd":"restore_points","args":{}})"
            "\n");
    EXPECT_EQ(outcome.status, 0);

    std::vector<Json> answers;
    std::istringstream lines(outcome.output);
    // The bridge writes one JSON answer per line, in the order of the requests, which is why the
    // answers are picked by position below.
    for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
    ASSERT_EQ(answers.size(), 3u) << outcome.output;

    const Json& before = answers[0]["ok"];
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[3]["client"], "codex");
    EXPECT_EQ(before[3]["available"], true);
    EXPECT_EQ(before[3]["reviewId"], review);

    // The request names codex-desktop while the import was made as codex; both lead to the same
    // backup, and the answer carries the name codex.
    const Json& restored = answers[1]["ok"];
    EXPECT_EQ(restored["client"], "codex");
    EXPECT_EQ(restored["restoredFiles"], 1);
    EXPECT_EQ(restored["wasPending"], false);
    EXPECT_TRUE(fs::exists(restored["safetyBackupPath"].get<std::string>()));
    EXPECT_EQ(read_file(config()), "a");

    // The third request runs after the restore and finds nothing left to restore for any client.
    for (const Json& point : answers[2]["ok"]) EXPECT_EQ(point["available"], false);
}

}  // namespace
}  // namespace ferrolink::desktop
