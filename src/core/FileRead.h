#pragma once

#include "Directory.h"

#include <QByteArray>
#include <QString>

// Whole-file reads of the game's files, bounded in size.
namespace fileio {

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

} // namespace fileio
