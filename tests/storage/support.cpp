/*
 * Provides throwaway homes, plain file helpers and a system call table that reports to the one
 * live Injector before passing calls on to the real ones. A call that changes the file system is
 * first shown to the `on_call` action, then counted, which may end the process, then checked
 * against the planned failures, and only then carried out. Calls on a descriptor are matched by
 * the path it was opened with, which the open entry records. The file helpers bypass the table, so
 * what they do is neither counted nor failed.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ferrolink::testing {

namespace {

using storage::Syscalls;

// The table's functions capture nothing, so they find their injector here. Null whenever no
// Injector is alive.
Injector* current_injector = nullptr;

// The entries forward to this separate table; going through the installed seam would lead them
// back to themselves.
const Syscalls& posix() {
    static const Syscalls calls = storage::posix_syscalls();
    return calls;
}

// Each function below first lets the injector count the call and decide whether it fails.
Syscalls injecting_syscalls() {
    // Starting from a full copy leaves any entry not replaced below working as the plain call.
    Syscalls calls = posix();
    calls.open = [](const char* path, int flags, mode_t mode) {
        Injector& injector = Injector::active();
        // One system call is reported as two kinds: with O_CREAT it is a create, which counts as a
        // change and can be made to fail; without it, it is only reported.
        injector.note_call((flags & O_CREAT) ? Call::create : Call::open, path);
        if (flags & O_CREAT) {
            injector.note_change();
            if (injector.should_fail(Call::create, path)) return -1;
        }
        int fd = posix().open(path, flags, mode);
        // Only a successful open is recorded; the later calls on this descriptor depend on it to
        // be matched by path.
        if (fd >= 0) injector.remember_open(fd, path);
        return fd;
    };
    calls.fchmod = [](int fd, mode_t mode) {
        Injector& injector = Injector::active();
        injector.note_call(Call::fchmod, injector.path_of(fd));
        // Counted before the failure check, so a call that is made to fail still takes up a step
        // number for `crash_before`.
        injector.note_change();
        if (injector.should_fail(Call::fchmod, injector.path_of(fd))) return -1;
        return posix().fchmod(fd, mode);
    };
    // The return type is spelled out because -1 is an int and the real call answers ssize_t, which
    // type deduction would reject.
    calls.write = [](int fd, const void* buffer, size_t size) -> ssize_t {
        Injector& injector = Injector::active();
        injector.note_call(Call::write, injector.path_of(fd));
        injector.note_change();
        if (injector.should_fail(Call::write, injector.path_of(fd))) return -1;
        return posix().write(fd, buffer, size);
    };
    calls.fsync = [](int fd) {
        Injector& injector = Injector::active();
        injector.note_call(Call::fsync, injector.path_of(fd));
        injector.note_change();
        injector.note_flush();
        if (injector.should_fail(Call::fsync, injector.path_of(fd))) return -1;
        return posix().fsync(fd);
    };
    calls.rename = [](const char* from, const char* to) {
        // Needles are compared with the destination only, so a rule naming just the temporary does
        // not catch its rename.
        Injector& injector = Injector::active();
        injector.note_call(Call::rename, to);
        injector.note_change();
        if (injector.should_fail(Call::rename, to)) return -1;
        return posix().rename(from, to);
    };
    calls.unlink = [](const char* path) {
        Injector& injector = Injector::active();
        injector.note_call(Call::unlink, path);
        injector.note_change();
        if (injector.should_fail(Call::unlink, path)) return -1;
        return posix().unlink(path);
    };
    calls.mkdir = [](const char* path, mode_t mode) {
        Injector& injector = Injector::active();
        injector.note_call(Call::mkdir, path);
        injector.note_change();
        if (injector.should_fail(Call::mkdir, path)) return -1;
        return posix().mkdir(path, mode);
    };
    calls.chmod = [](const char* path, mode_t mode) {
        Injector& injector = Injector::active();
        injector.note_call(Call::chmod, path);
        injector.note_change();
        if (injector.should_fail(Call::chmod, path)) return -1;
        return posix().chmod(path, mode);
    };
    // Looking changes nothing on disk, so this never takes a step number, though it can be made to
    // fail.
    calls.lstat = [](const char* path, struct stat* info) {
        Injector::active().note_call(Call::lstat, path);
        if (Injector::active().should_fail(Call::lstat, path)) return -1;
        return posix().lstat(path, info);
    };
    calls.flock = [](int fd, int operation) {
        Injector& injector = Injector::active();
        injector.note_call(Call::flock, injector.path_of(fd));
        if (injector.should_fail(Call::flock, injector.path_of(fd))) return -1;
        return posix().flock(fd, operation);
    };
    // Reads are reported to `on_call` but neither counted nor checked against the planned
    // failures; close and fstat below work the same way.
    calls.read = [](int fd, void* buffer, size_t size) {
        Injector::active().note_call(Call::read, Injector::active().path_of(fd));
        return posix().read(fd, buffer, size);
    };
    calls.close = [](int fd) {
        Injector::active().note_call(Call::close, Injector::active().path_of(fd));
        return posix().close(fd);
    };
    calls.fstat = [](int fd, struct stat* info) {
        Injector::active().note_call(Call::fstat, Injector::active().path_of(fd));
        return posix().fstat(fd, info);
    };
    calls.write_phase = [](storage::WritePhase phase, const fs::path& target) {
        Injector::active().write_phase(phase, target);
    };
    return calls;
}

}  // namespace

TempHome::TempHome(const fs::path& base) {
    // mkdtemp replaces the six X in place, so after the call `pattern` holds the real directory
    // name that the paths are built from.
    std::string pattern = (base / "ferrolink-storage-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    m_paths = paths::Paths::for_home(pattern);
}

TempHome::~TempHome() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the whole test run.
    std::error_code ignored;
    fs::remove_all(m_paths.home, ignored);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so `to` may contain `from`: "aba" with "a"
    // replaced by "aa" gives "aabaa" and stops. `from` must not be empty, as it would be found
    // again at every position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // Rewrites an existing file in place, so its mode stays; a new file gets its mode from the
    // umask.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Nothing means the file could not be opened, while an empty file gives an empty string, so
// assertions can tell the two apart.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void set_file(const fs::path& path, const std::optional<std::string>& text) {
    if (text) {
        write_file(path, *text);
    } else {
        fs::remove(path);
    }
}

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    // Drops the file type and keeps the permission and special bits: 0100600 becomes 0600. A path
    // that cannot be inspected answers 0.
    return info.st_mode & 07777;
}

std::vector<std::string> plant_safety_copy_leftovers(const paths::Paths& paths) {
    const fs::path recovery = paths.recovery_dir();
    // These names are left out of the answer, so a test comparing it with the directory listing
    // sees whether they were deleted.
    for (const char* stale : {".codex-1700000000123456789.json.ferrolink-0123456789ab.tmp",
                              ".claude-desktop-17.json.ferrolink-fedcba987654.tmp"}) {
        write_file(recovery / stale, R"({"files":[{"contents":"sk-the-old-key"}]})");
    }
    // The first is a finished copy. The others miss the pattern by having no digits, a letter
    // among the digits, an unfamiliar prefix, upper-case hex or an editor's ending.
    std::vector<std::string> kept = {
        "codex-1700000000123456789.json",
        ".codex-.json.ferrolink-0123456789ab.tmp",
        ".codex-12x.json.ferrolink-0123456789ab.tmp",
        ".vim-12.json.ferrolink-0123456789ab.tmp",
        ".codex-12.json.ferrolink-0123456789AB.tmp",
        ".codex-12.json.swp",
    };
    for (const std::string& name : kept) write_file(recovery / name, "x");
    std::ranges::sort(kept);
    return kept;
}

std::vector<std::string> plant_record_leftovers(const paths::Paths& paths) {
    for (const char* stale : {".codex.pending.json.ferrolink-0123456789ab.tmp",
                              ".claude-desktop.backup.json.ferrolink-fedcba987654.tmp",
                              ".claude-vscode.pending.json.ferrolink-00000000000f.tmp"}) {
        write_file(paths.state_dir / stale, R"({"entries":[{"before":"sk-the-old-key"}]})");
    }
    // These differ from the stale names above by upper-case hex, 11 digits instead of 12, an
    // unfamiliar prefix, another ending, a missing dot, or belonging to the lock file.
    std::vector<std::string> kept = {
        ".codex.pending.json.ferrolink-0123456789AB.tmp",
        ".codex.pending.json.ferrolink-0123456789a.tmp",
        ".codex-desktop.pending.json.ferrolink-0123456789ab.tmp",
        ".codex.pending.json.swp",
        "codex.pending.json.ferrolink-0123456789ab.tmp",
        ".write.lock.ferrolink-0123456789ab.tmp",
    };
    for (const std::string& name : kept) write_file(paths.state_dir / name, "x");
    // The name fits the stale pattern completely; only its being a directory keeps it.
    const std::string directory = ".claude.backup.json.ferrolink-0123456789ab.tmp";
    fs::create_directories(paths.state_dir / directory);
    kept.push_back(directory);
    std::ranges::sort(kept);
    return kept;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code a missing directory gives an empty list instead of throwing, so an empty
    // answer does not prove that the directory exists. Subdirectories are listed but not entered.
    for (const auto& item : fs::directory_iterator(dir, ignored)) {
        names.push_back(item.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// The seam is installed before the pointer is set, and the destructor clears the pointer before
// the seam is taken down. No storage call may therefore run on another thread during either.
Injector::Injector() : m_seam(injecting_syscalls()) {
    current_injector = this;
}

Injector::~Injector() {
    current_injector = nullptr;
}

// Requires a live Injector, as the pointer is not checked.
Injector& Injector::active() {
    return *current_injector;
}

void Injector::fail(Call call, std::string needle, int times, int error) {
    m_failures.push_back({call, std::move(needle), times, error});
}

void Injector::crash_before(int step) {
    m_crash_step = step;
}

void Injector::on_write_phase(std::function<void(storage::WritePhase, const fs::path&)> action) {
    m_write_phase = std::move(action);
}

// The first matching rule in order of registration decides, and only that one is used up. With
// `times` 2, two matching calls fail and the third passes; a negative count is never lowered. An
// empty needle matches every path. errno is set as a failing system call would set it.
bool Injector::should_fail(Call call, const std::string& path) {
    for (Failure& failure : m_failures) {
        if (failure.call != call || failure.times == 0 ||
            path.find(failure.needle) == std::string::npos) {
            continue;
        }
        if (failure.times > 0) --failure.times;
        errno = failure.error;
        return true;
    }
    return false;
}

void Injector::note_change() {
    // With step 3, two changes are carried out and the process ends before the third. `_exit` runs
    // no destructors, so neither the storage code nor TempHome cleans up and the files stay as a
    // killed process leaves them; use it in a child process. The default 0 never matches, since
    // counting starts at 1.
    if (++m_changes == m_crash_step) ::_exit(crash_status);
}

void Injector::write_phase(storage::WritePhase phase, const fs::path& target) {
    if (m_write_phase) m_write_phase(phase, target);
}

void Injector::on_call(std::function<void(Call, const std::string&)> action) {
    m_on_call = std::move(action);
}

void Injector::note_call(Call call, const std::string& path) {
    // An action that itself calls storage functions comes back here through the seam; the plain
    // file helpers do not.
    if (m_on_call) m_on_call(call, path);
}

void Injector::remember_open(int fd, const char* path) {
    // The system hands out closed descriptor numbers again, and closing does not drop the entry,
    // so an older path under this number has to go first.
    std::erase_if(m_open_paths, [fd](const auto& open) { return open.first == fd; });
    m_open_paths.emplace_back(fd, path);
}

std::string Injector::path_of(int fd) const {
    auto found = std::ranges::find(m_open_paths, fd, &std::pair<int, std::string>::first);
    // A descriptor opened before this injector existed has no entry; its empty path matches only
    // an empty needle.
    return found == m_open_paths.end() ? std::string() : found->second;
}

}  // namespace ferrolink::testing
