#pragma once

#include "Directory.h"

#include <QString>

// Locks between games started at once in one folder: flock, released with the
// object or when the process ends, so a killed session never leaves a stale lock.
namespace fileio {

// An exclusive lock on the directory itself.
class DirectoryLock {
  public:
    // Waits up to `waitMs` for another holder to let go.
    DirectoryLock(const Directory &dir, int waitMs);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// An exclusive lock on the file `name` itself (flock on the file a symbolic link
// leads to), which every save of it at exit takes, so that two of them never
// write from one old content. A save that renames replaces the locked file, so a
// lock is only held once the name still leads to the file it was taken on.
class FileLock {
  public:
    // Waits up to `waitMs` for another holder to let go.
    FileLock(const Directory &dir, const QString &name, int waitMs);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    // False also where there is no file of that name: a save must then create
    // it with createFile, which never replaces one made meanwhile.
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

} // namespace fileio
