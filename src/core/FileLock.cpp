#include "FileLock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

// Takes the lock on `fd`, trying again every 10 ms while another process holds
// it and `waitedMs` (kept across calls for one lock) is below `waitMs`.
bool lockWithin(int fd, int waitMs, int &waitedMs) {
    for (;; waitedMs += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK || waitedMs >= waitMs)
            return false;
        const timespec tenMs{0, 10 * 1000 * 1000};
        ::nanosleep(&tenMs, nullptr);
    }
}

// Any access mode takes the lock; a file may be writable only.
int openToLock(const Directory &dir, const QByteArray &name) {
    int fd = ::openat(dir.fd(), name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(dir.fd(), name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sameFile(int fd, const Directory &dir, const QByteArray &name) {
    struct stat locked {
    }, now{};
    return ::fstat(fd, &locked) == 0 && ::fstatat(dir.fd(), name.constData(), &now, 0) == 0 &&
           locked.st_dev == now.st_dev && locked.st_ino == now.st_ino;
}

} // namespace

DirectoryLock::DirectoryLock(const Directory &dir, int waitMs) {
    if (!dir.isOpen())
        return;
    // flock needs a descriptor opened for reading; the held one is a path only.
    fd_ = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int waited = 0;
    if (fd_ < 0 || lockWithin(fd_, waitMs, waited))
        return;
    ::close(fd_);
    fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

FileLock::FileLock(const Directory &dir, const QString &name, int waitMs) {
    if (!dir.isOpen() || !linkFollowable(dir, name).ok)
        return;
    const QByteArray n = native(name);
    int waited = 0;
    for (int replaced = 0; replaced < 100; ++replaced) {
        const int fd = openToLock(dir, n);
        if (fd < 0)
            return;
        const bool locked = lockWithin(fd, waitMs, waited);
        if (locked && sameFile(fd, dir, n)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        if (!locked)
            return;
        // Replaced while this one waited: the lock must be on the new file.
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace fileio
