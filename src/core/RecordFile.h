#pragma once

#include "RankRecord.h"
#include "Ranking.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include <array>
#include <functional>

// Record files ("*.QBX"): a bare sequence of 160-byte records, no header, no
// count. Players swap them, so they are read and written exactly as the data file.

constexpr int OverflowSlot = 11; // takes what falls off rank 10 during a merge
constexpr int IncomingSlot = 12; // the record being merged
constexpr int WorkSlotCount = 12;

// The maintenance dialog's working copy of the ranks, indexed from 1 like the
// ranking; any other index throws std::out_of_range.
struct WorkRankingTable {
    std::array<TRankRecord, WorkSlotCount> entries{};

    TRankRecord &operator[](int i) { return entries.at(static_cast<size_t>(i - 1)); }
    const TRankRecord &operator[](int i) const { return entries.at(static_cast<size_t>(i - 1)); }
};

// "%02d位 %-16s %6.3f": the name is padded to 16 bytes of Shift_JIS, so in a
// fixed-pitch face every time stands in the same column.
QString recordListLine(int rank, const TRankRecord &record, QChar decimalPoint);

// Merges the record in the incoming slot into ranks 1..10: shorter time first,
// then fewer misses, a record equal in both going below the one already there.
// What falls off rank 10, or a record that does not reach it, ends in the
// overflow slot. Length bytes beyond their capacity are clamped on the way in.
// Returns the slot the record landed in (1..10 when it reached the ranking).
int mergeIncoming(WorkRankingTable &work);

// The bytes of an export: the records of the given ranks, in rank order
// whatever order they were chosen in; a rank named twice is written once.
QByteArray exportRecordBytes(const WorkRankingTable &work, QList<int> ranks);

struct RecordImport {
    enum Kind {
        Imported,  // read to the end and merged
        Partial,   // the whole records merged, then a remainder short of a record
        Failed,    // not read to the end: nothing was changed
        Abandoned, // stopped on request: nothing was changed
    } kind = Imported;
    qint64 records = 0;   // whole records merged
    bool reached = false; // at least one of them reached rank 10 or better
    QString problem;      // for Partial and Failed: what was wrong, for the player
    int error = 0;        // instead of a problem where a call failed: its errno
};

// Called between blocks of records with the bytes read so far and the file's
// size; returning false abandons the import.
using ImportProgress = std::function<bool(qint64 bytesRead, qint64 fileSize)>;

// Reads a record file record by record and merges each one into `work`. The
// merge runs on a copy that replaces `work` only when the file was read to its
// end, so an unreadable file changes nothing, and neither does an abandoned
// import. A file that ends part-way through a record has its whole records
// merged and the rest reported (Partial); with no whole record it is Failed.
// Memory use does not grow with the file.
RecordImport importRecordFile(const QString &path, WorkRankingTable &work, const ImportProgress &progress = {});
