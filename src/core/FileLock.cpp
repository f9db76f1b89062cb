#include "FileLock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

DirectoryLock::DirectoryLock(const Directory &dir, int waitMs) {
    if (!dir.isOpen())
        return;
    // flock needs a descriptor opened for reading; the held one is a path only.
    fd_ = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    for (int waited = 0;; waited += 10) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK || waited >= waitMs)
            break;
        const timespec tenMs{0, 10 * 1000 * 1000};
        ::nanosleep(&tenMs, nullptr);
    }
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
    for (int waited = 0, replaced = 0; replaced < 100;) {
        if (fd_ < 0) {
            // Any access mode takes the lock; a file may be writable only.
            fd_ = ::openat(dir.fd(), n.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0 && errno == EACCES)
                fd_ = ::openat(dir.fd(), n.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            struct stat st {};
            if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
                break;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            struct stat locked {
            }, now{};
            if (::fstat(fd_, &locked) == 0 && ::fstatat(dir.fd(), n.constData(), &now, 0) == 0 &&
                locked.st_dev == now.st_dev && locked.st_ino == now.st_ino)
                return;
            // Replaced while this one waited: the lock must be on the new file.
            ::close(fd_);
            fd_ = -1;
            ++replaced;
            continue;
        }
        if (errno != EWOULDBLOCK || waited >= waitMs)
            break;
        const timespec tenMs{0, 10 * 1000 * 1000};
        ::nanosleep(&tenMs, nullptr);
        waited += 10;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace fileio
