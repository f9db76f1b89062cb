#pragma once

#include "AtomicFile.h"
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

// Another session's save found at exit: the runs in its ranks 1..10 that were
// not in the file this session loaded (`loaded`) are merged into ranks 1..10 of
// `table`, each as an imported record is. Runs are told apart by everything but
// their name, so a run only renamed counts as known. Returns how many reached
// the ranking.
int mergeSavedRanks(RankingTable &table, const QByteArray &loaded, const QByteArray &saved);

struct DataSave {
    fileio::Status status;
    QString backup; // where the unreadable old file was kept, if it was
};

// Writes all eleven slots. With keepOld, the existing file is first kept under
// a new backup name; when that fails, nothing is replaced.
DataSave saveDataFile(const fileio::Directory &dir, const QString &name, const RankingTable &table, bool keepOld,
                      fileio::FileOps &ops = fileio::systemOps());
DataSave saveDataFile(const QString &path, const RankingTable &table, bool keepOld,
                      fileio::FileOps &ops = fileio::systemOps());
