/*
 * Builds the progress window on a fixed pixel layout, fills it from the runs it is handed, and
 * answers its buttons. Construction runs in two stages: the widgets are created and connected
 * first, then the figures are written into them, ending with a radio button being checked, which
 * draws the letter and miss pages through its signal. Choosing another last-N button repeats just
 * that last step. The run list goes its own way: its current row is turned back into a run for the
 * graph and ghost buttons. The misses come from the store, while times, laps and dates come from
 * the run book.
 */
#include "Progress.h"

#include "Colors.h"
#include "DateText.h"
#include "FileErrorText.h"
#include "FileReplace.h"
#include "Fonts.h"
#include "Graph.h"
#include "Platform.h"

#include "HistoryFiles.h"
#include "HistoryStore.h"
#include "RunList.h"

#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>

#include <memory>
#include <tuple>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ClientWidth = 561;
constexpr int PageHeight = 408; // every page: the two charts and their figures

// The last-N choices of the radio buttons, in their order.
constexpr int LastRuns[] = {10, 50, 0};

// A page's heading, in bold at the left margin.
controls::TLabel *title(QWidget *page, const char *name, int top, const QString &caption) {
    // The caller passes y alone; the left edge is 8, the same as that of the bevels under the
    // headings.
    controls::TLabel *l = controls::label(page, name, 8, top, caption);
    l->setFont(controls::uiFont(12, true));
    return l;
}

} // namespace

// Wraps the loaded runs in a RunBook and delegates, so both ways of opening the window share one
// construction path.
TProgressDlg::TProgressDlg(platform::Platform &platform, std::vector<history::StoredRun> runs, QWidget *owner,
                           historydb::HistoryStore *store)
    : TProgressDlg(platform, history::RunBook(std::move(runs)), owner, store) {}

// The platform and the store are kept as a reference and a plain pointer, so both must outlive the
// window. A null store is allowed and leaves the miss figures at zero. front() needs the locale's
// decimal point to be a non-empty text; just its first character is kept.
TProgressDlg::TProgressDlg(platform::Platform &platform, history::RunBook runs, QWidget *owner,
                           historydb::HistoryStore *store)
    : QDialog(owner), platform_(platform), runs_(std::move(runs)), store_(store),
      decimalPoint_(platform.locale().decimalPoint().front()) {
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(tr("記録の推移"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(controls::uiFont(12));
    controls::useDesignFace(this);

    // The order matters: showFigures() writes into the widgets and sets off signals that
    // createComponents() connects, and centring needs the size that createComponents() fixes at
    // its end.
    createComponents();
    showFigures();

    controls::centerOnScreen(this);
}

// Qt deletes the widgets and the list model as children, but that happens in the base class
// destructor, after runs_ and the other members are gone. A child's destructor must therefore not
// reach back into them.
TProgressDlg::~TProgressDlg() = default;

// Places everything at fixed coordinates. The pages come first because the height of the tab
// widget decides `bottom`, from which the figures, the buttons and the window's own height are
// measured.
void TProgressDlg::createComponents() {
    using controls::label;
    auto radio = [this](const char *name, const QRect &geometry, const QString &caption) {
        // The dialog is the parent of the three buttons, which makes them siblings. Qt lets just
        // one of a group of sibling radio buttons be on, so no button group is needed.
        auto *r = new QRadioButton(caption, this);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(geometry);
        return r;
    };
    // A legend entry on the row at `top`: NameSwatch in one color, NameLegend
    // just right of it, and one tooltip for both.
    auto legend = [](QWidget *parent, controls::TShape *&swatch, controls::TLabel *&text, const char *name,
                     const QRect &at, const QColor &color, int top, const QString &caption, const QString &tip) {
        // The swatch and text parameters are references to the dialog's members, so the call
        // itself fills them in. For "Run" the object names become RunSwatch and RunLegend, and the
        // text starts at 232 + 9 + 3 = 244.
        const QString n = QString::fromLatin1(name);
        swatch = controls::shape(parent, n + QStringLiteral("Swatch"), at, color, color);
        text = controls::label(parent, n + QStringLiteral("Legend"), at.x() + at.width() + 3, top, caption);
        swatch->setToolTip(tip);
        text->setToolTip(tip);
    };
    // A figure below the pages: NameTitle at `left`, its value Name ending at `right`.
    auto figure = [this](controls::TLabel *&title, controls::TLabel *&value, const char *name, int left, int right,
                         int top, const QString &caption, const QString &tip) {
        // The title grows rightwards from `left` and the value is anchored at its right edge, so a
        // longer value grows towards its title and the right edges stay aligned.
        const QString n = QString::fromLatin1(name);
        title = controls::label(this, n + QStringLiteral("Title"), left, top, caption);
        value = controls::rightLabel(this, n, right, top);
        title->setToolTip(tip);
        value->setToolTip(tip);
    };

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setDocumentMode(false);
    TimesPage = new QWidget;
    TimesPage->setObjectName(QStringLiteral("TimesPage"));
    // This is the one page given a minimum size, 557 by 408. The tab widget's minimumSizeHint()
    // takes it into account below, and that is how the page height reaches the window's height.
    TimesPage->setMinimumSize(ClientWidth - 4, PageHeight);
    QWidget *const t = TimesPage;

    TimesTitle = title(t, "TimesTitle", 4, tr("タイムの推移（秒）"));
    legend(t, RunSwatch, RunLegend, "Run", QRect(232, 7, 9, 9), controls::clBlue, 4, tr("各回"),
           tr("各回のタイム。\n回が詰まっているところは、縦の帯が速い回から遅い回までを示します。\n"
              "目盛りより遅い回は上の端の▲で、そのタイムを添えて示します。"));
    // The swatch has its own y because its shape differs by entry: a 9-pixel square starts at 7
    // and a 2-pixel line at 10, and both then sit at about mid-height of the text that starts at
    // 4.
    legend(t, BestSwatch, BestLegend, "Best", QRect(284, 10, 13, 2), controls::clRed, 4, tr("ベスト更新"),
           tr("その回までの履歴のベスト（履歴で最も速いタイム）。\nランキングの1位とは別です。"));
    legend(t, RecentMedianSwatch, RecentMedianLegend, "RecentMedian", QRect(372, 10, 13, 2), controls::clGreen, 4,
           tr("直近10回の中央値"), tr("その回を含む直近10回のタイムの中央値"));
    legend(t, MissSwatch, MissLegend, "Miss", QRect(500, 7, 9, 9), controls::clMaroon, 4, tr("ミス"),
           tr("各回のミスの数。\n帯の高さいっぱいが、左に書いた回数です。"));
    // The bevel surrounds the chart with 2 pixels on each side: 545 by 180 at (8, 22) around 541
    // by 176 at (10, 24). Moving or resizing one means changing the other.
    TimeBevel = new controls::TBevel(QStringLiteral("TimeBevel"), QRect(8, 22, 545, 180), t);
    TimeChart = new TTimeChart(QStringLiteral("TimeChart"), QRect(10, 24, 541, 176), t);
    TimeChart->setAccessibleName(tr("タイムの推移"));
    NoRunsNote = label(t, "NoRunsNote", 0, 104, tr("まだ記録がありません。"));
    // Centred by hand from the label's width, so this has to be repeated whenever the caption
    // changes, as historyUnreadable() does.
    NoRunsNote->move((ClientWidth - NoRunsNote->width()) / 2, NoRunsNote->y());

    LettersTitle = title(t, "LettersTitle", 210, tr("キーごとのラップ（秒）"));
    legend(t, BoxSwatch, BoxLegend, "Box", QRect(232, 213, 9, 9), controls::clBlue, 210, tr("中央の半分"),
           tr("箱：そのキーのラップの中央の半分（第1四分位から第3四分位まで）"));
    legend(t, MedianSwatch, MedianLegend, "Median", QRect(316, 216, 13, 2), controls::clBlack, 210, tr("中央値"),
           tr("横線：そのキーのラップの中央値"));
    legend(t, ASwatch, ALegend, "A", QRect(384, 213, 9, 9), controls::clGray, 210, tr("A（別の目盛り）"),
           tr("A のラップは「ＧＯ！」への反応を含むため、ほかのキーよりずっと長くなります。\n"
              "ほかのキーが見やすいよう、A だけ左の別の目盛りで描きます。"));
    // The thresholds in the tip come from the analysis constants, so the text follows when they
    // change. The share is rounded, not cut off: 0.29 * 100 is slightly below 29 in floating point
    // and would otherwise read 28.
    legend(t, SlowSwatch, SlowLegend, "Slow", QRect(484, 213, 9, 9), controls::clRed, 210, tr("遅い"),
           tr("赤：遅いつなぎ。\n同じ回のほかのつなぎより遅い回が、偶然とは言えないほど多く、\n"
              "その回の中ほどのつなぎとの差が、各回の差の中央値で%1ミリ秒以上かつ%2％以上のもの。\n"
              "遅い順に5つまで、対象が%3回以上のときだけ。")
               .arg(history::MinSlowMs)
               .arg(std::lround(history::MinSlowShare * 100))
               .arg(history::MinRunsForSlow));
    LetterBevel = new controls::TBevel(QStringLiteral("LetterBevel"), QRect(8, 228, 545, 176), t);
    LetterChart = new TLetterChart(QStringLiteral("LetterChart"), QRect(10, 230, 541, 132), t);
    LetterChart->setAccessibleName(tr("キーごとのラップ"));
    // Created without text; ShowLetters() writes this caption and the two after it each time the
    // last-N choice changes.
    AMedian = label(t, "AMedian", 16, 364, QString());
    AMedian->setToolTip(tr("A のラップの中央値。「ＧＯ！」が出てから A を押すまでの時間です。"));
    SlowLetters = label(t, "SlowLetters", 16, 382, QString());
    SlowLetters->setToolTip(tr("遅いつなぎ（グラフの赤）と、そのラップの中央値（秒）。遅い順に5つまで。\n"
                               "どれも、同じ回のほかのつなぎより遅い回が偶然とは言えないほど多く、\n"
                               "その回の中ほどのつなぎより%1ミリ秒以上かつ%2％以上遅いもの。\n"
                               "対象が%3回になるまでは判定しません。")
                                .arg(history::MinSlowMs)
                                .arg(std::lround(history::MinSlowShare * 100))
                                .arg(history::MinRunsForSlow));
    LetterRuns = controls::rightLabel(t, "LetterRuns", 545, 364);
    LetterRuns->setToolTip(tr("キーごとのラップとミスを数えた回数（直近10回・直近50回・全回の選択による）"));
    Pages->addTab(TimesPage, tr("タイムとラップ"));

    createMissesPage();
    createRunsPage();
    Pages->setGeometry(0, 2, ClientWidth, Pages->minimumSizeHint().height());
    // QRect::bottom() is the last row inside the rectangle, so one more gives the first free row
    // under the tabs.
    const int bottom = Pages->geometry().bottom() + 1;

    // The last-N choice, beside the tabs: the letter and the miss pages follow it.
    const int choiceTop = 4;
    // These share rows with the tab bar, since the tabs start at y 2. Being created after the tab
    // widget puts them above it in the stacking order; created earlier they would be covered.
    Last10Runs = radio("Last10Runs", QRect(296, choiceTop, 80, 17), tr("直近10回"));
    Last50Runs = radio("Last50Runs", QRect(380, choiceTop, 80, 17), tr("直近50回"));
    AllRuns = radio("AllRuns", QRect(464, choiceTop, 80, 17), tr("全回"));
    choice_ = {Last10Runs, Last50Runs, AllRuns};

    FiguresBevel = new controls::TBevel(QStringLiteral("FiguresBevel"), QRect(8, bottom + 4, 373, 41), this);
    FiguresBevel->setFrameShadow(QFrame::Raised);
    figure(HistoryBestTitle, HistoryBest, "HistoryBest", 16, 200, bottom + 9, tr("履歴のベスト："),
           tr("記録の履歴で最も速い回のタイム。ランキングの1位とは別で、\n"
              "記録ファイルから取り込んだ記録はランキングにだけあります。"));
    figure(SumOfBestTitle, SumOfBest, "SumOfBest", 16, 200, bottom + 25, tr("ベストラップの合計："),
           tr("全記録の各キーのベストラップの合計"));
    figure(DifferenceTitle, Difference, "Difference", 212, 373, bottom + 9, tr("差："),
           tr("履歴のベスト－ベストラップの合計"));
    figure(RunCountTitle, RunCount, "RunCount", 212, 373, bottom + 25, tr("記録数："), QString());

    CsvButton =
        new controls::TButton(QStringLiteral("CsvButton"), QRect(392, bottom + 16, 81, 25), tr("CSV保存"), this);
    CsvButton->setToolTip(tr("全記録をCSVファイルに書き出します"));
    CloseButton =
        new controls::TButton(QStringLiteral("CloseButton"), QRect(480, bottom + 16, 73, 25), tr("閉じる"), this);
    setFixedSize(ClientWidth, bottom + 52);

    CloseButton->setFocus();
    connect(CsvButton, &QPushButton::clicked, this, &TProgressDlg::CsvButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // Button i is paired with LastRuns[i], so this array and LastRuns must keep the same order and
    // length.
    QRadioButton *radios[] = {Last10Runs, Last50Runs, AllRuns};
    for (size_t i = 0; i < std::size(radios); ++i)
        connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // Changing the choice makes two buttons emit toggled, one going off and one coming on.
            // Reacting to the second alone keeps the pages from being drawn twice, once for the
            // wrong count.
            if (on)
                ShowLetters(LastRuns[i]);
        });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
        // The run list shows the whole history whatever the choice is, so the buttons are hidden
        // there and come back on the other two pages.
        for (QWidget *w : choice_)
            w->setVisible(Pages->widget(page) != RunsPage);
    });
}

// Creates the page's widgets without figures; showMisses() fills them. The page has no parent
// until addTab() at the end hands it to the tab widget.
void TProgressDlg::createMissesPage() {
    MissesPage = new QWidget;
    MissesPage->setObjectName(QStringLiteral("MissesPage"));
    QWidget *const m = MissesPage;
    MissTitle = title(m, "MissTitle", 4, tr("キーごとのミス（回）"));
    MissTitle->setToolTip(tr("そのキーを打つべきときに、ほかのキーを押した回数"));
    MissTotal = new controls::TLabel(QStringLiteral("MissTotal"), 0, 4, QString(), m);
    MissTotal->setRightJustified(545);
    MissBevel = new controls::TBevel(QStringLiteral("MissBevel"), QRect(8, 22, 545, 222), m);
    MissChart = new TMissChart(QStringLiteral("MissChart"), QRect(10, 24, 541, 218), m);
    MissChart->setAccessibleName(tr("キーごとのミス"));
    NoMissRecord = new controls::TLabel(QStringLiteral("NoMissRecord"), 0, 120, QString(), m);
    CommonMissTitle = title(m, "CommonMissTitle", 252, tr("よく押し間違えるキー"));
    CommonMissTitle->setToolTip(tr("打つべきキー→代わりに押したキー（大文字と小文字は同じキー）"));
    // The tuples carry the addresses of the two members, so `*list = ` sets the member itself.
    // Each label is 408 - 278 = 130 pixels high and ends at y 404, just inside the page.
    for (auto [list, name, left] :
         {std::tuple(&CommonMisses, "CommonMisses", 24), std::tuple(&MoreCommonMisses, "MoreCommonMisses", 288)}) {
        *list = new QLabel(m);
        (*list)->setObjectName(QString::fromLatin1(name));
        (*list)->setTextFormat(Qt::PlainText);
        (*list)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        (*list)->setGeometry(left, 274, 257, PageHeight - 278);
    }
    Pages->addTab(MissesPage, tr("ミス"));
}

// The order counts here: fixed row heights, then the model, then the column widths, which need the
// model's headings, and sorting last.
void TProgressDlg::createRunsPage() {
    RunsPage = new QWidget;
    RunsPage->setObjectName(QStringLiteral("RunsPage"));
    RunsList = new QTableView(RunsPage);
    RunsList->setObjectName(QStringLiteral("RunsList"));
    RunsList->setAccessibleName(tr("記録一覧"));
    // The list ends at 6 + 364 = 370, leaving 6 pixels above the buttons, which start at 408 - 32
    // = 376.
    RunsList->setGeometry(8, 6, 545, PageHeight - 44);
    RunsList->verticalHeader()->hide();
    // Fixed row heights and column widths: the view measures no row of a long history.
    // The rows' are set before there are rows, which would each be resized.
    RunsList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    RunsList->verticalHeader()->setDefaultSectionSize(RunsList->fontMetrics().height() + 4);
    runList_ = new RunListModel(runs_, decimalPoint_, this);
    RunsList->setModel(runList_);
    RunsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RunsList->setSelectionMode(QAbstractItemView::SingleSelection);
    RunsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RunsList->setAlternatingRowColors(true);
    RunsList->setWordWrap(false);
    QHeaderView *header = RunsList->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The figures' columns as narrow as their headings let them be.
    for (const auto &[column, least] :
         {std::pair(RunListModel::TimeColumn, 70), std::pair(RunListModel::MissColumn, 45),
          std::pair(RunListModel::RankColumn, 50)})
        header->resizeSection(column, std::max(least, header->sectionSizeHint(column)));
    // The date as wide as its whole text: a late time in this locale and the
    // newest runs' own texts (an older one may have been written in another),
    // measured rather than every row of a long history. The name keeps room for
    // its eight full-width letters.
    const QFontMetrics metrics = RunsList->fontMetrics();
    int dateWidth =
        metrics.horizontalAdvance(dateTimeText(QDateTime(QDate(2088, 12, 28), QTime(20, 58, 58)), platform_.locale()));
    std::vector<size_t> newest;
    // Walks back from the end, where the newest runs are, and stops after 50. With 3 runs it
    // collects 2, 1, 0. The test comes before the decrement takes effect, so an empty history ends
    // at once and no index wraps below zero.
    for (size_t i = runs_.size(); i-- > 0 && newest.size() < 50;)
        newest.push_back(i);
    // Fetches the dates as one batch before the loop asks for them singly.
    runs_.prefetchDates(newest);
    for (const size_t i : newest)
        dateWidth = std::max(dateWidth, metrics.horizontalAdvance(runs_.dateText(i)));
    const int nameWidth = metrics.horizontalAdvance(QString(8, QChar(u'あ'))) + 12;
    // The width left for date and name together: the view without its frame on both sides, the
    // three figure columns and a vertical scroll bar. The bar is counted even when a short list
    // shows none.
    const int room = RunsList->width() - 2 * RunsList->frameWidth() -
                     RunsList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) -
                     header->sectionSize(RunListModel::TimeColumn) - header->sectionSize(RunListModel::MissColumn) -
                     header->sectionSize(RunListModel::RankColumn);
    // The date gets its measured width plus 12, at least 150, and at most what leaves the name its
    // room. std::clamp needs its lower bound not to exceed the upper one, hence the inner max: if
    // room - nameWidth were 120, the upper bound becomes 150 and the column is 150 wide.
    header->resizeSection(RunListModel::DateColumn, std::clamp(dateWidth + 12, 150, std::max(room - nameWidth, 150)));
    // The last column takes whatever width remains, so the sections add up to the view without a
    // gap.
    header->setStretchLastSection(true);
    RunsList->setSortingEnabled(true);
    // Enabling sorting makes the view sort by whatever the header indicates at that moment; this
    // call then sets the starting order, latest date first. showFigures() relies on it when it
    // selects row 0.
    RunsList->sortByColumn(RunListModel::DateColumn, Qt::DescendingOrder);
    RunsList->setToolTip(tr("見出しをクリックすると並べ替えます。ダブルクリックでグラフ表示"));

    const int buttons = PageHeight - 32;
    RunGraphButton = new controls::TButton(QStringLiteral("RunGraphButton"), QRect(8, buttons, 97, 25),
                                           tr("グラフ表示(&G)"), RunsPage);
    RunGhostButton = new controls::TButton(QStringLiteral("RunGhostButton"), QRect(112, buttons, 177, 25),
                                           tr("このランをゴーストにする(&R)"), RunsPage);
    RunGhostButton->setToolTip(tr("ゴーストがこのランを再生します（ﾌｧｲﾙ → ゴーストの再生 → 選んだラン）"));
    RunGhostNote = new controls::TLabel(QStringLiteral("RunGhostNote"), 296, buttons + 5, QString(), RunsPage);
    connect(RunGraphButton, &QPushButton::clicked, this, &TProgressDlg::RunGraphClick);
    connect(RunGhostButton, &QPushButton::clicked, this, &TProgressDlg::RunGhostClick);
    // The signal's index is dropped. A double-click has already made its row the current one, and
    // that is what currentRun() reads.
    connect(RunsList, &QAbstractItemView::doubleClicked, this, &TProgressDlg::RunGraphClick);
    Pages->addTab(RunsPage, tr("記録一覧"));
}

void TProgressDlg::historyUnreadable() {
    // With runs on show the note is hidden and its text would be untrue, so the call has no effect
    // then.
    if (!runs_.empty())
        return;
    NoRunsNote->setCaption(tr("記録の履歴を読み込めませんでした。"));
    NoRunsNote->move((ClientWidth - NoRunsNote->width()) / 2, NoRunsNote->y());
}

// Called once, at the end of construction. Without runs it disables what needs one and returns
// early, so the figures except the run count stay blank and the letter and miss pages are never
// drawn.
void TProgressDlg::showFigures() {
    const bool any = !runs_.empty();
    NoRunsNote->setVisible(!any);
    TimeChart->setVisible(any);
    LetterChart->setVisible(any);
    for (QWidget *w : {static_cast<QWidget *>(Last10Runs), static_cast<QWidget *>(Last50Runs),
                       static_cast<QWidget *>(AllRuns), static_cast<QWidget *>(CsvButton),
                       static_cast<QWidget *>(RunGraphButton), static_cast<QWidget *>(RunGhostButton)})
        w->setEnabled(any);
    RunCount->setCaption(tr("%1回").arg(runs_.size()));
    if (!any) {
        NoRunsNote->raise();
        return;
    }
    // Gives the graph and ghost buttons a run to act on before the user has clicked a row.
    if (runList_->rowCount() > 0)
        RunsList->setCurrentIndex(runList_->index(0, 0));

    const std::vector<history::ProgressPoint> points = runs_.progress();
    // The chart is computed for the inner plot area, so its rows and columns count from that
    // area's corner. TTimeChart::setChart() adds the offset back; both must use the same Inner.
    const progress::TimeChart chart =
        progress::timeChart(runs_, points, TTimeChart::Inner.width(), TTimeChart::Inner.height());
    // The columns' dates read at once, not one at a time as each tip is made.
    std::vector<size_t> firsts;
    for (const progress::Column &c : chart.columns)
        firsts.push_back(static_cast<size_t>(c.first));
    runs_.prefetchDates(firsts);
    TimeChart->setChart(chart, decimalPoint_,
                        progress::timeTips(
                            chart, points, [this](size_t i) { return runs_.dateText(i); }, decimalPoint_));
    TimeChart->setAccessibleDescription(progress::timeSummary(chart, points, decimalPoint_));

    const history::SumOfBest best = runs_.sumOfBest();
    HistoryBest->setCaption(progress::secondsWithUnit(best.bestRunTime, decimalPoint_));
    // The sum and the difference depend on best.valid and show a dash without it, while the best
    // run's time needs just the one run that is certain here.
    SumOfBest->setCaption(best.valid ? progress::secondsWithUnit(best.sum, decimalPoint_) : tr("－"));
    Difference->setCaption(best.valid ? progress::secondsWithUnit(best.difference, decimalPoint_) : tr("－"));

    // None of the three is on before this, so the call emits toggled and runs ShowLetters(10),
    // which calls showMisses(10). It must stay after the connections in createComponents().
    Last10Runs->setChecked(true); // draws the letters
}

// Laps lead to spreads, and both lead to the slow transitions. Chart, tooltips, accessible
// description and captions are then made from that one set of results, so they agree. It ends in
// showMisses() with the same count.
void TProgressDlg::ShowLetters(int lastRuns) {
    const history::LetterLaps laps = runs_.letterLaps(lastRuns).value_or(history::LetterLaps{});
    const std::array<history::Spread, history::LetterCount> spreads = history::letterSpreads(laps);
    const std::vector<history::Transition> slowest = history::slowTransitions(laps, spreads);
    std::vector<QString> tips = progress::letterTips(spreads, slowest, decimalPoint_);
    // The description reads the tips, so it has to be made before the next statement moves them
    // into the chart.
    LetterChart->setAccessibleDescription(progress::tipsDescription(tips));
    LetterChart->setChart(progress::letterChart(spreads, slowest, TLetterChart::Plot.height()), decimalPoint_,
                          std::move(tips));

    // Index 0 is the letter A. Its count also serves below as the number of runs the figures
    // cover.
    const history::Spread &a = spreads[0];
    AMedian->setCaption(
        a.count == 0
            ? QString()
            : tr("A：%1秒（ＧＯ！への反応込み）").arg(progress::secondsText(std::llround(a.median), decimalPoint_)));
    QString slow = tr("遅いつなぎ：");
    for (const history::Transition &t : slowest)
        slow += QStringLiteral("%1 %2　").arg(progress::transitionText(t.letter),
                                              progress::secondsText(std::llround(t.medianLap), decimalPoint_));
    // An empty list has two meanings, told apart by the count: too few runs to judge yet, or
    // enough runs and nothing slow among them.
    if (slowest.empty())
        slow += a.count < history::MinRunsForSlow ? tr("記録が%1回になると判定します").arg(history::MinRunsForSlow)
                                                  : tr("なし");
    // Each entry ends in a full-width space as separator. trimmed() counts that as white space and
    // removes the last one.
    SlowLetters->setCaption(slow.trimmed());
    LetterRuns->setCaption(tr("対象：%1回").arg(a.count));
    showMisses(lastRuns);
}

void TProgressDlg::showMisses(int lastRuns) {
    // Zero or less means the whole history, and a choice larger than the history shrinks to it:
    // with 7 runs, 10 gives 7. The averages below divide by this number, not by the number on the
    // button.
    const size_t taken = lastRuns <= 0 ? runs_.size() : std::min(runs_.size(), static_cast<size_t>(lastRuns));
    std::optional<std::vector<history::MissTally>> tallies;
    if (store_ && taken > 0) {
        // When the choice covers the whole history the store is asked for its full tally, with no
        // list of ids to build. Otherwise the ids come from the end of the book: 50 of 120 runs
        // are indices 70 to 119.
        if (taken == runs_.size()) {
            tallies = store_->missTally();
        } else {
            std::vector<qint64> ids;
            ids.reserve(taken);
            for (size_t i = runs_.size() - taken; i < runs_.size(); ++i)
                ids.push_back(runs_.line(i).id);
            tallies = store_->missTally(&ids);
        }
    }
    // No tally, whatever the reason, is summed up as an empty one, so the chart and the totals are
    // drawn with zeros. The last argument limits the commonest pairs to ten, which the two lists
    // share five and five.
    const history::MissSummary summary =
        history::missSummary(tallies.value_or(std::vector<history::MissTally>{}), static_cast<int>(taken), 10);
    std::vector<QString> tips = progress::missTips(summary, decimalPoint_);
    MissChart->setAccessibleDescription(progress::tipsDescription(tips));
    MissChart->setSummary(summary, std::move(tips));
    MissTotal->setCaption(
        tr("対象：%1回　ミス %2回（1回あたり %3回）")
            .arg(taken)
            .arg(summary.total)
            .arg(progress::perRunText(taken > 0 ? double(summary.total) / double(taken) : 0.0, decimalPoint_)));
    QStringList lines[2];
    for (size_t i = 0; i < summary.commonest.size(); ++i) {
        const history::MissTally &t = summary.commonest[i];
        // The first five go to the left list and the rest to the right, with the numbers running
        // on from 6. Letters count from 1, so a due value of 18 gives 'A' + 17, which is R.
        lines[i < 5 ? 0 : 1] << tr("%1. %2→%3　%4回（1回あたり %5回）")
                                    .arg(i + 1)
                                    .arg(QChar(u'A' + t.due - 1))
                                    .arg(history::typedKeyText(t.typed))
                                    .arg(t.count)
                                    .arg(progress::perRunText(taken > 0 ? double(t.count) / double(taken) : 0.0,
                                                              decimalPoint_));
    }
    // Separates a tally that could not be had from one that is zero, since the chart looks the
    // same for both. A window opened without a store falls under the first.
    const bool kept = store_ && store_->state() != historydb::HistoryStore::State::Failed;
    NoMissRecord->setCaption(!kept                ? tr("ミスの記録を読めませんでした。")
                             : summary.total == 0 ? tr("この対象にはミスの記録がありません。")
                                                  : QString());
    // The three captions differ in width, so the label is centred again each time, and raised to
    // lie over the chart.
    NoMissRecord->move((ClientWidth - NoMissRecord->width()) / 2, NoMissRecord->y());
    NoMissRecord->raise();
    CommonMisses->setText(lines[0].join(QLatin1Char('\n')));
    MoreCommonMisses->setText(lines[1].join(QLatin1Char('\n')));
}

std::optional<history::StoredRun> TProgressDlg::currentRun() const {
    // The list may be sorted by another column, so a view row is not an index into runs_; runAt()
    // translates it. No current row gives row -1, and a negative result means no run.
    const int i = runList_->runAt(RunsList->currentIndex().row());
    return i < 0 ? std::nullopt : runs_.run(static_cast<size_t>(i));
}

void TProgressDlg::RunGraphClick() {
    const std::optional<history::StoredRun> run = currentRun();
    if (!run)
        return;
    // Shown as the ranking shows its entries: ranked runs at their place, the others as the last run.
    const int slot = run->rank && *run->rank >= 1 && *run->rank <= RankCount ? *run->rank : LastRunSlot;
    // The window also has this dialog as its parent, but the unique_ptr destroys it on return.
    // Left to the parent alone, each graph opened would stay in memory until the dialog is closed.
    const auto window = std::make_unique<TGraphDisp>(platform_, run->record, slot, this);
    controls::showModal(*window);
}

void TProgressDlg::RunGhostClick() {
    const std::optional<history::StoredRun> run = currentRun();
    // OnGhostChosen is set by the owner and may be empty; calling an empty std::function throws.
    if (!run || !OnGhostChosen)
        return;
    if (run->id <= 0) { // still on its way into the file: nothing to name it by yet
        RunGhostNote->setCaption(tr("このランは書き込み中です。開き直してから選んでください。"));
        return;
    }
    OnGhostChosen(*run);
    RunGhostNote->setCaption(
        tr("ゴースト：%1 %2").arg(run->record.dateText(), progress::secondsWithUnit(run->record.Time, decimalPoint_)));
}

// Asks for a path, turns down the history's own files, then writes. Cancelling ends it silently;
// the other outcomes show a message.
void TProgressDlg::CsvButtonClick() {
    platform::FileDialogOptions options;
    options.title = tr("CSVファイルに保存");
    options.filter = tr("CSVﾌｧｲﾙ(*.csv)|*.csv");
    options.defaultSuffix = QStringLiteral("csv");
    // Where the game's directory is now, renamed or not (once removed, nowhere: the
    // platform starts in the current directory then).
    options.initialDirectory = Home ? Home->currentPath() : QDir::currentPath();
    // The dialog asks about replacing an existing file, so no question is asked here before
    // writing.
    options.confirmOverwrite = true;
    const QString path = platform_.saveFileName(this, options);
    if (path.isEmpty())
        return;
    // Has to come before the write: choosing one of the history's files as the target would
    // replace the records with their CSV export.
    if (historydb::isHistoryFile(path, options.initialDirectory)) {
        platform_.errorBox(this, fileio::fileProblem(path, tr("このファイルに書き出せませんでした。"),
                                                     historydb::historyFileReason()));
        return;
    }
    const std::vector<history::RunMiss> misses =
        store_ ? store_->misses().value_or(std::vector<history::RunMiss>{}) : std::vector<history::RunMiss>{};
    const fileio::Status saved = fileio::writeAtomically(
        path, history::csvText(runs_.allRuns().value_or(std::vector<history::StoredRun>{}), misses));
    if (!saved.ok) {
        platform_.errorBox(this, fileio::fileProblem(path, tr("このファイルに書き出せませんでした。"),
                                                     fileio::describeError(saved.error)));
        return;
    }
    platform_.messageBox(this, tr("記録の書き出しが完了しました。"));
}
