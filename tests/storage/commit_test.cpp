#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>

#include "storage/storage.h"
#include "storage/syscalls.h"
#include "support.h"

namespace ferrolink::storage {
namespace {

using testing::Call;
using testing::Injector;
using testing::mode_of;
using testing::read_file;
using testing::set_file;
using testing::write_file;

// Ends messages for failures that leave the marker behind; undone_suffix ends those where the old
// files are back and the marker is gone.
const std::string kept_suffix = " 备份已保留，请先点击恢复配置。";
const std::string undone_suffix = " 已恢复导入前的文件。";

class Commit : public ::testing::Test {
  protected:
    const Paths& paths() const { return m_home.paths(); }
    fs::path config() const { return paths().target(FileKind::CodexConfig); }
    fs::path auth() const { return paths().target(FileKind::CodexAuth); }
    fs::path marker() const { return paths().state_file(Client::Codex, true); }
    fs::path record() const { return paths().state_file(Client::Codex, false); }

    Result<bool> run(std::vector<Change> changes) {
        return commit(paths(), Client::Codex, std::move(changes));
    }

    // config.toml holds "a" and auth.json does not exist; the import writes "b" and "c".
    std::vector<Change> first_import() {
        write_file(config(), "a");
        return {{FileKind::CodexConfig, "a", "b"}, {FileKind::CodexAuth, std::nullopt, "c"}};
    }

    // Any failure on the way yields an empty Backup, so callers check a field or the entry count
    // before they rely on it.
    Backup saved(const fs::path& path) const {
        auto text = read_file(path);
        auto json = parse_json_strict(text.value_or(""));
        return backup_from_json(json.value_or(Json())).value_or(Backup{});
    }

    void expect_untouched() const {
        EXPECT_EQ(read_file(config()), "a");
        EXPECT_FALSE(fs::exists(auth()));
        EXPECT_FALSE(fs::exists(marker()));
        EXPECT_FALSE(fs::exists(record()));
    }

  private:
    testing::TempHome m_home;
};

TEST_F(Commit, ChangeThatKeepsTheFileWritesNothing) {
    write_file(config(), "a");
    // Two answers are in play: the Result tells success, the bool inside it whether anything was
    // written.
    auto written = run({{FileKind::CodexConfig, "a", "a"}});
    ASSERT_TRUE(written);
    EXPECT_FALSE(*written);
    EXPECT_FALSE(fs::exists(paths().state_dir));
}

TEST_F(Commit, WritesFilesAndRecordPrivately) {
    auto changes = first_import();
    fs::permissions(config(), static_cast<fs::perms>(0644));
    auto written = run(changes);
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(*written);
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_EQ(read_file(auth()), "c");
    EXPECT_FALSE(fs::exists(marker()));
    for (const fs::path& file : {config(), auth(), record()})
        EXPECT_EQ(mode_of(file), 0600u) << file;
    EXPECT_EQ(mode_of(paths().state_dir), 0700u);

    Backup expected{
        1,
        "codex",
        std::nullopt,
        {{FileKind::CodexConfig, config().string(), "a", digest("b"), 0644},
         {FileKind::CodexAuth, auth().string(), std::nullopt, digest("c"), std::nullopt}}};
    Backup record_now = saved(record());
    ASSERT_TRUE(record_now.created_at);
    EXPECT_LE(now() - *record_now.created_at, 5);
    expected.created_at = record_now.created_at;
    EXPECT_EQ(read_file(record()), to_json(expected).dump());
}

TEST_F(Commit, CreatesAMissingClientDirectoryPrivately) {
    ASSERT_TRUE(commit(paths(), Client::Claude, {{FileKind::ClaudeSettings, std::nullopt, "{}"}}));
    EXPECT_EQ(mode_of(paths().claude_dir), 0700u);
    EXPECT_EQ(mode_of(paths().target(FileKind::ClaudeSettings)), 0600u);
}

TEST_F(Commit, SecondImportMergesIntoTheRecord) {
    ASSERT_TRUE(run(first_import()));
    // A record written without createdAt dates from its file's modification time.
    Backup first = saved(record());
    first.created_at.reset();
    write_file(record(), to_json(first).dump());
    // The second timeval is the modification time. It has to be set after write_file, which would
    // reset it.
    const timeval times[2] = {{12345, 0}, {12345, 0}};
    ASSERT_EQ(::utimes(record().c_str(), times), 0);

    const fs::path catalog = paths().target(FileKind::CodexCatalog);
    write_file(catalog, "old catalog");
    ASSERT_TRUE(run({{FileKind::CodexConfig, "b", "d"},
                     {FileKind::CodexCatalog, "old catalog", "new catalog"}}));

    Backup merged = saved(record());
    EXPECT_EQ(merged.created_at, 12345);
    ASSERT_EQ(merged.entries.size(), 3u);
    // The first before value survives while the hash moves on, so a restore goes back to "a" and
    // skips the intermediate "b".
    EXPECT_EQ(merged.entries[0].before, "a");
    EXPECT_EQ(merged.entries[0].after_hash, digest("d"));
    EXPECT_EQ(merged.entries[1].after_hash, digest("c"));
    EXPECT_EQ(merged.entries[2].kind, FileKind::CodexCatalog);
    EXPECT_EQ(merged.entries[2].before, "old catalog");
    EXPECT_EQ(merged.entries[2].after_hash, digest("new catalog"));
}

TEST_F(Commit, RemovesWhatKilledWritesOfTheStateFilesLeft) {
    const std::vector<std::string> kept_copies = testing::plant_safety_copy_leftovers(paths());
    std::vector<std::string> kept = testing::plant_record_leftovers(paths());
    ASSERT_TRUE(run(first_import()));
    EXPECT_EQ(testing::names_in(paths().recovery_dir()), kept_copies);
    kept.push_back("codex.backup.json");
    kept.push_back("recovery");
    std::ranges::sort(kept);
    EXPECT_EQ(testing::names_in(paths().state_dir), kept);
}

// The status and the restore list hold no lock: they tidy only when no import or restore
// is running, and create nothing when there is nothing to tidy.
TEST_F(Commit, StateDirectoryIsTidiedOnlyWhenTheLockIsFree) {
    tidy_state_dir(paths());
    EXPECT_FALSE(fs::exists(paths().state_dir));

    std::vector<std::string> kept = testing::plant_record_leftovers(paths());
    const std::vector<std::string> kept_copies = testing::plant_safety_copy_leftovers(paths());
    {
        auto held = lock(paths());
        ASSERT_TRUE(held);
        const std::vector<std::string> planted = testing::names_in(paths().state_dir);
        tidy_state_dir(paths());
        EXPECT_EQ(testing::names_in(paths().state_dir), planted);
    }
    tidy_state_dir(paths());
    EXPECT_EQ(testing::names_in(paths().recovery_dir()), kept_copies);
    kept.push_back("recovery");
    kept.push_back("write.lock");
    std::ranges::sort(kept);
    EXPECT_EQ(testing::names_in(paths().state_dir), kept);
}

TEST_F(Commit, InterruptedImportBlocksTheNext) {
    auto changes = first_import();
    // The marker is not even a valid record; its mere presence blocks the import.
    write_file(marker(), "{}");
    auto written = run(changes);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "上次导入被中断，请先点击恢复配置。");
    EXPECT_EQ(read_file(config()), "a");
    EXPECT_FALSE(fs::exists(record()));
}

// Refused before the marker, or stopped at the first file before its rename: either way
// the state is the one the commit started from.
TEST_F(Commit, RefusalsChangeNothing) {
    // Each case spoils the first import's setting and answers the message it expects.
    using Setup = std::function<std::string(const Paths&, std::vector<Change>&)>;
    const std::pair<std::string, Setup> cases[] = {
        {"file changed since it was read",
         [](const Paths& p, std::vector<Change>&) {
             write_file(p.target(FileKind::CodexConfig), "z");
             return std::string("配置被其他程序修改，导入已停止。");
         }},
        {"file is a link",
         [](const Paths& p, std::vector<Change>&) {
             const fs::path file = p.target(FileKind::CodexConfig);
             fs::rename(file, p.home / "real.toml");
             fs::create_symlink(p.home / "real.toml", file);
             return file.string() + " 是符号链接，首版不会修改它。";
         }},
        {"client directory is a link",
         [](const Paths& p, std::vector<Change>&) {
             fs::rename(p.codex_dir, p.home / "codex-real");
             fs::create_directory_symlink(p.home / "codex-real", p.codex_dir);
             return p.codex_dir.string() + " 是符号链接，首版不会修改它。";
         }},
        {"record would exceed the limit",
         [](const Paths& p, std::vector<Change>& changes) {
             changes[0].before = std::string(size_limit, 'a');
             write_file(p.target(FileKind::CodexConfig), *changes[0].before);
             return std::string("配置备份超过大小限制，未修改客户端配置。");
         }},
    };
    for (const auto& [name, setup] : cases) {
        fs::remove_all(paths().home);
        fs::create_directories(paths().home);
        auto changes = first_import();
        const std::string expected = setup(paths(), changes);
        const auto config_before = read_file(config());
        auto written = run(changes);
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error(), expected) << name;
        EXPECT_FALSE(fs::exists(marker())) << name;
        EXPECT_FALSE(fs::exists(record())) << name;
        EXPECT_EQ(read_file(config()), config_before) << name;
    }
}

// A change found at a file's look just before its rename stops the import: the files this
// commit had replaced go back, the marker goes and the backup record stays as it was, so
// that nothing calls for a restore.
TEST_F(Commit, ChangeFoundBeforeARenamePutsBackWhatWasReplaced) {
    struct Case {
        FileKind changed;
        std::string suffix;
    };
    for (const Case& c :
         {Case{FileKind::CodexConfig, ""}, Case{FileKind::CodexAuth, undone_suffix}}) {
        const fs::path changed = paths().target(c.changed);
        SCOPED_TRACE(changed.filename().string());
        fs::remove_all(paths().home);
        fs::create_directories(paths().home);
        ASSERT_TRUE(run(first_import()));
        fs::permissions(config(), static_cast<fs::perms>(0640));
        const auto first_record = read_file(record());
        Injector injector;
        injector.on_write_phase([&](WritePhase phase, const fs::path& target) {
            if (phase == WritePhase::before_check && target == changed)
                write_file(target, "theirs");
        });
        auto written = run({{FileKind::CodexConfig, "b", "d"}, {FileKind::CodexAuth, "c", "e"}});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "配置被其他程序修改，导入已停止。" + c.suffix);
        EXPECT_EQ(read_file(config()), c.changed == FileKind::CodexConfig ? "theirs" : "b");
        EXPECT_EQ(read_file(auth()), c.changed == FileKind::CodexAuth ? "theirs" : "c");
        if (c.changed != FileKind::CodexConfig) {
            EXPECT_EQ(mode_of(config()), 0640u);
        }
        EXPECT_EQ(read_file(record()), first_record);
        EXPECT_EQ(paths().pending(Client::Codex), false);
    }
}

// A replaced file changed again before the stop can put it back keeps that change, and
// the marker, which alone holds what the file held before this import.
TEST_F(Commit, ReplacedFileChangedAgainKeepsTheMarker) {
    auto changes = first_import();
    Injector injector;
    injector.on_write_phase([this](WritePhase phase, const fs::path& target) {
        if (phase != WritePhase::before_check || target != auth()) return;
        write_file(config(), "theirs");
        write_file(auth(), "theirs");
    });
    auto written = run(changes);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "配置被其他程序修改，导入已停止。" + kept_suffix);
    EXPECT_EQ(paths().pending(Client::Codex), true);
    EXPECT_EQ(saved(marker()).entries.at(0).before, "a");
    EXPECT_EQ(read_file(config()), "theirs");
    EXPECT_EQ(read_file(auth()), "theirs");
    EXPECT_FALSE(fs::exists(record()));
}

// The calls through the seam from the moment the commit reads a target again to the rename
// that replaces it, for each target in turn: where another program may write it.
struct Window {
    fs::path target;
    std::size_t first_call;
    std::size_t rename_call;
};

std::string_view call_name(Call call) {
    constexpr std::string_view names[] = {"create", "fchmod", "write", "fsync", "rename",
                                          "unlink", "mkdir",  "chmod", "flock", "lstat",
                                          "open",   "read",   "close", "fstat"};
    return names[static_cast<std::size_t>(call)];
}

class CommitWindow : public Commit {
  protected:
    fs::path catalog() const { return paths().target(FileKind::CodexCatalog); }

    // A Codex import of its three files: one edited, one created, one rewritten.
    std::vector<Change> codex_import() {
        fs::remove_all(paths().home);
        fs::create_directories(paths().home);
        write_file(config(), "model = \"a\"\n");
        write_file(catalog(), "{}");
        return {{FileKind::CodexConfig, "model = \"a\"\n", "model = \"b\"\n"},
                {FileKind::CodexAuth, std::nullopt, R"({"OPENAI_API_KEY":"sk-new"})"},
                {FileKind::CodexCatalog, "{}", R"({"models":[]})"}};
    }

    std::vector<Window> windows(std::vector<std::pair<Call, std::string>>& calls) {
        std::vector<Window> found;
        Injector injector;
        injector.on_write_phase([&](WritePhase phase, const fs::path& target) {
            if (phase == WritePhase::before_check) found.push_back({target, calls.size(), 0});
        });
        injector.on_call([&](Call call, const std::string& path) {
            if (call == Call::rename && !found.empty() && path == found.back().target) {
                found.back().rename_call = calls.size();
            }
            calls.emplace_back(call, path);
        });
        EXPECT_TRUE(run(codex_import()));
        return found;
    }

    // Whether a write of the target by another program just before the `at`-th call is lost.
    // A write that is kept must have stopped the import, leaving every other file as the
    // import found it and no marker.
    bool lost_at(const fs::path& target, std::size_t at) {
        auto changes = codex_import();
        const std::vector<Change> found = changes;
        Injector injector;
        std::size_t count = 0;
        injector.on_call([&](Call, const std::string&) {
            if (count++ == at) write_file(target, "theirs");
        });
        auto written = run(std::move(changes));
        if (read_file(target) != "theirs") return true;
        EXPECT_FALSE(written) << target << " at " << at;
        EXPECT_EQ(paths().pending(Client::Codex), false) << target << " at " << at;
        for (const Change& change : found) {
            const fs::path other = paths().target(change.kind);
            if (other == target) continue;
            EXPECT_EQ(read_file(other), change.before) << other << " at " << at;
        }
        return false;
    }
};

// Only the rename may follow the last look at a target: a program that writes the file
// any earlier either keeps its change or stops the import. Prints every call at which
// the change is lost.
TEST_F(CommitWindow, AConcurrentWriteIsLostOnlyAtTheRename) {
    std::vector<std::pair<Call, std::string>> calls;
    const std::vector<Window> found = windows(calls);
    ASSERT_EQ(found.size(), 3u);
    std::size_t points = 0;
    std::vector<std::string> lost;
    for (const Window& window : found) {
        ASSERT_GT(window.rename_call, window.first_call) << window.target;
        for (std::size_t at = window.first_call; at <= window.rename_call; ++at, ++points) {
            if (!lost_at(window.target, at)) continue;
            const auto& [call, path] = calls[at];
            // The new contents are in place by then: what is left is the end of the last
            // look at the target, and the rename.
            EXPECT_EQ(path.find(".ferrolink-"), std::string::npos)
                << call_name(call) << " " << path;
            lost.push_back(std::string(call_name(call)) + " " + fs::path(path).filename().string() +
                           " (writing " + window.target.filename().string() + ")");
        }
    }
    std::printf("commit window: %zu of %zu points lose a concurrent write\n", lost.size(), points);
    for (const std::string& point : lost) std::printf("  before %s\n", point.c_str());
    RecordProperty("commit_window_points", static_cast<int>(points));
    RecordProperty("commit_window_lost", static_cast<int>(lost.size()));
}

// The rename is the commit's last step on a file: a program that writes it right after
// keeps its change, which a read-back would only have undone.
TEST_F(Commit, ChangeRightAfterTheRenameIsKept) {
    auto changes = first_import();
    Injector injector;
    injector.on_write_phase([this](WritePhase phase, const fs::path& target) {
        if (phase == WritePhase::after_write && target == config()) write_file(config(), "a");
    });
    auto written = run(changes);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(config()), "a");
    EXPECT_EQ(read_file(auth()), "c");
    EXPECT_EQ(paths().pending(Client::Codex), false);
    EXPECT_EQ(saved(record()).entries.size(), 2u);
}

TEST_F(Commit, FailedWriteIsUndone) {
    auto changes = first_import();
    Injector injector;
    // By then config.toml has been replaced, so the rollback has real work to do.
    injector.fail(Call::rename, "auth.json");
    auto written = run(changes);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "无法替换 " + auth().string() + "，请关闭占用文件的程序后重试。" + undone_suffix);
    expect_untouched();
}

TEST_F(Commit, UndoPutsBackTheModeTheFileHad) {
    auto changes = first_import();
    fs::permissions(config(), static_cast<fs::perms>(0644));
    Injector injector;
    injector.fail(Call::rename, "auth.json");
    ASSERT_FALSE(run(changes));
    expect_untouched();
    EXPECT_EQ(mode_of(config()), 0644u);
}

// The put-back the undo and the restore share, on the files as the first import left them.
TEST_F(Commit, PutBackStopsAtAFileThatNoLongerHoldsWhatWasFound) {
    const std::vector<Entry> entries = {
        {FileKind::CodexConfig, config().string(), "a", digest("b"), 0640},
        {FileKind::CodexAuth, auth().string(), std::nullopt, digest("c"), std::nullopt}};
    const std::vector<std::optional<std::string>> found = {"b", "c"};
    write_file(config(), "b");
    write_file(auth(), "c");

    {
        Injector injector;
        injector.fail(Call::unlink, "auth.json");
        auto refused = put_back(paths(), entries, found);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "无法恢复 " + auth().string() + "。");
    }
    // Last entry first: a change to it leaves every file as it stands.
    write_file(auth(), "written meanwhile");
    auto stopped = put_back(paths(), entries, found);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "恢复时检测到其他程序修改了配置，操作已停止。");
    EXPECT_EQ(read_file(config()), "b");
    EXPECT_EQ(read_file(auth()), "written meanwhile");

    write_file(auth(), "c");
    ASSERT_TRUE(put_back(paths(), entries, found));
    EXPECT_EQ(read_file(config()), "a");
    EXPECT_EQ(mode_of(config()), 0640u);
    EXPECT_FALSE(fs::exists(auth()));
}

TEST_F(Commit, FailedMarkerWriteTouchesNoClientFile) {
    auto changes = first_import();
    Injector injector;
    // Matches the marker's name, codex.pending.json. Nothing has been written yet, so the message
    // carries no suffix.
    injector.fail(Call::create, "pending");
    auto written = run(changes);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "无法创建临时配置文件。");
    expect_untouched();
}

// The first write of an import is its marker: a disk too full for it leaves every file as it was.
TEST_F(Commit, AFullDiskAtTheMarkerChangesNothing) {
    auto changes = first_import();
    Injector injector;
    injector.fail(Call::write, "pending", 1, ENOSPC);
    auto written = run(changes);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "磁盘已满，无法写入 " + marker().string() + "，它仍保持原样。请腾出空间后重试。");
    expect_untouched();
}

TEST_F(Commit, FailedMarkerDeletionPutsEverythingBack) {
    struct Case {
        int failures;
        std::string suffix;
        bool marker_stays;
    };
    // With 1 the first deletion fails and the one during the rollback succeeds; with -1 each
    // attempt fails, so the marker stays even though the files are put back.
    for (const Case& c : {Case{1, undone_suffix, false}, Case{-1, kept_suffix, true}}) {
        fs::remove_all(paths().home);
        fs::create_directories(paths().home);
        // Runs before the injector exists, as this import must delete its own marker.
        ASSERT_TRUE(run(first_import()));
        const auto first_record = read_file(record());
        Injector injector;
        injector.fail(Call::unlink, "codex.pending.json", c.failures);
        auto written = run({{FileKind::CodexConfig, "b", "d"}});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "配置已写入，但完成标记失败；请使用恢复配置检查。" + c.suffix);
        EXPECT_EQ(read_file(config()), "b");
        // The rollback covers the merged record too, down to its exact text.
        EXPECT_EQ(read_file(record()), first_record);
        EXPECT_EQ(fs::exists(marker()), c.marker_stays);
    }
}

TEST_F(Commit, MovedClientDirectoryStopsAtTheOldRecord) {
    ASSERT_TRUE(commit(paths(), Client::Claude, {{FileKind::ClaudeSettings, std::nullopt, "{}"}}));
    // Only the client folder moves; the state folder is shared, so commit finds the record with
    // the old path.
    Paths moved = paths();
    moved.claude_dir = paths().home / "elsewhere";
    auto written = commit(moved, Client::Claude, {{FileKind::ClaudeSettings, std::nullopt, "{}"}});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。");
    EXPECT_FALSE(fs::exists(moved.claude_dir));
    EXPECT_EQ(paths().pending(Client::Claude), false);
}

TEST_F(Commit, ChangeListARecordCannotHoldIsRefused) {
    // The first list repeats a kind, the second names a file of another client. Both are refused
    // before the state folder is created.
    const std::vector<Change> lists[] = {
        {{FileKind::CodexConfig, std::nullopt, "x"}, {FileKind::CodexConfig, std::nullopt, "y"}},
        {{FileKind::ClaudeSettings, std::nullopt, "x"}},
    };
    for (const auto& changes : lists) {
        auto written = run(changes);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "无法生成配置备份。");
        EXPECT_FALSE(fs::exists(paths().state_dir));
    }
}

}  // namespace
}  // namespace ferrolink::storage
