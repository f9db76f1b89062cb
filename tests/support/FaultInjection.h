#pragma once

#include "FileOps.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

// Ways to make a save fail, shared by the core's and the main window's tests.

// Counts every call a save makes and makes the Nth one fail with `error` (0:
// none fails), or with `andAfter` every call from the Nth on, as a disk that
// breaks down does. Also notes each path opened for writing, renamed or linked
// to, or removed, as an absolute path.
class FailingOps : public fileio::FileOps {
  public:
    explicit FailingOps(int failAt = 0, int error = EIO, bool andAfter = false)
        : failAt_(failAt), error_(error), andAfter_(andAfter) {}
    int calls = 0;
    QStringList log;     // every call in order: "open PATH", "write", ..., "rename PATH" (the new name)
    QStringList failed;  // the calls that failed, e.g. "rename"
    QStringList touched; // paths written to, renamed or linked to, or removed

    int openat(int dir, const char *name, int flags, mode_t mode) override;
    ssize_t write(int fd, const void *data, size_t size) override;
    int ftruncate(int fd, off_t size) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int renameat(int dir, const char *from, const char *to) override;
    int renameNoReplace(int dir, const char *from, const char *to) override;
    int linkat(int dir, const char *from, const char *to) override;
    int unlinkat(int dir, const char *name) override;

  private:
    bool fail(const char *call, const QString &path = QString());
    int failAt_;
    int error_;
    bool andAfter_;
};

// Keeps every file this process writes below `bytes` bytes, as a full disk
// does (writes past it fail with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// A small tmpfs mounted on a new directory `name` below the current directory,
// which becomes the current directory while it lives. Needs root: the mount is
// made in a mount namespace of this process's own, so it never shows outside.
class SmallDisk {
  public:
    static bool available(QString *why = nullptr);
    explicit SmallDisk(const QString &name);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    QString path(const QString &file) const { return dir_ + QLatin1Char('/') + file; }
    // Takes every free block with a filler file, so the next write meets a full disk.
    void fill();
    // Remounts the disk read-only.
    void makeReadOnly();

  private:
    QString dir_;
    QString previous_;
};

// The names in a directory, hidden ones included.
QStringList directoryEntries(const QString &dir);
