#pragma once

#include "RankRecord.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace runcheck {

using Laps = std::array<int32_t, TRankRecord::LapCount>; // Laps[0] is A's

// Whether a finished run could have come from the game: every lap at least 1
// ms, no negative miss count, the time within 0..TimeCap, and the laps adding up
// to the time. The game takes the time as Z's split (capped) and stores a lap of
// 0 as 1, so the laps add up to the time plus at most one millisecond a letter,
// or to anything from the cap up when the run hit it. Returns why a run is
// refused, in words a player can be shown, or nothing when it is a run.
std::optional<QString> problem(int32_t time, int32_t miss, const Laps &laps);

} // namespace runcheck
