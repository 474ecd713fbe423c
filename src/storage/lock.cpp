#include <sys/file.h>

#include <utility>

#include "storage/storage.h"
#include "storage/syscalls.h"

namespace ferrolink::storage {

WriteLock::WriteLock(WriteLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

WriteLock::~WriteLock() {
    release();
}

// Closing the file drops the lock; the file itself stays, so that every copy of the
// system always locks the same inode.
void WriteLock::release() {
    if (m_fd >= 0) syscalls().close(std::exchange(m_fd, -1));
}

Result<WriteLock> lock(const Paths& paths) {
    if (auto made = ensure_private_dir(paths.state_dir); !made) return fail(made.error());
    const fs::path path = paths.write_lock();
    if (auto checked = reject_symlink(path); !checked) return fail(checked.error());
    // Opened as every state file is: a FIFO or a device put in its place must not make the
    // open wait, and only a regular file, as the descriptor shows it, is locked.
    int fd =
        syscalls().open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return fail("无法创建配置锁。");
    WriteLock held(fd);
    struct stat info {};
    if (syscalls().fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return fail("无法创建配置锁。");
    if (syscalls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return fail("另一个导入操作正在进行，请稍后重试。");
    }
    return held;
}

}  // namespace ferrolink::storage
