#include "HistoryAnalysis.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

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

} // namespace

Spread spreadOf(std::vector<int32_t> values) {
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.count = static_cast<int>(values.size());
    s.median = quantile(values, 0.5);
    s.q1 = quantile(values, 0.25);
    s.q3 = quantile(values, 0.75);
    return s;
}

std::array<Spread, LetterCount> letterSpreads(const std::vector<Run> &runs, int lastRuns) {
    const size_t taken = lastRuns <= 0 ? runs.size() : std::min(runs.size(), static_cast<size_t>(lastRuns));
    std::array<Spread, LetterCount> spreads;
    std::vector<int32_t> laps(taken);
    for (int k = 0; k < LetterCount; ++k) {
        for (size_t i = 0; i < taken; ++i)
            laps[i] = runs[runs.size() - taken + i].record.Lap[k];
        spreads[static_cast<size_t>(k)] = spreadOf(laps);
    }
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

SumOfBest sumOfBest(const std::vector<Run> &runs) {
    SumOfBest s;
    for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
        const TRankRecord &r = runs[static_cast<size_t>(i)].record;
        if (s.bestRun < 0 || r.Time < s.bestRunTime) {
            s.bestRun = i;
            s.bestRunTime = r.Time;
        }
        for (size_t k = 0; k < LetterCount; ++k) {
            if (r.Lap[k] >= 1 && (s.best[k] == 0 || r.Lap[k] < s.best[k]))
                s.best[k] = r.Lap[k];
        }
    }
    s.valid = std::all_of(s.best.begin(), s.best.end(), [](int32_t lap) { return lap > 0; });
    for (const int32_t lap : s.best)
        s.sum += lap;
    if (s.valid)
        s.difference = int64_t{s.bestRunTime} - s.sum;
    return s;
}

std::vector<ProgressPoint> progress(const std::vector<Run> &runs, int window) {
    std::vector<ProgressPoint> points;
    points.reserve(runs.size());
    const size_t width = static_cast<size_t>(std::max(window, 1));
    std::vector<int32_t> recent;
    recent.reserve(width);
    for (size_t i = 0; i < runs.size(); ++i) {
        const TRankRecord &r = runs[i].record;
        ProgressPoint p;
        p.time = r.Time;
        p.miss = r.Miss;
        p.bestSoFar = i == 0 ? r.Time : std::min(points.back().bestSoFar, r.Time);
        const size_t first = i + 1 >= width ? i + 1 - width : 0;
        recent.clear();
        for (size_t j = first; j <= i; ++j)
            recent.push_back(runs[j].record.Time);
        std::sort(recent.begin(), recent.end());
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

QByteArray csvText(const std::vector<Run> &runs) {
    QStringList header{QStringLiteral("id"),      QStringLiteral("moment_utc"), QStringLiteral("date"),
                       QStringLiteral("name"),    QStringLiteral("rank"),       QStringLiteral("time_ms"),
                       QStringLiteral("misses"),  QStringLiteral("ghost"),      QStringLiteral("factor"),
                       QStringLiteral("imported")};
    for (int k = 0; k < LetterCount; ++k)
        header << QString(QLatin1Char(static_cast<char>('A' + k)));
    QString out = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    QStringList fields;
    for (const Run &run : runs) {
        fields.clear();
        fields << QString::number(run.id)
               << (run.moment.isValid() ? run.moment.toUTC().toString(Qt::ISODateWithMs) : QString())
               << csvTextField(run.record.dateText()) << csvTextField(run.name)
               << (run.rank ? QString::number(*run.rank) : QString()) << QString::number(run.record.Time)
               << QString::number(run.record.Miss) << (run.ghost ? QString::number(*run.ghost ? 1 : 0) : QString())
               << (run.factor ? QString::number(*run.factor, 'g', 12) : QString())
               << QString::number(run.imported ? 1 : 0);
        for (const int32_t lap : run.record.Lap)
            fields << QString::number(lap);
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

} // namespace history
