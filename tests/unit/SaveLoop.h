#pragma once

#include "DataFile.h"
#include "Settings.h"
#include "TestFiles.h"

#include <QByteArray>

// What the save-loop helper alternates between, shared with the test that kills it.
namespace saveloop {

inline RankingTable table(int which) {
    RankingTable t = defaultTable(QStringLiteral("2001/02/03 04:05:06"));
    for (int i = 1; i <= RankCount; ++i)
        t[i] = makeRecord(which ? QStringLiteral("新%1").arg(i) : QStringLiteral("old%1").arg(i), 10000 * i + which,
                          which);
    return t;
}

// Both files are as long as each other, so a rewrite in place never cuts one.
inline Settings settings(int which) {
    return which ? Settings{.GhostFactor = 2.5, .Ghost = true, .StartSound = true}
                 : Settings{.GhostFactor = 1.0, .Ghost = false, .StartSound = false};
}

// The settings file the loop starts from: lines of its own that every save keeps.
inline QByteArray firstSettingsFile() {
    return QByteArray("; kept\r\n[other]\r\nkey=value\r\n");
}

inline QByteArray settingsBytes(int which) {
    QByteArray out;
    settingsFileBytes(firstSettingsFile(), settings(which), out);
    return out;
}

} // namespace saveloop
