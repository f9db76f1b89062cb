#pragma once

#include "RankRecord.h"

#include <QString>

// A record with a name, time and misses, every lap the same, for short tests.
// Header-only, so that the fuzz targets can use it without the test libraries.
inline TRankRecord makeRecord(const QString &name, int32_t time, int32_t miss = 0, int32_t lap = 100,
                              const QString &date = QStringLiteral("1998/06/20 22:05:07")) {
    TRankRecord r;
    r.setName(name);
    r.Time = time;
    r.Miss = miss;
    r.setDateText(date);
    for (int32_t &l : r.Lap)
        l = lap;
    return r;
}
