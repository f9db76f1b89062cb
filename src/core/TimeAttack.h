#pragma once

#include "RankRecord.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>

// The rules of a time-attack run over the run's state. The state lives in the
// main window's unit and is passed in by reference under its own names; the
// window reads the stopwatch, calls these, and shows what they return.
namespace timeattack {

constexpr int Letters = TRankRecord::LapCount; // A to Z
constexpr int32_t TimeCap = 99999;             // a longer run is recorded as 99.999 s
constexpr char Escape = 27;
constexpr uint32_t CountdownPeriod = 1000;

using SplitTimes = std::array<int32_t, TRankRecord::LapCount>; // SplitTime[0] is A

// The countdown starts (or restarts): no letter typed, no miss, no ghost letter,
// and no ghost time yet, so that a finish calibrates only from a ghost that
// reached Z in the same run. Returns the first caption, "3秒前".
QString startCountdown(int32_t &CountDown, int32_t &TypedCount, int32_t &GhostPos, int32_t &MissCount,
                       int32_t &GhostTotal);

struct CountdownTick {
    QString caption;
    bool beep = false; // every tick beeps while the start sound is on
    bool go = false;   // the run starts: the stopwatch, and the ghost's first interval
};

// One tick of the timer while CountDown >= 0: "2秒前", "1秒前", then GO.
CountdownTick countdownTick(int32_t &CountDown, bool startSound);

enum class Key {
    Ignored,  // not in a run: before GO, or after the 26th letter
    Cancel,   // Escape
    Miss,     // anything but the next letter
    Correct,  // the next letter, in either case
    Finished, // the 26th letter
};

// Judges one character typed while the window itself has the keys. A correct
// letter's split is `elapsed`, the stopwatch read before anything else happened.
// Nothing here builds a string: this is the run's hot path.
Key judgeKey(char key, int32_t elapsed, int32_t CountDown, int32_t &TypedCount, int32_t &MissCount,
             SplitTimes &SplitTime);

// The player's row after `typed` letters (0 to 26), made once.
const QString &typedRow(int typed);

// The finish: RunTime is `atZ`, Z's split, capped, so that the run's time is the
// sum of its laps however late Z's handler ran; returns the status line,
// "記録：" + seconds with three decimals + "秒 (ﾐｽ:" + misses + ")".
QString finish(int32_t atZ, int32_t MissCount, int32_t &RunTime, QChar decimalPoint);

// GO: remembers slot 1 as the ghost starts replaying it (`GhostBest`) and returns
// the first interval, Lap[1] exactly (0, which never ticks, for a lap below 1).
uint32_t ghostAtGo(const TRankRecord &best, TRankRecord &GhostBest);

struct GhostStep {
    QChar letter;          // appended to the ghost's row
    bool done = false;     // Z shown: the timer stops
    uint32_t interval = 0; // otherwise the next letter's interval
};

// One tick of the ghost: shows the next letter, and at Z takes `elapsed` as
// GhostTotal; otherwise the next interval is trunc(lap x GhostFactor) + 1.
GhostStep ghostStep(int32_t &GhostPos, int32_t &GhostTotal, const TRankRecord &best, double GhostFactor,
                    int32_t elapsed);

// The factor after a finish. Only a ghost that reached Z in this run counts
// (GhostTotal >= 1, cleared by the countdown), and only when slot 1 still holds
// the run it replayed (`GhostBest`, slot 1 as it was at GO): a record imported
// during the run has a different pace.
double calibrateAtFinish(double GhostFactor, int32_t GhostTotal, const TRankRecord &GhostBest, const TRankRecord &best);

// The run the sum-of-best ghost replays: `laps` (A first) as its laps, their sum
// (capped to 32 bits) as its time, so that the calibration takes the sum for rank
// 1's time.
TRankRecord replayOfLaps(const std::array<int32_t, Letters> &laps);

// The factor after a finish with a ghost that replayed `replayed` rather than slot 1.
double calibrateReplay(double GhostFactor, int32_t GhostTotal, const TRankRecord &replayed);

// The live split compares each split with rank 1's at the same letter: its laps
// summed (A first), made once at GO.
SplitTimes cumulativeLaps(const TRankRecord &best);

// The gap as the status line shows it, "-0.123" ahead, "+0.045" behind, "±0.000"
// level, written into `out` (at least SplitTextCapacity characters) without any
// allocation; returns the number of characters.
constexpr int SplitTextCapacity = 16;
int splitText(int64_t gapMs, QChar decimalPoint, QChar *out);

} // namespace timeattack
