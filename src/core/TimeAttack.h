#pragma once

#include "HistoryAnalysis.h"
#include "RankRecord.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// A time-attack run: its state in one plain struct, and its rules as functions
// over it. The main window owns the state, reads the stopwatch, calls these, and
// shows what they return.
namespace timeattack {

constexpr int Letters = TRankRecord::LapCount; // A to Z
constexpr int32_t TimeCap = 99999;             // a longer run is recorded as 99.999 s
constexpr char Escape = 27;
constexpr uint32_t CountdownPeriod = 1000;

using SplitTimes = std::array<int32_t, TRankRecord::LapCount>; // SplitTime[0] is A
using LapTimes = std::array<int32_t, TRankRecord::LapCount>;   // A first, 0 for a letter without one

// The misses of one run as they are typed, kept in place: the key path never
// allocates. Past the capacity a miss is only counted (the run's MissCount has them all).
struct MissLog {
    static constexpr int Capacity = 1024;
    std::array<history::Miss, Capacity> misses{};
    int count = 0;
    int lost = 0;
    void clear() { count = lost = 0; }
    // A miss of `key` while letter `typedCount` + 1 was due, `elapsed` ms after GO.
    void add(int32_t typedCount, char key, int32_t elapsed) {
        if (count >= Capacity) {
            ++lost;
            return;
        }
        misses[static_cast<size_t>(count++)] = {static_cast<int8_t>(typedCount + 1), static_cast<uint8_t>(key),
                                                elapsed};
    }
};

// What the ghost replays.
enum class Replay {
    RankOne,   // slot 1 of the ranking
    BestLaps,  // each letter's best lap of the history
    ChosenRun, // a run chosen in the history
};

// The live split, made at GO so that a key only subtracts and formats.
struct LiveSplit {
    bool on = false;
    SplitTimes best{};       // rank 1's laps summed
    QChar point = u'.';      // the locale's decimal point
    bool shownAhead = false; // the status line shows the ahead colour
    int width = 0;           // the status line's width for any split text, in pixels
};

// Each letter's best lap in `best` becomes the lower of it and the lap in
// `laps`; a lap below 1 ms cannot come from a run and is left out.
void keepBestLaps(LapTimes &best, std::span<const int32_t, Letters> laps);
// Whether every letter has a best lap, so that their sum can be replayed.
bool allLapsKnown(const LapTimes &laps);

// The state of the game's run, from one countdown to the next; the counters and
// the ghost's figures under their design names.
struct RunState {
    int32_t CountDown = 0;  // 2, 1, 0 while counting down; -1 from GO
    int32_t TypedCount = 0; // the letters typed so far
    int32_t GhostPos = 0;   // the letters the ghost has shown
    int32_t MissCount = 0;
    int32_t RunTime = 0;    // the finished run's time
    SplitTimes SplitTime{}; // each letter's moment, in ms from GO
    double GhostFactor = 0.0;
    int32_t GhostTotal = 0; // the ghost's time to Z in this run, 0 until it gets there
    TRankRecord GhostBest;  // what the ghost replays, as it was at GO

    MissLog misses;                     // kept for the history
    bool ghostAtGo = false;             // the ghost ran in this run
    Replay replaying = Replay::RankOne; // what it replayed, chosen at GO
    LiveSplit split;
    LapTimes bestLaps{};                 // each letter's best lap of the history
    qint64 ghostRunId = 0;               // the run chosen in the history, 0 while none is
    std::optional<TRankRecord> ghostRun; // its record, once read from the history
};

// The countdown starts (or restarts): no letter typed, no miss, no ghost letter,
// and no ghost time yet, so that a finish calibrates only from a ghost that
// reached Z in the same run. Returns the first caption, "3秒前".
QString startCountdown(RunState &run);

struct CountdownTick {
    QString caption;
    bool beep = false; // every tick beeps while the start sound is on
    bool go = false;   // the run starts: the stopwatch, and the ghost's first interval
};

// One tick of the timer while CountDown >= 0: "2秒前", "1秒前", then GO.
CountdownTick countdownTick(RunState &run, bool startSound);
// What the countdown shows as it stands, in the language installed: "N秒前"
// while it counts, "ＧＯ！" from GO.
QString countdownCaption(const RunState &run);

// What the menus ask of a run, read at GO.
struct RunChoice {
    bool ghost = false;
    Replay replay = Replay::RankOne; // a replay that has nothing to replay falls back to rank 1
    bool split = false;
    QChar decimalPoint = u'.';
};

// GO: fixes what the ghost replays (`GhostBest`: slot 1 as it is now, the best
// laps' sum, or the chosen run) and prepares the live split; returns the ghost's
// first interval, Lap[1] exactly (0, which never ticks, for a lap below 1).
uint32_t go(RunState &run, const RunChoice &choice, const TRankRecord &rankOne);

enum class Key {
    Ignored,  // not in a run: before GO, or after the 26th letter
    Cancel,   // Escape
    Miss,     // anything but the next letter; logged with its moment
    Correct,  // the next letter, in either case
    Finished, // the 26th letter
};

// Judges one character typed while the window itself has the keys. A correct
// letter's split is `elapsed`, the stopwatch read before anything else happened.
// Nothing here builds a string or allocates: this is the run's hot path.
Key judgeKey(RunState &run, char key, int32_t elapsed);

// The live split after a correct letter: the gap to rank 1 at that letter, and
// whether it shows as keeping rank 1's pace (a level split does).
struct Split {
    int64_t gap = 0;
    bool ahead = false;
};
Split splitAtLastLetter(const RunState &run);

// The player's row after `typed` letters (0 to 26), made once.
const QString &typedRow(int typed);

// The finish: RunTime is Z's split, capped, so that the run's time is the sum of
// its laps however late Z's handler ran; returns the status line,
// "記録：" + seconds with three decimals + "秒 (ﾐｽ:" + misses + ")".
QString finish(RunState &run, QChar decimalPoint);
// That status line for the finished run, in the language installed.
QString resultText(const RunState &run, QChar decimalPoint);

struct GhostStep {
    QChar letter;          // appended to the ghost's row
    bool done = false;     // Z shown: the timer stops
    uint32_t interval = 0; // otherwise the next letter's interval
};

// One tick of the ghost: shows the next letter, and at Z takes `elapsed` as
// GhostTotal; otherwise the next interval is trunc(lap x GhostFactor) + 1, the
// lap of slot 1 as it is now (`rankOne`) or of the replay fixed at GO.
GhostStep ghostStep(RunState &run, const TRankRecord &rankOne, int32_t elapsed);

// The factor after a finish, from what the ghost replayed in this run.
void calibrate(RunState &run, const TRankRecord &rankOne);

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
