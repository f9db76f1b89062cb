#include "FaultInjection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The absolute path of `name` in the directory `dir` stands for.
QString pathAt(int dir, const char *name) {
    const QString base = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(dir)).symLinkTarget();
    const QString n = QFile::decodeName(name);
    return n == QLatin1String(".") ? base : base + QLatin1Char('/') + n;
}

} // namespace

bool FailingOps::fail(const char *call, const QString &path) {
    log << (path.isEmpty() ? QString::fromLatin1(call) : QString::fromLatin1(call) + QLatin1Char(' ') + path);
    ++calls;
    if (failAt_ == 0 || calls < failAt_ || (calls > failAt_ && !andAfter_))
        return false;
    failed << QString::fromLatin1(call);
    errno = error_;
    return true;
}

int FailingOps::openat(int dir, const char *name, int flags, mode_t mode) {
    const QString path = pathAt(dir, name);
    if (flags & (O_WRONLY | O_RDWR))
        touched << path;
    return fail("open", path) ? -1 : FileOps::openat(dir, name, flags, mode);
}

ssize_t FailingOps::write(int fd, const void *data, size_t size) {
    return fail("write") ? -1 : FileOps::write(fd, data, size);
}

int FailingOps::ftruncate(int fd, off_t size) {
    return fail("truncate") ? -1 : FileOps::ftruncate(fd, size);
}

int FailingOps::fsync(int fd) {
    return fail("fsync") ? -1 : FileOps::fsync(fd);
}

int FailingOps::close(int fd) {
    const bool f = fail("close");
    FileOps::close(fd); // the descriptor is gone either way
    return f ? -1 : 0;
}

int FailingOps::renameat(int dir, const char *from, const char *to) {
    const QString path = pathAt(dir, to);
    touched << path;
    return fail("rename", path) ? -1 : FileOps::renameat(dir, from, to);
}

int FailingOps::renameNoReplace(int dir, const char *from, const char *to) {
    const QString path = pathAt(dir, to);
    touched << path;
    return fail("rename", path) ? -1 : FileOps::renameNoReplace(dir, from, to);
}

int FailingOps::linkat(int dir, const char *from, const char *to) {
    const QString path = pathAt(dir, to);
    touched << path;
    return fail("link", path) ? -1 : FileOps::linkat(dir, from, to);
}

int FailingOps::unlinkat(int dir, const char *name) {
    const QString path = pathAt(dir, name);
    touched << path;
    return fail("unlink", path) ? -1 : FileOps::unlinkat(dir, name);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

namespace {

constexpr const char *DiskOptions = "size=256k,mode=0777";

// A mount namespace of this process's own, with nothing propagating out of it,
// in which a tmpfs can be mounted.
bool privateMounts(QString *why) {
    static int error = -1;
    if (error < 0) {
        error = 0;
        QTemporaryDir trial;
        const QByteArray where = QFile::encodeName(trial.path());
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", where.constData(), "tmpfs", 0, DiskOptions) != 0)
            error = errno;
        else
            ::umount2(where.constData(), MNT_DETACH);
    }
    if (error != 0 && why)
        *why = QStringLiteral("no tmpfs of our own: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    return error == 0;
}

} // namespace

bool SmallDisk::available(QString *why) {
    if (::geteuid() != 0) {
        if (why)
            *why = QStringLiteral("mounting a tmpfs needs root");
        return false;
    }
    return privateMounts(why);
}

SmallDisk::SmallDisk(const QString &name) : previous_(QDir::currentPath()) {
    dir_ = QDir::current().absoluteFilePath(name);
    QDir().mkpath(dir_);
    if (::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", 0, DiskOptions) != 0)
        qFatal("mounting a tmpfs on %s: %s", qPrintable(dir_), std::strerror(errno));
    QDir::setCurrent(dir_); // the old current directory is the one under the mount
}

SmallDisk::~SmallDisk() {
    QDir::setCurrent(previous_);
    ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
}

void SmallDisk::fill() {
    const int fd =
        ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    char block[4096] = {};
    for (size_t chunk = sizeof block; chunk > 0; chunk /= 2)
        while (::write(fd, block, chunk) == static_cast<ssize_t>(chunk)) {
        }
    ::close(fd);
}

void SmallDisk::makeReadOnly() {
    if (::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, DiskOptions) != 0)
        qFatal("remounting %s read-only: %s", qPrintable(dir_), std::strerror(errno));
}

QStringList directoryEntries(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
