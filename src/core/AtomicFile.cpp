/*
 * Saves, reads, backs up and locks files relative to directories held open by descriptor. A save
 * first resolves a symbolic link to its target, then checks that target, then writes a synced
 * temporary file and renames it into place, or rewrites the file where a rename is unsuitable or
 * fails. Failures travel as errno values inside a Status, so each one is captured before cleanup
 * calls can change it. The calls that change files in a save go through a FileOps, while lookups,
 * reads and locks go straight to the system. A caller that updates a file takes the lock first and
 * keeps it until the save is done.
 */
#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fileio {

// These wrappers leave errno as the system call set it; the callers read it right after a failing
// result.
int FileOps::openat(int dir, const char *name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); }
ssize_t FileOps::write(int fd, const void *data, size_t size) { return ::write(fd, data, size); }
int FileOps::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileOps::fsync(int fd) { return ::fsync(fd); }
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::renameat(int dir, const char *from, const char *to) { return ::renameat(dir, from, dir, to); }
int FileOps::renameNoReplace(int dir, const char *from, const char *to) {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors lead to the fallback. Others, such as EEXIST for a taken name, are
    // final and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: a second link fails where the name exists.
    if (::linkat(dir, from, dir, to, 0) != 0)
        return -1;
    ::unlinkat(dir, from, 0);
    // The file already stands under its new name, so a failure to remove the old name does not
    // count as a failed rename.
    return 0;
}
// Following the link gives the second name to the file it leads to, not to the link itself.
int FileOps::linkat(int dir, const char *from, const char *to) {
    return ::linkat(dir, from, dir, to, AT_SYMLINK_FOLLOW);
}
int FileOps::unlinkat(int dir, const char *name) { return ::unlinkat(dir, name, 0); }

namespace {
// Not owned. Null means the real system calls.
FileOps *replacementOps = nullptr;
}

FileOps &systemOps() {
    static FileOps ops;
    return replacementOps ? *replacementOps : ops;
}

// Remembers the replacement it displaces, so scopes can nest, but they must end in reverse order.
// `ops` has to outlive the scope.
ScopedSystemOps::ScopedSystemOps(FileOps &ops) : previous_(replacementOps) { replacementOps = &ops; }
ScopedSystemOps::~ScopedSystemOps() { replacementOps = previous_; }

QString Status::reason() const { return describeError(error); }

QString fileProblem(const QString &path, const QString &what, const QString &reason) {
    return QStringLiteral("%1\n%2\n\n%3").arg(path, what, reason);
}

// Zero gives an empty text. EINVAL gets the text about irregular files because the functions below
// return it for anything that is not a regular file.
QString describeError(int error) {
    switch (error) {
    case 0:
        return QString();
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("fileio", "アクセスが拒否されました。");
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("fileio", "ディスクの空き容量が足りません。");
    case EFBIG:
        return QCoreApplication::translate("fileio", "ファイルが大きすぎます。");
    case EROFS:
        return QCoreApplication::translate("fileio", "読み取り専用のファイルシステムです。");
    case EISDIR:
        return QCoreApplication::translate("fileio", "同じ名前のフォルダーがあります。");
    case ENOENT:
        return QCoreApplication::translate("fileio", "ファイルまたはフォルダーが見つかりません。");
    case EIO:
        return QCoreApplication::translate("fileio", "入出力エラーが発生しました。");
    case EINVAL:
        return QCoreApplication::translate("fileio", "通常のファイルではありません。");
    case ENOMEM:
        return QCoreApplication::translate("fileio", "メモリが足りません。");
    case ForeignLink:
        return QCoreApplication::translate(
            "fileio", "ほかのユーザーが作ったシンボリックリンクです。安全のため、このリンクはたどりません。");
    default:
        return QCoreApplication::translate("fileio", "入出力エラー %1 (%2)")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

Status failure(int error) { return Status{false, error}; }

} // namespace

Directory::Directory(const QString &path) : path_(path) {
    // O_PATH: a directory the player may enter but not list is still held.
    fd_ = ::open(native(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        error_ = errno;
}

Directory::~Directory() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The source gives up its descriptor, so only one of the two objects closes it.
Directory::Directory(Directory &&other) noexcept : fd_(other.fd_), error_(other.error_), path_(other.path_) {
    other.fd_ = -1;
}

Directory &Directory::operator=(Directory &&other) noexcept {
    // Without this test a self-assignment would close the very descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        path_ = other.path_;
        other.fd_ = -1;
    }
    return *this;
}

QString Directory::filePath(const QString &name) const {
    // The root's path already ends in a slash: "/" and "a" give "/a", while "/home" and "a" give
    // "/home/a".
    return path_.endsWith(QLatin1Char('/')) ? path_ + name : path_ + QLatin1Char('/') + name;
}

bool Directory::removed() const {
    struct stat st {};
    // A removed directory that is still held open has a link count of zero. An object that is not
    // open answers false, so callers test isOpen() separately.
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

QString Directory::currentPath() const {
    if (fd_ < 0 || removed())
        return QString();
    // The kernel names a descriptor's directory as it is named now.
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd_);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    // readlink adds no terminating zero and cuts a long name silently, so a result that fills the
    // buffer counts as unknown and the opening path is used.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target || target[0] != '/')
        return path_;
    return QFile::decodeName(QByteArray(target, n));
}

Status linkFollowable(const Directory &dir, const QString &name) {
    struct stat link {};
    // A name that cannot be examined passes as well: the open or stat that follows in the caller
    // reports the actual error.
    if (!dir.isOpen() || ::fstatat(dir.fd(), native(name).constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode))
        return Status{};
    struct stat folder {};
    // The directory's owner is accepted too, since that user could replace the names in it anyway.
    // The folder is only examined when the link is not the player's own.
    if (link.st_uid == ::geteuid() || (::fstat(dir.fd(), &folder) == 0 && link.st_uid == folder.st_uid))
        return Status{};
    return failure(ForeignLink);
}

Status linkFollowable(const QString &path) {
    const QFileInfo info(path);
    // A directory that cannot be opened gives an ok status, as it does in the overload above; this
    // is no proof that the file exists.
    return linkFollowable(Directory(info.absolutePath()), info.fileName());
}

namespace {

// The directory and name a save really writes: for a symbolic link its final
// target, so that the link survives.
struct Target {
    std::optional<Directory> own;
    // Points to the caller's directory, or to `own` when a link was followed. The caller's
    // directory must therefore outlive the Target.
    const Directory *dir = nullptr;
    QString name;
    Status refused; // a link that is not followed
};

// Gives back the same directory and name unless the name is a symbolic link. Callers check
// `refused` first, then whether `dir` is open, because the link's target folder may be missing.
Target resolve(const Directory &dir, const QString &name) {
    Target t;
    t.dir = &dir;
    t.name = name;
    struct stat st {};
    if (::fstatat(dir.fd(), native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return t;
    t.refused = linkFollowable(dir, name);
    if (!t.refused.ok)
        return t;
    // Through the descriptor, so the link resolves from where the directory is now.
    const QFileInfo link(QStringLiteral("/proc/self/fd/%1/").arg(dir.fd()) + name);
    // The canonical path follows a whole chain of links but is empty when the final file is
    // missing. A dangling link falls back to the path it names, so a save can create that file.
    const QFileInfo info = link.exists() ? QFileInfo(link.canonicalFilePath()) : QFileInfo(link.symLinkTarget());
    t.own.emplace(info.absolutePath());
    t.dir = &*t.own;
    t.name = info.fileName();
    return t;
}

bool inGroup(gid_t gid) {
    // Tested apart from the list below, because getgroups need not include the effective group.
    if (gid == ::getegid())
        return true;
    // The first call only asks for the number of groups and the second fills the list. A failure
    // gives -1, which the max calls turn into an empty range.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(n, 0)));
    const int got = ::getgroups(n, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) != groups.begin() + std::max(got, 0);
}

// A new file made by this process can carry the old one's owner and group.
bool ownerKeepable(const struct stat &st) {
    // Root may hand a file to any owner. Another user can only keep files that are their own, in a
    // group they belong to.
    if (::geteuid() == 0)
        return true;
    return st.st_uid == ::geteuid() && inGroup(st.st_gid);
}

bool directoryWritable(const Directory &dir) {
    // Creating and renaming need both write and search permission. The check uses the effective
    // ids, as the later calls do, and leaves errno set for checkWritable.
    return ::faccessat(dir.fd(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// A rename keeps the file's name but not its inode: safe only where nothing
// else hangs on the inode and the directory lets the rename happen.
bool renameSafe(const Directory &dir, const struct stat &st, int extraLinks) {
    // With one backup link made by the caller, `extraLinks` is 1 and a count of 2 allows the
    // rename. A count of 3 means another name shares the inode and would keep the old content
    // after a rename.
    return directoryWritable(dir) && st.st_nlink == static_cast<nlink_t>(1 + extraLinks) && ownerKeepable(st);
}

// What refuses a save of an existing target before anything is written.
Status checkExisting(const Directory &dir, const QByteArray &name, const struct stat &st) {
    // Tested before the general check, so that a folder gets its own message instead of the one
    // for irregular files.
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

// Carries on after short writes: if 4 of 10 bytes are taken, the next call starts at byte 4 with 6
// left. `written` grows with each piece and stays valid after a failure, which is what the restore
// in rewriteInPlace relies on.
Status writeAll(int fd, const char *p, size_t left, FileOps &ops, size_t *written = nullptr) {
    while (left > 0) {
        const ssize_t n = ops.write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        // A write that makes no progress would repeat forever, so it ends here as a full disk.
        if (n == 0)
            return failure(ENOSPC);
        p += n;
        left -= static_cast<size_t>(n);
        if (written)
            *written += static_cast<size_t>(n);
    }
    return Status{};
}

// Random, so that no leftover of a killed save, whatever process made it, can
// stand in the way; a name that exists after all is simply drawn again.
QByteArray temporaryName(const QString &name) {
    // The number is padded to 16 hex digits: 255 for "a.dat" gives ".a.dat.00000000000000ff.tmp".
    // removeLeftoverTemporaries matches exactly this form, so the two must change together.
    const quint64 r = QRandomGenerator::system()->generate64();
    return native(QLatin1Char('.') + name + QLatin1Char('.') + QStringLiteral("%1").arg(r, 16, 16, QLatin1Char('0')) +
                  QStringLiteral(".tmp"));
}

Status replaceByRename(const Directory &dir, const QString &name, const QByteArray &data, const struct stat *old,
                       FileOps &ops, bool noReplace = false) {
    // Until the rename succeeds the target is untouched, and each failure after the temporary file
    // is created removes it again. `old` describes the file being replaced and supplies mode and
    // owner; null means there is none, and the process's umask decides the mode.
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tempName = temporaryName(name);
        // O_EXCL makes sure the file is new and not a link or file already there. Only a taken
        // name is worth another draw; other errors would come back each time.
        fd = ops.openat(dir.fd(), tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(errno);
    }
    if (fd < 0)
        return failure(EEXIST);
    // The error arrives by value, so closing and unlinking cannot change it. `open` is false once
    // close has been called, because Linux releases the descriptor even when close reports an
    // error, and the number may already be in use again.
    auto abandon = [&](int error, bool open) {
        if (open)
            ops.close(fd);
        ops.unlinkat(dir.fd(), tempName.constData());
        return failure(error);
    };
    if (old) {
        ::fchmod(fd, old->st_mode & 07777);
        struct stat now {};
        // Ownership is changed only where it differs. If that fails, the temporary file is
        // dropped, and writeIn may still rewrite the original, which keeps its owner.
        if (::fstat(fd, &now) == 0 && (now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return abandon(errno, true);
        if (old->st_mode & 07000)
            ::fchmod(fd, old->st_mode & 07777); // a change of owner clears these bits
    }
    const Status w = writeAll(fd, data.constData(), static_cast<size_t>(data.size()), ops);
    if (!w.ok)
        return abandon(w.error, true);
    // The content must reach the disk before the name points to it; otherwise a power cut after
    // the rename could leave an empty or partial file in place of the old one.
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
    // Opened for reading too, since the old bytes are fetched first, and without truncation, so
    // they are still there to fetch. O_NOFOLLOW refuses a link that took the name after it was
    // resolved.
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
    // Old 100 bytes and new 30 keep 30 in memory, and so do old 30 and new 100. Bytes beyond the
    // new content stay on disk until the final cut.
    QByteArray old(static_cast<qsizetype>(std::min(oldSize, newSize)), Qt::Uninitialized);
    for (qsizetype got = 0; got < old.size();) {
        const ssize_t n = ::pread(fd, old.data() + got, static_cast<size_t>(old.size() - got), got);
        // The end of the file before the expected size means it shrank meanwhile. Nothing has been
        // written yet, so giving up here leaves it as it is.
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            const int error = n < 0 ? errno : EIO;
            ops.close(fd);
            return failure(error);
        }
        // An interrupted read returns -1 and must count as no progress.
        got += std::max<ssize_t>(n, 0);
    }

    size_t written = 0;
    // Puts back what the rewrite covered and drops what it added.
    auto restore = [&](int error) {
        // Old 100, new 150, stopped at 120: 100 bytes go back and the file is cut to 100. Old 100,
        // new 60, stopped at 40: 40 bytes go back and the rest was never touched.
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
    // The cut comes last, after the new bytes are synced. The old tail is not held in memory, so
    // restore could not bring it back once it was cut off.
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
    // A directory that was never opened has no error recorded, so ENOENT stands in; a failure with
    // error 0 would give an empty message.
    if (!dir.isOpen())
        return failure(dir.openError() ? dir.openError() : ENOENT);
    if (dir.removed())
        return failure(ENOENT);
    const QByteArray n = native(name);
    struct stat st {};
    // errno is only meaningful when this call failed, and only ENOENT proves that the name is
    // free. Other errors stop the save instead of being taken for a new file.
    const bool exists = ::fstatat(dir.fd(), n.constData(), &st, 0) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno);
    if (!exists)
        return replaceByRename(dir, name, data, nullptr, ops);
    const Status refused = checkExisting(dir, n, st);
    if (!refused.ok)
        return refused;
    // Other links, a foreign owner or a closed directory rule out the rename, so the file keeps
    // its inode and is overwritten.
    if (!renameSafe(dir, st, extraLinks))
        return rewriteInPlace(dir, name, data, ops);
    const Status renamed = replaceByRename(dir, name, data, &st, ops);
    // A link made by the caller would see a rewrite in place: no second try then.
    if (renamed.ok || extraLinks > 0)
        return renamed;
    const Status inPlace = rewriteInPlace(dir, name, data, ops);
    // When both ways fail, the error of the rename is reported, as that was the first choice.
    return inPlace.ok ? inPlace : renamed;
}

} // namespace

Status writeFile(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops, int extraLinks) {
    if (!dir.isOpen())
        return failure(dir.openError() ? dir.openError() : ENOENT);
    // Resolved once here, so the checks, the temporary file and the rename all work in the
    // target's own folder.
    const Target t = resolve(dir, name);
    if (!t.refused.ok)
        return t.refused;
    return writeIn(*t.dir, t.name, data, ops, extraLinks);
}

Status createFile(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops) {
    if (!dir.isOpen())
        return failure(dir.openError() ? dir.openError() : ENOENT);
    const Target t = resolve(dir, name);
    if (!t.refused.ok)
        return t.refused;
    if (!t.dir->isOpen())
        return failure(t.dir->openError());
    if (t.dir->removed())
        return failure(ENOENT);
    // There is no look beforehand whether the name is free: the rename decides that in one step,
    // so a file made in the meantime is kept and EEXIST comes back.
    return replaceByRename(*t.dir, t.name, data, nullptr, ops, true);
}

Status writeAtomically(const QString &path, const QByteArray &data, FileOps &ops) {
    const QFileInfo info(path);
    return writeFile(Directory(info.absolutePath()), info.fileName(), data, ops);
}

// Follows the same decisions as writeIn and must change along with it. The answer holds for this
// moment only; the save can still fail later, for example on a full disk.
Status checkWritable(const Directory &dir, const QString &name, bool makesNewName) {
    if (!dir.isOpen())
        return failure(dir.openError() ? dir.openError() : ENOENT);
    if (dir.removed())
        return failure(ENOENT);
    // Tests the folder that holds the name itself, not a link's target folder, because keepBackup
    // puts the backup beside the name.
    if (makesNewName && !directoryWritable(dir))
        return failure(errno);
    const Target t = resolve(dir, name);
    if (!t.refused.ok)
        return t.refused;
    if (!t.dir->isOpen())
        return failure(t.dir->openError());
    const QByteArray n = native(t.name);
    struct stat st {};
    if (::fstatat(t.dir->fd(), n.constData(), &st, 0) != 0) {
        if (errno != ENOENT)
            return failure(errno);
        // A new file needs only a folder that lets it be created.
        return directoryWritable(*t.dir) ? Status{} : failure(errno);
    }
    const Status refused = checkExisting(*t.dir, n, st);
    if (!refused.ok)
        return refused;
    // In place, the old bytes are read first.
    if (renameSafe(*t.dir, st, 0) || st.st_size == 0 || ::faccessat(t.dir->fd(), n.constData(), R_OK, AT_EACCESS) == 0)
        return Status{};
    return failure(errno);
}

// `kind` starts as Missing, so a return without setting it reports a missing file. After a read
// error the bytes read so far stay in `data`, so callers have to look at `kind` first.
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
        // Only a hint for the allocation, held down by the limit so that a huge file does not
        // reserve its full size. The loop reads to the real end even if the file has grown since.
        const qint64 want = std::min<qint64>(limit, st.st_size);
        result.data.reserve(want);
        char buffer[65536];
        // Going on at exactly the limit is what detects a longer file. With a limit of 100, a file
        // of 100 bytes reads once more, gets 0 and is whole; one of 101 goes over and is cut to
        // 100 with `truncated` set.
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
    // A missing folder means a missing file, not a failure, so a first start without the folder is
    // no error.
    if (!dir.isOpen() && (dir.openError() == ENOENT || dir.openError() == ENOTDIR))
        return ReadResult{};
    return readFile(dir, info.fileName(), limit);
}

QString freeBackupName(const Directory &dir, const QString &name) {
    QString candidate = name + QStringLiteral(".bak");
    struct stat st {};
    // Links are not followed, so a dangling one also counts as taken. The name is free only at the
    // time of the look; keepBackup and copyToNewFile refuse it if it is taken by then.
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
    // O_EXCL refuses a name that exists. Up to here a failure leaves `to` alone; from here on the
    // file is this function's own and is removed on error.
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
        // With data at 0-4096 and 8192-12288, the first round copies to 4096, the second jumps to
        // 8192, and the gap is never written. ENXIO says there is no data after `pos`.
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO)
                error = errno;
            break; // only a hole is left
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        // Without an answer about the next hole, the rest of the file is copied as data.
        if (hole < 0)
            hole = st.st_size;
        if (::lseek(fd, data, SEEK_SET) != data) {
            error = errno;
            break;
        }
        for (pos = data; error == 0 && pos < hole;) {
            const ssize_t n = ::pread(in, buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(hole - pos)), pos);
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
        // Moves past the stretch just copied. If the source got shorter, `pos` stays put, and the
        // next search for data ends the loop.
        pos = std::max(pos, hole);
    }
    // Seeking alone does not lengthen a file, so a hole at the end exists only once the size is
    // set.
    if (error == 0 && ops.ftruncate(fd, st.st_size) != 0)
        error = errno;
    ::close(in);
    if (error == 0 && ops.fsync(fd) != 0)
        error = errno;
    // Close runs in each case, but its error counts only if nothing failed earlier, so the first
    // cause is the one reported.
    if (ops.close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ops.unlinkat(dir.fd(), toName.constData());
        return failure(error);
    }
    return Status{};
}

Status keepBackup(const Directory &dir, const QString &name, const QString &backup, bool &linked, FileOps &ops) {
    // Set at once, so it is false on each failing path. When it comes back true, the caller must
    // pass 1 as `extraLinks` to writeFile; otherwise the extra link rules out the rename and the
    // rewrite changes the backup too.
    linked = false;
    const Target t = resolve(dir, name);
    if (!t.refused.ok)
        return t.refused;
    struct stat st {};
    if (!t.dir->isOpen() || ::fstatat(t.dir->fd(), native(t.name).constData(), &st, 0) != 0)
        return failure(t.dir->isOpen() ? errno : t.dir->openError());
    // A second link costs nothing whatever the size, but it is only safe when
    // the save then renames: a rewrite in place would write through it.
    if (S_ISREG(st.st_mode) && renameSafe(*t.dir, st, 0)) {
        if (ops.linkat(dir.fd(), native(name).constData(), native(backup).constData()) == 0) {
            linked = true;
            return Status{};
        }
        // These errors mean that a link cannot be made here, for instance across file systems when
        // `name` is a symbolic link, and a copy may still work. Others, such as EEXIST, would stop
        // a copy as well.
        if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != EOPNOTSUPP && errno != ENOSYS)
            return failure(errno);
    }
    return copyToNewFile(dir, name, backup, ops);
}

DirectoryLock::DirectoryLock(const Directory &dir, int waitMs) {
    if (!dir.isOpen())
        return;
    // flock needs a descriptor opened for reading; the held one is a path only.
    fd_ = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // The first try comes before any wait, so a `waitMs` of 0 tries once. With 25 the tries come
    // at about 0, 10, 20 and 30 ms, then it gives up.
    for (int waited = 0;; waited += 10) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK || waited >= waitMs)
            break;
        const timespec tenMs{0, 10 * 1000 * 1000};
        ::nanosleep(&tenMs, nullptr);
    }
    ::close(fd_);
    // Marks the lock as not held and keeps the destructor from closing the number a second time.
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
    // Waiting and replacement are counted apart: `waited` grows only while another holder has the
    // lock, and the cap on `replaced` ends the loop if the file keeps changing under it.
    for (int waited = 0, replaced = 0; replaced < 100;) {
        // The descriptor is kept between waits and opened again only after the file was replaced.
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
            // Device and inode together identify a file. If another save renamed a new one into
            // place during the wait, the name now leads to a different inode, and this lock would
            // protect only the old file.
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
    // Reached on giving up, with or without an open descriptor; held() is false from here on.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

int removeLeftoverTemporaries(const Directory &dir, const QStringList &names) {
    if (!dir.isOpen())
        return 0;
    QStringList quoted;
    // Escaped so that the dot in "a.dat" matches only a dot and not any character.
    for (const QString &name : names)
        quoted << QRegularExpression::escape(name);
    // This build's random names, and the process-numbered ones of earlier builds.
    const QRegularExpression own(QStringLiteral("^\\.(%1)\\.([0-9a-f]{16}|\\d+-\\d+)\\.tmp$").arg(quoted.join(QLatin1Char('|'))));
    const int fd = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // On success the stream takes over the descriptor and closes it in closedir, so the removals
    // below have to come before that call.
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return 0;
    }
    // Names are collected first, because removing entries while readdir runs makes it unspecified
    // what it returns next.
    QList<QByteArray> leftovers;
    while (const dirent *e = ::readdir(d)) {
        struct stat st {};
        // The name alone is not enough: a folder or symbolic link that happens to match stays
        // where it is.
        if (own.match(QFile::decodeName(e->d_name)).hasMatch() &&
            ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            leftovers << QByteArray(e->d_name);
    }
    int removed = 0;
    // Counts only the removals that succeeded; a file that cannot be removed is passed over.
    for (const QByteArray &name : leftovers)
        removed += ::unlinkat(fd, name.constData(), 0) == 0;
    ::closedir(d);
    return removed;
}

} // namespace fileio
