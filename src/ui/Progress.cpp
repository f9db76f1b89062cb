#include "Progress.h"

#include "AtomicFile.h"
#include "Colours.h"
#include "Fonts.h"
#include "Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>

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
constexpr int ClientHeight = 460;

// The last-N choices of the radio buttons, in their order.
constexpr int LastRuns[] = {10, 50, 0};

QString seconds(int64_t ms, QChar decimalPoint) {
    return progress::secondsText(ms, decimalPoint) + QCoreApplication::translate("TProgressDlg", "秒");
}

// Scale captions sit right of the axis gap, centred on their line.
QRect captionBox(int row, int plotLeft) {
    return QRect(0, row - 8, plotLeft - 4, 16);
}

} // namespace

TTimeChart::TTimeChart(const QString &name, const QRect &geometry, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
}

void TTimeChart::setChart(const progress::TimeChart &chart, QChar decimalPoint) {
    const QRect p = Plot;
    grid_.clear();
    ranges_.clear();
    marks_.clear();
    clipped_.clear();
    misses_.clear();
    texts_.clear();
    best_ = QPainterPath();
    median_ = QPainterPath();

    const progress::Scale &s = chart.scale;
    for (int64_t v = s.low; v <= s.high; v += s.step) {
        const int y = p.top() + progress::rowOf(s, static_cast<double>(v), p.height());
        grid_.emplace_back(p.left(), y, p.right(), y);
        texts_.push_back(
            {captionBox(y, p.left()), Qt::AlignRight | Qt::AlignVCenter, progress::scaleText(v, s.step, decimalPoint)});
    }
    texts_.push_back({QRect(0, MissTop - 3, p.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                      QCoreApplication::translate("TProgressDlg", "ミス")});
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
    for (size_t i = 0; i < n; ++i) {
        const progress::Column &c = chart.columns[i];
        const int x = p.left() + c.x;
        if (spaced) {
            ranges_.emplace_back(x, p.top() + c.top, x, p.top() + c.bottom);
            marks_.emplace_back(x - 2, p.top() + c.top - 2, 5, 5);
            if (c.bottom != c.top)
                marks_.emplace_back(x - 2, p.top() + c.bottom - 2, 5, 5);
        } else {
            marks_.emplace_back(x, p.top() + c.top, 2, c.bottom - c.top + 2);
        }
        if (c.clipped)
            clipped_.emplace_back(x - 2, p.top() + 2, x + 2, p.top() + 2);
        if (c.miss > 0) {
            const int h = std::min<int>(c.miss, MissHeight);
            misses_.emplace_back(x - barWidth / 2, MissTop + MissHeight - h, barWidth, h);
        }
        const QPointF best(x, p.top() + c.bestRow);
        const QPointF median(x, p.top() + c.medianRow);
        if (i == 0) {
            best_.moveTo(best);
            median_.moveTo(median);
        } else {
            // The best so far holds until the run that beats it.
            best_.lineTo(x, best_.currentPosition().y());
            best_.lineTo(best);
            median_.lineTo(median);
        }
    }
    update();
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
    painter.setPen(QPen(clBlue, 2));
    painter.drawLines(clipped_.data(), static_cast<int>(clipped_.size()));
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

void TLetterChart::setChart(const progress::LetterChart &chart, QChar decimalPoint) {
    chart_ = chart;
    lines_.clear();
    for (const auto &[plot, s] : {std::pair(FirstPlot, chart.firstScale), std::pair(Plot, chart.scale)})
        for (int64_t v = s.low; v <= s.high; v += s.step)
            lines_.push_back({plot, plot.top() + progress::rowOf(s, static_cast<double>(v), plot.height()),
                              progress::scaleText(v, s.step, decimalPoint)});
    update();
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

TProgressDlg::TProgressDlg(platform::Platform &platform, std::vector<history::Run> runs, QWidget *owner)
    : QDialog(owner), platform_(platform), runs_(std::move(runs)),
      decimalPoint_(platform.locale().decimalPoint().front()) {
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(tr("記録の推移"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(controls::uiFont(12));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, controls::designPalette().color(QPalette::Window));
    setPalette(pal);

    createComponents();
    showFigures();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TProgressDlg::createComponents() {
    auto label = [this](const char *name, int left, int top, const QString &caption) {
        return new controls::TLabel(QString::fromLatin1(name), left, top, caption, this);
    };
    auto rightLabel = [this](const char *name, int right, int top) {
        auto *l = new controls::TLabel(QString::fromLatin1(name), 0, top, QString(), this);
        l->setRightJustified(right);
        return l;
    };
    auto shape = [this](const char *name, const QRect &geometry, const QColor &colour) {
        auto *s = new controls::TShape(QString::fromLatin1(name), geometry, this);
        s->setPenColor(colour);
        s->setBrushColor(colour);
        return s;
    };
    auto radio = [this](const char *name, const QRect &geometry, const QString &caption) {
        auto *r = new QRadioButton(caption, this);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(geometry);
        return r;
    };

    Label1 = label("Label1", 8, 4, tr("タイムの推移（秒）"));
    Label1->setFont(controls::uiFont(12, true));
    Shape1 = shape("Shape1", QRect(232, 7, 9, 9), clBlue);
    Label15 = label("Label15", 244, 4, tr("各回"));
    Shape2 = shape("Shape2", QRect(284, 10, 13, 2), clRed);
    Label16 = label("Label16", 300, 4, tr("ベスト更新"));
    Shape3 = shape("Shape3", QRect(372, 10, 13, 2), clGreen);
    Label17 = label("Label17", 388, 4, tr("直近10回の中央値"));
    Shape4 = shape("Shape4", QRect(500, 7, 9, 9), clMaroon);
    Label18 = label("Label18", 512, 4, tr("ミス"));
    Bevel1 = new controls::TBevel(QStringLiteral("Bevel1"), QRect(8, 22, 545, 180), this);
    PaintBox1 = new TTimeChart(QStringLiteral("PaintBox1"), QRect(10, 24, 541, 176), this);
    Label14 = label("Label14", 0, 104, tr("まだ記録がありません。"));
    Label14->move((ClientWidth - Label14->width()) / 2, Label14->y());

    Label2 = label("Label2", 8, 210, tr("キーごとのラップ（秒）"));
    Label2->setFont(controls::uiFont(12, true));
    RadioButton1 = radio("RadioButton1", QRect(296, 208, 80, 17), tr("直近10回"));
    RadioButton2 = radio("RadioButton2", QRect(380, 208, 80, 17), tr("直近50回"));
    RadioButton3 = radio("RadioButton3", QRect(464, 208, 80, 17), tr("全回"));
    Bevel2 = new controls::TBevel(QStringLiteral("Bevel2"), QRect(8, 228, 545, 176), this);
    PaintBox2 = new TLetterChart(QStringLiteral("PaintBox2"), QRect(10, 230, 541, 132), this);
    Label3 = label("Label3", 16, 364, QString());
    Label4 = label("Label4", 16, 382, QString());
    Label5 = rightLabel("Label5", 545, 364);

    Bevel3 = new controls::TBevel(QStringLiteral("Bevel3"), QRect(8, 412, 289, 41), this);
    Bevel3->setFrameShadow(QFrame::Raised);
    Label6 = label("Label6", 16, 417, tr("ベスト："));
    Label7 = rightLabel("Label7", 160, 417);
    Label8 = label("Label8", 16, 433, tr("sum of best："));
    Label9 = rightLabel("Label9", 160, 433);
    Label10 = label("Label10", 176, 417, tr("差："));
    Label11 = rightLabel("Label11", 289, 417);
    Label12 = label("Label12", 176, 433, tr("記録数："));
    Label13 = rightLabel("Label13", 289, 433);
    Label8->setToolTip(tr("全記録の各キーのベストラップの合計"));
    Label9->setToolTip(Label8->toolTip());
    Label10->setToolTip(tr("ベスト－sum of best"));
    Label11->setToolTip(Label10->toolTip());

    Button1 = new controls::TButton(QStringLiteral("Button1"), QRect(392, 424, 81, 25), tr("CSV保存"), this);
    Button1->setToolTip(tr("全記録をCSVファイルに書き出します"));
    Button2 = new controls::TButton(QStringLiteral("Button2"), QRect(480, 424, 73, 25), tr("閉じる"), this);

    Button2->setFocus();
    connect(Button1, &QPushButton::clicked, this, &TProgressDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    QRadioButton *radios[] = {RadioButton1, RadioButton2, RadioButton3};
    for (size_t i = 0; i < std::size(radios); ++i)
        connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                ShowLetters(LastRuns[i]);
        });
}

void TProgressDlg::historyUnreadable() {
    if (!runs_.empty())
        return;
    Label14->setCaption(tr("記録の履歴を読み込めませんでした。"));
    Label14->move((ClientWidth - Label14->width()) / 2, Label14->y());
}

void TProgressDlg::showFigures() {
    const bool any = !runs_.empty();
    Label14->setVisible(!any);
    PaintBox1->setVisible(any);
    PaintBox2->setVisible(any);
    for (QWidget *w : {static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2),
                       static_cast<QWidget *>(RadioButton3), static_cast<QWidget *>(Button1)})
        w->setEnabled(any);
    Label13->setCaption(tr("%1回").arg(runs_.size()));
    if (!any) {
        Label14->raise();
        return;
    }

    const std::vector<history::ProgressPoint> points = history::progress(runs_);
    PaintBox1->setChart(progress::timeChart(runs_, points, TTimeChart::Plot.width(), TTimeChart::Plot.height()),
                        decimalPoint_);

    const history::SumOfBest best = history::sumOfBest(runs_);
    Label7->setCaption(seconds(best.bestRunTime, decimalPoint_));
    Label9->setCaption(best.valid ? seconds(best.sum, decimalPoint_) : tr("－"));
    Label11->setCaption(best.valid ? seconds(best.difference, decimalPoint_) : tr("－"));

    RadioButton1->setChecked(true); // draws the letters
}

void TProgressDlg::ShowLetters(int lastRuns) {
    const std::array<history::Spread, history::LetterCount> spreads = history::letterSpreads(runs_, lastRuns);
    const std::vector<history::Transition> slowest = history::slowestTransitions(spreads);
    PaintBox2->setChart(progress::letterChart(spreads, slowest, TLetterChart::Plot.height()), decimalPoint_);

    const history::Spread &a = spreads[0];
    Label3->setCaption(
        a.count == 0
            ? QString()
            : tr("A：%1秒（ＧＯ！への反応込み）").arg(progress::secondsText(std::llround(a.median), decimalPoint_)));
    QString slow = tr("遅いつなぎ：");
    for (const history::Transition &t : slowest)
        slow += QStringLiteral("%1 %2　").arg(progress::transitionText(t.letter),
                                              progress::secondsText(std::llround(t.medianLap), decimalPoint_));
    Label4->setCaption(slow.trimmed());
    Label5->setCaption(tr("対象：%1回").arg(a.count));
}

void TProgressDlg::Button1Click() {
    platform::FileDialogOptions options;
    options.title = tr("CSVファイルに保存");
    options.filter = tr("CSVﾌｧｲﾙ(*.csv)|*.csv");
    options.defaultSuffix = QStringLiteral("csv");
    options.initialDirectory = QDir::currentPath();
    options.confirmOverwrite = true;
    const QString path = platform_.saveFileName(this, options);
    if (path.isEmpty())
        return;
    const fileio::Status saved = fileio::writeAtomically(path, history::csvText(runs_));
    if (!saved.ok) {
        platform_.errorBox(
            this, QStringLiteral("%1\n%2\n\n%3").arg(path, tr("このファイルに書き出せませんでした。"), saved.reason()));
        return;
    }
    platform_.messageBox(this, tr("記録の書き出しが完了しました。"));
}
