/*
 * Holds a directory by its descriptor and looks names up relative to it, so renaming the directory
 * does not redirect them. Each descriptor has one owner: a move hands it over and leaves -1
 * behind, which counts as not open. For a symbolic link, resolveLink first asks linkFollowable
 * whether it may be used, then opens the directory of its target; for other names it hands back
 * the caller's own directory.
 */
#include "Directory.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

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

Directory::Directory(Directory &&other) noexcept : fd_(other.fd_), error_(other.error_), path_(other.path_) {
    // Otherwise both destructors would close the same number, which by then could belong to
    // another file.
    other.fd_ = -1;
}

Directory &Directory::operator=(Directory &&other) noexcept {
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
    return path_.endsWith(QLatin1Char('/')) ? path_ + name : path_ + QLatin1Char('/') + name;
}

bool Directory::removed() const {
    struct stat st {};
    // An open descriptor keeps a deleted directory's inode alive, with a link count of 0.
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

QString Directory::currentPath() const {
    if (fd_ < 0 || removed())
        return QString();
    // The kernel names a descriptor's directory as it is named now.
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd_);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    // readlink cuts a long path silently, so a result that fills all 4096 bytes may be incomplete
    // and is not used.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target || target[0] != '/')
        return path_;
    return QFile::decodeName(QByteArray(target, n));
}

Status usable(const Directory &dir) {
    // A default-constructed Directory has no errno stored, so its 0 becomes ENOENT.
    if (!dir.isOpen())
        return failure(dir.openError() ? dir.openError() : ENOENT);
    if (dir.removed())
        return failure(ENOENT);
    return Status{};
}

Status linkFollowable(const Directory &dir, const QString &name) {
    struct stat link {};
    // A missing name passes too: ok does not mean that the file exists.
    if (!dir.isOpen() || ::fstatat(dir.fd(), native(name).constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode))
        return Status{};
    struct stat folder {};
    if (link.st_uid == ::geteuid() || (::fstat(dir.fd(), &folder) == 0 && link.st_uid == folder.st_uid))
        return Status{};
    return failure(ForeignLink);
}

Status linkFollowable(const QString &path) {
    const QFileInfo info(path);
    return linkFollowable(Directory(info.absolutePath()), info.fileName());
}

LinkTarget resolveLink(const Directory &dir, const QString &name) {
    LinkTarget t;
    // Borrowed from the caller, so the result must not outlive `dir`.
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
    // A dangling link has no canonical path, so the target it states is taken instead.
    const QFileInfo info = link.exists() ? QFileInfo(link.canonicalFilePath()) : QFileInfo(link.symLinkTarget());
    t.own.emplace(info.absolutePath());
    t.dir = &*t.own;
    t.name = info.fileName();
    return t;
}

} // namespace fileio
