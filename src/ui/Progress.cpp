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

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>

#include <memory>
#include <tuple>

#include <algorithm>
#include <cmath>

namespace {

using controls::clBlack;
using controls::clBlue;
using controls::clGray;
using controls::clGreen;
using controls::clMaroon;
using controls::clRed;
using controls::clSilver;

constexpr int ClientWidth = 561;
constexpr int PageHeight = 408; // the charts' page, as the window was before it had pages

// The last-N choices of the radio buttons, in their order.
constexpr int LastRuns[] = {10, 50, 0};

QString seconds(int64_t ms, QChar decimalPoint) {
    return progress::secondsText(ms, decimalPoint) + QCoreApplication::translate("TProgressDlg", "秒");
}

// A count per run, with two decimals.
QString rate(double perRun, QChar decimalPoint) {
    return QString::number(perRun, 'f', 2).replace(QLatin1Char('.'), decimalPoint);
}

// Scale captions sit right of the axis gap, centred on their line.
QRect captionBox(int row, int plotLeft) {
    return QRect(0, row - 8, plotLeft - 4, 16);
}

// A page's heading, in bold at the left margin.
controls::TLabel *title(QWidget *page, const char *name, int top, const QString &caption) {
    controls::TLabel *l = controls::label(page, name, 8, top, caption);
    l->setFont(controls::uiFont(12, true));
    return l;
}

// Shows the tooltip of a chart's help event, or hides any.
bool showTip(QWidget *w, QEvent *event, const QString &tip) {
    auto *help = static_cast<QHelpEvent *>(event);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, w);
    }
    return true;
}

} // namespace

TTimeChart::TTimeChart(const QString &name, const QRect &geometry, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
}

void TTimeChart::setChart(const progress::TimeChart &chart, QChar decimalPoint, std::vector<QString> tips) {
    const QRect p = Plot;
    const QRect in = Inner;
    grid_.clear();
    ranges_.clear();
    marks_.clear();
    beyond_.clear();
    beyondTexts_.clear();
    misses_.clear();
    texts_.clear();
    tipX_.clear();
    tips_ = std::move(tips);
    best_ = QPainterPath();
    median_ = QPainterPath();

    const progress::Scale &s = chart.scale;
    for (int64_t v = s.low; v <= s.high; v += s.step) {
        const int y = in.top() + progress::rowOf(s, static_cast<double>(v), in.height());
        grid_.emplace_back(p.left(), y, p.right(), y);
        texts_.push_back(
            {captionBox(y, p.left()), Qt::AlignRight | Qt::AlignVCenter, progress::scaleText(v, s.step, decimalPoint)});
    }
    // The strip's scale: its full height is the caption's count.
    const int32_t most = std::max<int32_t>(chart.mostMisses, 1);
    texts_.push_back({QRect(0, MissTop - 4, p.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                      chart.columns.empty() ? QCoreApplication::translate("TProgressDlg", "ミス")
                                            : QCoreApplication::translate("TProgressDlg", "%1回").arg(most)});
    if (chart.columns.empty())
        return;
    texts_.push_back(
        {QRect(p.left(), MissTop + MissHeight + 4, p.width() / 2, 16), Qt::AlignLeft | Qt::AlignTop, chart.firstDate});
    texts_.push_back({QRect(p.left() + p.width() / 2, MissTop + MissHeight + 4, p.width() / 2, 16),
                      Qt::AlignRight | Qt::AlignTop, chart.lastDate});

    // Runs a few pixels apart get a square each; closer ones a dot, and a long
    // history a band from each column's fastest run to its slowest.
    const size_t n = chart.columns.size();
    const bool spaced = n == 1 || (chart.columns.back().x - chart.columns.front().x) >= 5 * static_cast<int>(n - 1);
    const int barWidth = spaced ? 3 : 1;
    bool medianGap = false;
    for (size_t i = 0; i < n; ++i) {
        const progress::Column &c = chart.columns[i];
        const int x = in.left() + c.x;
        tipX_.push_back(x);
        if (spaced) {
            ranges_.emplace_back(x, in.top() + c.top, x, in.top() + c.bottom);
            // A run above the axis gets the triangle below instead of a square on the edge.
            if (!c.clipped)
                marks_.emplace_back(x - 2, in.top() + c.top - 2, 5, 5);
            if (c.bottom != c.top)
                marks_.emplace_back(x - 2, in.top() + c.bottom - 2, 5, 5);
        } else {
            marks_.emplace_back(x, in.top() + c.top, 2, c.bottom - c.top + 2);
        }
        if (c.clipped) {
            beyond_.push_back(
                QPolygon({QPoint(x, p.top() + 1), QPoint(x + 4, p.top() + 7), QPoint(x - 4, p.top() + 7)}));
            // Its time beside it, right of it unless the frame ends there, and
            // only where it does not run into the caption before.
            const int w = 40;
            const bool left = x + 6 + w > p.right();
            const QRect box = left ? QRect(x - 6 - w, p.top() + 1, w, 12) : QRect(x + 6, p.top() + 1, w, 12);
            if (beyondTexts_.empty() || !beyondTexts_.back().box.adjusted(-2, 0, 2, 0).intersects(box))
                beyondTexts_.push_back({box, int((left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                                        progress::scaleText(c.beyond, 100, decimalPoint)});
        }
        if (c.miss > 0) {
            const int h = std::max(1, static_cast<int>(std::lround(double(c.miss) * MissHeight / most)));
            misses_.emplace_back(x - barWidth / 2, MissTop + MissHeight - h, barWidth, h);
        }
        // Both lines leave out where they are above the axis: drawn on the edge
        // they would say the top line's time.
        const QPointF best(x, in.top() + c.bestRow);
        const QPointF median(x, in.top() + c.medianRow);
        if (!c.bestBeyond) {
            if (best_.elementCount() == 0) {
                best_.moveTo(best);
            } else {
                // The best so far holds until the run that beats it.
                best_.lineTo(x, best_.currentPosition().y());
                best_.lineTo(best);
            }
        }
        if (c.medianBeyond)
            medianGap = true;
        else if (median_.elementCount() == 0 || medianGap)
            median_.moveTo(median);
        else
            median_.lineTo(median);
        if (!c.medianBeyond)
            medianGap = false;
    }
    update();
}

QString TTimeChart::tipAt(QPoint at) const {
    if (at.y() < Plot.top() || at.y() > MissTop + MissHeight || tipX_.empty())
        return QString();
    // The nearest column, if a mark's width away at most.
    const auto right = std::lower_bound(tipX_.begin(), tipX_.end(), at.x());
    auto nearest = right;
    if (right == tipX_.end() || (right != tipX_.begin() && at.x() - *(right - 1) < *right - at.x()))
        nearest = right - 1;
    if (std::abs(*nearest - at.x()) > 3)
        return QString();
    const size_t i = static_cast<size_t>(nearest - tipX_.begin());
    return i < tips_.size() ? tips_[i] : QString();
}

bool TTimeChart::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip)
        return showTip(this, event, tipAt(static_cast<QHelpEvent *>(event)->pos()));
    return QWidget::event(event);
}

void TTimeChart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(Plot, Qt::white);
    painter.setPen(clSilver);
    painter.drawLines(grid_.data(), static_cast<int>(grid_.size()));
    painter.setPen(clBlack);
    painter.drawRect(Plot.adjusted(0, 0, -1, -1));
    painter.drawLine(Plot.left(), MissTop + MissHeight, Plot.right(), MissTop + MissHeight);
    for (const Text &t : texts_)
        painter.drawText(t.box, t.flags, t.text);
    for (const QRect &m : misses_)
        painter.fillRect(m, clMaroon);

    painter.setClipRect(Plot.adjusted(1, 1, -1, -1));
    painter.setPen(clBlue);
    painter.drawLines(ranges_.data(), static_cast<int>(ranges_.size()));
    for (const QRect &m : marks_)
        painter.fillRect(m, clBlue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(clBlue);
    for (const QPolygon &t : beyond_)
        painter.drawPolygon(t);
    painter.setPen(clBlue);
    for (const Text &t : beyondTexts_)
        painter.drawText(t.box, t.flags, t.text);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(clGreen, 1));
    painter.drawPath(median_);
    painter.setPen(QPen(clRed, 2));
    painter.drawPath(best_);
}

TLetterChart::TLetterChart(const QString &name, const QRect &geometry, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
}

void TLetterChart::setChart(const progress::LetterChart &chart, QChar decimalPoint, std::vector<QString> tips) {
    chart_ = chart;
    tips_ = std::move(tips);
    lines_.clear();
    for (const auto &[plot, s] : {std::pair(FirstPlot, chart.firstScale), std::pair(Plot, chart.scale)})
        for (int64_t v = s.low; v <= s.high; v += s.step)
            lines_.push_back({plot, plot.top() + progress::rowOf(s, static_cast<double>(v), plot.height()),
                              progress::scaleText(v, s.step, decimalPoint)});
    update();
}

QString TLetterChart::tipAt(QPoint at) const {
    if (at.y() < Plot.top() || at.y() > Plot.bottom() + 19)
        return QString();
    for (int k = 1; k <= history::LetterCount; ++k) {
        const int left = boxLeft(k);
        if (at.x() >= left - 2 && at.x() <= left + BoxWidth + 1)
            return static_cast<size_t>(k - 1) < tips_.size() ? tips_[static_cast<size_t>(k - 1)] : QString();
    }
    return QString();
}

bool TLetterChart::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip)
        return showTip(this, event, tipAt(static_cast<QHelpEvent *>(event)->pos()));
    return QWidget::event(event);
}

void TLetterChart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(FirstPlot, Qt::white);
    painter.fillRect(Plot, Qt::white);
    for (const Line &l : lines_) {
        painter.setPen(clSilver);
        painter.drawLine(l.plot.left(), l.row, l.plot.right(), l.row);
        painter.setPen(clBlack);
        painter.drawText(QRect(l.plot.left() - 40, l.row - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter, l.caption);
    }
    painter.setPen(clBlack);
    painter.drawRect(FirstPlot.adjusted(0, 0, -1, -1));
    painter.drawRect(Plot.adjusted(0, 0, -1, -1));

    painter.setFont(controls::uiFont(12, true));
    for (int k = 1; k <= history::LetterCount; ++k) {
        const progress::LetterBox &b = chart_.boxes[static_cast<size_t>(k - 1)];
        const int left = boxLeft(k);
        const int top = Plot.top(); // both plots start on the same row
        painter.setPen(clBlack);
        painter.drawText(QRect(left - 3, Plot.bottom() + 3, BoxWidth + 6, 16), Qt::AlignHCenter | Qt::AlignTop,
                         QString(QChar(u'A' + k - 1)));
        if (!b.shown)
            continue;
        const QColor fill = k == 1 ? clGray : b.slowRank > 0 ? clRed : clBlue;
        painter.fillRect(QRect(left, top + b.q3Row, BoxWidth, b.q1Row - b.q3Row + 1), fill);
        painter.fillRect(QRect(left - 2, top + b.medianRow - 1, BoxWidth + 4, 2), clBlack);
    }
}

TMissChart::TMissChart(const QString &name, const QRect &geometry, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
}

void TMissChart::setSummary(const history::MissSummary &summary, std::vector<QString> tips) {
    counts_ = summary.perLetter;
    tips_ = std::move(tips);
    const int most = *std::max_element(counts_.begin(), counts_.end());
    scale_ = progress::niceScale(0, std::max(most, 1), 4);
    update();
}

int TMissChart::barTop(int k) const {
    const int count = counts_[static_cast<size_t>(k - 1)];
    if (count <= 0)
        return Plot.bottom() + 1;
    return Plot.top() + progress::rowOf(scale_, count, Plot.height());
}

QString TMissChart::tipAt(QPoint at) const {
    if (at.y() < Plot.top() || at.y() > Plot.bottom() + 19)
        return QString();
    for (int k = 1; k <= history::LetterCount; ++k) {
        const int left = barLeft(k);
        if (at.x() >= left - 3 && at.x() <= left + BarWidth + 3)
            return static_cast<size_t>(k - 1) < tips_.size() ? tips_[static_cast<size_t>(k - 1)] : QString();
    }
    return QString();
}

bool TMissChart::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip)
        return showTip(this, event, tipAt(static_cast<QHelpEvent *>(event)->pos()));
    return QWidget::event(event);
}

void TMissChart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(Plot, Qt::white);
    for (int64_t v = scale_.low; v <= scale_.high; v += scale_.step) {
        const int y = Plot.top() + progress::rowOf(scale_, static_cast<double>(v), Plot.height());
        painter.setPen(clSilver);
        painter.drawLine(Plot.left(), y, Plot.right(), y);
        painter.setPen(clBlack);
        painter.drawText(captionBox(y, Plot.left()), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    painter.setPen(clBlack);
    painter.drawRect(Plot.adjusted(0, 0, -1, -1));
    painter.setFont(controls::uiFont(12, true));
    for (int k = 1; k <= history::LetterCount; ++k) {
        const int left = barLeft(k);
        painter.drawText(QRect(left - 3, Plot.bottom() + 3, BarWidth + 6, 16), Qt::AlignHCenter | Qt::AlignTop,
                         QString(QChar(u'A' + k - 1)));
        const int top = barTop(k);
        if (top <= Plot.bottom())
            painter.fillRect(QRect(left, top, BarWidth, Plot.bottom() - top), clMaroon);
    }
}

TProgressDlg::TProgressDlg(platform::Platform &platform, std::vector<history::Run> runs, QWidget *owner,
                           historydb::HistoryStore *store)
    : TProgressDlg(platform, history::RunBook(std::move(runs)), owner, store) {}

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

    createComponents();
    showFigures();

    controls::centerOnScreen(this);
}

TProgressDlg::~TProgressDlg() = default;

void TProgressDlg::createComponents() {
    using controls::label;
    auto radio = [this](const char *name, const QRect &geometry, const QString &caption) {
        auto *r = new QRadioButton(caption, this);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(geometry);
        return r;
    };
    // A legend entry on the row at `top`: NameSwatch in one color, NameLegend
    // just right of it, and one tooltip for both.
    auto legend = [](QWidget *parent, controls::TShape *&swatch, controls::TLabel *&text, const char *name,
                     const QRect &at, const QColor &color, int top, const QString &caption, const QString &tip) {
        const QString n = QString::fromLatin1(name);
        swatch = controls::shape(parent, n + QStringLiteral("Swatch"), at, color, color);
        text = controls::label(parent, n + QStringLiteral("Legend"), at.x() + at.width() + 3, top, caption);
        swatch->setToolTip(tip);
        text->setToolTip(tip);
    };
    // A figure below the pages: NameTitle at `left`, its value Name ending at `right`.
    auto figure = [this](controls::TLabel *&title, controls::TLabel *&value, const char *name, int left, int right,
                         int top, const QString &caption, const QString &tip) {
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
    TimesPage->setMinimumSize(ClientWidth - 4, PageHeight);
    QWidget *const t = TimesPage;

    TimesTitle = title(t, "TimesTitle", 4, tr("タイムの推移（秒）"));
    legend(t, RunSwatch, RunLegend, "Run", QRect(232, 7, 9, 9), clBlue, 4, tr("各回"),
           tr("各回のタイム。\n回が詰まっているところは、縦の帯が速い回から遅い回までを示します。\n"
              "目盛りより遅い回は上の端の▲で、そのタイムを添えて示します。"));
    legend(t, BestSwatch, BestLegend, "Best", QRect(284, 10, 13, 2), clRed, 4, tr("ベスト更新"),
           tr("その回までの履歴のベスト（履歴で最も速いタイム）。\nランキングの1位とは別です。"));
    legend(t, RecentMedianSwatch, RecentMedianLegend, "RecentMedian", QRect(372, 10, 13, 2), clGreen, 4,
           tr("直近10回の中央値"), tr("その回を含む直近10回のタイムの中央値"));
    legend(t, MissSwatch, MissLegend, "Miss", QRect(500, 7, 9, 9), clMaroon, 4, tr("ミス"),
           tr("各回のミスの数。\n帯の高さいっぱいが、左に書いた回数です。"));
    TimeBevel = new controls::TBevel(QStringLiteral("TimeBevel"), QRect(8, 22, 545, 180), t);
    TimeChart = new TTimeChart(QStringLiteral("TimeChart"), QRect(10, 24, 541, 176), t);
    TimeChart->setAccessibleName(tr("タイムの推移"));
    NoRunsNote = label(t, "NoRunsNote", 0, 104, tr("まだ記録がありません。"));
    NoRunsNote->move((ClientWidth - NoRunsNote->width()) / 2, NoRunsNote->y());

    LettersTitle = title(t, "LettersTitle", 210, tr("キーごとのラップ（秒）"));
    legend(t, BoxSwatch, BoxLegend, "Box", QRect(232, 213, 9, 9), clBlue, 210, tr("中央の半分"),
           tr("箱：そのキーのラップの中央の半分（第1四分位から第3四分位まで）"));
    legend(t, MedianSwatch, MedianLegend, "Median", QRect(316, 216, 13, 2), clBlack, 210, tr("中央値"),
           tr("横線：そのキーのラップの中央値"));
    legend(t, ASwatch, ALegend, "A", QRect(384, 213, 9, 9), clGray, 210, tr("A（別の目盛り）"),
           tr("A のラップは「ＧＯ！」への反応を含むため、ほかのキーよりずっと長くなります。\n"
              "ほかのキーが見やすいよう、A だけ左の別の目盛りで描きます。"));
    legend(t, SlowSwatch, SlowLegend, "Slow", QRect(484, 213, 9, 9), clRed, 210, tr("遅い"),
           tr("赤：遅いつなぎ。\n同じ回のほかのつなぎより遅い回が、偶然とは言えないほど多く、\n"
              "その回の中ほどのつなぎとの差が、各回の差の中央値で%1ミリ秒以上かつ%2％以上のもの。\n"
              "遅い順に5つまで、対象が%3回以上のときだけ。")
               .arg(history::MinSlowMs)
               .arg(std::lround(history::MinSlowShare * 100))
               .arg(history::MinRunsForSlow));
    LetterBevel = new controls::TBevel(QStringLiteral("LetterBevel"), QRect(8, 228, 545, 176), t);
    LetterChart = new TLetterChart(QStringLiteral("LetterChart"), QRect(10, 230, 541, 132), t);
    LetterChart->setAccessibleName(tr("キーごとのラップ"));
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
    const int bottom = Pages->geometry().bottom() + 1;

    // The last-N choice, beside the tabs: the letter and the miss pages follow it.
    const int choiceTop = 4;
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
    QRadioButton *radios[] = {Last10Runs, Last50Runs, AllRuns};
    for (size_t i = 0; i < std::size(radios); ++i)
        connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                ShowLetters(LastRuns[i]);
        });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
        for (QWidget *w : choice_)
            w->setVisible(Pages->widget(page) != RunsPage);
    });
}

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

void TProgressDlg::createRunsPage() {
    RunsPage = new QWidget;
    RunsPage->setObjectName(QStringLiteral("RunsPage"));
    RunsList = new QTableView(RunsPage);
    RunsList->setObjectName(QStringLiteral("RunsList"));
    RunsList->setAccessibleName(tr("記録一覧"));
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
    for (size_t i = runs_.size(); i-- > 0 && newest.size() < 50;)
        newest.push_back(i);
    runs_.prefetchDates(newest);
    for (const size_t i : newest)
        dateWidth = std::max(dateWidth, metrics.horizontalAdvance(runs_.dateText(i)));
    const int nameWidth = metrics.horizontalAdvance(QString(8, QChar(u'あ'))) + 12;
    const int room = RunsList->width() - 2 * RunsList->frameWidth() -
                     RunsList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) -
                     header->sectionSize(RunListModel::TimeColumn) - header->sectionSize(RunListModel::MissColumn) -
                     header->sectionSize(RunListModel::RankColumn);
    header->resizeSection(RunListModel::DateColumn, std::clamp(dateWidth + 12, 150, std::max(room - nameWidth, 150)));
    header->setStretchLastSection(true);
    RunsList->setSortingEnabled(true);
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
    connect(RunsList, &QAbstractItemView::doubleClicked, this, &TProgressDlg::RunGraphClick);
    Pages->addTab(RunsPage, tr("記録一覧"));
}

void TProgressDlg::historyUnreadable() {
    if (!runs_.empty())
        return;
    NoRunsNote->setCaption(tr("記録の履歴を読み込めませんでした。"));
    NoRunsNote->move((ClientWidth - NoRunsNote->width()) / 2, NoRunsNote->y());
}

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
    if (runList_->rowCount() > 0)
        RunsList->setCurrentIndex(runList_->index(0, 0));

    const std::vector<history::ProgressPoint> points = runs_.progress();
    const progress::TimeChart chart =
        progress::timeChart(runs_, points, TTimeChart::Inner.width(), TTimeChart::Inner.height());
    // A tooltip per column: its run, or the range of its runs.
    std::vector<QString> tips;
    tips.reserve(chart.columns.size());
    std::vector<size_t> firsts;
    for (const progress::Column &c : chart.columns)
        firsts.push_back(static_cast<size_t>(c.first));
    runs_.prefetchDates(firsts);
    for (const progress::Column &c : chart.columns) {
        const history::RunLine &first = runs_.line(static_cast<size_t>(c.first));
        const history::ProgressPoint &last = points[static_cast<size_t>(c.first + c.count - 1)];
        QString tip;
        if (c.count == 1) {
            tip = tr("%1\nタイム %2　ミス %3回")
                      .arg(runs_.dateText(static_cast<size_t>(c.first)), seconds(first.time, decimalPoint_))
                      .arg(first.miss);
        } else {
            int32_t fastest = INT32_MAX, slowest = INT32_MIN, misses = 0;
            for (int i = c.first; i < c.first + c.count; ++i) {
                const history::RunLine &r = runs_.line(static_cast<size_t>(i));
                fastest = std::min(fastest, r.time);
                slowest = std::max(slowest, r.time);
                misses = std::max(misses, r.miss);
            }
            tip = tr("%1 から %2 回\nタイム %3 ～ %4　ミス 最多%5回")
                      .arg(runs_.dateText(static_cast<size_t>(c.first)))
                      .arg(c.count)
                      .arg(seconds(fastest, decimalPoint_), seconds(slowest, decimalPoint_))
                      .arg(misses);
        }
        if (c.clipped)
            tip += tr("\n▲ 目盛りの外（目盛りは%1秒まで）")
                       .arg(progress::scaleText(chart.scale.high, chart.scale.step, decimalPoint_));
        tip +=
            tr("\n履歴のベスト %1　直近10回の中央値 %2")
                .arg(seconds(last.bestSoFar, decimalPoint_), seconds(std::llround(last.rollingMedian), decimalPoint_));
        tips.push_back(tip);
    }
    TimeChart->setChart(chart, decimalPoint_, std::move(tips));
    const auto [fastest, slowest] =
        std::minmax_element(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.time < b.time; });
    TimeChart->setAccessibleDescription(tr("%1回（%2 ～ %3）　タイム %4 ～ %5　直近10回の中央値 %6")
                                            .arg(runs_.size())
                                            .arg(chart.firstDate, chart.lastDate, seconds(fastest->time, decimalPoint_),
                                                 seconds(slowest->time, decimalPoint_),
                                                 seconds(std::llround(points.back().rollingMedian), decimalPoint_)));

    const history::SumOfBest best = runs_.sumOfBest();
    HistoryBest->setCaption(seconds(best.bestRunTime, decimalPoint_));
    SumOfBest->setCaption(best.valid ? seconds(best.sum, decimalPoint_) : tr("－"));
    Difference->setCaption(best.valid ? seconds(best.difference, decimalPoint_) : tr("－"));

    Last10Runs->setChecked(true); // draws the letters
}

void TProgressDlg::ShowLetters(int lastRuns) {
    const history::LetterLaps laps = runs_.letterLaps(lastRuns).value_or(history::LetterLaps{});
    const std::array<history::Spread, history::LetterCount> spreads = history::letterSpreads(laps);
    const std::vector<history::Transition> slowest = history::slowTransitions(laps, spreads);
    std::vector<QString> tips;
    for (int k = 1; k <= history::LetterCount; ++k) {
        const history::Spread &s = spreads[static_cast<size_t>(k - 1)];
        if (s.count == 0) {
            tips.emplace_back();
            continue;
        }
        const QString name = k == 1 ? tr("A（ＧＯ！への反応込み）") : progress::transitionText(k);
        QString tip = tr("%1\n中央値 %2　中央の半分 %3 ～ %4\n%5回の記録")
                          .arg(name, seconds(std::llround(s.median), decimalPoint_),
                               seconds(std::llround(s.q1), decimalPoint_), seconds(std::llround(s.q3), decimalPoint_))
                          .arg(s.count);
        const auto slow =
            std::find_if(slowest.begin(), slowest.end(), [k](const history::Transition &t) { return t.letter == k; });
        if (slow != slowest.end())
            tip += tr("\n遅いつなぎ（%1番目）").arg(slow - slowest.begin() + 1);
        tips.push_back(tip);
    }
    // For assistive technology the tooltips of the letters, one a line.
    QStringList described;
    for (const QString &tip : tips)
        if (!tip.isEmpty())
            described << QString(tip).replace(QLatin1Char('\n'), QStringLiteral("　"));
    LetterChart->setAccessibleDescription(described.join(QLatin1Char('\n')));
    LetterChart->setChart(progress::letterChart(spreads, slowest, TLetterChart::Plot.height()), decimalPoint_,
                          std::move(tips));

    const history::Spread &a = spreads[0];
    AMedian->setCaption(
        a.count == 0
            ? QString()
            : tr("A：%1秒（ＧＯ！への反応込み）").arg(progress::secondsText(std::llround(a.median), decimalPoint_)));
    QString slow = tr("遅いつなぎ：");
    for (const history::Transition &t : slowest)
        slow += QStringLiteral("%1 %2　").arg(progress::transitionText(t.letter),
                                              progress::secondsText(std::llround(t.medianLap), decimalPoint_));
    if (slowest.empty())
        slow += a.count < history::MinRunsForSlow ? tr("記録が%1回になると判定します").arg(history::MinRunsForSlow)
                                                  : tr("なし");
    SlowLetters->setCaption(slow.trimmed());
    LetterRuns->setCaption(tr("対象：%1回").arg(a.count));
    showMisses(lastRuns);
}

void TProgressDlg::showMisses(int lastRuns) {
    const size_t taken = lastRuns <= 0 ? runs_.size() : std::min(runs_.size(), static_cast<size_t>(lastRuns));
    std::optional<std::vector<history::MissTally>> tallies;
    if (store_ && taken > 0) {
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
    const history::MissSummary summary =
        history::missSummary(tallies.value_or(std::vector<history::MissTally>{}), static_cast<int>(taken), 10);
    std::vector<QString> tips;
    for (int k = 1; k <= history::LetterCount; ++k) {
        const int count = summary.perLetter[static_cast<size_t>(k - 1)];
        QString tip = tr("%1：ミス %2回（1回あたり %3回）")
                          .arg(QChar(u'A' + k - 1))
                          .arg(count)
                          .arg(rate(summary.rate(k), decimalPoint_));
        for (const history::MissTally &t : summary.commonest)
            if (t.due == k)
                tip += tr("\n%1 を押した：%2回").arg(history::typedKeyText(t.typed)).arg(t.count);
        tips.push_back(tip);
    }
    QStringList described;
    for (const QString &tip : tips)
        described << QString(tip).replace(QLatin1Char('\n'), QStringLiteral("　"));
    MissChart->setAccessibleDescription(described.join(QLatin1Char('\n')));
    MissChart->setSummary(summary, std::move(tips));
    MissTotal->setCaption(tr("対象：%1回　ミス %2回（1回あたり %3回）")
                              .arg(taken)
                              .arg(summary.total)
                              .arg(rate(taken > 0 ? double(summary.total) / double(taken) : 0.0, decimalPoint_)));
    QStringList lines[2];
    for (size_t i = 0; i < summary.commonest.size(); ++i) {
        const history::MissTally &t = summary.commonest[i];
        lines[i < 5 ? 0 : 1] << tr("%1. %2→%3　%4回（1回あたり %5回）")
                                    .arg(i + 1)
                                    .arg(QChar(u'A' + t.due - 1))
                                    .arg(history::typedKeyText(t.typed))
                                    .arg(t.count)
                                    .arg(rate(taken > 0 ? double(t.count) / double(taken) : 0.0, decimalPoint_));
    }
    const bool kept = store_ && store_->state() != historydb::HistoryStore::State::Failed;
    NoMissRecord->setCaption(!kept                ? tr("ミスの記録を読めませんでした。")
                             : summary.total == 0 ? tr("この対象にはミスの記録がありません。")
                                                  : QString());
    NoMissRecord->move((ClientWidth - NoMissRecord->width()) / 2, NoMissRecord->y());
    NoMissRecord->raise();
    CommonMisses->setText(lines[0].join(QLatin1Char('\n')));
    MoreCommonMisses->setText(lines[1].join(QLatin1Char('\n')));
}

std::optional<history::Run> TProgressDlg::currentRun() const {
    const int i = runList_->runAt(RunsList->currentIndex().row());
    return i < 0 ? std::nullopt : runs_.run(static_cast<size_t>(i));
}

void TProgressDlg::RunGraphClick() {
    const std::optional<history::Run> run = currentRun();
    if (!run)
        return;
    // Shown as the ranking shows its entries: ranked runs at their place, the others as the last run.
    const int slot = run->rank && *run->rank >= 1 && *run->rank <= RankCount ? *run->rank : LastRunSlot;
    const auto window = std::make_unique<TGraphDisp>(platform_, run->record, slot, this);
    controls::showModal(*window);
}

void TProgressDlg::RunGhostClick() {
    const std::optional<history::Run> run = currentRun();
    if (!run || !OnGhostChosen)
        return;
    if (run->id <= 0) { // still on its way into the file: nothing to name it by yet
        RunGhostNote->setCaption(tr("このランは書き込み中です。開き直してから選んでください。"));
        return;
    }
    OnGhostChosen(*run);
    RunGhostNote->setCaption(
        tr("ゴースト：%1 %2").arg(run->record.dateText(), seconds(run->record.Time, decimalPoint_)));
}

void TProgressDlg::CsvButtonClick() {
    platform::FileDialogOptions options;
    options.title = tr("CSVファイルに保存");
    options.filter = tr("CSVﾌｧｲﾙ(*.csv)|*.csv");
    options.defaultSuffix = QStringLiteral("csv");
    // Where the game's directory is now, renamed or not (once removed, nowhere: the
    // platform starts in the current directory then).
    options.initialDirectory = Home ? Home->currentPath() : QDir::currentPath();
    options.confirmOverwrite = true;
    const QString path = platform_.saveFileName(this, options);
    if (path.isEmpty())
        return;
    if (historydb::isHistoryFile(path, options.initialDirectory)) {
        platform_.errorBox(this, fileio::fileProblem(path, tr("このファイルに書き出せませんでした。"),
                                                     historydb::historyFileReason()));
        return;
    }
    const std::vector<history::RunMiss> misses =
        store_ ? store_->misses().value_or(std::vector<history::RunMiss>{}) : std::vector<history::RunMiss>{};
    const fileio::Status saved =
        fileio::writeAtomically(path, history::csvText(runs_.allRuns().value_or(std::vector<history::Run>{}), misses));
    if (!saved.ok) {
        platform_.errorBox(this, fileio::fileProblem(path, tr("このファイルに書き出せませんでした。"),
                                                     fileio::describeError(saved.error)));
        return;
    }
    platform_.messageBox(this, tr("記録の書き出しが完了しました。"));
}
