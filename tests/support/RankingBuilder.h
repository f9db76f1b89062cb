#pragma once

#include "Ranking.h"
#include "RecordBuilder.h"
#include "RecordFile.h"

// Tables whose every rank can be told apart by name, time and place.

// Ranks 1..10 named P1..P10 at 10 000, 11 000, ... 19 000 ms with 2 misses each,
// and `lastRun` in the last run's slot.
RankingTable spacedTable(const TRankRecord &lastRun = makeRecord(QStringLiteral("直前タイム"), 99999));

// The same ranks as the record file dialog's working table, and something in the
// two spare slots that a merge must overwrite or keep.
WorkRankingTable spacedWork();
