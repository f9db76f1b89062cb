#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

// The file layer: reads, safe replacement, backups and locks of the game's files,
// each in a unit of its own (Directory, FileRead, FileReplace, FileBackup,
// FileLock). This one holds what they share: the calls a save makes, so that
// tests can fail any one of them, and what a call returns.
namespace fileio {

// Names are relative to a directory descriptor.
class FileOps {
  public:
    virtual ~FileOps() = default;
    virtual int openat(int dir, const char *name, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual int ftruncate(int fd, off_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int renameat(int dir, const char *from, const char *to);
    // The same, failing with EEXIST where `to` exists.
    virtual int renameNoReplace(int dir, const char *from, const char *to);
    virtual int linkat(int dir, const char *from, const char *to);
    virtual int unlinkat(int dir, const char *name);
};

// The calls every save makes unless it is handed others.
FileOps &systemOps();

// Makes systemOps() hand out `ops` while it lives, so that a test can fail the
// calls of a save it cannot pass its own FileOps to, such as the one at exit.
class ScopedSystemOps {
  public:
    explicit ScopedSystemOps(FileOps &ops);
    ~ScopedSystemOps();
    ScopedSystemOps(const ScopedSystemOps &) = delete;
    ScopedSystemOps &operator=(const ScopedSystemOps &) = delete;

  private:
    FileOps *previous_;
};

// Not an errno: a symbolic link that is not followed (see linkFollowable).
constexpr int ForeignLink = 0x10001;

struct Status {
    bool ok = true;
    int error = 0; // errno of the failing call, or ForeignLink
};

inline Status failure(int error) {
    return Status{false, error};
}

inline QByteArray native(const QString &name) {
    return QFile::encodeName(name);
}

// Writes all of `size` bytes through `ops`, counting into `written` what got out.
Status writeAll(int fd, const char *data, size_t size, FileOps &ops, size_t *written = nullptr);

} // namespace fileio
