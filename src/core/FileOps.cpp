/*
 * Passes file operations on to the system through one FileOps object, which a ScopedSystemOps can
 * swap for another while it lives. The wrappers report failure as the calls do, with -1 and errno;
 * writeAll turns that into a Status. systemOps chooses the object anew at each call, so a swap
 * affects only later calls to it.
 */
#include "FileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace fileio {

int FileOps::openat(int dir, const char *name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
}
ssize_t FileOps::write(int fd, const void *data, size_t size) {
    return ::write(fd, data, size);
}
int FileOps::ftruncate(int fd, off_t size) {
    return ::ftruncate(fd, size);
}
int FileOps::fsync(int fd) {
    return ::fsync(fd);
}
int FileOps::close(int fd) {
    return ::close(fd);
}
int FileOps::renameat(int dir, const char *from, const char *to) {
    return ::renameat(dir, from, dir, to);
}
int FileOps::renameNoReplace(int dir, const char *from, const char *to) {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors, such as EEXIST for a name already taken, go back to the caller with errno
    // untouched.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: a second link fails where the name exists.
    if (::linkat(dir, from, dir, to, 0) != 0)
        return -1;
    ::unlinkat(dir, from, 0);
    return 0;
}
int FileOps::linkat(int dir, const char *from, const char *to) {
    // With the flag, a symbolic link's target gets the second name, not the link itself.
    return ::linkat(dir, from, dir, to, AT_SYMLINK_FOLLOW);
}
int FileOps::unlinkat(int dir, const char *name) {
    return ::unlinkat(dir, name, 0);
}

namespace {
FileOps *replacementOps = nullptr;
}

FileOps &systemOps() {
    static FileOps ops;
    return replacementOps ? *replacementOps : ops;
}

// Keeping the previous pointer lets scopes nest, provided they end in reverse order.
ScopedSystemOps::ScopedSystemOps(FileOps &ops) : previous_(replacementOps) {
    replacementOps = &ops;
}
ScopedSystemOps::~ScopedSystemOps() {
    replacementOps = previous_;
}

Status writeAll(int fd, const char *data, size_t size, FileOps &ops, size_t *written) {
    while (size > 0) {
        const ssize_t n = ops.write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        // Zero bytes written would otherwise loop forever.
        if (n == 0)
            return failure(ENOSPC);
        data += n;
        size -= static_cast<size_t>(n);
        // Added to, not reset, so after a failure it still counts what was written.
        if (written)
            *written += static_cast<size_t>(n);
    }
    return Status{};
}

} // namespace fileio
