#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/client.h"
#include "common/json.h"
#include "common/result.h"
#include "paths/paths.h"

namespace ferrolink::storage {

namespace fs = std::filesystem;
using paths::FileKind;
using paths::Paths;

/// Configuration files above this size are not read, and records above it are not written.
inline constexpr std::size_t size_limit = 8 * 1024 * 1024;
/// The permission bits of every file the system writes.
inline constexpr unsigned private_mode = 0600;

/// One file an import wants to write, prepared in memory against the contents it read.
struct Change {
    FileKind kind;
    /// The contents the change was prepared from; absent when the file did not exist.
    std::optional<std::string> before;
    std::string after;
};

// ---- File primitives ----

/// Fails with the symbolic-link message when `path` itself is a link; a path that
/// cannot be inspected passes.
Result<void> reject_symlink(const fs::path& path);
/// Creates the directory with its missing parents, each set to mode 0700; an existing
/// directory is left alone.
Result<void> ensure_private_dir(const fs::path& dir);
/// The file's UTF-8 text, or nothing when it does not exist. Links at the file or its
/// parent, what is not a regular file and files over `size_limit` are refused.
Result<std::optional<std::string>> read_optional(const fs::path& path);
/// What `read_optional` finds before it reads: whether the file is there, or the
/// message it would refuse the path with. Reads nothing.
Result<bool> inspect_readable(const fs::path& path);
/// Replaces the file in one rename by an exclusively created 0600 temporary file in the
/// same directory, flushed before and after the rename; readers see the old or the new
/// contents, never a mixture.
Result<void> atomic_write(const fs::path& path, std::string_view bytes);
/// The same, ending with the permission bits `mode` in place of 0600: for the contents a
/// file had before an import, put back as the user kept them.
Result<void> atomic_write(const fs::path& path, std::string_view bytes, unsigned mode);

/// The first half of `atomic_write`: the temporary file written and flushed, waiting for
/// the rename. Lets a caller look at the target once more with nothing but the rename
/// left to do. Dropped without being put in place, the temporary file is deleted.
class StagedWrite {
  public:
    StagedWrite(StagedWrite&& other) noexcept;
    StagedWrite& operator=(StagedWrite&&) = delete;
    StagedWrite(const StagedWrite&) = delete;
    StagedWrite& operator=(const StagedWrite&) = delete;
    ~StagedWrite();

    /// Renames the temporary file over the target and flushes the directory.
    Result<void> put_in_place();

  private:
    StagedWrite(fs::path target, fs::path temporary)
        : m_target(std::move(target)), m_temporary(std::move(temporary)) {}
    fs::path m_target;
    fs::path m_temporary;  // empty once renamed

    friend Result<StagedWrite> stage_write(const fs::path& path, std::string_view bytes,
                                           unsigned mode);
};

/// `atomic_write` up to, not including, the rename; its messages are those of `atomic_write`.
Result<StagedWrite> stage_write(const fs::path& path, std::string_view bytes, unsigned mode);
/// Deletes what a killed `atomic_write` of `target` left beside it: regular files named
/// like its own temporary files, which hold new contents that were never put in place.
/// Only safe while holding the write lock; a file that cannot be deleted is left.
void remove_stale_temporaries(const fs::path& target);
/// The same for every target in `dir` whose file name `names_target` accepts, for files
/// written under a new name each time.
void remove_stale_temporaries_in(const fs::path& dir,
                                 const std::function<bool(std::string_view)>& names_target);
/// The files `remove_stale_temporaries_in` would delete. Reads the directory only.
std::vector<fs::path> stale_temporaries_in(
    const fs::path& dir, const std::function<bool(std::string_view)>& names_target);
/// Deletes what killed writes of the system's own files left in the state directory: the
/// temporaries of every client's pending marker and backup record (the marker's holds the
/// key the file had before the import), and of safety copies. Only safe while holding the
/// write lock.
void remove_stale_state_temporaries(const Paths& paths);
/// The same for callers that hold no lock, such as the status and the list of restore
/// points: only when there is something to delete, and only when the write lock can be
/// taken at once, since a running import or restore may be writing those very files.
void tidy_state_dir(const Paths& paths);
/// Deletes the file and flushes its directory. A file that is already gone counts as deleted.
bool remove_file(const fs::path& path);
/// The permission bits of the file itself (a link is not followed), when it can be inspected.
std::optional<unsigned> permission_bits(const fs::path& path);
/// The modification time in whole seconds since 1970, when the file has one from after 1970.
std::optional<std::int64_t> modified_time(const fs::path& path);

/// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string digest(std::string_view text);
/// Whole seconds since 1970 from the real-time clock, 0 when the clock reads earlier.
std::int64_t now();
/// Nanoseconds since 1970 from the real-time clock, 0 when the clock reads earlier.
std::int64_t now_nanoseconds();

// ---- Write lock ----

/// The exclusive lock on the state directory's write.lock; released when dropped.
class WriteLock {
  public:
    WriteLock(WriteLock&& other) noexcept;
    WriteLock& operator=(WriteLock&& other) noexcept;
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock();

  private:
    explicit WriteLock(int fd) : m_fd(fd) {}
    void release();
    int m_fd = -1;

    friend Result<WriteLock> lock(const Paths& paths);
};

/// Takes the lock without waiting; every import and restore holds it for its whole run,
/// which also keeps out other running copies of the system. The file is never deleted.
Result<WriteLock> lock(const Paths& paths);

// ---- Backup records ----

/// One file of a backup record.
struct Entry {
    FileKind kind;
    /// The absolute path at the time of the import.
    std::string path;
    /// The full contents before the import; absent when the file did not exist.
    std::optional<std::string> before;
    /// `digest` of the contents the import wrote.
    std::string after_hash;
    /// The permission bits the file had before the import, which a restore puts back.
    /// Absent when the file did not exist, and in records written before modes were kept.
    std::optional<unsigned> mode;
};

/// A backup record or a pending marker.
struct Backup {
    int version = 1;
    /// The storage name of the client.
    std::string client;
    std::optional<std::int64_t> created_at;
    std::vector<Entry> entries;
};

/// {"version","client","createdAt","entries"} with entries {"kind","path","before","after_hash"}
/// and "mode" where one was kept.
Json to_json(const Backup& backup);
/// Decodes a record, ignoring keys it does not know; fails with the corrupted-record message.
Result<Backup> backup_from_json(const Json& value);
/// Compact JSON that refuses text which is not valid UTF-8 rather than changing it, since
/// a record must give back exactly the paths and contents it was given.
Result<std::string> to_strict_json(const Json& value, std::string_view failure_message);

/// A record as loaded, with the exact text it was read from.
struct LoadedBackup {
    Backup record;
    std::string text;
};

/// Reads and checks the record at `record_path` against the client and the paths in force.
Result<LoadedBackup> load_backup(const Paths& paths, Client client, const fs::path& record_path);

/// The record's createdAt, else the record file's modification time.
std::optional<std::int64_t> record_time(const Backup& record, const fs::path& record_path);

/// Whether a file still holds what it held before the import or what the import wrote
/// (`current` is its contents now, absent when it does not exist).
bool untouched_since_import(const Entry& entry, const std::optional<std::string>& current);

// ---- Commit ----

/// Applies an import's changes all-or-nothing, to be called while holding `lock`. Answers
/// whether anything was written. Each target is read once, just before the rename that
/// replaces it: one found changed since its change was prepared stops the commit, with the
/// files it had replaced put back, no pending marker and the backup record as it was.
Result<bool> commit(const Paths& paths, Client client, std::vector<Change> changes);

/// Once the import recorded in the pending marker `undone` has been undone, makes the backup
/// record describe only the imports that stand again: a process ended between saving the
/// record and deleting the marker leaves the record holding the undone import's hashes.
/// To be called before the marker is deleted, so that a run that ends early is repeated.
Result<void> forget_undone_import(const Paths& paths, Client client, const Backup& undone);

/// Puts the files of `entries` back as they were before the import, with their modes, last
/// entry first (the reverse of the order an import writes them), at the targets `paths`
/// gives. Each file must still hold what the caller found in it (`found`, in entry order);
/// one that does not stops the put-back there, so no later write is overwritten.
Result<void> put_back(const Paths& paths, std::span<const Entry> entries,
                      std::span<const std::optional<std::string>> found);

/// Puts back the files of the record at `record_path` (a pending marker) and deletes it.
Result<void> undo_import(const Paths& paths, Client client, const fs::path& record_path);

}  // namespace ferrolink::storage
