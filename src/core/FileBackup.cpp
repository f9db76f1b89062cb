/*
 * Sets a file aside under an unused name in the same directory. A caller gets the name from
 * freeBackupName and passes it to keepBackup, which tries a hard link first and falls back to
 * copyToNewFile. The name is only known to be free at the moment of the check, so both ways fail
 * with EEXIST if it has been taken since.
 */
#include "FileBackup.h"

#include "FileReplace.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

QString freeBackupName(const Directory &dir, const QString &name) {
    QString candidate = name + QStringLiteral(".bak");
    struct stat st {};
    // Not following links makes a dangling one count as taken. With .bak and .bak2 present, the
    // result is .bak3.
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
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test below then
    // turns away.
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
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(in);
        return failure(error);
    }
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        if ((error = writeAll(fd, buffer, static_cast<size_t>(n), ops).error) != 0)
            break;
    }
    ::close(in);
    // The copy must reach the disk before success is reported, since the caller goes on to replace
    // the original.
    if (error == 0 && ops.fsync(fd) != 0)
        error = errno;
    // Closed even after an earlier error, but the first error is the one reported.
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
    // The target is only inspected; the link or copy is made through `name`, so the backup lands
    // in `dir`, not beside the target.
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
        // These mean that no link can be made here, such as EXDEV when a symbolic link's target is
        // on another file system, so a copy is tried. Other errors, EEXIST among them, are final.
        if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != EOPNOTSUPP && errno != ENOSYS)
            return failure(errno);
    }
    return copyToNewFile(dir, name, backup, ops);
}

} // namespace fileio
