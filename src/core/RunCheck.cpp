/*
 * Checks a finished run step by step and returns the first reason to refuse it, in the order time,
 * misses, laps, sum.
 */
#include "RunCheck.h"
#include "TimeAttack.h"

#include <QCoreApplication>

namespace runcheck {

std::optional<QString> problem(int32_t time, int32_t miss, const Laps &laps) {
    if (time < 0 || time > timeattack::TimeCap)
        return QCoreApplication::translate("runcheck", "The time is outside 0 to %1 ms.").arg(timeattack::TimeCap);
    if (miss < 0)
        return QCoreApplication::translate("runcheck", "The number of misses is negative.");
    int64_t sum = 0;
    for (const int32_t lap : laps) {
        if (lap < 1)
            return QCoreApplication::translate("runcheck", "Every lap must be at least 1 ms.");
        sum += lap;
    }
    // A time of 5000 below the cap needs a lap sum from 5000 to 5000 + LapCount; at TimeCap any
    // larger sum passes too.
    const bool agrees = time == timeattack::TimeCap ? sum >= time : sum >= time && sum - time <= TRankRecord::LapCount;
    if (!agrees)
        return QCoreApplication::translate("runcheck", "The laps do not add up to the time.");
    return std::nullopt;
}

} // namespace runcheck
