#pragma once

#include "Directory.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct stat;

// Safe replacement of a file. Where the directory and the file allow it, the new
// content goes to a temporary file beside the target, is synced and renamed over
// it; where a rename would fail or change the file's links or owner, the file is
// rewritten in place with its old bytes kept in memory and written back if the
// rewrite fails part-way.
namespace fileio {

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

// Whether a save of the file `st` in `dir` renames: only where nothing else
// hangs on its inode than the caller's own `extraLinks`, and the rename can keep
// its owner.
bool savedByRename(const Directory &dir, const struct stat &st, int extraLinks);

// Removes what killed saves of the files `names` left in `dir` (their temporary
// files); only safe while the lock is held. Returns how many were removed.
int removeLeftoverTemporaries(const Directory &dir, const QStringList &names);

} // namespace fileio
