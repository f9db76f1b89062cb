#pragma once

#include "RankRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The figures of the run history: spreads of laps, the slowest letters, the sum
// of best and the progress lines, and the history as CSV text. Plain functions of
// the runs they are given, oldest first; the database that keeps them is
// historydb's (src/history).
namespace history {

constexpr int LetterCount = TRankRecord::LapCount;

// One recorded run.
struct StoredRun {
    qint64 id = 0;
    TRankRecord record;        // as the data file holds it: time, misses, laps, date text
    QDateTime moment;          // UTC; invalid when unknown (an entry taken over from the ranking)
    std::optional<int> rank;   // the place it took, if it ranked in
    QString name;              // the name given at the rank-in, if any
    std::optional<bool> ghost; // unknown for taken-over entries
    std::optional<double> factor;
    bool imported = false;
};

// A miss: the letter that was due (1 = A), the byte typed instead, and when, in
// ms from GO.
struct Miss {
    int8_t due = 0;
    uint8_t typed = 0;
    int32_t at = 0;
    bool operator==(const Miss &) const = default;
};

// A run's misses as the history keeps them, in the order they were typed.
struct RunMiss {
    qint64 run = 0;
    Miss miss;
    bool operator==(const RunMiss &) const = default;
};

// How often a byte was typed while a letter was due, over some runs.
struct MissTally {
    int due = 0;   // 1..26
    int typed = 0; // the byte; letters folded to upper case by missSummary
    int count = 0;
    bool operator==(const MissTally &) const = default;
};

struct MissSummary {
    int runs = 0;                             // the runs the counts are over
    int total = 0;                            // misses counted
    std::array<int, LetterCount> perLetter{}; // per due letter, A first
    std::vector<MissTally> commonest;         // the keys typed instead, most first
    double rate(int letter) const { return runs > 0 ? double(perLetter[size_t(letter - 1)]) / runs : 0; }
};

// Per due letter and the `top` commonest letter-and-key pairs, a letter typed in
// either case counted as one key; ties go to the earlier letter, then the lower byte.
MissSummary missSummary(const std::vector<MissTally> &tallies, int runs, int top = 5);

// A typed byte for a player: "T" for t or T, "Space", or "0x1B" for what has no face.
QString typedKeyText(int byte);

// Median and quartiles of a set of values. Quartiles interpolate linearly between
// the sorted values at position p × (n − 1), the method of spreadsheets'
// QUARTILE.INC, so that an exported history gives the same figures there.
struct Spread {
    int count = 0; // 0: no values, and the figures mean nothing
    double median = 0;
    double q1 = 0;
    double q3 = 0;
    double iqr() const { return q3 - q1; }
    bool operator==(const Spread &) const = default;
};

Spread spreadOf(std::vector<int32_t> values);

// Each letter's laps over some runs, A first, paired: laps[k][i] is the lap of
// letter k + 1 in run i, so that letters can be compared within a run.
using LetterLaps = std::array<std::vector<int32_t>, LetterCount>;

// The laps of the newest `lastRuns` runs, oldest first; 0 or less takes every run.
LetterLaps letterLaps(const std::vector<StoredRun> &runs, int lastRuns);

// Per letter (A first), the spread of its laps.
std::array<Spread, LetterCount> letterSpreads(const LetterLaps &laps);
// The same over the newest `lastRuns` runs; 0 or less takes every run.
std::array<Spread, LetterCount> letterSpreads(const std::vector<StoredRun> &runs, int lastRuns);

// A letter-to-letter transition: the lap of `letter` (2..26, B..Z), typed after
// the letter before it.
struct Transition {
    int letter = 0;
    double medianLap = 0;
    bool operator==(const Transition &) const = default;
};

// The `count` transitions with the longest median lap, longest first; a tie goes to
// the earlier letter. A's lap holds the reaction to GO, so it is no transition.
std::vector<Transition> slowestTransitions(const std::array<Spread, LetterCount> &spreads, int count = 5);

// The transitions marked slow, slowest first (by their median lap in `spreads`, a
// tie going to the earlier letter), at most `count`. Each run is its own
// yardstick: a letter is compared with the other transitions of the same run, so
// that a slow run as a whole or one hesitation marks nothing. A transition is slow
// when both
// - it ranks high among the run's transitions in too many runs to be chance: its
//   sum of ranks is one that letters of equal speed reach at most once in
//   1 / SlowFamilyChance histories, all of them at once (each against
//   SlowFamilyChance / 25); letters found slow are then set aside and the others
//   ranked again among themselves, so that very slow letters do not hide the
//   next ones; and
// - it is slower by enough to matter: the median over the runs of its lap less
//   that run's median transition is at least MinSlowMs and at least MinSlowShare
//   of the runs' median transition;
// and only over at least MinRunsForSlow runs, fewer being too thin to advise on.
constexpr int MinRunsForSlow = 5;
constexpr double SlowFamilyChance = 0.01;
constexpr int MinSlowMs = 10;
constexpr double MinSlowShare = 0.10;
std::vector<Transition> slowTransitions(const LetterLaps &laps, const std::array<Spread, LetterCount> &spreads,
                                        int count = 5);

// The least sum of ranks over `runs` runs that one of `letters` equally fast
// letters, ranked 1 to `letters` in each run, reaches with a chance of at most
// `chance`: exact up to 50 runs, by the normal curve beyond.
double rankSumBar(size_t runs, int letters, double chance);

// The best lap of each letter over all runs, their sum, and the best run beside it.
// Laps below 1 ms cannot come from a run and are left out.
struct SumOfBest {
    bool valid = false;                      // every letter has a lap
    std::array<int32_t, LetterCount> best{}; // 0 for a letter without any lap
    int64_t sum = 0;
    int bestRun = -1; // index of the run with the lowest time (the first of equals)
    int32_t bestRunTime = 0;
    int64_t difference = 0; // bestRunTime − sum: what the best run lost against its letters' bests
};

SumOfBest sumOfBest(const std::vector<StoredRun> &runs);
// Fills in valid, sum and difference from `best` and `bestRunTime`.
void completeSumOfBest(SumOfBest &s);

// One point of the progress chart per run, in the order given.
struct ProgressPoint {
    int32_t time = 0;
    int32_t miss = 0;
    int32_t bestSoFar = 0;    // the lowest time up to and including this run
    double rollingMedian = 0; // median time of this run and up to window − 1 before it
    bool operator==(const ProgressPoint &) const = default;
};

std::vector<ProgressPoint> progressPoints(const std::vector<StoredRun> &runs, int window = 10);
// The same from the time and misses of run i, for `count` runs.
std::vector<ProgressPoint>
progressPoints(size_t count, const std::function<std::pair<int32_t, int32_t>(size_t)> &timeAndMiss, int window = 10);

// The history as CSV in UTF-8 with a byte-order mark first (without it a
// spreadsheet in a Japanese locale reads the names as Shift_JIS): a header line,
// then one line per run with its 26 laps, lines ending in CRLF. Text that a
// spreadsheet would take for a formula is written so that it shows as text.
// With `misses` (sorted by run), a last column lists each run's misses as
// "B>x@523" (due letter, typed byte, ms from GO), separated by spaces.
QByteArray csvText(const std::vector<StoredRun> &runs, const std::vector<RunMiss> &misses = {});

// One CSV field for a text: quoted when it must be, a leading = + - @ (or a tab or
// CR) defused with an apostrophe.
QString csvTextField(const QString &text);

} // namespace history
