#include "HistoryAnalysis.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace history {

namespace {

// The value at position p × (n − 1) of sorted values, between neighbours linearly.
double quantile(const std::vector<int32_t> &sorted, double p) {
    const double at = p * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double part = at - static_cast<double>(below);
    return sorted[below] + part * (static_cast<double>(sorted[above]) - sorted[below]);
}

// The same on unsorted values, which it reorders: two selections instead of a sort,
// as a letter over a long history has many laps.
double selectQuantile(std::vector<int32_t> &values, double p) {
    const double at = p * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(below);
    std::nth_element(values.begin(), nth, values.end());
    const double low = *nth;
    const double part = at - static_cast<double>(below);
    if (part == 0)
        return low;
    const double high = *std::min_element(nth + 1, values.end());
    return low + part * (high - low);
}

// "2026-12-20T12:02:08.045Z", as Qt::ISODateWithMs writes it but without its
// general formatter, which costs more than the rest of a line.
void appendMoment(QByteArray &out, const QDateTime &moment) {
    const QDateTime utc = moment.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    if (d.year() < 0 || d.year() > 9999) {
        out += utc.toString(Qt::ISODateWithMs).toUtf8();
        return;
    }
    char text[25];
    const auto put = [&text](int at, int value, int width) {
        for (int i = at + width - 1; i >= at; --i, value /= 10)
            text[i] = static_cast<char>('0' + value % 10);
    };
    put(0, d.year(), 4);
    text[4] = '-';
    put(5, d.month(), 2);
    text[7] = '-';
    put(8, d.day(), 2);
    text[10] = 'T';
    put(11, t.hour(), 2);
    text[13] = ':';
    put(14, t.minute(), 2);
    text[16] = ':';
    put(17, t.second(), 2);
    text[19] = '.';
    put(20, t.msec(), 3);
    text[23] = 'Z';
    out.append(text, 24);
}

// The typed byte in the CSV's miss list: itself when it has a face, else 0xNN.
void appendTypedByte(QByteArray &out, uint8_t byte) {
    if (byte > 0x20 && byte < 0x7f) {
        out += static_cast<char>(byte);
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    out += "0x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
}

} // namespace

MissSummary missSummary(const std::vector<MissTally> &tallies, int runs, int top) {
    MissSummary s;
    s.runs = runs;
    std::vector<MissTally> pairs;
    for (const MissTally &t : tallies) {
        if (t.due < 1 || t.due > LetterCount || t.count <= 0)
            continue;
        s.perLetter[static_cast<size_t>(t.due - 1)] += t.count;
        s.total += t.count;
        const int typed = t.typed >= 'a' && t.typed <= 'z' ? t.typed - 'a' + 'A' : t.typed;
        const auto same = std::find_if(pairs.begin(), pairs.end(),
                                       [&](const MissTally &p) { return p.due == t.due && p.typed == typed; });
        if (same != pairs.end())
            same->count += t.count;
        else
            pairs.push_back({t.due, typed, t.count});
    }
    std::sort(pairs.begin(), pairs.end(), [](const MissTally &a, const MissTally &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.due != b.due ? a.due < b.due : a.typed < b.typed;
    });
    if (pairs.size() > static_cast<size_t>(std::max(top, 0)))
        pairs.resize(static_cast<size_t>(std::max(top, 0)));
    s.commonest = std::move(pairs);
    return s;
}

QString typedKeyText(int byte) {
    if (byte >= 'a' && byte <= 'z')
        byte = byte - 'a' + 'A';
    if (byte == ' ')
        return QCoreApplication::translate("history", "空白");
    if (byte > 0x20 && byte < 0x7f)
        return QString(QChar(byte));
    return QStringLiteral("0x") + QString::number(byte & 0xff, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

Spread spreadOf(std::vector<int32_t> values) {
    Spread s;
    if (values.empty())
        return s;
    s.count = static_cast<int>(values.size());
    s.median = selectQuantile(values, 0.5);
    s.q1 = selectQuantile(values, 0.25);
    s.q3 = selectQuantile(values, 0.75);
    return s;
}

LetterLaps letterLaps(const std::vector<StoredRun> &runs, int lastRuns) {
    const size_t taken = lastRuns <= 0 ? runs.size() : std::min(runs.size(), static_cast<size_t>(lastRuns));
    // All letters in one pass over the runs: a long history does not fit in the cache.
    LetterLaps laps;
    for (std::vector<int32_t> &l : laps)
        l.reserve(taken);
    for (size_t i = runs.size() - taken; i < runs.size(); ++i)
        for (size_t k = 0; k < LetterCount; ++k)
            laps[k].push_back(runs[i].record.Lap[k]);
    return laps;
}

std::array<Spread, LetterCount> letterSpreads(const LetterLaps &laps) {
    std::array<Spread, LetterCount> spreads;
    for (size_t k = 0; k < LetterCount; ++k)
        spreads[k] = spreadOf(laps[k]);
    return spreads;
}

std::array<Spread, LetterCount> letterSpreads(const std::vector<StoredRun> &runs, int lastRuns) {
    LetterLaps laps = letterLaps(runs, lastRuns);
    std::array<Spread, LetterCount> spreads;
    for (size_t k = 0; k < LetterCount; ++k)
        spreads[k] = spreadOf(std::move(laps[k]));
    return spreads;
}

std::vector<Transition> slowestTransitions(const std::array<Spread, LetterCount> &spreads, int count) {
    std::vector<Transition> all;
    for (int letter = 2; letter <= LetterCount; ++letter) {
        const Spread &s = spreads[static_cast<size_t>(letter - 1)];
        if (s.count > 0)
            all.push_back({letter, s.median});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Transition &a, const Transition &b) { return a.medianLap > b.medianLap; });
    if (all.size() > static_cast<size_t>(std::max(count, 0)))
        all.resize(static_cast<size_t>(std::max(count, 0)));
    return all;
}

double rankSumBar(size_t runs, int letters, double chance) {
    const size_t n = static_cast<size_t>(std::max(letters, 1));
    if (runs > 50) {
        // Past 50 runs the sum is as good as normal.
        double low = 0, high = 40;
        for (int i = 0; i < 60; ++i) {
            const double mid = (low + high) / 2;
            (0.5 * std::erfc(mid / std::sqrt(2.0)) > chance ? low : high) = mid;
        }
        const double r = static_cast<double>(runs), m = static_cast<double>(n);
        return std::ceil(r * (m + 1) / 2 + 0.5 + high * std::sqrt(r * (m * m - 1) / 12));
    }
    // The chance of each sum, a run at a time, as a sliding sum over the n ranks.
    std::vector<double> odds{1.0};
    for (size_t run = 0; run < runs; ++run) {
        std::vector<double> next(odds.size() + n, 0.0);
        double window = 0;
        for (size_t sum = 1; sum < next.size(); ++sum) {
            if (sum - 1 < odds.size())
                window += odds[sum - 1];
            if (sum > n && sum - 1 - n < odds.size())
                window -= odds[sum - 1 - n];
            next[sum] = window / static_cast<double>(n);
        }
        odds = std::move(next);
    }
    double tail = 0;
    for (size_t sum = odds.size(); sum-- > 0;) {
        tail += odds[sum];
        if (tail > chance)
            return static_cast<double>(sum + 1);
    }
    return 0;
}

std::vector<Transition> slowTransitions(const LetterLaps &laps, const std::array<Spread, LetterCount> &spreads,
                                        int count) {
    const size_t runs = laps[1].size();
    if (runs < static_cast<size_t>(MinRunsForSlow) || count <= 0)
        return {};
    for (size_t k = 1; k < LetterCount; ++k)
        if (laps[k].size() != runs)
            return {};
    // Each run's median transition, the yardstick of how much slower a letter is.
    std::vector<int32_t> runMedian(runs);
    std::vector<int32_t> run(LetterCount - 1);
    for (size_t i = 0; i < runs; ++i) {
        for (size_t k = 1; k < LetterCount; ++k)
            run[k - 1] = laps[k][i];
        runMedian[i] = static_cast<int32_t>(selectQuantile(run, 0.5));
    }
    std::vector<int32_t> medians = runMedian;
    const double typical = selectQuantile(medians, 0.5);
    // Whether letter k is slower by enough to matter, worked out once.
    std::array<int, LetterCount> enough{}; // 0 not yet known, 1 yes, -1 no
    std::vector<int32_t> slower(runs);
    const auto slowEnough = [&](size_t k) {
        if (enough[k] == 0) {
            // Clamped: a foreign record's laps may be anything.
            for (size_t i = 0; i < runs; ++i)
                slower[i] =
                    static_cast<int32_t>(std::clamp<int64_t>(int64_t{laps[k][i]} - runMedian[i], INT32_MIN, INT32_MAX));
            const double by = selectQuantile(slower, 0.5);
            enough[k] = by >= MinSlowMs && by >= MinSlowShare * typical ? 1 : -1;
        }
        return enough[k] > 0;
    };

    // Letters found slow are set aside and the rest ranked again among themselves,
    // so that a few very slow letters do not hide the next ones behind them.
    std::vector<size_t> left;
    for (size_t k = 1; k < LetterCount; ++k)
        left.push_back(k);
    std::vector<Transition> slow;
    std::array<int32_t, LetterCount> lap{};
    for (bool found = true; found && !left.empty();) {
        // Each letter's rank among the run's transitions, 1 the quickest; equal laps
        // share the mean of their ranks. Counted twice over, in whole numbers: 2 +
        // two for each quicker letter and one for each as quick.
        std::array<int64_t, LetterCount> twiceRankSum{};
        const size_t n = left.size();
        for (size_t i = 0; i < runs; ++i) {
            for (size_t a = 0; a < n; ++a)
                lap[a] = laps[left[a]][i];
            for (size_t a = 0; a < n; ++a) {
                int64_t twice = 1; // and 1 as it equals itself: 2 for rank 1
                for (size_t b = 0; b < n; ++b)
                    twice += (lap[b] < lap[a]) * 2 + (lap[b] == lap[a]);
                twiceRankSum[left[a]] += twice;
            }
        }
        const double bar = rankSumBar(runs, static_cast<int>(n), SlowFamilyChance / static_cast<double>(n));
        found = false;
        for (auto k = left.begin(); k != left.end();) {
            if (static_cast<double>(twiceRankSum[*k]) >= 2 * bar && slowEnough(*k)) {
                slow.push_back({static_cast<int>(*k) + 1, spreads[*k].median});
                k = left.erase(k);
                found = true;
            } else {
                ++k;
            }
        }
    }
    std::sort(slow.begin(), slow.end(), [](const Transition &a, const Transition &b) {
        return a.medianLap != b.medianLap ? a.medianLap > b.medianLap : a.letter < b.letter;
    });
    if (slow.size() > static_cast<size_t>(count))
        slow.resize(static_cast<size_t>(count));
    return slow;
}

SumOfBest sumOfBest(const std::vector<StoredRun> &runs) {
    SumOfBest s;
    // A lap below 1 counts as the largest unsigned value, which any lap beats:
    // one minimum a letter without a branch, over a long history.
    constexpr uint32_t none = UINT32_MAX;
    std::array<uint32_t, LetterCount> low;
    low.fill(none);
    for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
        const TRankRecord &r = runs[static_cast<size_t>(i)].record;
        if (s.bestRun < 0 || r.Time < s.bestRunTime) {
            s.bestRun = i;
            s.bestRunTime = r.Time;
        }
        for (size_t k = 0; k < LetterCount; ++k) {
            const uint32_t lap = r.Lap[k] >= 1 ? static_cast<uint32_t>(r.Lap[k]) : none;
            low[k] = std::min(low[k], lap);
        }
    }
    for (size_t k = 0; k < LetterCount; ++k)
        s.best[k] = low[k] == none ? 0 : static_cast<int32_t>(low[k]);
    completeSumOfBest(s);
    return s;
}

void completeSumOfBest(SumOfBest &s) {
    s.valid = std::all_of(s.best.begin(), s.best.end(), [](int32_t lap) { return lap > 0; });
    s.sum = 0;
    for (const int32_t lap : s.best)
        s.sum += lap;
    if (s.valid)
        s.difference = int64_t{s.bestRunTime} - s.sum;
}

std::vector<ProgressPoint> progressPoints(const std::vector<StoredRun> &runs, int window) {
    return progressPoints(
        runs.size(), [&runs](size_t i) { return std::pair(runs[i].record.Time, runs[i].record.Miss); }, window);
}

std::vector<ProgressPoint>
progressPoints(size_t count, const std::function<std::pair<int32_t, int32_t>(size_t)> &timeAndMiss, int window) {
    std::vector<ProgressPoint> points;
    points.reserve(count);
    const size_t width = static_cast<size_t>(std::max(window, 1));
    // The window's times kept sorted as it moves, instead of a sort for every run.
    std::vector<int32_t> recent;
    recent.reserve(width + 1);
    for (size_t i = 0; i < count; ++i) {
        const auto [time, miss] = timeAndMiss(i);
        ProgressPoint p;
        p.time = time;
        p.miss = miss;
        p.bestSoFar = i == 0 ? time : std::min(points.back().bestSoFar, time);
        if (i >= width) {
            // The leaving run's place taken by the new one, moved along into order.
            size_t k = static_cast<size_t>(std::lower_bound(recent.begin(), recent.end(), points[i - width].time) -
                                           recent.begin());
            recent[k] = time;
            for (; k > 0 && recent[k - 1] > recent[k]; --k)
                std::swap(recent[k - 1], recent[k]);
            for (; k + 1 < recent.size() && recent[k + 1] < recent[k]; ++k)
                std::swap(recent[k + 1], recent[k]);
        } else {
            recent.insert(std::upper_bound(recent.begin(), recent.end(), time), time);
        }
        p.rollingMedian = quantile(recent, 0.5);
        points.push_back(p);
    }
    return points;
}

QString csvTextField(const QString &text) {
    QString field = text;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    const bool defuse = !field.isEmpty() && formulaStarts.contains(field.front());
    if (defuse)
        field.prepend(QLatin1Char('\''));
    const bool quote = defuse || field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
                       (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
    if (!quote)
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QByteArray csvText(const std::vector<StoredRun> &runs, const std::vector<RunMiss> &misses) {
    QByteArray out("\xEF\xBB\xBF"
                   "id,moment_utc,date,name,rank,time_ms,misses,ghost,factor,imported");
    for (int k = 0; k < LetterCount; ++k) {
        out += ',';
        out += static_cast<char>('A' + k);
    }
    out += ",miss_keys";
    out += "\r\n";
    out.reserve(out.size() + static_cast<qsizetype>(runs.size()) * 200);
    for (const StoredRun &run : runs) {
        out += QByteArray::number(run.id);
        out += ',';
        if (run.moment.isValid())
            appendMoment(out, run.moment);
        out += ',';
        out += csvTextField(run.record.dateText()).toUtf8();
        out += ',';
        out += csvTextField(run.name).toUtf8();
        out += ',';
        if (run.rank)
            out += QByteArray::number(*run.rank);
        out += ',';
        out += QByteArray::number(run.record.Time);
        out += ',';
        out += QByteArray::number(run.record.Miss);
        out += ',';
        if (run.ghost)
            out += *run.ghost ? '1' : '0';
        out += ',';
        if (run.factor)
            out += QByteArray::number(*run.factor, 'g', 12);
        out += ',';
        out += run.imported ? '1' : '0';
        for (const int32_t lap : run.record.Lap) {
            out += ',';
            out += QByteArray::number(lap);
        }
        out += ',';
        const auto first = std::lower_bound(misses.begin(), misses.end(), run.id,
                                            [](const RunMiss &m, qint64 id) { return m.run < id; });
        QByteArray keys;
        for (auto m = first; m != misses.end() && m->run == run.id; ++m) {
            if (!keys.isEmpty())
                keys += ' ';
            keys += static_cast<char>('A' + std::clamp<int>(m->miss.due, 1, LetterCount) - 1);
            keys += '>';
            appendTypedByte(keys, m->miss.typed);
            keys += '@';
            keys += QByteArray::number(m->miss.at);
        }
        out += csvTextField(QString::fromLatin1(keys)).toUtf8();
        out += "\r\n";
    }
    return out;
}

} // namespace history
