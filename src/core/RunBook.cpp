#include "RunBook.h"

#include <algorithm>

namespace history {

namespace {

bool earlier(const RunLine &a, const RunLine &b) {
    return a.momentMs < b.momentMs; // NoMoment is the least of all
}

} // namespace

void sortLines(std::vector<RunLine> &lines) {
    const auto byId = [](const RunLine &a, const RunLine &b) { return a.id < b.id; };
    if (!std::is_sorted(lines.begin(), lines.end(), byId))
        std::sort(lines.begin(), lines.end(), byId);
    // Rows come in the order they were written, which is the order of their
    // moments unless the clock was set back; only then is there sorting to do.
    if (!std::is_sorted(lines.begin(), lines.end(), earlier))
        std::stable_sort(lines.begin(), lines.end(), earlier);
}

RunBook::RunBook(std::vector<StoredRun> runs) : whole_(std::move(runs)) {
    lines_.reserve(whole_.size());
    for (size_t i = 0; i < whole_.size(); ++i) {
        const StoredRun &r = whole_[i];
        RunLine line;
        line.id = r.id;
        line.momentMs = r.moment.isValid() ? r.moment.toMSecsSinceEpoch() : NoMoment;
        line.time = r.record.Time;
        line.miss = r.record.Miss;
        line.whole = static_cast<int32_t>(i);
        lines_.push_back(line);
    }
    bestLaps_ = history::sumOfBest(whole_).best;
}

RunBook::RunBook(std::vector<RunLine> lines, std::vector<QString> names, std::array<int32_t, LetterCount> bestLaps,
                 RunReader reader)
    : lines_(std::move(lines)), names_(std::move(names)), bestLaps_(bestLaps), reader_(std::move(reader)) {
    sortLines(lines_);
}

RunBook RunBook::linesOf(const std::vector<StoredRun> &runs, RunReader reader) {
    std::vector<RunLine> lines;
    std::vector<QString> names;
    lines.reserve(runs.size());
    for (const StoredRun &r : runs) {
        RunLine line;
        line.id = r.id;
        line.momentMs = r.moment.isValid() ? r.moment.toMSecsSinceEpoch() : NoMoment;
        line.time = r.record.Time;
        line.miss = r.record.Miss;
        line.rank = static_cast<int16_t>(r.rank.value_or(0));
        if (!r.name.isEmpty()) {
            line.name = static_cast<int32_t>(names.size());
            names.push_back(r.name);
        }
        lines.push_back(line);
    }
    RunBook book;
    book.lines_ = std::move(lines);
    book.names_ = std::move(names);
    book.bestLaps_ = history::sumOfBest(runs).best;
    book.reader_ = std::move(reader);
    return book;
}

std::optional<int> RunBook::rank(size_t i) const {
    const RunLine &l = lines_[i];
    if (l.whole >= 0)
        return whole_[static_cast<size_t>(l.whole)].rank;
    return l.rank != 0 ? std::optional<int>(l.rank) : std::nullopt;
}

QString RunBook::name(size_t i) const {
    const RunLine &l = lines_[i];
    if (l.whole >= 0)
        return whole_[static_cast<size_t>(l.whole)].name;
    return l.name >= 0 ? names_[static_cast<size_t>(l.name)] : QString();
}

void RunBook::prefetchDates(const std::vector<size_t> &indices) const {
    std::vector<qint64> ids;
    for (const size_t i : indices)
        if (lines_[i].whole < 0 && !dates_.contains(lines_[i].id))
            ids.push_back(lines_[i].id);
    if (ids.empty() || !reader_.runs)
        return;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (const std::optional<std::vector<StoredRun>> read = reader_.runs(ids))
        for (const StoredRun &r : *read)
            dates_.insert(r.id, r.record.dateText());
}

QString RunBook::dateText(size_t i) const {
    const RunLine &l = lines_[i];
    if (l.whole >= 0)
        return whole_[static_cast<size_t>(l.whole)].record.dateText();
    if (const auto at = dates_.constFind(l.id); at != dates_.cend())
        return *at;
    prefetchDates({i});
    return dates_.value(l.id);
}

std::optional<StoredRun> RunBook::run(size_t i) const {
    const RunLine &l = lines_[i];
    if (l.whole >= 0)
        return whole_[static_cast<size_t>(l.whole)];
    if (!reader_.runs)
        return std::nullopt;
    std::optional<std::vector<StoredRun>> read = reader_.runs({l.id});
    if (!read || read->empty())
        return std::nullopt;
    return std::move(read->front());
}

std::optional<std::vector<StoredRun>> RunBook::lastRuns(int count) const {
    const size_t taken = count <= 0 ? lines_.size() : std::min(lines_.size(), static_cast<size_t>(count));
    const size_t first = lines_.size() - taken;
    std::vector<qint64> ids;
    for (size_t i = first; i < lines_.size(); ++i)
        if (lines_[i].whole < 0)
            ids.push_back(lines_[i].id);
    std::vector<StoredRun> read;
    if (!ids.empty()) {
        if (!reader_.runs)
            return std::nullopt;
        std::optional<std::vector<StoredRun>> got = reader_.runs(ids);
        if (!got)
            return std::nullopt;
        read = std::move(*got);
        std::sort(read.begin(), read.end(), [](const StoredRun &a, const StoredRun &b) { return a.id < b.id; });
    }
    std::vector<StoredRun> out;
    out.reserve(taken);
    for (size_t i = first; i < lines_.size(); ++i) {
        const RunLine &l = lines_[i];
        if (l.whole >= 0) {
            out.push_back(whole_[static_cast<size_t>(l.whole)]);
            continue;
        }
        const auto at =
            std::lower_bound(read.begin(), read.end(), l.id, [](const StoredRun &r, qint64 id) { return r.id < id; });
        if (at != read.end() && at->id == l.id)
            out.push_back(*at); // a run deleted since the book was read is left out
    }
    return out;
}

std::optional<LetterLaps> RunBook::letterLaps(int lastRuns) const {
    const bool all = lastRuns <= 0 || static_cast<size_t>(lastRuns) >= lines_.size();
    if (!all || !reader_.laps) {
        const std::optional<std::vector<StoredRun>> runs = this->lastRuns(lastRuns);
        if (!runs)
            return std::nullopt;
        return history::letterLaps(*runs, 0);
    }
    // Every run's laps straight from the store, up to the newest run the book holds.
    LetterLaps laps;
    qint64 newest = 0;
    for (const RunLine &l : lines_)
        newest = std::max(newest, l.id);
    if (newest > 0 && !reader_.laps(newest, laps))
        return std::nullopt;
    return laps;
}

std::optional<std::array<Spread, LetterCount>> RunBook::letterSpreads(int lastRuns) const {
    std::optional<LetterLaps> laps = letterLaps(lastRuns);
    if (!laps)
        return std::nullopt;
    std::array<Spread, LetterCount> spreads;
    for (size_t k = 0; k < LetterCount; ++k)
        spreads[k] = spreadOf(std::move((*laps)[k]));
    return spreads;
}

SumOfBest RunBook::sumOfBest() const {
    SumOfBest s;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const RunLine &l = lines_[i];
        if (s.bestRun < 0 || l.time < s.bestRunTime) {
            s.bestRun = static_cast<int>(i);
            s.bestRunTime = l.time;
        }
    }
    s.best = bestLaps_;
    completeSumOfBest(s);
    return s;
}

std::vector<ProgressPoint> RunBook::progress(int window) const {
    return history::progressPoints(
        lines_.size(), [this](size_t i) { return std::pair(lines_[i].time, lines_[i].miss); }, window);
}

std::optional<std::vector<StoredRun>> RunBook::allRuns() const {
    return lastRuns(0);
}

} // namespace history
