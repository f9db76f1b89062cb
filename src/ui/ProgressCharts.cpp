/*
 * Draws the three charts of the progress window: times over the runs, laps per letter and misses
 * per letter. Each is handed finished figures and tooltip texts through its setter, which keeps
 * them and asks for a repaint; paintEvent() then draws from what was kept. The time chart goes
 * furthest and turns its figures into lines, squares and paths beforehand, while the letter and
 * miss charts work out their bars as they paint. The shared base class finds the tooltip under the
 * mouse from column spans that the setters supply sorted from left to right.
 */
#include "ProgressCharts.h"

#include "Colors.h"
#include "Fonts.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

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

// Scale captions sit right of the axis gap, centred on their line.
QRect captionBox(int row, int plotLeft) {
    // For a plot starting at x 40 and a line at y 100, the box is 36 wide and covers rows 92 to
    // 107.
    return QRect(0, row - 8, plotLeft - 4, 16);
}

// Letter k's tooltip on the columns from left(k) + from to left(k) + to, for
// the letters (A first) given one; shown from the plot's top down to the
// letters written below it.
std::vector<TChart::Tip> letterColumns(std::vector<QString> texts, int (*left)(int), int from, int to) {
    // Spans come out in letter order, which is the left-to-right order tipAt() needs as long as
    // left() grows with the letter. Surplus texts are ignored, and letters without a text get no
    // span.
    std::vector<TChart::Tip> tips;
    for (size_t i = 0; i < texts.size() && i < history::LetterCount; ++i) {
        const int x = left(static_cast<int>(i) + 1);
        tips.push_back({x + from, x + to, std::move(texts[i])});
    }
    return tips;
}

} // namespace

TChart::TChart(const QString &name, const QRect &geometry, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
}

// The spans must be sorted and must not overlap, because tipAt() searches them by halves. Both
// ends of a span, and top and bottom, count as inside.
void TChart::setTips(std::vector<Tip> tips, int top, int bottom) {
    tips_ = std::move(tips);
    top_ = top;
    bottom_ = bottom;
}

QString TChart::tipAt(QPoint at) const {
    if (at.y() < top_ || at.y() > bottom_)
        return QString();
    // Finds the first span that does not end left of the mouse, then checks that it has begun.
    // With spans 10 to 16 and 20 to 26, x 18 finds the second, whose left end is still to the
    // right, so there is no tip.
    const auto tip = std::partition_point(tips_.begin(), tips_.end(), [&at](const Tip &t) { return t.right < at.x(); });
    return tip != tips_.end() && tip->left <= at.x() ? tip->text : QString();
}

bool TChart::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = tipAt(help->pos());
    if (tip.isEmpty()) {
        // Hides a tip still showing from a neighbouring column. ignore() marks the event as not
        // used here, so Qt can offer it to the parent widget.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
}

// Turns the chart into pixel geometry once, so that repainting has nothing left to compute. Column
// positions count from Inner, while frame, captions and grid lines use the wider Plot.
void TTimeChart::setChart(const progress::TimeChart &chart, QChar decimalPoint, std::vector<QString> tips) {
    const QRect p = Plot;
    const QRect in = Inner;
    // The same widget can be given a new chart, and the loops below append, so the old geometry
    // has to go first.
    grid_.clear();
    ranges_.clear();
    marks_.clear();
    beyond_.clear();
    beyondTexts_.clear();
    misses_.clear();
    texts_.clear();
    best_ = QPainterPath();
    median_ = QPainterPath();

    // A column's tooltip where it is the nearest column, a mark's width away at most.
    const std::vector<progress::Column> &columns = chart.columns;
    std::vector<Tip> columnTips;
    for (size_t i = 0; i < columns.size() && i < tips.size(); ++i) {
        const int x = in.left() + columns[i].x;
        // Neighbours meet halfway without overlapping. For columns at 100 and 104 the first span
        // ends at 205 / 2 - 1 = 101 and the second starts at 205 / 2 = 102, instead of 103 and 101
        // with the full three pixels.
        const int left = i == 0 ? x - 3 : std::max(x - 3, (in.left() + columns[i - 1].x + x + 1) / 2);
        const int right =
            i + 1 == columns.size() ? x + 3 : std::min(x + 3, (x + in.left() + columns[i + 1].x + 1) / 2 - 1);
        columnTips.push_back({left, right, std::move(tips[i])});
    }
    setTips(std::move(columnTips), p.top(), MissTop + MissHeight);

    const progress::Scale &s = chart.scale;
    // The step must be positive, or this loop would never end.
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
    // What follows uses the first and the last column, so it needs at least one.
    if (chart.columns.empty())
        return;
    texts_.push_back(
        {QRect(p.left(), MissTop + MissHeight + 4, p.width() / 2, 16), Qt::AlignLeft | Qt::AlignTop, chart.firstDate});
    texts_.push_back({QRect(p.left() + p.width() / 2, MissTop + MissHeight + 4, p.width() / 2, 16),
                      Qt::AlignRight | Qt::AlignTop, chart.lastDate});

    // Runs a few pixels apart get a square each; closer ones a dot, and a long
    // history a band from each column's fastest run to its slowest.
    const size_t n = chart.columns.size();
    // Spaced means an average of at least 5 pixels between columns, the width of one square: 11
    // columns must span 50 pixels or more.
    const bool spaced = n == 1 || (chart.columns.back().x - chart.columns.front().x) >= 5 * static_cast<int>(n - 1);
    const int barWidth = spaced ? 3 : 1;
    bool medianGap = false;
    for (size_t i = 0; i < n; ++i) {
        const progress::Column &c = chart.columns[i];
        const int x = in.left() + c.x;
        if (spaced) {
            ranges_.emplace_back(x, in.top() + c.top, x, in.top() + c.bottom);
            // A run above the axis gets the triangle below instead of a square on the edge.
            if (!c.clipped)
                marks_.emplace_back(x - 2, in.top() + c.top - 2, 5, 5);
            // A column whose fastest and slowest rows are the same gets one square, not two on the
            // same spot.
            if (c.bottom != c.top)
                marks_.emplace_back(x - 2, in.top() + c.bottom - 2, 5, 5);
        } else {
            // The extra 2 keeps a column with a single run visible as a 2 by 2 dot; one from row
            // 40 to row 60 becomes a band 22 high.
            marks_.emplace_back(x, in.top() + c.top, 2, c.bottom - c.top + 2);
        }
        if (c.clipped) {
            beyond_.push_back(
                QPolygon({QPoint(x, p.top() + 1), QPoint(x + 4, p.top() + 7), QPoint(x - 4, p.top() + 7)}));
            // Its time beside it, right of it unless the frame ends there, and
            // only where it does not run into the caption before.
            const int w = 40;
            // The caption needs 6 pixels of gap and 40 of width, so it moves to the left of the
            // triangle when x + 46 passes the frame.
            const bool left = x + 6 + w > p.right();
            const QRect box = left ? QRect(x - 6 - w, p.top() + 1, w, 12) : QRect(x + 6, p.top() + 1, w, 12);
            // Comparing with the last caption kept is enough, as columns run from left to right.
            // The box is widened by 2 on both sides so that neighbouring times do not touch.
            if (beyondTexts_.empty() || !beyondTexts_.back().box.adjusted(-2, 0, 2, 0).intersects(box))
                beyondTexts_.push_back({box, int((left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                                        progress::scaleText(c.beyond, 100, decimalPoint)});
        }
        if (c.miss > 0) {
            // Even a single miss shows: 1 of 200 would round to nothing on a strip less than 100
            // pixels high, so the height is at least 1.
            const int h = std::max(1, static_cast<int>(std::lround(double(c.miss) * MissHeight / most)));
            misses_.emplace_back(x - barWidth / 2, MissTop + MissHeight - h, barWidth, h);
        }
        // Both lines leave out where they are above the axis: drawn on the edge
        // they would say the top line's time.
        const QPointF best(x, in.top() + c.bestRow);
        const QPointF median(x, in.top() + c.medianRow);
        // No gap has to be handled here, unlike for the median: a best so far can only get faster,
        // so once it is on the axis it stays there.
        if (!c.bestBeyond) {
            if (best_.elementCount() == 0) {
                best_.moveTo(best);
            } else {
                // The best so far holds until the run that beats it.
                best_.lineTo(x, best_.currentPosition().y());
                best_.lineTo(best);
            }
        }
        // A column above the axis breaks the line. The next one on the axis starts a new piece
        // with moveTo(), so no line is drawn across the missing stretch.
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

// Later items cover earlier ones, so the order is part of the picture: grid, frame, captions and
// misses, then the runs, then the median, and the best line on top.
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

    // Keeps runs and lines inside the frame. It is set after the captions are drawn, because they
    // lie outside the plot and would be cut away.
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
    // drawPath() also fills with the current brush. Left at the triangles' blue, it would fill the
    // area enclosed by each line.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(clGreen, 1));
    painter.drawPath(median_);
    painter.setPen(QPen(clRed, 2));
    painter.drawPath(best_);
}

void TLetterChart::setChart(const progress::LetterChart &chart, QChar decimalPoint, std::vector<QString> tips) {
    chart_ = chart;
    // The span covers the box and the 2 pixels by which the median line sticks out on either side.
    // The 19 rows below the plot take in the letter written there.
    setTips(letterColumns(std::move(tips), boxLeft, -2, BoxWidth + 1), Plot.top(), Plot.bottom() + 19);
    lines_.clear();
    // A has a plot and a scale of its own. Each line remembers its plot, so paintEvent() can draw
    // both kinds in one loop.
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
        // The letter is already written by now, so a letter without laps keeps its place on the
        // axis with no box above it.
        if (!b.shown)
            continue;
        // A is grey whatever its rank, since the order of the tests puts it first.
        const QColor fill = k == 1 ? clGray : b.slowRank > 0 ? clRed : clBlue;
        // Longer laps lie higher, so the third quartile is the upper edge. The extra 1 includes
        // both end rows: rows 30 to 50 are 21 high, and equal quartiles still leave one.
        painter.fillRect(QRect(left, top + b.q3Row, BoxWidth, b.q1Row - b.q3Row + 1), fill);
        painter.fillRect(QRect(left - 2, top + b.medianRow - 1, BoxWidth + 4, 2), clBlack);
    }
}

void TMissChart::setSummary(const history::MissSummary &summary, std::vector<QString> tips) {
    counts_ = summary.perLetter;
    setTips(letterColumns(std::move(tips), barLeft, -3, BarWidth + 3), Plot.top(), Plot.bottom() + 19);
    const int most = *std::max_element(counts_.begin(), counts_.end());
    // The top is at least 1, so a selection without misses still gets a scale with some range.
    scale_ = progress::niceScale(0, std::max(most, 1), 4);
    update();
}

// For no misses it returns the row just below the plot, which paintEvent() takes as a sign to draw
// no bar.
int TMissChart::barTop(int k) const {
    const int count = counts_[static_cast<size_t>(k - 1)];
    if (count <= 0)
        return Plot.bottom() + 1;
    return Plot.top() + progress::rowOf(scale_, count, Plot.height());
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
    // Set after the scale captions so that they keep the normal font and just the letters are
    // bold.
    painter.setFont(controls::uiFont(12, true));
    for (int k = 1; k <= history::LetterCount; ++k) {
        const int left = barLeft(k);
        painter.drawText(QRect(left - 3, Plot.bottom() + 3, BarWidth + 6, 16), Qt::AlignHCenter | Qt::AlignTop,
                         QString(QChar(u'A' + k - 1)));
        const int top = barTop(k);
        // The height stops one row short of the plot's last row, which leaves the bottom line of
        // the frame visible under the bar.
        if (top <= Plot.bottom())
            painter.fillRect(QRect(left, top, BarWidth, Plot.bottom() - top), clMaroon);
    }
}
