// The progress window on the fake desktop: the figures and the painting of the
// runs it is handed, the last-N choice, the CSV export, an empty history, and
// opening it from the ランキング menu on the history beside the data file.
#include "FakePlatform.h"
#include "HistoryStore.h"
#include "Main.h"
#include "Progress.h"
#include "RecordBuilder.h"
#include "RunList.h"
#include "TestFiles.h"
#include "WidgetTest.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

#include <functional>
#include <memory>

class TestProgress : public WidgetTest {
    Q_OBJECT
  private slots:
    void showsTheFiguresAndPaintsTheRunsItIsHanded();
    void runAboveTheAxisIsMarkedAsSuchNotDrawnOnItsTopLine();
    void lastRunsChoiceChangesTheLetterFigures();
    void csvExportWritesTheHistoryThroughTheSaveDialog();
    void legendsAndTooltipsExplainTheCharts();
    void eachChartShowsTheTipUnderTheMouse_data();
    void eachChartShowsTheTipUnderTheMouse();
    void missesPageCountsTheChosenRunsFromTheStore();
    void runsListShowsEveryRunAndSorts();
    void runsListShowsWholeDatesAndSaysWhatItsRankIs();
    void emptyHistorySaysSoInsteadOfDrawing();
    void menuItemOpensTheHistoryBesideTheDataFile();
    void storeProblemIsToldOnceAndTheWindowStillOpens();

  private:
    // Opens the window from the menu, runs `check` on it while it is shown and
    // closes it; true when `check` ran.
    bool whileOpen(const std::function<void(TProgressDlg &)> &check);
};

namespace {

// Run r of five: every letter 150 + 30 r, A 500 + 10 r but 450 in run 1, and five
// letters slower, Q the slowest. Run 0 is the best; run 3 has three misses, run 4 one.
history::StoredRun fiveRunsRun(int r) {
    history::StoredRun run;
    run.record = makeRecord(QStringLiteral("ランク外"), 0, r == 3 ? 3 : r == 4 ? 1 : 0, 150 + 30 * r);
    run.record.lap(1) = r == 1 ? 450 : 500 + 10 * r;
    const int slow[] = {17, 24, 10, 13, 26}; // Q, X, J, M, Z
    for (int i = 0; i < 5; ++i)
        run.record.lap(slow[i]) = 400 - 30 * i + 40 * r;
    for (const int32_t lap : run.record.Lap)
        run.record.Time += lap;
    run.moment = QDateTime(QDate(2026, 3, 1 + r), QTime(12, 0), Qt::UTC);
    return run;
}

std::vector<history::StoredRun> fiveRuns() {
    std::vector<history::StoredRun> runs;
    for (int r = 0; r < 5; ++r)
        runs.push_back(fiveRunsRun(r));
    return runs;
}

// Sixty runs of laps 200 ms and 280 ms in turn: Q 600 ms longer in runs 0..29 and
// 300 ms in 30..49; J 250 ms longer in the newest ten; A 600 ms, 700 in the newest ten.
std::vector<history::StoredRun> sixtyRuns() {
    std::vector<history::StoredRun> runs;
    for (int r = 0; r < 60; ++r) {
        const int32_t lap = r % 2 == 0 ? 200 : 280;
        history::StoredRun run;
        run.record = makeRecord(QStringLiteral("ランク外"), 6000, 0, lap);
        run.record.lap(1) = r < 50 ? 600 : 700;
        run.record.lap(17) = lap + (r < 30 ? 600 : r < 50 ? 300 : 0);
        run.record.lap(10) = lap + (r < 50 ? 0 : 250);
        runs.push_back(run);
    }
    return runs;
}

std::unique_ptr<TProgressDlg> shown(FakePlatform &fake, std::vector<history::StoredRun> runs) {
    auto w = std::make_unique<TProgressDlg>(fake, std::move(runs), nullptr);
    w->show();
    return w;
}

// The colour painted at `at` in `widget`'s coordinates.
QColor pixel(QWidget *widget, QPoint at) {
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)));
}

// Where letter k's box is painted, `row` rows below the plot's top.
QPoint letterPoint(int k, int row) {
    return QPoint(TLetterChart::boxLeft(k) + TLetterChart::BoxWidth / 2, TLetterChart::Plot.top() + row);
}

const QColor Red(255, 0, 0), Blue(0, 0, 255), Grey(128, 128, 128), Maroon(128, 0, 0);

} // namespace

bool TestProgress::whileOpen(const std::function<void(TProgressDlg &)> &check) {
    return whileModal<TProgressDlg>([this] { form->ShowProgress->trigger(); }, check);
}

void TestProgress::showsTheFiguresAndPaintsTheRunsItIsHanded() {
    const std::vector<history::StoredRun> runs = fiveRuns();
    const auto w = shown(*fake, runs);
    QCOMPARE(w->windowTitle(), QStringLiteral("記録の推移"));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->font().pixelSize(), 12);
    QVERIFY(!w->NoRunsNote->isVisible());

    // Best: run 0, 5.2 s. Sum of best: run 0's laps but run 1's A, 50 ms less.
    QCOMPARE(runs[0].record.Time, 5200);
    QCOMPARE(w->HistoryBest->caption(), QStringLiteral("5.200秒"));
    QCOMPARE(w->SumOfBest->caption(), QStringLiteral("5.150秒"));
    QCOMPARE(w->Difference->caption(), QStringLiteral("0.050秒"));
    QCOMPARE(w->RunCount->caption(), QStringLiteral("5回"));
    QCOMPARE(w->AMedian->caption(), QStringLiteral("A：0.520秒（ＧＯ！への反応込み）"));
    QCOMPARE(w->SlowLetters->caption(),
             QStringLiteral("遅いつなぎ：P→Q 0.480　W→X 0.450　I→J 0.420　L→M 0.390　Y→Z 0.360"));
    QCOMPARE(w->LetterRuns->caption(), QStringLiteral("対象：5回"));
    QVERIFY(w->Last10Runs->isChecked());

    // The five slowest boxes red, the others blue, A grey: sampled at each box's
    // bottom row, below the median's line.
    const auto letters =
        progress::letterChart(history::letterSpreads(runs, 10),
                              history::slowTransitions(history::letterLaps(runs, 10), history::letterSpreads(runs, 10)),
                              TLetterChart::Plot.height());
    const struct {
        int letter;
        QColor color;
    } boxes[] = {{1, Grey}, {2, Blue}, {16, Blue}, {17, Red}, {24, Red}, {10, Red}, {13, Red}, {26, Red}, {25, Blue}};
    for (const auto &b : boxes) {
        const progress::LetterBox &box = letters.boxes[static_cast<size_t>(b.letter - 1)];
        QVERIFY2(box.q1Row > box.medianRow + 1, qPrintable(QString::number(b.letter)));
        QCOMPARE(pixel(w->LetterChart, letterPoint(b.letter, box.q1Row)), b.color);
    }

    // Time chart: the misses in the strip on a scale of the most (run 3's three),
    // the best line red from run 1 on, a square on run 2's time.
    const auto chart =
        progress::timeChart(runs, history::progressPoints(runs), TTimeChart::Inner.width(), TTimeChart::Inner.height());
    const QRect plot = TTimeChart::Inner;
    const progress::Column &c1 = chart.columns[1], &c2 = chart.columns[2], &c3 = chart.columns[3],
                           &c4 = chart.columns[4];
    const int base = TTimeChart::MissTop + TTimeChart::MissHeight;
    QCOMPARE(pixel(w->TimeChart, QPoint(plot.left() + c3.x, base - 1)), Maroon);
    QCOMPARE(pixel(w->TimeChart, QPoint(plot.left() + c3.x, TTimeChart::MissTop)), Maroon); // the full strip
    QCOMPARE(pixel(w->TimeChart, QPoint(plot.left() + c4.x, base - 3)), Maroon);            // one of three: 3 of 10 px
    QVERIFY(pixel(w->TimeChart, QPoint(plot.left() + c4.x, base - 4)) != Maroon);
    QVERIFY(pixel(w->TimeChart, QPoint(plot.left() + c2.x, base - 1)) != Maroon);
    const int between = plot.left() + (c1.x + c2.x) / 2;
    QCOMPARE(c1.bestRow, c2.bestRow);
    QVERIFY(pixel(w->TimeChart, QPoint(between, plot.top() + c1.bestRow)) == Red ||
            pixel(w->TimeChart, QPoint(between, plot.top() + c1.bestRow - 1)) == Red);
    QVERIFY(std::abs(c2.top - c2.medianRow) > 3);
    QCOMPARE(pixel(w->TimeChart, QPoint(plot.left() + c2.x + 1, plot.top() + c2.top + 1)), Blue);

    // The first and the newest run's squares are whole inside the frame: their four corners.
    for (const progress::Column *c : {&chart.columns.front(), &chart.columns.back()})
        for (const QPoint corner : {QPoint(-2, -2), QPoint(2, -2), QPoint(-2, 2), QPoint(2, 2)})
            QCOMPARE(pixel(w->TimeChart, QPoint(plot.left() + c->x, plot.top() + c->top) + corner), Blue);
}

void TestProgress::runAboveTheAxisIsMarkedAsSuchNotDrawnOnItsTopLine() {
    // A first run of 16.004 s, then nine of about 5 s: the axis ends at 12 s.
    std::vector<history::StoredRun> runs(10);
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].record =
            makeRecord(QStringLiteral("ランク外"), i == 0 ? 16004 : 5000 + 10 * static_cast<int>(i), 0, 190);
        runs[i].moment = QDateTime(QDate(2026, 3, 1 + static_cast<int>(i)), QTime(12, 0), Qt::UTC);
    }
    const auto w = shown(*fake, runs);
    const auto chart =
        progress::timeChart(runs, history::progressPoints(runs), TTimeChart::Inner.width(), TTimeChart::Inner.height());
    QCOMPARE(chart.scale.high, 12000);
    const QRect frame = TTimeChart::Plot, plot = TTimeChart::Inner;
    const int x0 = plot.left() + chart.columns[0].x, x1 = plot.left() + chart.columns[1].x;
    // A triangle on the top edge, wider than a run's square, and no square there.
    QCOMPARE(pixel(w->TimeChart, QPoint(x0, frame.top() + 3)), Blue);
    QCOMPARE(pixel(w->TimeChart, QPoint(x0 - 2, frame.top() + 6)), Blue);
    QCOMPARE(pixel(w->TimeChart, QPoint(x0 + 3, frame.top() + 6)), Blue);
    QVERIFY(pixel(w->TimeChart, QPoint(x0 - 2, frame.top() + 2)) != Blue); // a square's corner
    // The best so far was 16 s until run 1: no red line along the 12 s line before it.
    for (int x = x0; x < x1; ++x)
        for (int y = frame.top() + 1; y <= plot.top() + 2; ++y)
            QVERIFY2(pixel(w->TimeChart, QPoint(x, y)) != Red, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    // From run 1 on it is drawn, at its time.
    const progress::Column &c1 = chart.columns[1];
    QVERIFY(pixel(w->TimeChart, QPoint(x1 + 2, plot.top() + c1.bestRow)) == Red ||
            pixel(w->TimeChart, QPoint(x1 + 2, plot.top() + c1.bestRow - 1)) == Red);
    // The tooltip gives the time and says the run is beyond the axis; a run on it does not.
    const QString tip = w->TimeChart->tipAt(QPoint(x0, frame.top() + 4));
    QVERIFY2(tip.contains(QStringLiteral("タイム 16.004秒")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("目盛りの外（目盛りは12秒まで）")), qPrintable(tip));
    QVERIFY(!w->TimeChart->tipAt(QPoint(x1, plot.top() + c1.top)).contains(QStringLiteral("目盛りの外")));
    QVERIFY(w->RunLegend->toolTip().contains(QStringLiteral("▲")));
}

void TestProgress::lastRunsChoiceChangesTheLetterFigures() {
    const std::vector<history::StoredRun> runs = sixtyRuns();
    const auto w = shown(*fake, runs);
    struct {
        QRadioButton *button;
        int lastRuns;
        QString count, a, slow;
        std::vector<std::pair<int, QColor>> boxes; // letters whose laps spread, and their color
    } cases[] = {
        {w->Last10Runs,
         10,
         QStringLiteral("対象：10回"),
         QStringLiteral("0.700"),
         QStringLiteral("I→J 0.490"),
         {{17, Blue}, {10, Red}, {15, Blue}}},
        {w->Last50Runs,
         50,
         QStringLiteral("対象：50回"),
         QStringLiteral("0.600"),
         QStringLiteral("P→Q 0.580"),
         {{17, Red}, {15, Blue}}},
        {w->AllRuns,
         0,
         QStringLiteral("対象：60回"),
         QStringLiteral("0.600"),
         QStringLiteral("P→Q 0.690"),
         {{17, Red}, {15, Blue}}},
        {w->Last10Runs,
         10,
         QStringLiteral("対象：10回"),
         QStringLiteral("0.700"),
         QStringLiteral("I→J 0.490"),
         {{17, Blue}, {10, Red}, {15, Blue}}}, // and back
    };
    for (const auto &c : cases) {
        c.button->click();
        QCOMPARE(w->LetterRuns->caption(), c.count);
        QCOMPARE(w->AMedian->caption(), QStringLiteral("A：%1秒（ＧＯ！への反応込み）").arg(c.a));
        QCOMPARE(w->SlowLetters->caption(), QStringLiteral("遅いつなぎ：") + c.slow);
        // The boxes sampled on their top rows, above the median's line.
        const auto chart =
            progress::letterChart(history::letterSpreads(runs, c.lastRuns), {}, TLetterChart::Plot.height());
        for (const auto &[letter, color] : c.boxes) {
            const progress::LetterBox &box = chart.boxes[static_cast<size_t>(letter - 1)];
            QVERIFY2(box.q3Row < box.medianRow - 1, qPrintable(QString::number(letter)));
            QCOMPARE(pixel(w->LetterChart, letterPoint(letter, box.q3Row)), color);
            QCOMPARE(pixel(w->LetterChart, letterPoint(letter, box.medianRow)), QColor(Qt::black));
        }
    }
}

void TestProgress::legendsAndTooltipsExplainTheCharts() {
    const std::vector<history::StoredRun> runs = fiveRuns();
    const auto w = shown(*fake, runs);
    // Each legend entry says what its mark is; the slow rule is stated with its numbers.
    QVERIFY(w->SlowLegend->toolTip().contains(QStringLiteral("5回以上")));
    QVERIFY(w->SlowLegend->toolTip().contains(QStringLiteral("10ミリ秒以上かつ10％以上")));
    QCOMPARE(w->SlowSwatch->toolTip(), w->SlowLegend->toolTip());
    QVERIFY(w->ALegend->toolTip().contains(QStringLiteral("ＧＯ！")));
    QVERIFY(w->BoxLegend->toolTip().contains(QStringLiteral("四分位")));
    QVERIFY(w->MedianLegend->toolTip().contains(QStringLiteral("中央値")));
    for (QWidget *l : {static_cast<QWidget *>(w->RunLegend), static_cast<QWidget *>(w->BestLegend),
                       static_cast<QWidget *>(w->RecentMedianLegend), static_cast<QWidget *>(w->MissLegend)})
        QVERIFY(!l->toolTip().isEmpty());
    // The two bests are told apart, and the sum of best has its Japanese name.
    QCOMPARE(w->HistoryBestTitle->caption(), QStringLiteral("履歴のベスト："));
    QVERIFY(w->HistoryBestTitle->toolTip().contains(QStringLiteral("ランキングの1位とは別")));
    QVERIFY(w->BestLegend->toolTip().contains(QStringLiteral("ランキングの1位とは別")));
    QCOMPARE(w->SumOfBestTitle->caption(), QStringLiteral("ベストラップの合計："));
    QVERIFY(!w->DifferenceTitle->toolTip().contains(QStringLiteral("sum of best")));

    // A mark's tooltip: its run's date, time and misses, and the lines' figures there.
    const auto chart =
        progress::timeChart(runs, history::progressPoints(runs), TTimeChart::Inner.width(), TTimeChart::Inner.height());
    const progress::Column &c3 = chart.columns[3];
    const QPoint mark(TTimeChart::Inner.left() + c3.x, TTimeChart::Inner.top() + c3.top);
    const QString tip = w->TimeChart->tipAt(mark + QPoint(2, 0));
    QVERIFY2(tip.contains(runs[3].record.dateText()), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("タイム %1秒").arg(runs[3].record.Time / 1000.0, 0, 'f', 3)), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("ミス 3回")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("履歴のベスト 5.200秒")), qPrintable(tip));
    QCOMPARE(w->TimeChart->tipAt(mark + QPoint(0, 1000)), QString());
    QCOMPARE(w->TimeChart->tipAt(QPoint(TTimeChart::Inner.left() + (c3.x + chart.columns[2].x) / 2, mark.y())),
             QString()); // between two runs
    // Shown through the widget's tooltip event.
    QHelpEvent help(QEvent::ToolTip, mark, w->TimeChart->mapToGlobal(mark));
    QApplication::sendEvent(w->TimeChart, &help);
    QTRY_COMPARE(QToolTip::text(), tip);
    QToolTip::hideText();

    // A box's tooltip: its transition, median and middle half, and its place among the slow.
    const QString q = w->LetterChart->tipAt(letterPoint(17, 10));
    QVERIFY2(q.contains(QStringLiteral("P→Q")), qPrintable(q));
    QVERIFY2(q.contains(QStringLiteral("中央値 0.480秒")), qPrintable(q));
    QVERIFY2(q.contains(QStringLiteral("0.440秒 ～ 0.520秒")), qPrintable(q));
    QVERIFY2(q.contains(QStringLiteral("遅いつなぎ（1番目）")), qPrintable(q));
    QVERIFY(!w->LetterChart->tipAt(letterPoint(2, 10)).contains(QStringLiteral("遅いつなぎ")));
    QVERIFY(w->LetterChart->tipAt(letterPoint(1, 10)).contains(QStringLiteral("ＧＯ！")));
}

void TestProgress::eachChartShowsTheTipUnderTheMouse_data() {
    QTest::addColumn<QString>("chart");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("tip"); // a part of it; empty: none shown
    const std::vector<history::StoredRun> runs = fiveRuns();
    const auto chart =
        progress::timeChart(runs, history::progressPoints(runs), TTimeChart::Inner.width(), TTimeChart::Inner.height());
    const progress::Column &c3 = chart.columns[3];
    const QPoint mark(TTimeChart::Inner.left() + c3.x, TTimeChart::Inner.top() + c3.top);
    const int missMid = (TMissChart::Plot.top() + TMissChart::Plot.bottom()) / 2;
    QTest::newRow("a run's mark") << "TimeChart" << mark + QPoint(3, 0) << QStringLiteral("ミス 3回");
    QTest::newRow("beside it") << "TimeChart" << mark + QPoint(4, 0) << QString();
    QTest::newRow("a box") << "LetterChart" << letterPoint(17, 10) << QStringLiteral("P→Q");
    QTest::newRow("A's box, on its letter")
        << "LetterChart" << QPoint(TLetterChart::boxLeft(1) - 2, TLetterChart::Plot.bottom() + 19)
        << QStringLiteral("ＧＯ！");
    QTest::newRow("between A and B") << "LetterChart"
                                     << QPoint(TLetterChart::boxLeft(1) + TLetterChart::BoxWidth + 2, 50) << QString();
    QTest::newRow("a bar's column") << "MissChart" << QPoint(TMissChart::barLeft(18) - 3, missMid)
                                    << QStringLiteral("R：ミス 0回");
    QTest::newRow("below the letters") << "MissChart" << QPoint(TMissChart::barLeft(18), TMissChart::Plot.bottom() + 20)
                                       << QString();
}

void TestProgress::eachChartShowsTheTipUnderTheMouse() {
    QFETCH(QString, chart);
    QFETCH(QPoint, at);
    QFETCH(QString, tip);
    const auto w = shown(*fake, fiveRuns());
    auto *c = w->findChild<TChart *>(chart);
    QVERIFY(c);
    w->Pages->setCurrentWidget(c->parentWidget());
    const QString text = c->tipAt(at);
    QVERIFY2(tip.isEmpty() ? text.isEmpty() : text.contains(tip), qPrintable(text));
    // Through the widget's own tooltip event: shown, or the event left to others.
    QHelpEvent help(QEvent::ToolTip, at, c->mapToGlobal(at));
    QApplication::sendEvent(c, &help);
    QCOMPARE(help.isAccepted(), !tip.isEmpty());
    if (!tip.isEmpty())
        QCOMPARE(QToolTip::text(), text);
    QToolTip::hideText();
}

void TestProgress::missesPageCountsTheChosenRunsFromTheStore() {
    historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
    QVERIFY(store.open(Ranking));
    // Fifteen runs: the oldest five miss R for t three times each; the newest ten
    // miss C for x once, and the newest R for T.
    for (int r = 0; r < 15; ++r) {
        historydb::FinishedRun run;
        run.record = fiveRunsRun(r % 5).record;
        run.moment = QDateTime(QDate(2026, 4, 1), QTime(10, r), Qt::UTC);
        if (r < 5)
            run.misses = {{18, 't', 1000}, {18, 't', 1100}, {18, 't', 1200}};
        else
            run.misses = {{3, 'x', 300}};
        if (r == 14)
            run.misses.push_back({18, 'T', 2000});
        run.record.Miss = static_cast<int32_t>(run.misses.size());
        QVERIFY(store.append(run, Ranking));
    }
    const auto w = std::make_unique<TProgressDlg>(*fake, store.runs().value(), nullptr, &store);
    w->show();
    w->Pages->setCurrentWidget(w->MissesPage);
    QVERIFY(w->Last10Runs->isVisible()); // the last-N choice applies here

    struct {
        QRadioButton *button;
        QString total, first;
        int c, r;
    } cases[] = {
        {w->Last10Runs, QStringLiteral("対象：10回　ミス 11回（1回あたり 1.10回）"),
         QStringLiteral("1. C→X　10回（1回あたり 1.00回）"), 10, 1},
        {w->AllRuns, QStringLiteral("対象：15回　ミス 26回（1回あたり 1.73回）"),
         QStringLiteral("1. R→T　16回（1回あたり 1.07回）"), 10, 16},
    };
    for (const auto &c : cases) {
        c.button->click();
        QCOMPARE(w->MissTotal->caption(), c.total);
        QCOMPARE(w->CommonMisses->text().section(QLatin1Char('\n'), 0, 0), c.first);
        QVERIFY(w->NoMissRecord->caption().isEmpty());
        // The bars: C's and R's in proportion, on the same scale; none for a letter without misses.
        QVERIFY((w->MissChart->barTop(3) < w->MissChart->barTop(18)) == (c.c > c.r));
        QCOMPARE(w->MissChart->barTop(1), TMissChart::Plot.bottom() + 1);
        const int mid = (w->MissChart->barTop(18) + TMissChart::Plot.bottom()) / 2;
        QCOMPARE(pixel(w->MissChart, QPoint(TMissChart::barLeft(18) + 5, mid)), Maroon);
        const QString tip = w->MissChart->tipAt(QPoint(TMissChart::barLeft(18) + 5, mid));
        QVERIFY2(tip.contains(QStringLiteral("R：ミス %1回").arg(c.r)), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("T を押した：%1回").arg(c.r)), qPrintable(tip));
    }

    // The export lists each run's misses after its laps.
    const QString path = dir->path(QStringLiteral("runs.csv"));
    fake->answer(true, path);
    w->CsvButton->click();
    const QList<QByteArray> lines = dir->read(QStringLiteral("runs.csv")).split('\n');
    QVERIFY(lines[0].contains(",Z,miss_keys"));
    QVERIFY(lines.at(1).endsWith(",R>t@1000 R>t@1100 R>t@1200\r"));
    QVERIFY(lines.at(15).endsWith(",C>x@300 R>T@2000\r"));

    // Without a store: the page says it has no misses to show.
    const auto bare = shown(*fake, fiveRuns());
    QCOMPARE(bare->NoMissRecord->caption(), QStringLiteral("ミスの記録を読めませんでした。"));
}

void TestProgress::runsListShowsEveryRunAndSorts() {
    std::vector<history::StoredRun> runs = fiveRuns();
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].id = static_cast<qint64>(i) + 1;
        runs[i].record.setDateText(QStringLiteral("2026/03/0%1 21:00:00").arg(i + 1));
    }
    const auto w = shown(*fake, runs);
    w->Pages->setCurrentWidget(w->RunsPage);
    QVERIFY(!w->Last10Runs->isVisible()); // no last-N here
    const QAbstractItemModel *m = w->RunsList->model();
    QCOMPARE(m->rowCount(), 5);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("2026/03/05 21:00:00")); // newest first
    QVERIFY(w->currentRun());
    QCOMPARE(w->currentRun()->id, 5); // the newest run is chosen at first
    // A click on the time header sorts by time, the fastest first; the chosen run stays chosen.
    QTest::mouseClick(w->RunsList->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w->RunsList->horizontalHeader()->sectionViewportPosition(1) + 10, 5));
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("5.200"));
    QCOMPARE(w->currentRun()->id, 5);
    QCOMPARE(w->RunsList->currentIndex().row(), 4);
}

void TestProgress::runsListShowsWholeDatesAndSaysWhatItsRankIs() {
    // Dates as the game writes them in Japanese, with a late time; run 4 took rank 1.
    std::vector<history::StoredRun> runs = fiveRuns();
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i].record.setDateText(QStringLiteral("2026/12/2%1 23時59分58秒").arg(i));
    runs[4].rank = 1;
    const auto w = shown(*fake, runs);
    w->Pages->setCurrentWidget(w->RunsPage);
    const QHeaderView *header = w->RunsList->horizontalHeader();
    const QFontMetrics metrics = w->RunsList->fontMetrics();
    // Every date whole in its column, with the margins a cell draws its text inside.
    for (const history::StoredRun &r : runs)
        QVERIFY2(metrics.horizontalAdvance(r.record.dateText()) + 8 <= header->sectionSize(RunListModel::DateColumn),
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(header->sectionSize(RunListModel::DateColumn))
                                .arg(r.record.dateText())));
    // The name column keeps room for a name of eight full-width letters, and the
    // columns fit the list without a scroll bar across.
    QVERIFY(header->sectionSize(RunListModel::NameColumn) >= metrics.horizontalAdvance(QString(8, QChar(u'あ'))) + 8);
    QVERIFY(!w->RunsList->horizontalScrollBar()->isVisible());
    // The rank is the one the run took when it was played, which its header and cells say.
    const QAbstractItemModel *m = w->RunsList->model();
    const QString headerTip = m->headerData(RunListModel::RankColumn, Qt::Horizontal, Qt::ToolTipRole).toString();
    QVERIFY2(headerTip.contains(QStringLiteral("記録されたとき")), qPrintable(headerTip));
    QCOMPARE(m->index(0, RunListModel::RankColumn).data().toString(), QStringLiteral("1位"));
    QCOMPARE(m->index(0, RunListModel::RankColumn).data(Qt::ToolTipRole).toString(), headerTip);
    // The lines under the letter chart explain themselves as the legend does.
    w->Pages->setCurrentWidget(w->TimesPage);
    QVERIFY(w->SlowLetters->toolTip().contains(QStringLiteral("10ミリ秒以上かつ10％以上")));
    QVERIFY(w->SlowLetters->toolTip().contains(QStringLiteral("5回")));
    QVERIFY(!w->AMedian->toolTip().isEmpty());
    QVERIFY(!w->LetterRuns->toolTip().isEmpty());
}

void TestProgress::csvExportWritesTheHistoryThroughTheSaveDialog() {
    std::vector<history::StoredRun> runs = fiveRuns();
    runs[0].record.setName(QStringLiteral("=たろう"));
    runs[0].name = QStringLiteral("=たろう");
    runs[0].rank = 1;
    const auto w = shown(*fake, runs);
    const QString path = dir->path(QStringLiteral("runs.csv"));

    fake->answer(false); // Cancel: nothing written, nothing said
    w->CsvButton->click();
    QVERIFY(!QFile::exists(path));
    QVERIFY(fake->messages().empty());

    fake->answer(true, path);
    w->CsvButton->click();
    QCOMPARE(dir->read(QStringLiteral("runs.csv")), history::csvText(runs));
    QVERIFY(dir->read(QStringLiteral("runs.csv")).startsWith(history::csvText({}))); // the header line first
    const FakePlatform::Dialog &asked = fake->dialogs.at(fake->dialogs.size() - 2);  // before the message
    QCOMPARE(asked.kind, FakePlatform::Dialog::SaveFile);
    QCOMPARE(asked.file.filter, QStringLiteral("CSVﾌｧｲﾙ(*.csv)|*.csv"));
    QCOMPARE(asked.file.defaultSuffix, QStringLiteral("csv"));
    QVERIFY(asked.file.confirmOverwrite);
    QCOMPARE(asked.owner, w.get());
    QCOMPARE(fake->messages(), std::vector<QString>{QStringLiteral("記録の書き出しが完了しました。")});

    // A place that cannot be written: the box names it, no file appears.
    const QString nowhere = dir->path(QStringLiteral("no such folder/runs.csv"));
    fake->answer(true, nowhere);
    w->CsvButton->click();
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY(fake->errors()[0].startsWith(nowhere + QLatin1Char('\n')));
    QVERIFY(!QFile::exists(nowhere));
}

void TestProgress::emptyHistorySaysSoInsteadOfDrawing() {
    const auto w = shown(*fake, {});
    QVERIFY(w->NoRunsNote->isVisible());
    QCOMPARE(w->NoRunsNote->caption(), QStringLiteral("まだ記録がありません。"));
    QVERIFY(!w->TimeChart->isVisible());
    QVERIFY(!w->LetterChart->isVisible());
    for (QWidget *c : {static_cast<QWidget *>(w->Last10Runs), static_cast<QWidget *>(w->Last50Runs),
                       static_cast<QWidget *>(w->AllRuns), static_cast<QWidget *>(w->CsvButton)})
        QVERIFY(!c->isEnabled());
    QVERIFY(w->CloseButton->isEnabled());
    QCOMPARE(w->RunCount->caption(), QStringLiteral("0回"));
    QCOMPARE(w->SlowLetters->caption(), QString());
    // Where the chart's white plot would be, the page's face.
    QCOMPARE(pixel(w->TimesPage, w->TimeChart->geometry().topLeft() + TTimeChart::Plot.center()),
             pixel(w->TimesPage, QPoint(3, 300)));

    // Runs whose letters have no laps at all: the figures say so instead of a sum.
    history::StoredRun blank;
    blank.record = makeRecord(QStringLiteral("ランク外"), 5000, 0, 0);
    const auto lapless = shown(*fake, {blank});
    QCOMPARE(lapless->HistoryBest->caption(), QStringLiteral("5.000秒"));
    QCOMPARE(lapless->SumOfBest->caption(), QStringLiteral("－"));
    QCOMPARE(lapless->Difference->caption(), QStringLiteral("－"));
}

void TestProgress::menuItemOpensTheHistoryBesideTheDataFile() {
    {
        historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
        QVERIFY(store.open(Ranking));
        for (int r = 0; r < 3; ++r) {
            historydb::FinishedRun run;
            run.record = fiveRunsRun(r).record;
            run.moment = fiveRunsRun(r).moment;
            QVERIFY(store.append(run, Ranking));
        }
    }
    historydb::HistoryStore reader(dir->path(historydb::HistoryFileName));
    QVERIFY(reader.open(Ranking));
    const std::vector<history::StoredRun> stored = reader.runs().value();
    QVERIFY(stored.size() >= 3);

    form = std::make_unique<TForm1>(*fake);
    QVERIFY(form->Show1->actions().contains(form->ShowProgress));
    QCOMPARE(form->Show1->actions().indexOf(form->ShowProgress),
             form->Show1->actions().indexOf(form->ProgressSeparator) + 1);
    QPointer<TProgressDlg> seen;
    QVERIFY(whileOpen([&](TProgressDlg &w) {
        seen = &w;
        QVERIFY(w.isModal() || QApplication::activeModalWidget() == &w);
        QCOMPARE(w.parentWidget(), form.get());
        QCOMPARE(w.RunCount->caption(), QStringLiteral("%1回").arg(stored.size()));
        QCOMPARE(w.SumOfBest->caption(),
                 QStringLiteral("%1秒").arg(history::sumOfBest(stored).sum / 1000.0, 0, 'f', 3));
    }));
    QVERIFY(seen.isNull()); // destroyed once closed
    QVERIFY(fake->errors().empty());
}

void TestProgress::storeProblemIsToldOnceAndTheWindowStillOpens() {
    const QByteArray notADatabase(4096, 'x');
    dir->write(historydb::HistoryFileName, notADatabase);
    form = std::make_unique<TForm1>(*fake);
    QVERIFY(whileOpen([](TProgressDlg &w) {
        QVERIFY(w.NoRunsNote->isVisible());
        QCOMPARE(w.RunCount->caption(), QStringLiteral("0回"));
    }));
    // The game's one question about a damaged history names the file; unanswered it
    // is "No", so the file stays and nothing more is said when the window opens.
    QCOMPARE(fake->dialogs.size(), 1u);
    QCOMPARE(fake->dialogs[0].kind, FakePlatform::Dialog::Question);
    QVERIFY(fake->dialogs[0].text.contains(dir->path(historydb::HistoryFileName)));
    QVERIFY(fake->errors().empty());
    QCOMPARE(dir->read(historydb::HistoryFileName), notADatabase); // left as it was
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
