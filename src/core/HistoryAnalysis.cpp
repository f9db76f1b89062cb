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

std::array<Spread, LetterCount> letterSpreads(const std::vector<Run> &runs, int lastRuns) {
    const size_t taken = lastRuns <= 0 ? runs.size() : std::min(runs.size(), static_cast<size_t>(lastRuns));
    // All letters in one pass over the runs: a long history does not fit in the cache.
    std::array<std::vector<int32_t>, LetterCount> laps;
    for (std::vector<int32_t> &l : laps)
        l.reserve(taken);
    for (size_t i = runs.size() - taken; i < runs.size(); ++i)
        for (size_t k = 0; k < LetterCount; ++k)
            laps[k].push_back(runs[i].record.Lap[k]);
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

std::vector<Transition> slowTransitions(const std::array<Spread, LetterCount> &spreads, int count) {
    std::vector<double> medians;
    for (size_t k = 1; k < spreads.size(); ++k)
        if (spreads[k].count > 0)
            medians.push_back(spreads[k].median);
    if (medians.empty())
        return {};
    std::sort(medians.begin(), medians.end());
    const size_t half = medians.size() / 2;
    const double typical = medians.size() % 2 != 0 ? medians[half] : (medians[half - 1] + medians[half]) / 2;
    std::vector<Transition> slow;
    for (const Transition &t : slowestTransitions(spreads, LetterCount)) {
        const Spread &s = spreads[static_cast<size_t>(t.letter - 1)];
        if (s.count >= MinRunsForSlow && t.medianLap - typical > s.iqr() &&
            slow.size() < static_cast<size_t>(std::max(count, 0)))
            slow.push_back(t);
    }
    return slow;
}

SumOfBest sumOfBest(const std::vector<Run> &runs) {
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

std::vector<ProgressPoint> progressPoints(const std::vector<Run> &runs, int window) {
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

QByteArray csvText(const std::vector<Run> &runs, const std::vector<RunMiss> &misses) {
    QByteArray out("\xEF\xBB\xBF"
                   "id,moment_utc,date,name,rank,time_ms,misses,ghost,factor,imported");
    for (int k = 0; k < LetterCount; ++k) {
        out += ',';
        out += static_cast<char>('A' + k);
    }
    out += ",miss_keys";
    out += "\r\n";
    out.reserve(out.size() + static_cast<qsizetype>(runs.size()) * 200);
    for (const Run &run : runs) {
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
