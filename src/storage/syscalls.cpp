#include "storage/syscalls.h"

#include <sys/file.h>
#include <unistd.h>

namespace ferrolink::storage {

namespace {

int open_file(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

// fsync on macOS only hands the data to the drive, which may keep it in its cache;
// F_FULLFSYNC asks the drive to write it out.
int flush_to_storage(int fd) {
#ifdef F_FULLFSYNC
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return ::fsync(fd);
}

void ignore_write_phase(WritePhase /*phase*/, const std::filesystem::path& /*target*/) {}

}  // namespace

Syscalls posix_syscalls() {
    return Syscalls{
        .open = open_file,
        .read = ::read,
        .write = ::write,
        .fsync = flush_to_storage,
        .close = ::close,
        .fstat = ::fstat,
        .lstat = ::lstat,
        .fchmod = ::fchmod,
        .chmod = ::chmod,
        .mkdir = ::mkdir,
        .rename = ::rename,
        .unlink = ::unlink,
        .flock = ::flock,
        .write_phase = ignore_write_phase,
    };
}

Syscalls& syscalls() {
    static Syscalls active = posix_syscalls();
    return active;
}

}  // namespace ferrolink::storage
