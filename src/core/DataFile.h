#pragma once

#include "Directory.h"
#include "Ranking.h"

#include <QString>

inline const QString DataFileName = QStringLiteral("Quib.dat");

struct DataLoad {
    enum Kind {
        NoFile,     // no data file: every slot is the empty rank entry
        Loaded,     // 0 to 11 whole records, nothing wrong
        Failed,     // the file could not be read to its end; what was read is kept
        Unreadable, // nothing of the file could be read: the entries of a missing file
    } kind = NoFile;
    int records = 0;
    QString problem; // for Failed and Unreadable: what was wrong, for the player
    int error = 0;   // instead of a problem where the read failed: its errno
    QByteArray bytes; // what was read, up to twelve records
};

// Fills `table` (reset to all zero first) from the data file. Slots after the
// last record read stay all zero; the last-run slot gets its default when the
// file has no record for it. `now` is the date-and-time text for defaults.
DataLoad loadDataFile(const fileio::Directory &dir, const QString &name, RankingTable &table, const QString &now);
DataLoad loadDataFile(const QString &path, RankingTable &table, const QString &now);

// The same load on bytes already read: the file's content, or its first bytes
// when it is longer than twelve records (anything past that changes nothing).
DataLoad loadDataBytes(const QByteArray &bytes, RankingTable &table, const QString &now);

// The data file's bytes for the table, slot 1 first.
QByteArray dataFileBytes(const RankingTable &table);

// Another session's save found at exit, merged into this session's `table` with
// what both loaded (`loaded`) as the common ground. Runs are told apart by
// everything but their name: the runs in the other's ranks 1..10 that were not
// loaded join ranks 1..10 of `table`, each as an imported record does; an entry
// the other renamed takes the new name unless this session renamed it too; the
// last-run slot is the other's when this session played no run. Returns how many
// new runs reached the ranking.
int mergeSavedRanks(RankingTable &table, const QByteArray &loaded, const QByteArray &saved);

struct DataSave {
    fileio::Status status;
    QString backup;            // where the unreadable old file was kept, or was to be kept
    bool backupFailed = false; // it could not be kept, so nothing was replaced
};

// Writes all eleven slots. With keepOld, the existing file is first kept under
// a new backup name; when that fails, nothing is replaced, and a save that is
// refused leaves no backup behind.
DataSave saveDataFile(const fileio::Directory &dir, const QString &name, const RankingTable &table, bool keepOld,
                      fileio::FileOps &ops = fileio::systemOps());
DataSave saveDataFile(const QString &path, const RankingTable &table, bool keepOld,
                      fileio::FileOps &ops = fileio::systemOps());

// What this session loaded from the data file at start.
struct DataAtStart {
    QByteArray bytes;    // as read, to tell another session's save from it
    bool failed = false; // not read whole: the file is kept under a backup name before it is replaced
    RankingTable table;  // the table as loaded, to tell whether this session changed it
};

struct ExitSave {
    DataSave save;
    bool otherSaved = false; // another session saved the file since this one loaded it
    int merged = 0;          // that session's runs that reached this ranking
    // Saved while neither lock could be had: the ranks of this session's own
    // runs and names that a save at the same moment may have replaced.
    QList<int> unsure;
};

// The data file's save at exit, under the file's own lock (FileLock): what
// another session saved since `start` is merged into `table` first, and a
// session that changed nothing since it loaded leaves the other's file as it is.
// `directoryLocked`: the caller holds the directory's lock, which every session's
// exit takes. Without either lock the file is looked at again just before it is
// replaced, and a change made meanwhile starts the merge over.
ExitSave saveDataAtExit(const fileio::Directory &dir, const QString &name, RankingTable &table,
                        const DataAtStart &start, bool directoryLocked, fileio::FileOps &ops = fileio::systemOps());
