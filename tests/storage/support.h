#pragma once

// A private home directory per test, plain file helpers for assertions, and an injector
// that takes over the storage seam to make one call fail, end the process at a chosen
// step, or act as another program during a commit's write phase.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "paths/paths.h"
#include "storage/syscalls.h"

namespace ferrolink::testing {

namespace fs = std::filesystem;

class TempHome {
  public:
    /// A new directory under `base`, by default the system's temporary directory.
    explicit TempHome(const fs::path& base = fs::temp_directory_path());
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const paths::Paths& paths() const { return m_paths; }
    const fs::path& home() const { return m_paths.home; }

  private:
    paths::Paths m_paths;
};

/// `text` with every `from` replaced by `to`: fills the placeholders of expected messages.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

/// Writes the file as a user would, creating its parents.
void write_file(const fs::path& path, std::string_view text);
std::optional<std::string> read_file(const fs::path& path);
/// Writes the file, or removes it when `text` is absent.
void set_file(const fs::path& path, const std::optional<std::string>& text);
/// The permission bits of the path itself.
unsigned mode_of(const fs::path& path);
/// The names in a directory, sorted.
std::vector<std::string> names_in(const fs::path& dir);

/// Writes into the recovery folder what a restore killed while writing its safety copy
/// leaves there, beside files that only look alike; answers the names that must stay.
std::vector<std::string> plant_safety_copy_leftovers(const paths::Paths& paths);

/// Writes into the state directory what imports killed while writing a pending marker or
/// a backup record leave there (the marker's holding an old key), beside files that only
/// look alike; answers the names in the state directory that must stay.
std::vector<std::string> plant_record_leftovers(const paths::Paths& paths);

/// Seam calls an injected failure can target.
enum class Call {
    create,
    fchmod,
    write,
    fsync,
    rename,
    unlink,
    mkdir,
    chmod,
    flock,
    lstat,
    open,
    read,
    close,
    fstat,
};

/// The process exit status of a child ended at an injected crash point.
inline constexpr int crash_status = 86;

/// Puts a counting, failing seam in force for its lifetime. One at a time.
class Injector {
  public:
    Injector();
    ~Injector();
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    /// The next `times` calls of this kind on a path containing `needle` (for calls on an
    /// open file: the path it was opened with) fail with `error`; a negative `times` is forever.
    void fail(Call call, std::string needle, int times = 1, int error = EIO);
    /// The process ends with `crash_status` just before its `step`-th change to the file
    /// system (1-based): creating, writing, flushing, renaming, deleting, making a directory
    /// or changing a mode.
    void crash_before(int step);
    /// Runs in the commit's write phase, as another program would.
    void on_write_phase(std::function<void(storage::WritePhase, const fs::path&)> action);
    /// Runs before every call through the seam, with the call and the path it concerns (for
    /// a rename: its destination), as another program acting at that moment would.
    void on_call(std::function<void(Call, const std::string&)> action);

    int changes() const { return m_changes; }
    int flushes() const { return m_flushes; }

    /// Used by the seam functions.
    static Injector& active();
    bool should_fail(Call call, const std::string& path);
    void note_change();
    void note_flush() { ++m_flushes; }
    void write_phase(storage::WritePhase phase, const fs::path& target);
    void note_call(Call call, const std::string& path);
    void remember_open(int fd, const char* path);
    std::string path_of(int fd) const;

  private:
    struct Failure {
        Call call;
        std::string needle;
        int times;
        int error;
    };
    storage::ScopedSyscalls m_seam;
    std::vector<Failure> m_failures;
    std::vector<std::pair<int, std::string>> m_open_paths;
    std::function<void(storage::WritePhase, const fs::path&)> m_write_phase;
    std::function<void(Call, const std::string&)> m_on_call;
    int m_crash_step = 0;
    int m_changes = 0;
    int m_flushes = 0;
};

}  // namespace ferrolink::testing
