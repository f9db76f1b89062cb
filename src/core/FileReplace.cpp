#include "FileReplace.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fileio {

namespace {

bool inGroup(gid_t gid) {
    if (gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(n, 0)));
    const int got = ::getgroups(n, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
}

// A new file made by this process can carry the old one's owner and group.
bool ownerKeepable(const struct stat &st) {
    if (::geteuid() == 0)
        return true;
    return st.st_uid == ::geteuid() && inGroup(st.st_gid);
}

bool directoryWritable(const Directory &dir) {
    return ::faccessat(dir.fd(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

// A rename keeps the file's name but not its inode: safe only where nothing
// else hangs on the inode and the directory lets the rename happen.
bool savedByRename(const Directory &dir, const struct stat &st, int extraLinks) {
    return directoryWritable(dir) && st.st_nlink == static_cast<nlink_t>(1 + extraLinks) && ownerKeepable(st);
}

namespace {

// What refuses a save of an existing target before anything is written.
Status checkExisting(const Directory &dir, const QByteArray &name, const struct stat &st) {
    if (S_ISDIR(st.st_mode))
        return failure(EISDIR);
    if (!S_ISREG(st.st_mode))
        return failure(EINVAL);
    // Like a read-only attribute, a file nobody may write is not replaced,
    // even for a user (root) whom the system would let write it.
    if ((st.st_mode & 0222) == 0)
        return failure(EACCES);
    if (::faccessat(dir.fd(), name.constData(), W_OK, AT_EACCESS) != 0)
        return failure(errno); // EROFS tells the player more than "access denied"
    return Status{};
}

// Random, so that no leftover of a killed save, whatever process made it, can
// stand in the way; a name that exists after all is simply drawn again.
QByteArray temporaryName(const QString &name) {
    const quint64 r = QRandomGenerator::system()->generate64();
    return native(QLatin1Char('.') + name + QLatin1Char('.') + QStringLiteral("%1").arg(r, 16, 16, QLatin1Char('0')) +
                  QStringLiteral(".tmp"));
}

Status replaceByRename(const Directory &dir, const QString &name, const QByteArray &data, const struct stat *old,
                       FileOps &ops, bool noReplace = false) {
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tempName = temporaryName(name);
        fd = ops.openat(dir.fd(), tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(errno);
    }
    if (fd < 0)
        return failure(EEXIST);
    auto abandon = [&](int error, bool open) {
        if (open)
            ops.close(fd);
        ops.unlinkat(dir.fd(), tempName.constData());
        return failure(error);
    };
    if (old) {
        ::fchmod(fd, old->st_mode & 07777);
        struct stat now {};
        if (::fstat(fd, &now) == 0 && (now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return abandon(errno, true);
        if (old->st_mode & 07000)
            ::fchmod(fd, old->st_mode & 07777); // a change of owner clears these bits
    }
    const Status w = writeAll(fd, data.constData(), static_cast<size_t>(data.size()), ops);
    if (!w.ok)
        return abandon(w.error, true);
    if (ops.fsync(fd) != 0)
        return abandon(errno, true);
    if (ops.close(fd) != 0)
        return abandon(errno, false);
    const QByteArray targetName = native(name);
    if ((noReplace ? ops.renameNoReplace(dir.fd(), tempName.constData(), targetName.constData())
                   : ops.renameat(dir.fd(), tempName.constData(), targetName.constData())) != 0)
        return abandon(errno, false);

    // Make the rename itself durable; the new file is complete either way.
    const int dirFd = ops.openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd >= 0) {
        ops.fsync(dirFd);
        ops.close(dirFd);
    }
    return Status{};
}

// Overwrites the file itself. Only the bytes the new content covers are kept
// in memory, so a huge old file costs no more than the new one.
Status rewriteInPlace(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops) {
    const int fd = ops.openat(dir.fd(), native(name).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return failure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ops.close(fd);
        return failure(error);
    }
    const qint64 oldSize = st.st_size;
    const qint64 newSize = data.size();
    QByteArray old(static_cast<qsizetype>(std::min(oldSize, newSize)), Qt::Uninitialized);
    for (qsizetype got = 0; got < old.size();) {
        const ssize_t n = ::pread(fd, old.data() + got, static_cast<size_t>(old.size() - got), got);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            const int error = n < 0 ? errno : EIO;
            ops.close(fd);
            return failure(error);
        }
        got += std::max<ssize_t>(n, 0);
    }

    size_t written = 0;
    // Puts back what the rewrite covered and drops what it added.
    auto restore = [&](int error) {
        const size_t back = std::min<size_t>(written, static_cast<size_t>(old.size()));
        if (::lseek(fd, 0, SEEK_SET) == 0)
            writeAll(fd, old.constData(), back, ops);
        if (newSize > oldSize && written > 0)
            ops.ftruncate(fd, oldSize);
        ops.fsync(fd);
        ops.close(fd);
        return failure(error);
    };
    // One write from the start: a small file is then old or new whole even
    // when the process is killed during the call.
    Status s = writeAll(fd, data.constData(), static_cast<size_t>(newSize), ops, &written);
    if (!s.ok)
        return restore(s.error);
    if (ops.fsync(fd) != 0)
        return restore(errno);
    if (newSize < oldSize) {
        if (ops.ftruncate(fd, newSize) != 0)
            return restore(errno);
        // The new bytes stand whole; only their durability is in doubt, as
        // with the directory's sync after a rename.
        ops.fsync(fd);
    }
    // Synced already: a failing close changes nothing on disk.
    ops.close(fd);
    return Status{};
}

Status writeIn(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops, int extraLinks) {
    if (const Status there = usable(dir); !there.ok)
        return there;
    const QByteArray n = native(name);
    struct stat st {};
    const bool exists = ::fstatat(dir.fd(), n.constData(), &st, 0) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno);
    if (!exists)
        return replaceByRename(dir, name, data, nullptr, ops);
    const Status refused = checkExisting(dir, n, st);
    if (!refused.ok)
        return refused;
    if (!savedByRename(dir, st, extraLinks))
        return rewriteInPlace(dir, name, data, ops);
    const Status renamed = replaceByRename(dir, name, data, &st, ops);
    // A link made by the caller would see a rewrite in place: no second try then.
    if (renamed.ok || extraLinks > 0)
        return renamed;
    const Status inPlace = rewriteInPlace(dir, name, data, ops);
    return inPlace.ok ? inPlace : renamed;
}

} // namespace

Status writeFile(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops, int extraLinks) {
    if (!dir.isOpen())
        return failure(dir.openError() ? dir.openError() : ENOENT);
    const LinkTarget t = resolveLink(dir, name);
    if (!t.refused.ok)
        return t.refused;
    return writeIn(*t.dir, t.name, data, ops, extraLinks);
}

Status createFile(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops) {
    if (!dir.isOpen())
        return failure(dir.openError() ? dir.openError() : ENOENT);
    const LinkTarget t = resolveLink(dir, name);
    if (!t.refused.ok)
        return t.refused;
    if (const Status there = usable(*t.dir); !there.ok)
        return there;
    return replaceByRename(*t.dir, t.name, data, nullptr, ops, true);
}

Status writeAtomically(const QString &path, const QByteArray &data, FileOps &ops) {
    const QFileInfo info(path);
    return writeFile(Directory(info.absolutePath()), info.fileName(), data, ops);
}

Status checkWritable(const Directory &dir, const QString &name, bool makesNewName) {
    if (const Status there = usable(dir); !there.ok)
        return there;
    if (makesNewName && !directoryWritable(dir))
        return failure(errno);
    const LinkTarget t = resolveLink(dir, name);
    if (!t.refused.ok)
        return t.refused;
    if (!t.dir->isOpen())
        return failure(t.dir->openError());
    const QByteArray n = native(t.name);
    struct stat st {};
    if (::fstatat(t.dir->fd(), n.constData(), &st, 0) != 0) {
        if (errno != ENOENT)
            return failure(errno);
        return directoryWritable(*t.dir) ? Status{} : failure(errno);
    }
    const Status refused = checkExisting(*t.dir, n, st);
    if (!refused.ok)
        return refused;
    // In place, the old bytes are read first.
    if (savedByRename(*t.dir, st, 0) || st.st_size == 0 ||
        ::faccessat(t.dir->fd(), n.constData(), R_OK, AT_EACCESS) == 0)
        return Status{};
    return failure(errno);
}

int removeLeftoverTemporaries(const Directory &dir, const QStringList &names) {
    if (!dir.isOpen())
        return 0;
    QStringList quoted;
    for (const QString &name : names)
        quoted << QRegularExpression::escape(name);
    // This build's random names, and the process-numbered ones of earlier builds.
    const QRegularExpression own(
        QStringLiteral("^\\.(%1)\\.([0-9a-f]{16}|\\d+-\\d+)\\.tmp$").arg(quoted.join(QLatin1Char('|'))));
    const int fd = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return 0;
    }
    QList<QByteArray> leftovers;
    while (const dirent *e = ::readdir(d)) {
        struct stat st {};
        if (own.match(QFile::decodeName(e->d_name)).hasMatch() &&
            ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            leftovers << QByteArray(e->d_name);
    }
    int removed = 0;
    for (const QByteArray &name : leftovers)
        removed += ::unlinkat(fd, name.constData(), 0) == 0;
    ::closedir(d);
    return removed;
}

} // namespace fileio
