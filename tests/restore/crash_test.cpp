// Ends a commit or a restore at every single change it makes to the file system, in a
// child process, and checks that no client file is ever lost: each holds its contents
// from before or after the import, the pending flag tells which state the import is in,
// and a restore afterwards brings back the contents from before the import.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "restore/restore.h"
#include "storage/storage.h"
#include "support.h"

namespace ferrolink {
namespace {

using paths::FileKind;
using storage::Change;
using testing::Injector;
using testing::read_file;
using testing::set_file;
using testing::TempHome;

namespace fs = std::filesystem;
using Contents = std::vector<std::optional<std::string>>;

// The position in kinds ties everything together: entry i of a Contents value belongs to kinds[i].
// With after_an_earlier_import set, the interrupted commit is the second one, so a backup record
// already exists when it starts.
struct Scenario {
    std::string name;
    Client client;
    std::vector<FileKind> kinds;
    bool after_an_earlier_import = false;
};

// Every second file exists before the first import, so creation and deletion are covered.
Contents contents(const Scenario& scenario, std::string_view tag, bool all_exist) {
    // For three kinds, the tag "original" and all_exist false, this gives "original 0\n", no file,
    // "original 2\n". Tag and index make each content unique, so a file that ends up with another
    // file's text is noticed too.
    Contents result;
    for (size_t i = 0; i < scenario.kinds.size(); ++i) {
        if (all_exist || i % 2 == 0) {
            result.push_back(std::string(tag) + " " + std::to_string(i) + "\n");
        } else {
            result.push_back(std::nullopt);
        }
    }
    return result;
}

std::vector<Change> changes(const Scenario& scenario, const Contents& before,
                            const Contents& after) {
    std::vector<Change> list;
    for (size_t i = 0; i < scenario.kinds.size(); ++i) {
        // An import always writes a file, so after must have been built with all_exist true;
        // value() throws on an entry without content.
        list.push_back({scenario.kinds[i], before[i], after[i].value()});
    }
    return list;
}

// A process that dies loses nothing that the kernel has accepted, so flushing to disk plays
// no part here; a memory file system, where there is one, keeps the many runs quick.
fs::path scratch_base() {
    // With an error code the check answers false instead of throwing where the directory does not
    // exist.
    std::error_code ignored;
    return fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

Contents current(const paths::Paths& paths, const Scenario& scenario) {
    Contents result;
    for (FileKind kind : scenario.kinds) result.push_back(read_file(paths.target(kind)));
    return result;
}

// Runs `work` in a child process that ends at its `step`-th change; answers whether the
// work finished before reaching that step.
bool run_until_step(int step, const std::function<bool()>& work) {
    // Forking gives the child its own copy of the injector state, so the crash settings never
    // reach the parent and need no reset between steps.
    pid_t child = ::fork();
    if (child == 0) {
        Injector injector;
        // The child leaves through _exit on each path, so no destructors run and the parent's
        // objects, such as the temporary home, are not cleaned up a second time from here.
        injector.crash_before(step);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // Code 0 means the work got through, crash_status that it was stopped at the step. Code 1
    // means the work itself reported failure, which is an error in these tests and not a crash
    // point.
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == testing::crash_status) << "step " << step << " exit " << code;
    return code == 0;
}

// Makes a fresh plan each time, since apply needs the review id of the state that is on disk now.
// A failure to plan is passed on as the result.
Result<restore::RestoreResult> restore_now(const paths::Paths& paths, Client client) {
    auto planned = restore::plan(paths, client);
    if (!planned) return fail(planned.error());
    return restore::apply(paths, client, planned->point.review_id.value_or(""), false);
}

// Summed over all steps and scenarios, so one line at the end can report the totals.
struct Tally {
    int points = 0;
    int lost = 0;
};

// Counts the files that hold neither of the two allowed contents.
int count_lost(const Contents& now, const Contents& one, const Contents& other) {
    int lost = 0;
    // A comparison adds 0 or 1. Contents are optional, so a file that is missing counts as lost
    // unless one of the two sides allows it to be missing. Passing the same contents twice turns
    // this into a count of the files that differ from them.
    for (size_t i = 0; i < now.size(); ++i) lost += now[i] != one[i] && now[i] != other[i];
    return lost;
}

// What killed atomic writes left beside the client files and the records.
int stale_temporaries(const paths::Paths& paths, const Scenario& scenario) {
    // A set, because several client files may share a directory, whose leftovers would otherwise
    // be counted more than once.
    std::set<fs::path> dirs{paths.state_dir};
    for (FileKind kind : scenario.kinds) dirs.insert(paths.target(kind).parent_path());
    int count = 0;
    for (const fs::path& dir : dirs) {
        for (const std::string& name : testing::names_in(dir)) {
            count += name.find(".ferrolink-") != std::string::npos;
        }
    }
    return count;
}

// Runs one crash point in a home of its own: prepare the files, let a child die during the commit,
// judge what is on disk, then recover and judge again. Sets finished when the step lies beyond the
// last change, which tells the caller to stop counting up.
void crash_commit_at(const Scenario& scenario, int step, Tally& tally, bool& finished) {
    TempHome home(scratch_base());
    const auto& paths = home.paths();
    const Contents original = contents(scenario, "original", false);
    for (size_t i = 0; i < original.size(); ++i)
        set_file(paths.target(scenario.kinds[i]), original[i]);
    Contents pre = original;
    // From here on pre is what the files hold just before the interrupted commit, and original
    // what they held before any import. The two differ only with an earlier import.
    if (scenario.after_an_earlier_import) {
        pre = contents(scenario, "first", true);
        ASSERT_TRUE(storage::commit(paths, scenario.client, changes(scenario, original, pre)));
    }
    const Contents post = contents(scenario, "post", true);
    // Read after the earlier import and before the fork, so it is the record that an untouched
    // import has to leave as it was.
    const auto record_before = read_file(paths.state_file(scenario.client, false));

    // The child takes the lock itself and may die holding it. The restore below must still be able
    // to go ahead, so a lock must not outlast its process.
    finished = run_until_step(step, [&] {
        auto held = storage::lock(paths);
        return held && storage::commit(paths, scenario.client, changes(scenario, pre, post));
    });
    ++tally.points;

    const Contents after_crash = current(paths, scenario);
    // A mix of old and new files is allowed at this point; a file with neither content is not.
    tally.lost += count_lost(after_crash, pre, post);
    const bool pending = paths.pending(scenario.client) == true;
    const bool all_post = after_crash == post;
    if (!pending) {
        // Without a marker the import either never touched a file or completed.
        const bool untouched = after_crash == pre &&
                               read_file(paths.state_file(scenario.client, false)) == record_before;
        EXPECT_TRUE(untouched || all_post) << scenario.name << " step " << step;
    }
    // Three outcomes are possible. A pending import is undone, a completed one is restored as
    // usual, and an untouched one is simply run again below.
    if (pending || all_post) {
        auto restored = restore_now(paths, scenario.client);
        ASSERT_TRUE(restored) << scenario.name << " step " << step << ": " << restored.error();
        // In the scenario with an earlier import, file 0 goes back to "first 0\n" while the marker
        // is pending, but to "original 0\n" once the second import is complete.
        const Contents expected = pending ? pre : original;
        const int wrong = count_lost(current(paths, scenario), expected, expected);
        EXPECT_EQ(wrong, 0) << scenario.name << " step " << step;
        tally.lost += wrong;
    } else {
        auto held = storage::lock(paths);
        // The same change list has to be accepted as if the first attempt had never happened, so
        // nothing left by the crash may block it.
        auto again = storage::commit(paths, scenario.client, changes(scenario, pre, post));
        ASSERT_TRUE(again) << scenario.name << " step " << step << ": " << again.error();
    }
    // Checked after the recovery and not right after the crash: a killed write may leave a
    // temporary file, and the next restore or commit has to remove it.
    EXPECT_EQ(stale_temporaries(paths, scenario), 0) << scenario.name << " step " << step;
    // With the interrupted import undone, the record describes the imports that stand: the
    // files show no change of their own and a restore goes back to before the first one.
    if (pending && paths.has_backup(scenario.client) == true) {
        auto restored = restore_now(paths, scenario.client);
        ASSERT_TRUE(restored) << scenario.name << " step " << step << ": " << restored.error();
        const int wrong = count_lost(current(paths, scenario), original, original);
        EXPECT_EQ(wrong, 0) << scenario.name << " step " << step;
        tally.lost += wrong;
    }
}

TEST(CrashConsistency, CommitOfOneToFourFiles) {
    const std::vector<FileKind> desktop = {
        FileKind::ClaudeDesktopConfig, FileKind::ClaudeThreepConfig, FileKind::ClaudeDesktopProfile,
        FileKind::ClaudeDesktopMeta};
    // The number of files varies because each one adds changes, and so crash points. The last
    // scenario also replaces an existing backup record.
    const Scenario scenarios[] = {
        {"one file", Client::Claude, {FileKind::ClaudeSettings}},
        {"two files", Client::ClaudeVscode, {FileKind::ClaudeVscode, FileKind::ClaudeSettings}},
        {"three files",
         Client::Codex,
         {FileKind::CodexConfig, FileKind::CodexAuth, FileKind::CodexCatalog}},
        {"four files", Client::ClaudeDesktop, desktop},
        {"four files over an earlier import", Client::ClaudeDesktop, desktop, true},
    };
    Tally tally;
    for (const Scenario& scenario : scenarios) {
        bool finished = false;
        // The number of changes need not be known: a commit with 12 changes crashes in steps 1 to
        // 12, and step 13 finishes and ends the loop. That last run is counted as a point too. The
        // limit stops the loop if no run ever finishes.
        for (int step = 1; !finished && step < 1000; ++step) {
            crash_commit_at(scenario, step, tally, finished);
        }
        EXPECT_TRUE(finished) << scenario.name;
    }
    std::printf("commit: %d crash points tried, %d files lost\n", tally.points, tally.lost);
    // Puts the number in the test report, where a drop would reveal that fewer points are being
    // exercised.
    RecordProperty("commit_crash_points", tally.points);
    EXPECT_EQ(tally.lost, 0);
}

// The counterpart for restores: a complete import is made first, then its restore is interrupted.
// No outcome may hold anything but original or post contents, and repeating the restore must
// complete it.
void crash_restore_at(int step, Tally& tally, bool& finished) {
    const Scenario scenario{"restore",
                            Client::ClaudeDesktop,
                            {FileKind::ClaudeDesktopConfig, FileKind::ClaudeThreepConfig,
                             FileKind::ClaudeDesktopProfile, FileKind::ClaudeDesktopMeta}};
    TempHome home(scratch_base());
    const auto& paths = home.paths();
    const Contents original = contents(scenario, "original", false);
    for (size_t i = 0; i < original.size(); ++i)
        set_file(paths.target(scenario.kinds[i]), original[i]);
    const Contents post = contents(scenario, "post", true);
    // Runs in the parent without any injected crash, so each step starts from the same finished
    // import.
    ASSERT_TRUE(storage::commit(paths, scenario.client, changes(scenario, original, post)));

    finished =
        run_until_step(step, [&] { return restore_now(paths, scenario.client).has_value(); });
    ++tally.points;

    const Contents after_crash = current(paths, scenario);
    tally.lost += count_lost(after_crash, original, post);
    // Without a backup there is nothing left to repeat, so the files must already be complete.
    // Removing the record before the last file is back would fail here.
    if (paths.has_backup(scenario.client) != true) {
        EXPECT_EQ(after_crash, original) << "step " << step;
        return;
    }
    // At this point some files may already hold their original and others still the imported
    // content. The second restore must accept that mix without being told to overwrite.
    auto restored = restore_now(paths, scenario.client);
    ASSERT_TRUE(restored) << "step " << step << ": " << restored.error();
    const int wrong = count_lost(current(paths, scenario), original, original);
    EXPECT_EQ(wrong, 0) << "step " << step;
    EXPECT_EQ(stale_temporaries(paths, scenario), 0) << "step " << step;
    tally.lost += wrong;
}

TEST(CrashConsistency, RestoreOfFourFiles) {
    Tally tally;
    bool finished = false;
    for (int step = 1; !finished && step < 1000; ++step) crash_restore_at(step, tally, finished);
    EXPECT_TRUE(finished);
    std::printf("restore: %d crash points tried, %d files lost\n", tally.points, tally.lost);
    RecordProperty("restore_crash_points", tally.points);
    EXPECT_EQ(tally.lost, 0);
}

// A second import of `scenario` that ends, as if killed, right after its first file was
// replaced, leaving the pending marker as the only copy of `from`.
void kill_import_after_first_write(const paths::Paths& paths, const Scenario& scenario,
                                   const Contents& from, const Contents& to) {
    pid_t child = ::fork();
    if (child == 0) {
        Injector injector;
        // The hook ends the process at the first after_write phase it sees, so later files of the
        // import keep the contents in from.
        injector.on_write_phase([](storage::WritePhase phase, const fs::path&) {
            if (phase == storage::WritePhase::after_write) ::_exit(testing::crash_status);
        });
        auto held = storage::lock(paths);
        const bool written =
            held && storage::commit(paths, scenario.client, changes(scenario, from, to));
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any other exit means the import was not interrupted as intended, and the checks that follow
    // would prove nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testing::crash_status);
}

// Only "does not exist" may count as absent: a state file that cannot be inspected (EIO)
// stops the next import before it writes anything, so what that file alone holds stays
// reachable through the restores.
TEST(FaultInjection, StateFileThatCannotBeInspectedStopsTheImport) {
    const Scenario scenario{
        "state file", Client::Codex, {FileKind::CodexConfig, FileKind::CodexAuth}};
    // The first pass makes the backup record unreadable, the second the pending marker, each being
    // the only place that holds the contents needed for the next restore.
    for (const bool stale_marker : {false, true}) {
        SCOPED_TRACE(stale_marker ? "stale pending marker" : "backup record");
        TempHome home(scratch_base());
        const auto& paths = home.paths();
        const Contents original = contents(scenario, "original", false);
        for (size_t i = 0; i < original.size(); ++i)
            set_file(paths.target(scenario.kinds[i]), original[i]);
        const Contents first = contents(scenario, "first", true);
        ASSERT_TRUE(storage::commit(paths, scenario.client, changes(scenario, original, first)));
        if (stale_marker) {
            kill_import_after_first_write(paths, scenario, first,
                                          contents(scenario, "second", true));
        }
        // The flag chooses between the two state files: true names the pending marker, false the
        // backup record.
        const fs::path unreadable = paths.state_file(scenario.client, stale_marker);
        // In the second pass this is a mix of the first and second import. It is taken from the
        // disk so that the third import names the right previous contents and can be refused only
        // because of the state file.
        const Contents before = current(paths, scenario);
        const auto marker = read_file(paths.state_file(scenario.client, true));
        const auto record = read_file(paths.state_file(scenario.client, false));
        {
            // Lives in this block together with the lock. Both must be gone before the restores
            // below, which need to inspect the same file and take the lock themselves.
            Injector injector;
            injector.fail(testing::Call::lstat, unreadable.filename().string(), -1);
            auto held = storage::lock(paths);
            ASSERT_TRUE(held);
            auto written =
                storage::commit(paths, scenario.client,
                                changes(scenario, before, contents(scenario, "third", true)));
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), "无法读取 " + unreadable.string() + "。");
        }
        // Client files, marker and record are all compared, since a marker rewritten by the
        // refused import would already have replaced the sole copy of the first import's contents.
        EXPECT_EQ(current(paths, scenario), before);
        EXPECT_EQ(read_file(paths.state_file(scenario.client, true)), marker);
        EXPECT_EQ(read_file(paths.state_file(scenario.client, false)), record);
        // An interrupted import takes one more restore: the first goes back to the "first"
        // contents, the second to the original ones. In the other pass a single restore is enough.
        if (stale_marker) {
            auto undone = restore_now(paths, scenario.client);
            ASSERT_TRUE(undone) << undone.error();
            EXPECT_EQ(current(paths, scenario), first);
        }
        auto restored = restore_now(paths, scenario.client);
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(current(paths, scenario), original);
    }
}

// Two pipes replace any waiting by time. The child reports on inside when it is in the middle of
// its commit and then blocks on proceed, so the parent's attempts are certain to meet a held lock.
TEST(TwoProcesses, SecondCommitIsRefusedAndNothingIsLost) {
    TempHome home;
    const auto& paths = home.paths();
    const fs::path settings = paths.target(FileKind::ClaudeSettings);
    testing::write_file(settings, "mine");
    int inside[2];
    int proceed[2];
    ASSERT_EQ(::pipe(inside), 0);
    ASSERT_EQ(::pipe(proceed), 0);

    pid_t child = ::fork();
    if (child == 0) {
        Injector injector;
        // Blocks inside the commit until the parent sends its byte. The parent sends exactly one,
        // so a commit that reached this phase twice would stay blocked; a single file is changed
        // here.
        injector.on_write_phase([&](storage::WritePhase phase, const fs::path&) {
            char byte = 0;
            if (phase != storage::WritePhase::before_check) return;
            if (::write(inside[1], &byte, 1) != 1 || ::read(proceed[0], &byte, 1) != 1) ::_exit(2);
        });
        auto held = storage::lock(paths);
        auto written = held ? storage::commit(paths, Client::Claude,
                                              {{FileKind::ClaudeSettings, "mine", "theirs"}})
                            : Result<bool>(false);
        ::_exit(written && *written ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(inside[0], &byte, 1), 1);  // the child holds the lock, halfway through

    // The lock has to fail at once. If it waited for the child, both processes would be stuck,
    // because the child continues only after the write further down.
    auto held = storage::lock(paths);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), "另一个导入操作正在进行，请稍后重试。");
    auto restored = restore_now(paths, Client::Claude);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), "另一个导入操作正在进行，请稍后重试。");

    // Lets the child finish after both refusals, which shows that they did not disturb the commit
    // in progress.
    ASSERT_EQ(::write(proceed[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(settings), "theirs");
    EXPECT_EQ(paths.has_backup(Client::Claude), true);
    EXPECT_EQ(paths.pending(Client::Claude), false);
    // The child has exited, so its lock is free again.
    EXPECT_TRUE(storage::lock(paths));
}

}  // namespace
}  // namespace ferrolink
