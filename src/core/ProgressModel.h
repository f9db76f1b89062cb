#pragma once

#include "HistoryAnalysis.h"
#include "RunBook.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// What the progress window draws, worked out from the history in pixels of its
// charts, and the texts of their tooltips; the window only paints and places them.
namespace progress {

// A value axis in milliseconds: lines every `step` from `low` to `high`.
struct Scale {
    int64_t low = 0;
    int64_t high = 1;
    int64_t step = 1;
    bool operator==(const Scale &) const = default;
};

// The smallest axis of 1, 2 or 5 × 10ⁿ ms steps, at most `maxSteps` of them, whose
// ends are multiples of the step and take in lowest..highest. A range of one
// value still gets one step, above it.
Scale niceScale(int64_t lowest, int64_t highest, int maxSteps);

// The pixel row of `ms` in a plot `height` pixels high with row 0 at the top:
// low on the bottom row, high on row 0, values beyond clamped to the plot.
int rowOf(const Scale &scale, double ms, int height);

// Seconds with as many decimals as the step needs: "4", "4.5", "4.25", "4.125".
QString scaleText(int64_t ms, int64_t step, QChar decimalPoint);
// Seconds with three decimals, "-0.250" when negative.
QString secondsText(int64_t ms, QChar decimalPoint);

// The runs that fall on one pixel column of the time chart.
struct Column {
    int x = 0;                 // from the plot's left edge
    int top = 0;               // the slowest run's row
    int bottom = 0;            // the fastest run's row
    int bestRow = 0;           // the best-so-far after the column's last run
    int medianRow = 0;         // the rolling median after the column's last run
    int32_t miss = 0;          // the most misses of a run in the column
    bool clipped = false;      // a run is slower than the axis shows
    int first = 0;             // the column's first run, an index into the runs given
    int count = 0;             // and how many runs it holds
    int32_t beyond = 0;        // when clipped, the slowest run's time
    bool bestBeyond = false;   // the best so far is above the axis: no line there
    bool medianBeyond = false; // and the rolling median
    bool operator==(const Column &) const = default;
};

struct TimeChart {
    Scale scale;
    std::vector<Column> columns; // left to right, at most one per pixel
    QString firstDate, lastDate; // the first and last run's day
    int32_t mostMisses = 0;      // of any run: the top of the miss strip
};

// Every run on a plot `width` × `height` pixels: run i at i × (width − 1) / (n − 1),
// a lone run in the middle. The axis runs from the best time up to the slowest,
// but no further than q3 + 3 × IQR of the times or twice their median, whichever
// is more, so that a run left standing does not squash the others flat.
TimeChart timeChart(const std::vector<history::StoredRun> &runs, const std::vector<history::ProgressPoint> &points,
                    int width, int height);
TimeChart timeChart(const history::RunBook &runs, const std::vector<history::ProgressPoint> &points, int width,
                    int height);

// The day of a run: its moment in local time, or the start of the date text it
// was entered with when its moment is unknown.
QString runDay(const history::StoredRun &run);
QString runDay(const history::RunBook &runs, size_t i);

// One letter's lap box: quartiles q1..q3 and the median, as rows of the letter plot.
struct LetterBox {
    bool shown = false; // the letter has laps
    int q3Row = 0, medianRow = 0, q1Row = 0;
    int slowRank = 0; // 1..5 among the slowest transitions, 0 when not among them
};

struct LetterChart {
    Scale scale;      // from 0, for B..Z
    Scale firstScale; // from 0, for A alone: its lap holds the reaction to GO
    std::array<LetterBox, history::LetterCount> boxes{};
};

LetterChart letterChart(const std::array<history::Spread, history::LetterCount> &spreads,
                        const std::vector<history::Transition> &slowest, int height);

// "P→Q" for the transition into `letter` (2..26).
QString transitionText(int letter);

// Seconds with three decimals and the unit: "4.250秒".
QString secondsWithUnit(int64_t ms, QChar decimalPoint);
// A count per run with two decimals: "0.40".
QString perRunText(double perRun, QChar decimalPoint);

// A tooltip per column of `chart`, made from the `points` it was made from: the
// column's run or the range of its runs, whether it is beyond the axis, and the
// best so far and rolling median after it. `dateText(i)` is run i's date as its
// record holds it.
std::vector<QString> timeTips(const TimeChart &chart, const std::vector<history::ProgressPoint> &points,
                              const std::function<QString(size_t)> &dateText, QChar decimalPoint);
// The whole time chart in a line, for assistive technology; empty without runs.
QString timeSummary(const TimeChart &chart, const std::vector<history::ProgressPoint> &points, QChar decimalPoint);
// A tooltip per letter, A first: its median and middle half, and its place among
// the `slowest`; empty for a letter without laps.
std::vector<QString> letterTips(const std::array<history::Spread, history::LetterCount> &spreads,
                                const std::vector<history::Transition> &slowest, QChar decimalPoint);
// A tooltip per due letter, A first: its misses, and the keys pressed for it
// among the summary's commonest.
std::vector<QString> missTips(const history::MissSummary &summary, QChar decimalPoint);
// A chart's tooltips for assistive technology: one a line, the lines of each
// joined, the empty ones left out.
QString tipsDescription(const std::vector<QString> &tips);

} // namespace progress
