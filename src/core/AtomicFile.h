#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Whole-file reads and crash-safe replacement of a file: the new content goes to a
// temporary file beside the target, is synced, and is renamed over the target, so
// an interrupted or failed save leaves the previous file as it was.
namespace fileio {

// The calls a save makes, so that tests can make any one of them fail.
class FileOps {
  public:
    virtual ~FileOps() = default;
    virtual int open(const char *path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char *from, const char *to);
    virtual int unlink(const char *path);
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

struct Status {
    bool ok = true;
    int error = 0; // errno of the failing call
    QString reason() const;
};

// Replaces `path` with `data`. A symbolic link is kept and its target replaced;
// a directory, or an existing file without write permission, is refused.
Status writeAtomically(const QString &path, const QByteArray &data, FileOps &ops = systemOps());

struct ReadResult {
    enum Kind { Read, Missing, Failed } kind = Missing;
    QByteArray data;
    bool truncated = false; // the file is longer than the limit asked for
    int error = 0;
};

// Reads at most `limit` bytes of a regular file. A missing path, or a directory
// in its place, is Missing.
ReadResult readFile(const QString &path, qint64 limit);

// A short Japanese text for an errno, for the player's error box.
QString describeError(int error);

// A name beside `path` that no file has yet ("Quib.dat.bak", then "Quib.dat.bak2"...).
QString freeBackupName(const QString &path);

// Copies `from` to the new file `to`, never replacing an existing one; a copy
// that fails is removed again.
Status copyToNewFile(const QString &from, const QString &to, FileOps &ops = systemOps());

} // namespace fileio
