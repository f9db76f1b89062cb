/*
 * Reads a regular file by name within an open directory, up to a byte limit, and sorts the outcome
 * into read, missing or failed. The path version opens the parent directory for the one call and
 * hands over to the descriptor version. That one checks the link, opens the file and judges its
 * type on the opened descriptor, so the file judged is the file read. A result starts as Missing,
 * so a plain early return means just that.
 */
#include "FileRead.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

ReadResult readFile(const Directory &dir, const QString &name, qint64 limit) {
    ReadResult result;
    if (!dir.isOpen()) {
        result.kind = ReadResult::Failed;
        result.error = dir.openError() ? dir.openError() : ENOENT;
        return result;
    }
    if (const Status link = linkFollowable(dir, name); !link.ok) {
        result.kind = ReadResult::Failed;
        result.error = link.error;
        return result;
    }
    // Non-blocking so that a FIFO in the file's place cannot hang the start-up.
    const int fd = ::openat(dir.fd(), native(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return result;
        result.kind = ReadResult::Failed;
        result.error = errno;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.kind = ReadResult::Failed;
        result.error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        result.kind = ReadResult::Missing;
    } else if (!S_ISREG(st.st_mode)) {
        result.kind = ReadResult::Failed;
        result.error = EINVAL;
    } else {
        result.kind = ReadResult::Read;
        const qint64 want = std::min<qint64>(limit, st.st_size);
        result.data.reserve(want);
        char buffer[65536];
        // Going one byte past the limit tells a cut file from one that fits exactly: with a limit
        // of 10, a file of 10 bytes is not marked truncated, one of 11 is.
        while (result.data.size() <= limit) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                result.kind = ReadResult::Failed;
                result.error = errno;
                break;
            }
            if (n == 0)
                break;
            result.data.append(buffer, n);
        }
        if (result.data.size() > limit) {
            result.data.truncate(limit);
            result.truncated = true;
        }
    }
    ::close(fd);
    return result;
}

ReadResult readFile(const QString &path, qint64 limit) {
    const QFileInfo info(path);
    const Directory dir(info.absolutePath());
    // A missing parent directory means a missing file here, where the other overload would report
    // Failed.
    if (!dir.isOpen() && (dir.openError() == ENOENT || dir.openError() == ENOTDIR))
        return ReadResult{};
    return readFile(dir, info.fileName(), limit);
}

} // namespace fileio
