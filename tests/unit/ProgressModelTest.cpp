// The progress window's geometry and texts: axes, rows, the time chart's columns,
// the letter boxes, and the charts' tooltips.
#include "ProgressModel.h"
#include "RecordBuilder.h"

#include <gtest/gtest.h>

#include <vector>

using progress::Column;
using progress::Scale;

namespace {

constexpr QChar Point = QLatin1Char('.');

history::StoredRun runOf(int32_t time, int32_t miss = 0) {
    history::StoredRun run;
    run.record = makeRecord(QStringLiteral("ランク外"), time, miss);
    return run;
}

std::vector<history::StoredRun> runsOf(const std::vector<std::pair<int32_t, int32_t>> &timesAndMisses) {
    std::vector<history::StoredRun> runs;
    for (const auto &[time, miss] : timesAndMisses)
        runs.push_back(runOf(time, miss));
    return runs;
}

progress::TimeChart chartOf(const std::vector<history::StoredRun> &runs, int width, int height) {
    return progress::timeChart(runs, history::progressPoints(runs), width, height);
}

} // namespace

struct ScaleCase {
    int64_t lowest, highest;
    int maxSteps;
    Scale expected;
};

class NiceScaleTable : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(NiceScaleTable, EndsAreMultiplesOfTheSmallestFittingStep) {
    const ScaleCase &c = GetParam();
    EXPECT_EQ(progress::niceScale(c.lowest, c.highest, c.maxSteps), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Progress, NiceScaleTable,
                         ::testing::Values(ScaleCase{4123, 8456, 4, {4000, 10000, 2000}},
                                           ScaleCase{8456, 4123, 4, {4000, 10000, 2000}}, // either order
                                           ScaleCase{4123, 8456, 5, {4000, 9000, 1000}},
                                           ScaleCase{0, 412, 4, {0, 600, 200}}, ScaleCase{1, 9, 4, {0, 10, 5}},
                                           ScaleCase{-250, 250, 4, {-400, 400, 200}},
                                           ScaleCase{0, 0, 4, {0, 1, 1}}, // one value: a step above it
                                           ScaleCase{5000, 5000, 4, {5000, 5001, 1}},
                                           ScaleCase{4000, 8000, 4, {4000, 8000, 1000}}, // ends already on the step
                                           ScaleCase{0, 99999, 0, {0, 100000, 100000}}));

TEST(ProgressModel, RowsRunFromHighAtTheTopToLowAtTheBottomAndClamp) {
    const Scale s{0, 100, 50};
    struct {
        double ms;
        int height, row;
    } cases[] = {
        {0, 101, 100}, {100, 101, 0},   {50, 101, 50}, {25.4, 101, 75}, {25.6, 101, 74},
        {150, 101, 0}, {-10, 101, 100}, {50, 1, 0},    {100, 11, 0},    {0, 11, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(progress::rowOf(s, c.ms, c.height), c.row) << c.ms << " in " << c.height;
    EXPECT_EQ(progress::rowOf({4000, 6000, 1000}, 5000, 101), 50);
}

TEST(ProgressModel, ScaleTextsShowTheDecimalsTheStepNeeds) {
    struct {
        int64_t ms, step;
        QChar point;
        const char *text;
    } cases[] = {
        {4000, 1000, Point, "4"},          {10000, 2000, Point, "10"},
        {4500, 500, Point, "4.5"},         {4250, 50, Point, "4.25"},
        {4125, 5, Point, "4.125"},         {4100, 1, Point, "4.100"},
        {0, 200, QLatin1Char(','), "0,0"}, {-250, 1, QLatin1Char(','), "-0,250"},
        {99999, 1, Point, "99.999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(progress::scaleText(c.ms, c.step, c.point), QString::fromUtf8(c.text)) << c.ms << "/" << c.step;
    EXPECT_EQ(progress::secondsText(-45, Point), QStringLiteral("-0.045"));
    EXPECT_EQ(progress::secondsText(12345, Point), QStringLiteral("12.345"));
}

TEST(ProgressModel, TimeChartPutsEachRunOnItsColumnWithItsLines) {
    // Times 5, 4, 6 s on 11 columns: axis 4..6 s in half seconds, rows 100 (4 s) to 0 (6 s).
    const progress::TimeChart c = chartOf(runsOf({{5000, 0}, {4000, 2}, {6000, 1}}), 11, 101);
    EXPECT_EQ(c.scale, (Scale{4000, 6000, 500}));
    const std::vector<Column> expected{
        {0, 50, 50, 50, 50, 0, false, 0, 1},    // best so far 5 s, median of one run 5 s
        {5, 100, 100, 100, 75, 2, false, 1, 1}, // best 4 s, median of 5 and 4 s
        {10, 0, 0, 100, 50, 1, false, 2, 1},    // best still 4 s, median of three 5 s
    };
    EXPECT_EQ(c.columns, expected);
}

TEST(ProgressModel, TimeChartGathersRunsThatShareAColumn) {
    // Five runs on 3 columns: runs 0 and 1 on x 0, 2 and 3 on x 1, 4 on x 2.
    const progress::TimeChart c = chartOf(runsOf({{6000, 1}, {5000, 3}, {5500, 0}, {4500, 2}, {4000, 0}}), 3, 21);
    EXPECT_EQ(c.scale, (Scale{4000, 6000, 500}));
    const std::vector<Column> expected{
        {0, 0, 10, 10, 5, 3, false, 0, 2},   // 6 and 5 s; best 5 s; median of two 5.5 s
        {1, 5, 15, 15, 8, 2, false, 2, 2},   // 5.5 and 4.5 s; best 4.5 s; median of four 5.25 s, row 7.5
        {2, 20, 20, 20, 10, 0, false, 4, 1}, // 4 s; median of five 5 s
    };
    EXPECT_EQ(c.columns, expected);
    EXPECT_EQ(c.mostMisses, 3);
}

TEST(ProgressModel, ARunLeftStandingIsClippedInsteadOfSquashingTheAxis) {
    std::vector<std::pair<int32_t, int32_t>> times(9, {4000, 0});
    times.push_back({99999, 0});
    times.push_back({5000, 0});
    const progress::TimeChart c = chartOf(runsOf(times), 11, 41);
    // Twice the median time (4 s) is the reach: the axis ends at 8 s.
    EXPECT_EQ(c.scale, (Scale{4000, 8000, 1000}));
    ASSERT_EQ(c.columns.size(), 11u);
    EXPECT_TRUE(c.columns[9].clipped);
    EXPECT_EQ(c.columns[9].top, 0);
    EXPECT_FALSE(c.columns[10].clipped);
    EXPECT_EQ(c.columns[10].top, 30); // 5 s
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(c.columns[static_cast<size_t>(i)].clipped) << i;

    // Spread times reach q3 + 3 × IQR: 4, 5, 6, 7 and 30 s have q3 7 s and IQR 2 s, so up to 13 s.
    const progress::TimeChart spread = chartOf(runsOf({{4000, 0}, {5000, 0}, {6000, 0}, {7000, 0}, {30000, 0}}), 5, 41);
    EXPECT_EQ(spread.scale, (Scale{0, 15000, 5000}));
    EXPECT_EQ(spread.columns[3].top, 21); // 7 s
    EXPECT_TRUE(spread.columns[4].clipped);
}

TEST(ProgressModel, ARunAboveTheAxisSaysItsTimeAndTheLinesThereSayTheyAreAboveIt) {
    // A first run of 16.004 s, then nine of 5 s: the axis ends at 10 s.
    std::vector<std::pair<int32_t, int32_t>> times{{16004, 0}};
    times.resize(10, {5000, 0});
    const progress::TimeChart c = chartOf(runsOf(times), 10, 41);
    ASSERT_EQ(c.scale.high, 10000);
    EXPECT_TRUE(c.columns[0].clipped);
    EXPECT_EQ(c.columns[0].beyond, 16004);
    EXPECT_TRUE(c.columns[0].bestBeyond);   // the best so far is 16.004 s
    EXPECT_TRUE(c.columns[0].medianBeyond); // and so is the median of one run
    EXPECT_FALSE(c.columns[1].bestBeyond);  // 5 s
    EXPECT_TRUE(c.columns[1].medianBeyond); // the median of 16.004 and 5 s
    for (size_t i = 2; i < c.columns.size(); ++i) {
        EXPECT_FALSE(c.columns[i].clipped || c.columns[i].bestBeyond || c.columns[i].medianBeyond) << i;
        EXPECT_EQ(c.columns[i].beyond, 0) << i;
    }
}

TEST(ProgressModel, TimeChartOfOneRunAndOfNone) {
    history::StoredRun lone = runOf(4321, 1);
    lone.moment = QDateTime(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC); // the same day in every time zone
    const progress::TimeChart one = progress::timeChart({lone}, history::progressPoints({lone}), 11, 101);
    EXPECT_EQ(one.scale, (Scale{4321, 4322, 1}));
    ASSERT_EQ(one.columns.size(), 1u);
    EXPECT_EQ(one.columns[0], (Column{5, 100, 100, 100, 100, 1, false, 0, 1}));
    EXPECT_EQ(one.firstDate, QStringLiteral("2026/01/02"));
    EXPECT_EQ(one.lastDate, one.firstDate);

    EXPECT_TRUE(chartOf({}, 11, 101).columns.empty());
    EXPECT_TRUE(chartOf(runsOf({{4000, 0}}), 0, 101).columns.empty());
}

TEST(ProgressModel, ARunWithoutAMomentIsDatedByItsDateText) {
    history::StoredRun imported = runOf(4000);
    imported.record.setDateText(QStringLiteral("1998/06/20 22:05:07"));
    imported.imported = true;
    EXPECT_EQ(progress::runDay(imported), QStringLiteral("1998/06/20"));
    imported.record.setDateText(QStringLiteral("98/6/20"));
    EXPECT_EQ(progress::runDay(imported), QStringLiteral("98/6/20"));
}

TEST(ProgressModel, LetterBoxesScaleToBToZWithAApartAndMarkTheSlowest) {
    std::array<history::Spread, history::LetterCount> spreads{};
    spreads[0] = {10, 700, 650, 800}; // A with the reaction to GO
    for (size_t k = 1; k < spreads.size(); ++k)
        spreads[k] = {10, 200, 180, 220};
    spreads[16] = {10, 380, 300, 410}; // Q
    spreads[25] = {};                  // Z without laps
    const std::vector<history::Transition> slowest{{17, 380}, {2, 200}, {3, 200}};

    const progress::LetterChart c = progress::letterChart(spreads, slowest, 61);
    EXPECT_EQ(c.scale, (Scale{0, 600, 200}));
    EXPECT_EQ(c.firstScale, (Scale{0, 800, 200}));
    const progress::LetterBox &a = c.boxes[0];
    EXPECT_TRUE(a.shown);
    EXPECT_EQ(a.q3Row, 0);
    EXPECT_EQ(a.medianRow, 8); // 7.5 rounded away from zero
    EXPECT_EQ(a.q1Row, 11);
    EXPECT_EQ(a.slowRank, 0);
    const progress::LetterBox &q = c.boxes[16];
    EXPECT_EQ(q.q3Row, 19);
    EXPECT_EQ(q.medianRow, 22);
    EXPECT_EQ(q.q1Row, 30);
    EXPECT_EQ(q.slowRank, 1);
    EXPECT_EQ(c.boxes[1].slowRank, 2);
    EXPECT_EQ(c.boxes[2].slowRank, 3);
    EXPECT_EQ(c.boxes[3].slowRank, 0);
    EXPECT_EQ(c.boxes[3].medianRow, 40);
    EXPECT_FALSE(c.boxes[25].shown);

    // Without laps an axis still has one step.
    std::array<history::Spread, history::LetterCount> onlyA{};
    onlyA[0] = {1, 700, 700, 700};
    const progress::LetterChart first = progress::letterChart(onlyA, {}, 61);
    EXPECT_EQ(first.scale, (Scale{0, 1, 1}));
    EXPECT_EQ(first.firstScale, (Scale{0, 800, 200}));
    EXPECT_EQ(progress::letterChart({}, {}, 61).firstScale, (Scale{0, 1, 1}));
}

TEST(ProgressModel, TransitionsNameTheLetterBefore) {
    EXPECT_EQ(progress::transitionText(2), QStringLiteral("A→B"));
    EXPECT_EQ(progress::transitionText(17), QStringLiteral("P→Q"));
    EXPECT_EQ(progress::transitionText(26), QStringLiteral("Y→Z"));
}

namespace {

// A point of the progress line: time, misses, best so far, rolling median.
history::ProgressPoint point(int32_t time, int32_t miss, int32_t best, double median) {
    return {time, miss, best, median};
}

// The column of runs first..first + count − 1; `miss` is the most of them.
Column column(int first, int count, int32_t miss, bool clipped = false) {
    Column c;
    c.first = first;
    c.count = count;
    c.miss = miss;
    c.clipped = clipped;
    return c;
}

QString dateOf(size_t i) {
    return QStringLiteral("2026/03/0%1 12:00:00").arg(i + 1);
}

// A tip per letter, and these letters' (1 = A) as given.
void expectTips(const std::vector<QString> &tips, const std::vector<std::pair<int, QString>> &letters) {
    ASSERT_EQ(tips.size(), static_cast<size_t>(history::LetterCount));
    for (const auto &[letter, tip] : letters)
        EXPECT_EQ(tips[static_cast<size_t>(letter - 1)], tip) << letter;
}

} // namespace

TEST(ProgressTips, TimeChartTipsTellAColumnsRunsAndTheLinesAfterThem) {
    const std::vector<history::ProgressPoint> points{
        point(6000, 1, 6000, 6000),  point(7500, 0, 6000, 6750),   point(5000, 2, 5000, 6000),
        point(16004, 0, 5000, 6750), point(5200, 3, 5000, 6000.4),
    };
    struct {
        const char *what;
        Column column;
        QChar decimalPoint;
        QString tip;
    } cases[] = {
        {"a lone run", column(4, 1, 3), Point,
         QStringLiteral(
             "2026/03/05 12:00:00\nタイム 5.200秒　ミス 3回\n履歴のベスト 5.000秒　直近10回の中央値 6.000秒")},
        {"runs sharing a column: fastest to slowest, the most misses, the lines after the last", column(0, 3, 2), Point,
         QStringLiteral("2026/03/01 12:00:00 から 3 回\nタイム 5.000秒 ～ 7.500秒　ミス 最多2回\n"
                        "履歴のベスト 5.000秒　直近10回の中央値 6.000秒")},
        {"a run above the axis", column(3, 1, 0, true), Point,
         QStringLiteral("2026/03/04 12:00:00\nタイム 16.004秒　ミス 0回\n▲ 目盛りの外（目盛りは12秒まで）\n"
                        "履歴のベスト 5.000秒　直近10回の中央値 6.750秒")},
        {"a column above the axis, in a locale with a decimal comma", column(1, 4, 2, true), QLatin1Char(','),
         QStringLiteral("2026/03/02 12:00:00 から 4 回\nタイム 5,000秒 ～ 16,004秒　ミス 最多2回\n"
                        "▲ 目盛りの外（目盛りは12秒まで）\n履歴のベスト 5,000秒　直近10回の中央値 6,000秒")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        progress::TimeChart chart;
        chart.scale = {4000, 12000, 2000};
        chart.columns = {c.column};
        const std::vector<QString> tips = progress::timeTips(chart, points, dateOf, c.decimalPoint);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0], c.tip);
    }
}

TEST(ProgressTips, TimeChartHasATipForEachColumnAndASummaryOfAll) {
    const std::vector<history::StoredRun> runs = runsOf({{6000, 1}, {5000, 3}, {5500, 0}, {4500, 2}, {4000, 0}});
    const std::vector<history::ProgressPoint> points = history::progressPoints(runs);
    const progress::TimeChart chart = progress::timeChart(runs, points, 3, 21);
    const std::vector<QString> tips = progress::timeTips(chart, points, dateOf, Point);
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_TRUE(tips[0].startsWith(QStringLiteral("2026/03/01 12:00:00 から 2 回\nタイム 5.000秒 ～ 6.000秒")));
    EXPECT_TRUE(tips[1].startsWith(QStringLiteral("2026/03/03 12:00:00 から 2 回\nタイム 4.500秒 ～ 5.500秒")));
    EXPECT_TRUE(tips[2].startsWith(QStringLiteral("2026/03/05 12:00:00\nタイム 4.000秒　ミス 0回")));

    EXPECT_EQ(progress::timeSummary(chart, points, Point),
              QStringLiteral("5回（%1 ～ %2）　タイム 4.000秒 ～ 6.000秒　直近10回の中央値 5.000秒")
                  .arg(chart.firstDate, chart.lastDate));
    EXPECT_EQ(progress::timeSummary({}, {}, Point), QString());
    EXPECT_TRUE(progress::timeTips({}, {}, dateOf, Point).empty());
}

TEST(ProgressTips, LetterTipsGiveTheMedianTheMiddleHalfAndThePlaceAmongTheSlow) {
    std::array<history::Spread, history::LetterCount> spreads{};
    spreads[0] = {5, 514.4, 506.5, 521.5}; // A, rounded to the millisecond
    spreads[1] = {5, 200, 180, 220};
    spreads[16] = {12, 431, 407, 464}; // Q
    const std::vector<history::Transition> slowest{{2, 200}, {17, 431}};
    const std::vector<QString> tips = progress::letterTips(spreads, slowest, QLatin1Char(','));
    expectTips(
        tips,
        {
            {1, QStringLiteral("A（ＧＯ！への反応込み）\n中央値 0,514秒　中央の半分 0,507秒 ～ 0,522秒\n5回の記録")},
            {2, QStringLiteral("A→B\n中央値 0,200秒　中央の半分 0,180秒 ～ 0,220秒\n5回の記録\n遅いつなぎ（1番目）")},
            {17, QStringLiteral("P→Q\n中央値 0,431秒　中央の半分 0,407秒 ～ 0,464秒\n12回の記録\n遅いつなぎ（2番目）")},
            {3, QString()}, // no laps: no tip
            {26, QString()},
        });
}

TEST(ProgressTips, MissTipsGiveEachLettersMissesAndTheKeysPressedForIt) {
    history::MissSummary summary;
    summary.runs = 4;
    summary.perLetter[17] = 6; // R
    summary.perLetter[2] = 1;  // C
    summary.commonest = {{18, 'T', 4}, {3, 'X', 1}, {18, ' ', 2}};
    const std::vector<QString> tips = progress::missTips(summary, Point);
    expectTips(tips, {
                         {18, QStringLiteral("R：ミス 6回（1回あたり 1.50回）\nT を押した：4回\n空白 を押した：2回")},
                         {3, QStringLiteral("C：ミス 1回（1回あたり 0.25回）\nX を押した：1回")},
                         {1, QStringLiteral("A：ミス 0回（1回あたり 0.00回）")},
                     });
    // With no runs there is no rate to divide by.
    EXPECT_EQ(progress::missTips({}, QLatin1Char(','))[0], QStringLiteral("A：ミス 0回（1回あたり 0,00回）"));
}

TEST(ProgressTips, DescriptionsPutATipOnALineAndLeaveOutTheEmpty) {
    struct {
        std::vector<QString> tips;
        QString description;
    } cases[] = {
        {{}, QString()},
        {{QString(), QString()}, QString()},
        {{QStringLiteral("A\nB"), QString(), QStringLiteral("C")}, QStringLiteral("A　B\nC")},
        {{QStringLiteral("x\ny\nz")}, QStringLiteral("x　y　z")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(progress::tipsDescription(c.tips), c.description) << c.description.toStdString();
}

TEST(ProgressTips, UnitsAndRates) {
    EXPECT_EQ(progress::secondsWithUnit(4250, Point), QStringLiteral("4.250秒"));
    EXPECT_EQ(progress::secondsWithUnit(-45, QLatin1Char(',')), QStringLiteral("-0,045秒"));
    EXPECT_EQ(progress::perRunText(0.4, Point), QStringLiteral("0.40"));
    EXPECT_EQ(progress::perRunText(1.5, QLatin1Char(',')), QStringLiteral("1,50"));
}
