#include "AtomicFile.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

int FileOps::open(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::write(int fd, const void *data, size_t size) { return ::write(fd, data, size); }
int FileOps::fsync(int fd) { return ::fsync(fd); }
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::rename(const char *from, const char *to) { return ::rename(from, to); }
int FileOps::unlink(const char *path) { return ::unlink(path); }

namespace {
FileOps *replacementOps = nullptr;
}

FileOps &systemOps() {
    static FileOps ops;
    return replacementOps ? *replacementOps : ops;
}

ScopedSystemOps::ScopedSystemOps(FileOps &ops) : previous_(replacementOps) { replacementOps = &ops; }
ScopedSystemOps::~ScopedSystemOps() { replacementOps = previous_; }

QString Status::reason() const { return describeError(error); }

QString describeError(int error) {
    switch (error) {
    case 0:
        return QString();
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが拒否されました。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空き容量が足りません。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます。");
    case EROFS:
        return QStringLiteral("読み取り専用のファイルシステムです。");
    case EISDIR:
        return QStringLiteral("同じ名前のフォルダーがあります。");
    case ENOENT:
        return QStringLiteral("ファイルまたはフォルダーが見つかりません。");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました。");
    default:
        return QStringLiteral("入出力エラー %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// The file a save really replaces: a link's final target, so the link survives.
QString saveTarget(const QString &path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

Status failure(int error) { return Status{false, error}; }

} // namespace

Status writeAtomically(const QString &path, const QByteArray &data, FileOps &ops) {
    const QString target = saveTarget(path);
    const QByteArray targetName = native(target);
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat st {};
    if (::stat(targetName.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return failure(EISDIR);
        // Like a read-only attribute, a file nobody may write is not replaced,
        // even for a user (root) whom the system would let write it.
        if ((st.st_mode & 0222) == 0)
            return failure(EACCES);
        if (::access(targetName.constData(), W_OK) != 0)
            return failure(errno); // EROFS tells the player more than "access denied"
        mode = st.st_mode & 07777;
        keepMode = true;
    }

    static std::atomic<unsigned> counter{0};
    const QFileInfo info(target);
    const QString tempPath = info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + info.fileName() +
                             QStringLiteral(".%1-%2.tmp").arg(::getpid()).arg(counter++);
    const QByteArray tempName = native(tempPath);

    const int fd = ops.open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(errno);
    auto abandon = [&](int error, bool open) {
        if (open)
            ops.close(fd);
        ops.unlink(tempName.constData());
        return failure(error);
    };
    if (keepMode)
        ::fchmod(fd, mode);

    const char *p = data.constData();
    size_t left = static_cast<size_t>(data.size());
    while (left > 0) {
        const ssize_t n = ops.write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno, true);
        }
        if (n == 0)
            return abandon(ENOSPC, true);
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ops.fsync(fd) != 0)
        return abandon(errno, true);
    if (ops.close(fd) != 0)
        return abandon(errno, false);
    if (ops.rename(tempName.constData(), targetName.constData()) != 0)
        return abandon(errno, false);

    // Make the rename itself durable; the new file is complete either way.
    const int dirFd = ops.open(native(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd >= 0) {
        ops.fsync(dirFd);
        ops.close(dirFd);
    }
    return Status{};
}

ReadResult readFile(const QString &path, qint64 limit) {
    ReadResult result;
    const QByteArray name = native(path);
    // Non-blocking so that a FIFO in the file's place cannot hang the start-up.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

QString freeBackupName(const QString &path) {
    QString candidate = path + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = path + QStringLiteral(".bak%1").arg(n);
    return candidate;
}

Status copyToNewFile(const QString &from, const QString &to, FileOps &ops) {
    const ReadResult in = readFile(from, std::numeric_limits<qint64>::max() - 1);
    if (in.kind != ReadResult::Read)
        return failure(in.error ? in.error : ENOENT);
    const QByteArray toName = native(to);
    const int fd = ops.open(toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(errno);
    const char *p = in.data.constData();
    size_t left = static_cast<size_t>(in.data.size());
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t n = ops.write(fd, p, left);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
        else if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    if (error == 0 && ops.fsync(fd) != 0)
        error = errno;
    if (ops.close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ops.unlink(toName.constData());
        return failure(error);
    }
    return Status{};
}

} // namespace fileio
