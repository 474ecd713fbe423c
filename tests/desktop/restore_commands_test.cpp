// The restore commands as the page calls them: through the dispatcher, and through the
// bridge of the real executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "desktop/app_state.h"
#include "desktop/dispatcher.h"
#include "ferrolink_process.h"
#include "restore/restore.h"
#include "support.h"

namespace ferrolink::desktop {
namespace {

namespace fs = std::filesystem;
using paths::FileKind;
using testing::read_file;
using testing::write_file;

// A success becomes an empty string, so comparing with an expected message also fails when the
// call unexpectedly succeeds.
std::string message_of(const Result<Json>& answer) {
    return answer ? "" : answer.error();
}

class RestoreCommands : public ::testing::Test {
  public:
    // The member order below is needed: the state is built from the home's paths and the
    // dispatcher from the state. Destruction runs the other way, so the dispatcher goes before the
    // state it was given.
    RestoreCommands() : m_state(m_home.paths()), m_dispatcher(m_state, 1) {
        register_commands(m_dispatcher);
    }

    const paths::Paths& paths() const { return m_home.paths(); }
    fs::path config() const { return paths().target(FileKind::CodexConfig); }

    // Leaves the config holding "b" with a backup from which "a" can be restored. The assertion
    // returns from this helper only; a failure here does not stop the calling test.
    void import_codex() {
        write_file(config(), "a");
        ASSERT_TRUE(storage::commit(paths(), Client::Codex, {{FileKind::CodexConfig, "a", "b"}}));
    }

    // The ID belongs to the files as they are now, so take it after the import. A failed plan or a
    // missing ID yields an empty string.
    std::string review_id() const {
        auto planned = restore::plan(paths(), Client::Codex);
        return planned ? planned->point.review_id.value_or("") : "";
    }

    // Turns the callback into a return value. The callback writes to a local by reference, so
    // `wait_idle` has to finish before the function returns. The preset failure is what the test
    // sees if no callback comes.
    Result<Json> call(std::string_view name, const Json& args) {
        Result<Json> answer = fail("no answer");
        m_dispatcher.dispatch(name, args,
                              [&answer](Result<Json> result) { answer = std::move(result); });
        m_dispatcher.wait_idle();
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
    // The first three rows hold several faults each, and the message for the earliest argument
    // must win: a missing or invalid `client` beats a numeric `reviewId`, which beats the missing
    // `overwriteModified`. The last row decodes fully and is refused by the restore itself,
    // because "x" is not the current review ID.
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
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_EQ(message_of(call("restore_points", Json{{"x", 1}})), "未知参数 x");
}

TEST_F(RestoreCommands, RestoreTakesTheBusyGuard) {
    import_codex();
    const Json args{{"client", "codex"}, {"reviewId", review_id()}, {"overwriteModified", false}};
    {
        // The guard lives until the end of this block. While it is held a restore is refused, but
        // listing the restore points still works.
        auto busy = BusyGuard::begin(state().busy);
        ASSERT_TRUE(busy);
        EXPECT_EQ(message_of(call("restore_config", args)), "正在处理另一个操作，请稍候。");
        EXPECT_TRUE(call("restore_points", Json::object()));
    }
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_TRUE(call("restore_config", args));
    EXPECT_EQ(read_file(config()), "a");
    // Succeeds only if the finished restore gave the guard back.
    EXPECT_TRUE(BusyGuard::begin(state().busy));
}

TEST_F(RestoreCommands, FailedSessionSlotIsTheAnswerAfterTheFilesAreBack) {
    import_codex();
    // An exception thrown inside `with` leaves the slot in a failed state, which the restore
    // reports afterwards. The files come first: the answer is an error although the config already
    // holds "a" again.
    EXPECT_THROW((void)state().discovery.with([](auto&) { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    auto answer = call(
        "restore_config",
        Json{{"client", "codex-desktop"}, {"reviewId", review_id()}, {"overwriteModified", false}});
    EXPECT_EQ(message_of(answer), "模型列表状态异常。");
    EXPECT_EQ(read_file(config()), "a");
}

// Only a path that does not exist is absent: one that cannot be examined may hold the
// only copy of the user's earlier files, so the status says so instead of hiding it.
TEST_F(RestoreCommands, AStateFileThatCannotBeExaminedIsNotTakenForAbsent) {
    import_codex();
    // The state directory links to itself: every path below it fails with ELOOP.
    const fs::path state_dir = paths().state_dir;
    fs::remove_all(state_dir);
    fs::create_directory_symlink(state_dir, state_dir);

    auto status = call("app_status", Json::object());
    ASSERT_TRUE(status) << status.error();
    for (const Json& client : (*status)["clients"]) {
        const Client which = *client_from_wire(client["client"].get<std::string>());
        SCOPED_TRACE(client["client"].get<std::string>());
        EXPECT_EQ(client["hasBackup"], false);
        EXPECT_EQ(client["pending"], false);
        EXPECT_EQ(client.value("stateError", Json()),
                  "无法读取 " + paths().state_file(which, true).string() + "。");
    }
    auto points = call("restore_points", Json::object());
    ASSERT_TRUE(points) << points.error();
    EXPECT_EQ((*points)[3]["available"], false);
    EXPECT_EQ((*points)[3]["error"],
              "无法读取 " + paths().state_file(Client::Codex, true).string() + "。");
}

// An import stops on whatever stands where its pending marker goes; the status and the
// restore dialog name the same path, so the user knows what to remove.
TEST_F(RestoreCommands, AnythingButAFileAtTheMarkerIsNamedAlikeByImportStatusAndRestore) {
    const fs::path marker = paths().state_file(Client::Codex, true);
    const std::string expected = marker.string() + " 不是普通文件，请移除它后重试。";
    // Opening a FIFO for reading normally blocks until a writer appears, so code that opened the
    // marker that way before checking its type would hang in the first round.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "directory");
        fs::create_directories(paths().state_dir);
        if (fifo) {
            ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
        } else {
            fs::create_directory(marker);
        }
        auto imported =
            storage::commit(paths(), Client::Codex, {{FileKind::CodexConfig, std::nullopt, "x"}});
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error(), expected);

        auto status = call("app_status", Json::object());
        ASSERT_TRUE(status) << status.error();
        for (const Json& client : (*status)["clients"]) {
            // Both codex clients depend on the one marker. The others must report an explicit
            // null, which the "(missing)" default tells apart from an absent key.
            const bool codex = client["client"] == "codex" || client["client"] == "codex-desktop";
            EXPECT_EQ(client.value("stateError", Json("(missing)")),
                      codex ? Json(expected) : Json(nullptr))
                << client["client"];
        }
        auto points = call("restore_points", Json::object());
        ASSERT_TRUE(points) << points.error();
        EXPECT_EQ((*points)[3]["error"], expected);
        // The review ID is stale as well, yet the marker's message must win.
        auto restored =
            call("restore_config",
                 Json{{"client", "codex"}, {"reviewId", "x"}, {"overwriteModified", false}});
        EXPECT_EQ(message_of(restored), expected);
        EXPECT_FALSE(fs::exists(config()));
        fs::remove(marker);
    }
}

testing::Finished run_bridge(const fs::path& home, const std::string& requests) {
    return testing::run_ferrolink({"--bridge", "--home", home.native()}, std::nullopt, requests);
}

// An import killed while it wrote its pending marker leaves a temporary holding the key
// the file had, and no marker: there is nothing to restore, but the status, the restore
// list and a restore each remove it, and only it.
TEST_F(RestoreCommands, StatusRestoreListAndRestoreRemoveWhatKilledRecordWritesLeft) {
    const std::pair<std::string, Json> commands[] = {
        {"app_status", Json::object()},
        {"restore_points", Json::object()},
        {"restore_config",
         Json{{"client", "codex"}, {"reviewId", "x"}, {"overwriteModified", false}}},
    };
    for (const auto& [name, args] : commands) {
        fs::remove_all(paths().state_dir);
        std::vector<std::string> kept = testing::plant_record_leftovers(paths());
        const std::vector<std::string> kept_copies = testing::plant_safety_copy_leftovers(paths());
        (void)call(name, args);
        EXPECT_EQ(testing::names_in(paths().recovery_dir()), kept_copies) << name;
        kept.push_back("recovery");
        kept.push_back("write.lock");
        std::ranges::sort(kept);
        EXPECT_EQ(testing::names_in(paths().state_dir), kept) << name;
    }
}

TEST_F(RestoreCommands, WorkThroughTheBridge) {
    import_codex();
    // Computed in this process and compared with the one the executable reports, so the ID must
    // follow from the files and not from anything held in a process.
    const std::string review = review_id();
    const testing::Finished outcome = run_bridge(
        paths().home,
        R"({"id":1,"cmd":"restore_points"})"
        "\n"
        R"({"id":2,"cmd":"restore_config","args":{"client":"codex-desktop","reviewId":")" +
            review +
            R"(","overwriteModified":false}})"
            "\n"
            R"({"id":3,"cmd":"restore_points","args":{}})"
            "\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;

    std::vector<Json> answers;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
    ASSERT_EQ(answers.size(), 3u) << outcome.out;

    const Json& before = answers[0]["ok"];
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[3]["client"], "codex");
    EXPECT_EQ(before[3]["available"], true);
    EXPECT_EQ(before[3]["reviewId"], review);

    const Json& restored = answers[1]["ok"];
    // The request named codex-desktop; the answer reports it as codex, the client listed among the
    // restore points.
    EXPECT_EQ(restored["client"], "codex");
    EXPECT_EQ(restored["restoredFiles"], 1);
    EXPECT_EQ(restored["wasPending"], false);
    EXPECT_TRUE(fs::exists(restored["safetyBackupPath"].get<std::string>()));
    EXPECT_EQ(read_file(config()), "a");

    // A restore uses up its backup, so the codex point is no longer offered either.
    for (const Json& point : answers[2]["ok"]) EXPECT_EQ(point["available"], false);
}

}  // namespace
}  // namespace ferrolink::desktop
