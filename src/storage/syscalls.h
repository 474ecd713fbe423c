#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

namespace ferrolink::storage {

/// The points of the commit's write phase at which a test may act as another program would.
enum class WritePhase {
    /// Just before a target is read again and replaced.
    before_check,
    /// Just after a target was replaced.
    after_write,
};

/// Every system call the storage module makes goes through this seam, so that tests can
/// inject a failure or a crash at any single step. The defaults are the POSIX calls.
struct Syscalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    /// Flushes a file or a directory to stable storage.
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* info);
    int (*lstat)(const char* path, struct stat* info);
    int (*fchmod)(int fd, mode_t mode);
    int (*chmod)(const char* path, mode_t mode);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*flock)(int fd, int operation);
    /// Called by the commit's write phase with the target concerned; does nothing by default.
    void (*write_phase)(WritePhase phase, const std::filesystem::path& target);
};

/// The real calls of this system.
Syscalls posix_syscalls();

/// The seam in force for the whole process. Only tests and benchmarks change it.
Syscalls& syscalls();

/// Puts a seam in force for the lifetime of the object, then the previous one back.
class ScopedSyscalls {
  public:
    explicit ScopedSyscalls(const Syscalls& replacement) : m_previous(syscalls()) {
        syscalls() = replacement;
    }
    ~ScopedSyscalls() { syscalls() = m_previous; }
    ScopedSyscalls(const ScopedSyscalls&) = delete;
    ScopedSyscalls& operator=(const ScopedSyscalls&) = delete;

  private:
    Syscalls m_previous;
};

}  // namespace ferrolink::storage
