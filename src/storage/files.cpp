/*
 * Reads configuration files and replaces them so that a failed write leaves the old contents in
 * place. Reading inspects the path first, then checks the opened descriptor again. Writing has two
 * halves: stage_write fills and flushes a hidden temporary beside the target, and put_in_place
 * renames it over the target; atomic_write runs both in a row, while a commit looks at the target
 * in between. A staged write that is dropped unlinks its temporary, and the stale-temporary
 * functions clear those a killed process left behind.
 */
#include <algorithm>
#include <cerrno>
#include <random>

#include "common/utf8.h"
#include "storage/storage.h"
#include "storage/syscalls.h"

namespace ferrolink::storage {

namespace {

std::string symlink_message(const fs::path& path) {
    return path.string() + " 是符号链接，首版不会修改它。";
}

std::string unreadable_text_message(const fs::path& path) {
    return "无法读取 " + path.string() + "，请检查文件权限与 UTF-8 编码。";
}

// Asked once a regular file has been ruled out. Links are refused earlier, so what is left after
// the three tests is a character or block device.
std::string_view kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "目录";
    if (S_ISFIFO(mode)) return "命名管道";
    if (S_ISSOCK(mode)) return "套接字";
    return "设备";
}

std::string not_regular_message(const fs::path& path, mode_t mode) {
    return path.string() + " 不是普通文件（是" + std::string(kind_of(mode)) +
           "），无法读取；请移走或改名后再试。";
}

std::string too_large_message(const fs::path& path) {
    return path.string() + " 超过配置文件大小限制。";
}

// Called right after the failing call, while errno is still its own. A full disk or quota
// is for the user to clear, and the path is still as it was: the write never replaces it
// before everything is on disk.
std::unexpected<std::string> write_failed(const fs::path& path, std::string message) {
    if (errno == ENOSPC || errno == EDQUOT) {
        return fail("磁盘已满，无法写入 " + path.string() + "，它仍保持原样。请腾出空间后重试。");
    }
    return fail(std::move(message));
}

// Closes the descriptor on every path out, unless it was closed and checked explicitly.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) syscalls().close(m_fd);
    }
    int get() const { return m_fd; }
    // The member becomes -1 before the call, so the destructor does not close the number a second
    // time, when it may already belong to another file. The result matters because some file
    // systems report a failed write at close.
    bool close() { return syscalls().close(std::exchange(m_fd, -1)) == 0; }

  private:
    int m_fd;
};

// Makes a rename or a deletion in `dir` survive a power loss. Some file systems refuse to
// flush a directory; the change itself has already happened, so this is best effort.
void flush_directory(const fs::path& dir) {
    Descriptor fd(syscalls().open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() >= 0) syscalls().fsync(fd.get());
}

bool is_directory_entry(const fs::path& path) {
    struct stat info {};
    return syscalls().lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The missing directories from `dir` upwards, outermost last.
std::vector<fs::path> missing_directories(const fs::path& dir) {
    std::vector<fs::path> missing;
    struct stat info {};
    // With "/a" present, "/a/b/c" gives "/a/b/c" then "/a/b". Any lstat failure counts as missing;
    // if the cause is something else, the later mkdir reports it. A relative path ends the loop
    // when its parent becomes empty.
    for (fs::path current = dir; !current.empty() && syscalls().lstat(current.c_str(), &info) != 0;
         current = current.parent_path()) {
        missing.push_back(current);
        // The root is its own parent, so without this a failing lstat on it would loop forever.
        if (current == current.parent_path()) break;
    }
    return missing;
}

Result<void> create_private_dir(const fs::path& dir, const fs::path& requested) {
    if (syscalls().mkdir(dir.c_str(), 0700) != 0) {
        // Another process may have made the directory since it was found missing. That is accepted
        // for a real directory, not for a link or a file of that name.
        if (errno == EEXIST && is_directory_entry(dir)) return {};
        return write_failed(requested, "无法创建 " + requested.string() + "。");
    }
    // The umask can take bits away from mkdir's mode, so the mode is set again explicitly.
    if (syscalls().chmod(dir.c_str(), 0700) != 0) return fail("无法设置目录权限。");
    flush_directory(dir.parent_path());
    return {};
}

Result<std::string> read_all(int fd, const fs::path& path) {
    std::string text;
    char buffer[65536];
    while (true) {
        ssize_t count = syscalls().read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before any byte arrived; nothing is lost by asking again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(unreadable_text_message(path));
        if (count == 0) return text;
        text.append(buffer, static_cast<size_t>(count));
        // The file may have grown since it was inspected.
        if (text.size() > size_limit) return fail(too_large_message(path));
    }
}

// The file may have been replaced since it was inspected: a FIFO or a device put in its
// place would block the read forever, so the open never waits and only a regular file,
// as the descriptor shows it, is read.
Result<std::string> read_text(const fs::path& path) {
    Descriptor fd(syscalls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
    if (fd.get() < 0) return fail(unreadable_text_message(path));
    struct stat info {};
    if (syscalls().fstat(fd.get(), &info) != 0) return fail(unreadable_text_message(path));
    if (!S_ISREG(info.st_mode)) return fail(not_regular_message(path, info.st_mode));
    if (static_cast<std::uint64_t>(info.st_size) > size_limit) return fail(too_large_message(path));
    auto text = read_all(fd.get(), path);
    // Contents end up as strings in a JSON backup record, which cannot carry other bytes.
    if (text && !is_valid_utf8(*text)) return fail(unreadable_text_message(path));
    return text;
}

constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t random_suffix_size = 12;

std::string random_suffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    constexpr std::string_view digits = "0123456789abcdef";
    std::string suffix;
    // Takes four bits per digit, lowest first, so twelve digits use 48 of the 64 bits. The
    // generator is per thread and needs no lock.
    for (std::uint64_t bits = generator(); suffix.size() < random_suffix_size; bits >>= 4) {
        suffix += digits[bits & 0xf];
    }
    return suffix;
}

// temporary_target parses this same shape; the two must change together, or the cleanup stops
// recognising leftovers.
std::string temporary_prefix(const fs::path& target_name) {
    return "." + target_name.string() + ".ferrolink-";
}

// The name of the file that `name` would replace, when `name` is that of a temporary
// file: "." + target + ".ferrolink-" + twelve hexadecimal digits + ".tmp".
std::optional<std::string_view> temporary_target(std::string_view name) {
    constexpr std::string_view marker = ".ferrolink-";
    // 11 + 12 + 4 = 27 characters. ".config.toml.ferrolink-0123456789ab.tmp" has 39, and dropping
    // the first and the last 27 leaves "config.toml". A name of 28 or fewer has no room for a
    // target and is refused.
    const std::size_t tail = marker.size() + random_suffix_size + temporary_suffix.size();
    if (name.size() <= 1 + tail || !name.starts_with('.') || !name.ends_with(temporary_suffix)) {
        return std::nullopt;
    }
    const std::string_view ending = name.substr(name.size() - tail);
    if (!ending.starts_with(marker)) return std::nullopt;
    const bool hexadecimal = std::ranges::all_of(
        ending.substr(marker.size(), random_suffix_size),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!hexadecimal) return std::nullopt;
    return name.substr(1, name.size() - 1 - tail);
}

struct Temporary {
    int fd;
    fs::path path;
};

// A new file beside the target, hidden and named after it, created exclusively so that
// it can never be a file that someone else opened.
std::optional<Temporary> create_temporary(const fs::path& dir, const fs::path& target_name) {
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        fs::path path =
            dir / (temporary_prefix(target_name) + random_suffix() + std::string(temporary_suffix));
        int fd = syscalls().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                 0600);
        if (fd >= 0) return Temporary{fd, std::move(path)};
        // A taken name is worth another try with new digits; any other error would come back each
        // time. The caller reads errno to tell a full disk apart.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// One write may take just part of the bytes, so the rest is offered again. A result of 0 counts as
// a failure, as retrying it could go on without progress.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = syscalls().write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

Result<void> fill_temporary(Descriptor& fd, std::string_view bytes, unsigned mode,
                            const fs::path& target) {
    // Set while the file is still empty, so the contents do not appear under a different mode.
    // Unlike the mode given to open, this one is not cut by the umask.
    if (syscalls().fchmod(fd.get(), mode) != 0) return fail("无法保护配置文件权限。");
    // The order matters: everything must be written, flushed and closed before the rename, or a
    // power loss could leave the new name on incomplete contents.
    if (!write_all(fd.get(), bytes) || syscalls().fsync(fd.get()) != 0 || !fd.close()) {
        return write_failed(target, "写入临时配置失败。");
    }
    return {};
}

}  // namespace

// A path that cannot be inspected passes: a missing file is no link, and the caller's next call on
// the path reports other errors.
Result<void> reject_symlink(const fs::path& path) {
    struct stat info {};
    if (syscalls().lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return fail(symlink_message(path));
    }
    return {};
}

Result<void> ensure_private_dir(const fs::path& dir) {
    if (auto checked = reject_symlink(dir); !checked) return checked;
    struct stat info {};
    if (syscalls().lstat(dir.c_str(), &info) == 0) {
        // An existing directory keeps its permissions; 0700 is for the ones created here.
        if (S_ISDIR(info.st_mode)) return {};
        return fail("无法创建 " + dir.string() + "。");
    }
    auto missing = missing_directories(dir);
    // Walked backwards, since the outermost directory is last in the list and mkdir needs its
    // parent to exist.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (auto created = create_private_dir(*it, dir); !created) return created;
    }
    return {};
}

// False means there is no such file; a failure means something is there, or may be, that must not
// be read.
Result<bool> inspect_readable(const fs::path& path) {
    struct stat info {};
    const bool inspected = syscalls().lstat(path.c_str(), &info) == 0;
    // Saved at once, because the check of the parent directory makes another system call that can
    // overwrite errno.
    const int inspect_error = errno;
    if (inspected && S_ISLNK(info.st_mode)) return fail(symlink_message(path));
    if (auto parent = reject_symlink(path.parent_path()); !parent) return fail(parent.error());
    if (!inspected) {
        if (inspect_error == ENOENT) return false;
        return fail("无法读取 " + path.string() + "。");
    }
    if (!S_ISREG(info.st_mode)) return fail(not_regular_message(path, info.st_mode));
    if (static_cast<std::uint64_t>(info.st_size) > size_limit) return fail(too_large_message(path));
    return true;
}

// An empty optional is a missing file and "" an empty one. Commits and restores depend on the
// difference: the first is restored by deleting the file, the second by writing it.
Result<std::optional<std::string>> read_optional(const fs::path& path) {
    auto present = inspect_readable(path);
    if (!present) return fail(present.error());
    if (!*present) return std::nullopt;
    auto text = read_text(path);
    if (!text) return fail(text.error());
    return std::optional<std::string>(std::move(*text));
}

Result<StagedWrite> stage_write(const fs::path& path, std::string_view bytes, unsigned mode) {
    if (auto checked = reject_symlink(path); !checked) return fail(checked.error());
    const fs::path dir = path.parent_path();
    if (dir.empty()) return fail("配置路径无效。");
    if (auto made = ensure_private_dir(dir); !made) return fail(made.error());

    auto temporary = create_temporary(dir, path.filename());
    if (!temporary) return write_failed(path, "无法创建临时配置文件。");
    // Takes charge of the temporary before anything else can fail, so each return below it unlinks
    // the file. The descriptor is declared later and is therefore closed first.
    StagedWrite staged(path, temporary->path);
    Descriptor fd(temporary->fd);
    if (auto filled = fill_temporary(fd, bytes, mode, path); !filled) return fail(filled.error());
    return staged;
}

// The source's temporary path is emptied, so its destructor does not delete the file that now
// belongs to the new object.
StagedWrite::StagedWrite(StagedWrite&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, {})) {}

StagedWrite::~StagedWrite() {
    if (!m_temporary.empty()) syscalls().unlink(m_temporary.c_str());
}

Result<void> StagedWrite::put_in_place() {
    // The temporary sits in the target's own directory, and so normally on the same file system,
    // which rename needs to swap the file in one step.
    if (syscalls().rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        return write_failed(m_target,
                            "无法替换 " + m_target.string() + "，请关闭占用文件的程序后重试。");
    }
    // The temporary's name is gone after the rename, so the destructor has nothing to unlink.
    // After a failed rename it stays set and the file is removed.
    m_temporary.clear();
    flush_directory(m_target.parent_path());
    return {};
}

Result<void> atomic_write(const fs::path& path, std::string_view bytes) {
    return atomic_write(path, bytes, private_mode);
}

Result<void> atomic_write(const fs::path& path, std::string_view bytes, unsigned mode) {
    auto staged = stage_write(path, bytes, mode);
    if (!staged) return fail(staged.error());
    return staged->put_in_place();
}

void remove_stale_temporaries(const fs::path& target) {
    remove_stale_temporaries_in(target.parent_path(), [&](std::string_view name) {
        return name == target.filename().native();
    });
}

// Collects first and leaves deletion to the caller, so the directory does not change while it is
// being listed. A directory that cannot be opened gives an empty list, and an error midway ends
// the listing with what was found so far.
std::vector<fs::path> stale_temporaries_in(
    const fs::path& dir, const std::function<bool(std::string_view)>& names_target) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::directory_iterator entries(dir, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& entry = entries->path();
        const fs::path name = entry.filename();
        const auto target = temporary_target(name.native());
        struct stat info {};
        if (target && names_target(*target) && syscalls().lstat(entry.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode)) {
            found.push_back(entry);
        }
    }
    return found;
}

// A name does not show whether its writer is still running, so the caller must hold the write
// lock. Failed deletions are ignored.
void remove_stale_temporaries_in(const fs::path& dir,
                                 const std::function<bool(std::string_view)>& names_target) {
    for (const fs::path& stale : stale_temporaries_in(dir, names_target)) {
        syscalls().unlink(stale.c_str());
    }
}

// A file that is already gone counts as removed, so a restore that was cut short can be repeated.
bool remove_file(const fs::path& path) {
    if (syscalls().unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    flush_directory(path.parent_path());
    return true;
}

std::optional<unsigned> permission_bits(const fs::path& path) {
    struct stat info {};
    if (syscalls().lstat(path.c_str(), &info) != 0) return std::nullopt;
    // Drops the file type and set-ID bits: 0100644 becomes 0644. What remains fits the range
    // as_mode accepts when the record is read back.
    return static_cast<unsigned>(info.st_mode & 0777);
}

std::optional<std::int64_t> modified_time(const fs::path& path) {
    struct stat info {};
    // A time before 1970 is treated as unknown, since a negative createdAt would make the record
    // unreadable.
    if (syscalls().lstat(path.c_str(), &info) != 0 || info.st_mtime < 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtime);
}

}  // namespace ferrolink::storage
