#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Whole-file reads and safe replacement of a file. Where the directory and the
// file allow it, the new content goes to a temporary file beside the target, is
// synced and renamed over it; where a rename would fail or change the file's
// links or owner, the file is rewritten in place with its old bytes kept in
// memory and written back if the rewrite fails part-way.
namespace fileio {

// The calls a save makes, so that tests can make any one of them fail. Names
// are relative to a directory descriptor.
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

// A directory held open by its descriptor, so that files are read and written
// where it was when it was opened, wherever its path leads later.
class Directory {
  public:
    Directory() = default;
    explicit Directory(const QString &path);
    ~Directory();
    Directory(Directory &&other) noexcept;
    Directory &operator=(Directory &&other) noexcept;
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int openError() const { return error_; }
    QString path() const { return path_; } // as it was opened
    QString filePath(const QString &name) const;
    // Removed since it was opened (its descriptor still works, nothing can be made in it).
    bool removed() const;
    // Where it is now, after a rename too; empty when it is not open or has been
    // removed. path() where the system cannot tell.
    QString currentPath() const;

  private:
    int fd_ = -1;
    int error_ = 0;
    QString path_;
};

struct Status {
    bool ok = true;
    int error = 0; // errno of the failing call, or ForeignLink
    QString reason() const;
};

// What an error box says about a file: its path, what went wrong, and why.
QString fileProblem(const QString &path, const QString &what, const QString &reason);

// Not an errno: a symbolic link that is not followed (see linkFollowable).
constexpr int ForeignLink = 0x10001;

// Whether `name` in `dir` may be used: a symbolic link is followed only when it
// belongs to the player or to the directory's owner, so that a link another user
// planted in a directory others can write to cannot lead a save or a read to a
// file of the player's choosing. Anything that is not a link may be used.
Status linkFollowable(const Directory &dir, const QString &name);
Status linkFollowable(const QString &path);

// Replaces the file `name` in `dir` with `data`. A symbolic link is kept and its
// target replaced; a directory, a file that is not a regular file, or an existing
// file without write permission, is refused. The rename is tried where it is
// safe; the rewrite in place where it is not, or where the rename failed.
// `extraLinks`: links to the file the caller made itself (a backup), which a
// rename leaves alone and a rewrite in place would write through.
Status writeFile(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops = systemOps(),
                 int extraLinks = 0);

// The same for a path: its directory is opened for the one save.
Status writeAtomically(const QString &path, const QByteArray &data, FileOps &ops = systemOps());

// The same as writeFile for a file that must not exist yet: the new file takes
// the name only where none has it, else EEXIST and nothing is changed.
Status createFile(const Directory &dir, const QString &name, const QByteArray &data, FileOps &ops = systemOps());

// Whether a save of `name` in `dir` could be made by either way, without making
// it; with makesNewName, also a new file beside it (a backup).
Status checkWritable(const Directory &dir, const QString &name, bool makesNewName = false);

struct ReadResult {
    enum Kind { Read, Missing, Failed } kind = Missing;
    QByteArray data;
    bool truncated = false; // the file is longer than the limit asked for
    int error = 0;
};

// Reads at most `limit` bytes of a regular file. A missing name, or a directory
// in its place, is Missing; anything else that is not a regular file is Failed.
ReadResult readFile(const Directory &dir, const QString &name, qint64 limit);
ReadResult readFile(const QString &path, qint64 limit);

// A short Japanese text for an errno, for the player's error box.
QString describeError(int error);

// A name beside `name` in `dir` that no file has yet ("Quib.dat.bak", then "Quib.dat.bak2"...).
QString freeBackupName(const Directory &dir, const QString &name);
QString freeBackupName(const QString &path);

// Keeps the file `name` under the new name `backup` before it is replaced: as a
// second link where the file system allows it, a copy otherwise. Never replaces
// an existing file; a copy that fails is removed again. `linked` tells which.
Status keepBackup(const Directory &dir, const QString &name, const QString &backup, bool &linked,
                  FileOps &ops = systemOps());

// Copies `from` to the new file `to` in bounded memory, holes kept as holes,
// never replacing an existing one; a copy that fails is removed again.
Status copyToNewFile(const Directory &dir, const QString &from, const QString &to, FileOps &ops = systemOps());

// An exclusive lock on the directory itself (flock), released with the object
// or when the process ends, so a killed session never leaves a stale lock.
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

// Removes what killed saves of the files `names` left in `dir` (their temporary
// files); only safe while the lock is held. Returns how many were removed.
int removeLeftoverTemporaries(const Directory &dir, const QStringList &names);

} // namespace fileio
