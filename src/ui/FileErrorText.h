#pragma once

#include <QString>

// What the player reads about a file the game could not read or write: the file
// layer and the parts that read files report an errno, the windows and the
// history's messages say it in these words.
namespace fileio {

// A short Japanese text for an errno or fileio::ForeignLink, for the error box.
QString describeError(int error);

// What an error box says about a file: its path, what went wrong, and why.
QString fileProblem(const QString &path, const QString &what, const QString &reason);

} // namespace fileio
