#pragma once

#include "Directory.h"

#include <QString>

// The copy of a file the game keeps before it replaces one it could not read.
namespace fileio {

// A name beside `name` in `dir` that no file has yet ("Quib.dat.bak", then "Quib.dat.bak2"...).
QString freeBackupName(const Directory &dir, const QString &name);
QString freeBackupName(const QString &path);

// Keeps the file `name` under the new name `backup` before it is replaced: as a
// second link where the file system allows it, a copy otherwise. Never replaces
// an existing file; a copy that fails is removed again. `linked` tells which.
Status keepBackup(const Directory &dir, const QString &name, const QString &backup, bool &linked,
                  FileOps &ops = systemOps());

// Copies `from` to the new file `to` in bounded memory, never replacing an
// existing one; a copy that fails is removed again.
Status copyToNewFile(const Directory &dir, const QString &from, const QString &to, FileOps &ops = systemOps());

} // namespace fileio
