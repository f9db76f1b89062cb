#pragma once

#include "HistoryAnalysis.h"

#include <QHash>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace history {

constexpr int64_t NoMoment = std::numeric_limits<int64_t>::min();

// What is kept of every run of a long history: enough to place it on the time
// chart and in the runs list. The rest of a run is read when it is shown.
struct RunLine {
    qint64 id = 0;
    int64_t momentMs = NoMoment; // ms since 1970, UTC
    int32_t time = 0;
    int32_t miss = 0;
    int16_t rank = 0;   // 0: not ranked
    int32_t name = -1;  // into the book's names, -1 for none
    int32_t whole = -1; // into the runs the book holds whole, -1 when read on demand
    bool operator==(const RunLine &) const = default;
};

// Reads what the book does not keep, from wherever the runs are stored.
struct RunReader {
    // The runs with these ids, whole, in any order; those not found left out.
    std::function<std::optional<std::vector<StoredRun>>(const std::vector<qint64> &ids)> runs;
    // Each letter's laps of every run in the store up to this id, the runs in any
    // order but the same for every letter; false when they cannot be read.
    std::function<bool(qint64 upToId, std::array<std::vector<int32_t>, LetterCount> &laps)> laps;
};

// The runs of a history, oldest first (by moment, those without one first, the
// order written among equals), as the progress window shows them. Either every
// run whole (a short history, tests), or one RunLine a run and a reader for the rest.
class RunBook {
  public:
    RunBook() = default;
    explicit RunBook(std::vector<StoredRun> runs);
    // `lines` in any order; `names` are what RunLine::name points into; `bestLaps`
    // as HistoryStore::bestLaps finds them over the same runs.
    RunBook(std::vector<RunLine> lines, std::vector<QString> names, std::array<int32_t, LetterCount> bestLaps,
            RunReader reader);

    // A line for each of these runs (and their names), the rest left to `reader`.
    static RunBook linesOf(const std::vector<StoredRun> &runs, RunReader reader);

    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    const RunLine &line(size_t i) const { return lines_[i]; }

    std::optional<int> rank(size_t i) const;
    QString name(size_t i) const;
    // The date text of run i as its record holds it; read from the store the first time.
    QString dateText(size_t i) const;
    // Whether dateText(i) has the text at hand.
    bool knowsDate(size_t i) const { return lines_[i].whole >= 0 || dates_.contains(lines_[i].id); }
    // Reads the date texts of these runs at once, for what is about to show them.
    void prefetchDates(const std::vector<size_t> &indices) const;
    // Run i whole, or nothing when it cannot be read.
    std::optional<StoredRun> run(size_t i) const;
    // The newest `count` runs whole, oldest first (every run when count is 0 or less).
    std::optional<std::vector<StoredRun>> lastRuns(int count) const;
    // Each letter's laps over the newest `lastRuns` runs (0: all), paired by run.
    std::optional<LetterLaps> letterLaps(int lastRuns) const;
    // The spreads of each letter's laps over the newest `lastRuns` runs (0: all).
    std::optional<std::array<Spread, LetterCount>> letterSpreads(int lastRuns) const;
    // Each letter's best lap over every run, as sumOfBest finds it, with the best time.
    SumOfBest sumOfBest() const;
    // The progress line of every run, as history::progressPoints finds it.
    std::vector<ProgressPoint> progress(int window = 10) const;
    // Every run whole, for an export.
    std::optional<std::vector<StoredRun>> allRuns() const;

  private:
    std::vector<RunLine> lines_;
    std::vector<QString> names_;
    std::vector<StoredRun> whole_;
    std::array<int32_t, LetterCount> bestLaps_{};
    RunReader reader_;
    mutable QHash<qint64, QString> dates_; // read so far, by run id
};

// Lines read from the store, in the book's order: by id (the order written), then
// by moment, those without one first, keeping that order among equals.
void sortLines(std::vector<RunLine> &lines);

} // namespace history
