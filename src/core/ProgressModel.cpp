#include "ProgressModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace progress {

namespace {

int64_t floorTo(int64_t value, int64_t step) {
    const int64_t q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

int64_t ceilTo(int64_t value, int64_t step) {
    const int64_t q = value / step;
    return (value % step != 0 && value > 0 ? q + 1 : q) * step;
}

} // namespace

Scale niceScale(int64_t lowest, int64_t highest, int maxSteps) {
    if (highest < lowest)
        std::swap(lowest, highest);
    const int64_t most = std::max(maxSteps, 1);
    for (int64_t power = 1;; power *= 10) {
        for (const int64_t m : {1, 2, 5}) {
            const int64_t step = m * power;
            const int64_t low = floorTo(lowest, step);
            int64_t high = ceilTo(highest, step);
            if (high == low)
                high += step;
            if ((high - low) / step <= most || power > std::numeric_limits<int64_t>::max() / 100)
                return {low, high, step};
        }
    }
}

int rowOf(const Scale &scale, double ms, int height) {
    const int bottom = std::max(height - 1, 0);
    const double part = (ms - static_cast<double>(scale.low)) / static_cast<double>(scale.high - scale.low);
    const double row = std::round(bottom - part * bottom);
    return static_cast<int>(std::clamp(row, 0.0, static_cast<double>(bottom)));
}

QString scaleText(int64_t ms, int64_t step, QChar decimalPoint) {
    const int decimals = step % 1000 == 0 ? 0 : step % 100 == 0 ? 1 : step % 10 == 0 ? 2 : 3;
    const uint64_t magnitude = ms < 0 ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    QString text = ms < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 1000);
    if (decimals > 0) {
        text += decimalPoint;
        text += QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0')).left(decimals);
    }
    return text;
}

QString secondsText(int64_t ms, QChar decimalPoint) {
    return scaleText(ms, 1, decimalPoint);
}

namespace {

QString dayOf(const QDateTime &moment, const QString &dateText) {
    if (moment.isValid())
        // The format is the interface language's; QDate names months in English.
        return moment.toLocalTime().date().toString(
            QCoreApplication::translate("ProgressModel", "yyyy/MM/dd", "date format of the time chart's ends"));
    return dateText.section(QLatin1Char(' '), 0, 0);
}

// The chart of the first `n` points, with the days of its first and last run.
TimeChart timeChartOf(size_t n, const std::vector<history::ProgressPoint> &points, int width, int height,
                      const std::function<QString(size_t)> &day);

} // namespace

QString runDay(const history::StoredRun &run) {
    return dayOf(run.moment, run.moment.isValid() ? QString() : run.record.dateText());
}

QString runDay(const history::RunBook &runs, size_t i) {
    const int64_t ms = runs.line(i).momentMs;
    return ms != history::NoMoment ? dayOf(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QString())
                                   : dayOf(QDateTime(), runs.dateText(i));
}

TimeChart timeChart(const std::vector<history::StoredRun> &runs, const std::vector<history::ProgressPoint> &points,
                    int width, int height) {
    return timeChartOf(std::min(runs.size(), points.size()), points, width, height,
                       [&runs](size_t i) { return runDay(runs[i]); });
}

TimeChart timeChart(const history::RunBook &runs, const std::vector<history::ProgressPoint> &points, int width,
                    int height) {
    return timeChartOf(std::min(runs.size(), points.size()), points, width, height,
                       [&runs](size_t i) { return runDay(runs, i); });
}

namespace {

TimeChart timeChartOf(size_t n, const std::vector<history::ProgressPoint> &points, int width, int height,
                      const std::function<QString(size_t)> &day) {
    TimeChart chart;
    if (n == 0 || width < 1)
        return chart;

    std::vector<int32_t> times;
    times.reserve(n);
    for (size_t i = 0; i < n; ++i)
        times.push_back(points[i].time);
    const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
    const int64_t lowest = *fastest;
    int64_t highest = *slowest;
    const history::Spread spread = history::spreadOf(std::move(times));
    const double reach = std::max(spread.q3 + 3 * spread.iqr(), 2 * spread.median);
    highest = std::min<int64_t>(highest, static_cast<int64_t>(std::ceil(reach)));
    chart.scale = niceScale(lowest, std::max(highest, lowest), 4);

    const auto xOf = [n, width](size_t i) {
        if (n == 1)
            return (width - 1) / 2;
        return static_cast<int>(static_cast<int64_t>(i) * (width - 1) / static_cast<int64_t>(n - 1));
    };
    for (size_t i = 0; i < n;) {
        const int x = xOf(i);
        int32_t low = points[i].time, high = points[i].time, miss = points[i].miss;
        size_t j = i + 1;
        for (; j < n && xOf(j) == x; ++j) {
            low = std::min(low, points[j].time);
            high = std::max(high, points[j].time);
            miss = std::max(miss, points[j].miss);
        }
        const history::ProgressPoint &last = points[j - 1];
        Column c;
        c.x = x;
        c.top = rowOf(chart.scale, high, height);
        c.bottom = rowOf(chart.scale, low, height);
        c.bestRow = rowOf(chart.scale, last.bestSoFar, height);
        c.medianRow = rowOf(chart.scale, last.rollingMedian, height);
        c.miss = miss;
        c.clipped = high > chart.scale.high;
        c.beyond = c.clipped ? high : 0;
        c.bestBeyond = last.bestSoFar > chart.scale.high;
        c.medianBeyond = last.rollingMedian > static_cast<double>(chart.scale.high);
        c.first = static_cast<int>(i);
        c.count = static_cast<int>(j - i);
        chart.mostMisses = std::max(chart.mostMisses, miss);
        chart.columns.push_back(c);
        i = j;
    }
    chart.firstDate = day(0);
    chart.lastDate = day(n - 1);
    return chart;
}

} // namespace

LetterChart letterChart(const std::array<history::Spread, history::LetterCount> &spreads,
                        const std::vector<history::Transition> &slowest, int height) {
    LetterChart chart;
    double top = 0;
    for (size_t k = 1; k < spreads.size(); ++k)
        if (spreads[k].count > 0)
            top = std::max(top, spreads[k].q3);
    chart.scale = niceScale(0, static_cast<int64_t>(std::ceil(top)), 4);
    chart.firstScale = niceScale(0, static_cast<int64_t>(std::ceil(spreads[0].count > 0 ? spreads[0].q3 : 0)), 4);
    for (size_t k = 0; k < spreads.size(); ++k) {
        const history::Spread &s = spreads[k];
        const Scale &scale = k == 0 ? chart.firstScale : chart.scale;
        LetterBox &b = chart.boxes[k];
        if (s.count == 0)
            continue;
        b.shown = true;
        b.q3Row = rowOf(scale, s.q3, height);
        b.medianRow = rowOf(scale, s.median, height);
        b.q1Row = rowOf(scale, s.q1, height);
    }
    for (size_t i = 0; i < slowest.size(); ++i) {
        const int letter = slowest[i].letter;
        if (letter >= 1 && letter <= history::LetterCount)
            chart.boxes[static_cast<size_t>(letter - 1)].slowRank = static_cast<int>(i) + 1;
    }
    return chart;
}

QString transitionText(int letter) {
    return QStringLiteral("%1→%2").arg(QChar(u'A' + letter - 2)).arg(QChar(u'A' + letter - 1));
}

namespace {

// The tooltips are the progress window's texts, translated under its name.
struct Window {
    Q_DECLARE_TR_FUNCTIONS(TProgressDlg)
};

} // namespace

QString secondsWithUnit(int64_t ms, QChar decimalPoint) {
    return secondsText(ms, decimalPoint) + Window::tr("秒");
}

QString perRunText(double perRun, QChar decimalPoint) {
    return QString::number(perRun, 'f', 2).replace(QLatin1Char('.'), decimalPoint);
}

std::vector<QString> timeTips(const TimeChart &chart, const std::vector<history::ProgressPoint> &points,
                              const std::function<QString(size_t)> &dateText, QChar decimalPoint) {
    std::vector<QString> tips;
    tips.reserve(chart.columns.size());
    for (const Column &c : chart.columns) {
        const size_t first = static_cast<size_t>(c.first);
        const history::ProgressPoint &last = points[first + static_cast<size_t>(c.count) - 1];
        QString tip;
        if (c.count == 1) {
            tip = Window::tr("%1\nタイム %2　ミス %3回")
                      .arg(dateText(first), secondsWithUnit(points[first].time, decimalPoint))
                      .arg(points[first].miss);
        } else {
            const auto begin = points.begin() + c.first, end = begin + c.count;
            const auto [fastest, slowest] =
                std::minmax_element(begin, end, [](const auto &a, const auto &b) { return a.time < b.time; });
            tip = Window::tr("%1 から %2 回\nタイム %3 ～ %4　ミス 最多%5回")
                      .arg(dateText(first))
                      .arg(c.count)
                      .arg(secondsWithUnit(fastest->time, decimalPoint), secondsWithUnit(slowest->time, decimalPoint))
                      .arg(c.miss);
        }
        if (c.clipped)
            tip += Window::tr("\n▲ 目盛りの外（目盛りは%1秒まで）")
                       .arg(scaleText(chart.scale.high, chart.scale.step, decimalPoint));
        tip += Window::tr("\n履歴のベスト %1　直近10回の中央値 %2")
                   .arg(secondsWithUnit(last.bestSoFar, decimalPoint),
                        secondsWithUnit(std::llround(last.rollingMedian), decimalPoint));
        tips.push_back(tip);
    }
    return tips;
}

QString timeSummary(const TimeChart &chart, const std::vector<history::ProgressPoint> &points, QChar decimalPoint) {
    if (points.empty())
        return QString();
    const auto [fastest, slowest] =
        std::minmax_element(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.time < b.time; });
    return Window::tr("%1回（%2 ～ %3）　タイム %4 ～ %5　直近10回の中央値 %6")
        .arg(points.size())
        .arg(chart.firstDate, chart.lastDate, secondsWithUnit(fastest->time, decimalPoint),
             secondsWithUnit(slowest->time, decimalPoint),
             secondsWithUnit(std::llround(points.back().rollingMedian), decimalPoint));
}

std::vector<QString> letterTips(const std::array<history::Spread, history::LetterCount> &spreads,
                                const std::vector<history::Transition> &slowest, QChar decimalPoint) {
    std::vector<QString> tips;
    for (int k = 1; k <= history::LetterCount; ++k) {
        const history::Spread &s = spreads[static_cast<size_t>(k - 1)];
        if (s.count == 0) {
            tips.emplace_back();
            continue;
        }
        const QString name = k == 1 ? Window::tr("A（ＧＯ！への反応込み）") : transitionText(k);
        QString tip = Window::tr("%1\n中央値 %2　中央の半分 %3 ～ %4\n%5回の記録")
                          .arg(name, secondsWithUnit(std::llround(s.median), decimalPoint),
                               secondsWithUnit(std::llround(s.q1), decimalPoint),
                               secondsWithUnit(std::llround(s.q3), decimalPoint))
                          .arg(s.count);
        const auto slow =
            std::find_if(slowest.begin(), slowest.end(), [k](const history::Transition &t) { return t.letter == k; });
        if (slow != slowest.end())
            tip += Window::tr("\n遅いつなぎ（%1番目）").arg(slow - slowest.begin() + 1);
        tips.push_back(tip);
    }
    return tips;
}

std::vector<QString> missTips(const history::MissSummary &summary, QChar decimalPoint) {
    std::vector<QString> tips;
    for (int k = 1; k <= history::LetterCount; ++k) {
        QString tip = Window::tr("%1：ミス %2回（1回あたり %3回）")
                          .arg(QChar(u'A' + k - 1))
                          .arg(summary.perLetter[static_cast<size_t>(k - 1)])
                          .arg(perRunText(summary.rate(k), decimalPoint));
        for (const history::MissTally &t : summary.commonest)
            if (t.due == k)
                tip += Window::tr("\n%1 を押した：%2回").arg(history::typedKeyText(t.typed)).arg(t.count);
        tips.push_back(tip);
    }
    return tips;
}

QString tipsDescription(const std::vector<QString> &tips) {
    QStringList lines;
    for (const QString &tip : tips)
        if (!tip.isEmpty())
            lines << QString(tip).replace(QLatin1Char('\n'), QStringLiteral("　"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace progress
