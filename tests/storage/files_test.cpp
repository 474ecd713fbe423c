/*
 * Exercises the storage functions against real files in a temporary home, so permission bits,
 * links and FIFOs are the system's own. A typical test plants files with the plain helpers, calls
 * one storage function, then checks the exact user-facing message as well as what is left on disk.
 * Failures and races come through the system call seam: an Injector makes a chosen call fail,
 * while ScopedSyscalls puts in a hand-written function. Files are planted outside that seam, so
 * preparing a test never uses up an injected failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "storage/storage.h"
#include "storage/syscalls.h"
#include "support.h"

namespace ferrolink::storage {
namespace {

using testing::Call;
using testing::Injector;
using testing::mode_of;
using testing::names_in;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Both steps are functions because the home's name differs on every run: the path exists only
// after `setup`, and the message has to contain it.
struct ReadCase {
    std::string name;
    // Prepares the directory and answers the path to read.
    std::function<fs::path(const fs::path& dir)> setup;
    std::function<std::string(const fs::path& file)> expected;  // empty: read fine
};

std::string cannot_read_text(const fs::path& file) {
    return "无法读取 " + file.string() + "，请检查文件权限与 UTF-8 编码。";
}

std::string not_regular(const fs::path& file, const std::string& kind) {
    return file.string() + " 不是普通文件（是" + kind + "），无法读取；请移走或改名后再试。";
}

// Answers the message, not a yes or no; callers pass the path of the link itself, which may be the
// parent of the file asked for.
std::string is_link(const fs::path& path) {
    return path.string() + " 是符号链接，首版不会修改它。";
}

TEST(ReadOptional, RefusesWhatItMustNotRead) {
    // Pins the limit as inclusive: `size_limit` bytes are read, `size_limit` + 1 are refused.
    const std::string big(size_limit, 'x');
    auto no_error = [](const fs::path&) { return std::string(); };
    // The inner lambda copies `text`, since it runs long after this parameter is gone.
    auto file_with = [](std::string text) {
        return [text](const fs::path& dir) {
            write_file(dir / "settings.json", text);
            return dir / "settings.json";
        };
    };
    // In the UTF-8 case 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and not a
    // continuation byte (0x80 to 0xBF), so the text cannot be decoded.
    const ReadCase cases[] = {
        {"exactly the limit", file_with(big), no_error},
        {"one byte over", file_with(big + "x"),
         [](const fs::path& f) { return f.string() + " 超过配置文件大小限制。"; }},
        {"invalid UTF-8", file_with("{\"a\":\"\xC3\x28\"}"), cannot_read_text},
        {"a directory",
         [](const fs::path& dir) {
             fs::create_directories(dir / "settings.json");
             return dir / "settings.json";
         },
         [](const fs::path& f) { return not_regular(f, "目录"); }},
        {"a named pipe",
         [](const fs::path& dir) {
             // ASSERT macros need a function returning void, and this one returns a path. Going on
             // without the pipe would test an absent file instead.
             if (::mkfifo((dir / "settings.json").c_str(), 0600) != 0) std::abort();
             return dir / "settings.json";
         },
         [](const fs::path& f) { return not_regular(f, "命名管道"); }},
        {"a link at the file",
         [](const fs::path& dir) {
             write_file(dir / "real.json", "{}");
             // The relative target is resolved from the link's own directory, so it reaches
             // real.json and the link is not a dangling one.
             fs::create_symlink("real.json", dir / "settings.json");
             return dir / "settings.json";
         },
         is_link},
        {"a link at the parent",
         [](const fs::path& dir) {
             write_file(dir / "real" / "settings.json", "{}");
             fs::create_directory_symlink("real", dir / "linked");
             return dir / "linked" / "settings.json";
         },
         [](const fs::path& f) { return is_link(f.parent_path()); }},
        {"a parent that is a file",
         [](const fs::path& dir) {
             // Looking below a regular file fails with ENOTDIR, not ENOENT; the case keeps that
             // from being taken for a file that is merely absent.
             write_file(dir / "file", "");
             return dir / "file" / "settings.json";
         },
         [](const fs::path& f) { return "无法读取 " + f.string() + "。"; }},
    };
    for (const auto& c : cases) {
        // Each case gets its own home, because nearly all of them put a different kind of thing at
        // the same name.
        TempHome home;
        const fs::path file = c.setup(home.home());
        auto text = read_optional(file);
        const std::string expected = c.expected(file);
        if (expected.empty()) {
            ASSERT_TRUE(text) << c.name << ": " << text.error();
            // Works only because the single readable case is exactly `size_limit` long; another
            // readable case would need its own expected size.
            EXPECT_EQ(text->value().size(), size_limit) << c.name;
        } else {
            ASSERT_FALSE(text) << c.name;
            EXPECT_EQ(text.error(), expected) << c.name;
        }
    }
}

// The file another program swaps for a FIFO right after it was inspected: waiting for a
// writer would hang the reading thread for good.
TEST(ReadOptional, RefusesWhatTakesTheFilesPlaceAfterTheInspection) {
    TempHome home;
    // The replacement lambda captures nothing and so reaches the path only through static storage.
    // It is assigned separately because a static initializer would run once, leaving a repeated
    // test with the first home's path.
    static fs::path file;
    file = home.home() / "settings.json";
    write_file(file, "{}");
    Syscalls calls = posix_syscalls();
    calls.lstat = [](const char* path, struct stat* info) {
        // The answer is taken before the swap, so the caller is told of a regular file while a
        // FIFO already stands there. The S_ISREG check lets this happen once: a later lstat sees
        // the FIFO and leaves it alone.
        const int result = ::lstat(path, info);
        if (result == 0 && path == file && S_ISREG(info->st_mode)) {
            fs::remove(file);
            if (::mkfifo(file.c_str(), 0600) != 0) std::abort();
        }
        return result;
    };
    ScopedSyscalls seam(calls);
    auto text = read_optional(file);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), not_regular(file, "命名管道"));
}

// Absence is a success without a value, not an error, even when the parent directory is missing
// too.
TEST(ReadOptional, AbsentFileIsNone) {
    TempHome home;
    auto text = read_optional(home.home() / "missing" / "settings.json");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->has_value());
}

TEST(AtomicWrite, CreatesPrivateDirectoriesAndFile) {
    TempHome home;
    fs::path file = home.home() / "a" / "b" / "config.toml";
    ASSERT_TRUE(atomic_write(file, "new"));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(home.home() / "a"), 0700u);
    EXPECT_EQ(mode_of(home.home() / "a" / "b"), 0700u);
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"config.toml"});
}

// A file open to others at 0644 comes out as 0600, whereas a directory that already existed keeps
// 0755: only directories made by the write become private.
TEST(AtomicWrite, ReplacesAnExistingFileAndKeepsItsDirectoryMode) {
    TempHome home;
    fs::path file = home.home() / "shared" / "settings.json";
    write_file(file, "old");
    // Set explicitly, so the starting modes do not depend on the umask of whoever runs the tests.
    fs::permissions(file, fs::perms(0644));
    fs::permissions(file.parent_path(), fs::perms(0755));
    ASSERT_TRUE(atomic_write(file, "new"));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(file.parent_path()), 0755u);
}

TEST(AtomicWrite, EveryFailingStepKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        Call call;
        std::string expected;  // "{}" stands for the path
    };
    const Case cases[] = {
        {Call::create, "无法创建临时配置文件。"},
        {Call::fchmod, "无法保护配置文件权限。"},
        {Call::write, "写入临时配置失败。"},
        {Call::fsync, "写入临时配置失败。"},
        {Call::rename, "无法替换 {}，请关闭占用文件的程序后重试。"},
    };
    for (const auto& c : cases) {
        TempHome home;
        fs::path file = home.home() / "settings.json";
        write_file(file, "old");
        Injector injector;
        // One needle serves every row: the temporary's name contains the target's name, and a
        // rename is matched by its destination.
        injector.fail(c.call, "settings.json");
        auto written = atomic_write(file, "new");
        ASSERT_FALSE(written) << c.expected;
        std::string expected = c.expected;
        // Only the rename message names the path; the other rows are compared as they stand.
        if (auto at = expected.find("{}"); at != std::string::npos) {
            expected.replace(at, 2, file.string());
        }
        EXPECT_EQ(written.error(), expected);
        EXPECT_EQ(read_file(file), "old") << expected;
        // The old contents alone would not reveal a forgotten temporary, so the whole directory
        // listing is compared.
        EXPECT_EQ(names_in(home.home()), std::vector<std::string>{"settings.json"}) << expected;
    }
}

// Whichever step runs out of space, the message names the full disk instead of the step, and
// the file stays as it was.
TEST(AtomicWrite, AFullDiskOrQuotaIsSaidAtEveryStep) {
    for (const int error : {ENOSPC, EDQUOT}) {
        for (const Call call :
             {Call::mkdir, Call::create, Call::write, Call::fsync, Call::rename}) {
            TempHome home;
            const fs::path file = home.home() / ".codex" / "config.toml";
            // For mkdir the directory has to be missing, or there would be nothing to create and
            // the failure would never fire. The other steps start from an existing file.
            if (call != Call::mkdir) write_file(file, "old");
            Injector injector;
            // The needle matches the directory as well as everything in it, so it fits mkdir and
            // the file calls alike.
            injector.fail(call, ".codex", 1, error);
            auto written = atomic_write(file, "new");
            ASSERT_FALSE(written);
            // The message names what could not be made: the directory for mkdir, otherwise the
            // target file.
            const fs::path named = call == Call::mkdir ? file.parent_path() : file;
            EXPECT_EQ(written.error(),
                      "磁盘已满，无法写入 " + named.string() + "，它仍保持原样。请腾出空间后重试。")
                << static_cast<int>(call) << " " << error;
            if (call == Call::mkdir) {
                EXPECT_FALSE(fs::exists(named));
            } else {
                EXPECT_EQ(read_file(file), "old");
                EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"config.toml"});
            }
        }
    }
}

// Only regular files named exactly like the target's own temporary files are stale.
TEST(RemoveStaleTemporaries, RemovesOnlyTheTargetsOwnLeftovers) {
    TempHome home;
    const fs::path dir = home.home() / ".codex";
    const fs::path target = dir / "config.toml";
    // Each name misses the pattern in one way: another target, upper-case hex, 11 digits instead
    // of 12, text after .tmp, or no leading dot. The first is the target itself, and the last fits
    // fully but becomes a directory below.
    const std::vector<std::string> kept = {
        "config.toml",
        ".auth.json.ferrolink-0123456789ab.tmp",
        ".config.toml.ferrolink-0123456789AB.tmp",
        ".config.toml.ferrolink-0123456789a.tmp",
        ".config.toml.ferrolink-0123456789ab.tmp.bak",
        "config.toml.ferrolink-0123456789ab.tmp",
        ".config.toml.ferrolink-fedcba987654.tmp",
    };
    for (const std::string& name : kept) write_file(dir / name, "x");
    write_file(dir / ".config.toml.ferrolink-0123456789ab.tmp", "new contents with the key");
    // The loop made this one a regular file; it is swapped for a directory so that only its type
    // protects it.
    fs::remove(dir / ".config.toml.ferrolink-fedcba987654.tmp");
    fs::create_directory(dir / ".config.toml.ferrolink-fedcba987654.tmp");
    remove_stale_temporaries(target);
    // Comparing the full listing proves both halves at once: the one stale file is gone and
    // nothing else is.
    std::vector<std::string> expected = kept;
    std::ranges::sort(expected);
    EXPECT_EQ(names_in(dir), expected);
}

TEST(AtomicWrite, RefusesLinksAndPathsWithoutDirectory) {
    TempHome home;
    fs::path real = home.home() / "real.json";
    // These contents must survive, which shows that the write did not go through the link.
    write_file(real, "keep");
    fs::path link = home.home() / "settings.json";
    fs::create_symlink(real, link);
    auto at_file = atomic_write(link, "new");
    ASSERT_FALSE(at_file);
    EXPECT_EQ(at_file.error(), is_link(link));

    fs::path linked_dir = home.home() / ".claude";
    fs::create_directories(home.home() / "real");
    fs::create_directory_symlink(home.home() / "real", linked_dir);
    auto at_parent = atomic_write(linked_dir / "settings.json", "new");
    ASSERT_FALSE(at_parent);
    EXPECT_EQ(at_parent.error(), is_link(linked_dir));
    EXPECT_EQ(read_file(real), "keep");
    EXPECT_TRUE(names_in(home.home() / "real").empty());

    // A bare file name has an empty parent path, so there is no directory to hold the temporary.
    auto relative = atomic_write("settings.json", "new");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), "配置路径无效。");
}

TEST(EnsurePrivateDir, ReportsCreationAndModeFailures) {
    TempHome home;
    const fs::path dir = home.home() / "x" / "y";
    {
        // The braces end this injector before the next one starts, as only one may be in force.
        Injector injector;
        // Matches x as well as x/y, yet the message names the full directory that was asked for,
        // not the level that failed.
        injector.fail(Call::mkdir, "/x");
        auto made = ensure_private_dir(dir);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), "无法创建 " + dir.string() + "。");
    }
    {
        Injector injector;
        injector.fail(Call::chmod, "/x");
        auto made = ensure_private_dir(dir);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), "无法设置目录权限。");
    }
    // A regular file already at the path counts as a failed creation, rather than as a directory
    // that exists.
    write_file(home.home() / "file", "");
    auto over_file = ensure_private_dir(home.home() / "file");
    ASSERT_FALSE(over_file);
    EXPECT_EQ(over_file.error(), "无法创建 " + (home.home() / "file").string() + "。");
}

// Known SHA-256 results fix the form as 64 lower-case hex digits, and show that empty input is
// hashed like any other.
TEST(Digest, IsLowerCaseSha256) {
    EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WriteLock, IsExclusiveAndOutlivesItsHolder) {
    TempHome home;
    {
        auto first = lock(home.paths());
        ASSERT_TRUE(first) << first.error();
        // A second attempt conflicts even within the same process, so no child process is needed
        // here, and it fails at once instead of waiting.
        auto second = lock(home.paths());
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "另一个导入操作正在进行，请稍后重试。");
    }
    // The lock file stays after release, since `mode_of` would answer 0 for a missing one. Its
    // presence therefore does not mean that the lock is held.
    EXPECT_EQ(mode_of(home.paths().state_dir), 0700u);
    EXPECT_EQ(mode_of(home.paths().write_lock()), 0600u);
    auto again = lock(home.paths());
    ASSERT_TRUE(again) << again.error();
    // Moving hands the lock over without a gap: the moved-from object is still alive, and a new
    // attempt must still fail.
    auto moved = std::move(*again);
    EXPECT_FALSE(lock(home.paths()));
}

TEST(WriteLock, RefusesALinkedStateDirectory) {
    TempHome home;
    fs::create_directories(home.home() / "elsewhere");
    fs::create_directory_symlink(home.home() / "elsewhere", home.paths().state_dir);
    auto held = lock(home.paths());
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), is_link(home.paths().state_dir));
    // The refusal has to come before anything is created, or a lock file would appear behind the
    // link.
    EXPECT_TRUE(names_in(home.home() / "elsewhere").empty());
}

// The lock file is opened as every other state file: the open never waits (a FIFO or a
// device put in its place would hang the import), never follows a link, is not handed
// to the programs the system runs, and only a regular file is locked.
TEST(WriteLock, OpensLikeEveryOtherStateFile) {
    TempHome home;
    static int lock_flags;
    lock_flags = 0;
    Syscalls calls = posix_syscalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        // Other opens made while locking pass through unrecorded, so they cannot overwrite the
        // flags being checked.
        if (fs::path(path).filename() == "write.lock") lock_flags = flags;
        return ::open(path, flags, mode);
    };
    {
        ScopedSyscalls seam(calls);
        ASSERT_TRUE(lock(home.paths()));
    }
    for (const int flag : {O_NONBLOCK, O_NOFOLLOW, O_CLOEXEC})
        EXPECT_TRUE(lock_flags & flag) << flag;

    // The seam is gone by now, so the FIFO meets the real open. The lock file left by the first
    // half has to go first, because mkfifo fails on an existing name.
    fs::remove(home.paths().write_lock());
    ASSERT_EQ(::mkfifo(home.paths().write_lock().c_str(), 0600), 0);
    auto held = lock(home.paths());
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), "无法创建配置锁。");
}

TEST(WriteLock, ReportsAFileThatCannotBeOpened) {
    TempHome home;
    Injector injector;
    // Matches because the lock file is opened with O_CREAT; the injector files an open without
    // that flag under `Call::open`.
    injector.fail(Call::create, "write.lock");
    auto held = lock(home.paths());
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), "无法创建配置锁。");
}

}  // namespace
}  // namespace ferrolink::storage
