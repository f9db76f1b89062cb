#pragma once

#include "FileOps.h"

#include <QString>

#include <optional>

namespace fileio {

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

// Why nothing can be made in `dir`, or ok.
Status usable(const Directory &dir);

// Whether `name` in `dir` may be used: a symbolic link is followed only when it
// belongs to the player or to the directory's owner, so that a link another user
// planted in a directory others can write to cannot lead a save or a read to a
// file of the player's choosing. Anything that is not a link may be used.
Status linkFollowable(const Directory &dir, const QString &name);
Status linkFollowable(const QString &path);

// The directory and name a save or a backup really works on: for a symbolic
// link its final target, so that the link survives.
struct LinkTarget {
    std::optional<Directory> own;
    const Directory *dir = nullptr;
    QString name;
    Status refused; // a link that is not followed
};
LinkTarget resolveLink(const Directory &dir, const QString &name);

} // namespace fileio
