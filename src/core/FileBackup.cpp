#include "FileBackup.h"

#include "FileReplace.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fileio {

QString freeBackupName(const Directory &dir, const QString &name) {
    QString candidate = name + QStringLiteral(".bak");
    struct stat st {};
    for (int n = 2; ::fstatat(dir.fd(), native(candidate).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0; ++n)
        candidate = name + QStringLiteral(".bak%1").arg(n);
    return candidate;
}

QString freeBackupName(const QString &path) {
    const QFileInfo info(path);
    const Directory dir(info.absolutePath());
    return info.dir().filePath(freeBackupName(dir, info.fileName()));
}

Status copyToNewFile(const Directory &dir, const QString &from, const QString &to, FileOps &ops) {
    const int in = ::openat(dir.fd(), native(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return failure(errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(in);
        return failure(error);
    }
    const QByteArray toName = native(to);
    const int fd = ops.openat(dir.fd(), toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        ::close(in);
        return failure(error);
    }
    int error = 0;
    // Only the parts that hold data are read and written; a sparse file stays sparse.
    std::vector<char> buffer(1 << 16);
    off_t pos = 0;
    while (error == 0 && pos < st.st_size) {
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO)
                error = errno;
            break; // only a hole is left
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = st.st_size;
        if (::lseek(fd, data, SEEK_SET) != data) {
            error = errno;
            break;
        }
        for (pos = data; error == 0 && pos < hole;) {
            const ssize_t n =
                ::pread(in, buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(hole - pos)), pos);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : 0;
                hole = pos; // the file got shorter while it was copied
                break;
            }
            error = writeAll(fd, buffer.data(), static_cast<size_t>(n), ops).error;
            pos += n;
        }
        pos = std::max(pos, hole);
    }
    if (error == 0 && ops.ftruncate(fd, st.st_size) != 0)
        error = errno;
    ::close(in);
    if (error == 0 && ops.fsync(fd) != 0)
        error = errno;
    if (ops.close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ops.unlinkat(dir.fd(), toName.constData());
        return failure(error);
    }
    return Status{};
}

Status keepBackup(const Directory &dir, const QString &name, const QString &backup, bool &linked, FileOps &ops) {
    linked = false;
    const LinkTarget t = resolveLink(dir, name);
    if (!t.refused.ok)
        return t.refused;
    struct stat st {};
    if (!t.dir->isOpen() || ::fstatat(t.dir->fd(), native(t.name).constData(), &st, 0) != 0)
        return failure(t.dir->isOpen() ? errno : t.dir->openError());
    // A second link costs nothing whatever the size, but it is only safe when
    // the save then renames: a rewrite in place would write through it.
    if (S_ISREG(st.st_mode) && savedByRename(*t.dir, st, 0)) {
        if (ops.linkat(dir.fd(), native(name).constData(), native(backup).constData()) == 0) {
            linked = true;
            return Status{};
        }
        if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != EOPNOTSUPP && errno != ENOSYS)
            return failure(errno);
    }
    return copyToNewFile(dir, name, backup, ops);
}

} // namespace fileio
