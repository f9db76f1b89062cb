#pragma once

#include "HistoryAnalysis.h"
#include "ProgressModel.h"

#include <QLine>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>
#include <QWidget>

#include <array>
#include <vector>

// The progress window's three charts. Each paints what core `progress::` worked
// out and shows the tooltip it is handed for the place under the mouse.
class TChart : public QWidget {
    Q_OBJECT
  public:
    TChart(const QString &name, const QRect &geometry, QWidget *parent);
    // A tooltip and the columns of the widget it shows on, left..right.
    struct Tip {
        int left = 0, right = 0;
        QString text;
    };
    // The tooltip at `at` in the widget, empty where there is none.
    QString tipAt(QPoint at) const;

  protected:
    // The tips left to right, none overlapping, shown between rows top and bottom.
    void setTips(std::vector<Tip> tips, int top, int bottom);
    bool event(QEvent *event) override;

  private:
    std::vector<Tip> tips_;
    int top_ = 0, bottom_ = -1;
};

// The time chart: every run's time, the best so far, the rolling median and the
// misses, worked out once and painted from what was kept.
class TTimeChart : public TChart {
    Q_OBJECT
  public:
    static constexpr QRect Plot{48, 6, 484, 120}; // in the widget
    // The runs are placed inside the frame by a mark's half width and one, so that
    // the first and the newest run's marks are whole.
    static constexpr int Inset = 3;
    static constexpr QRect Inner = Plot.adjusted(Inset, Inset, -Inset, -Inset);
    static constexpr int MissTop = 136;   // the strip of misses below the plot
    static constexpr int MissHeight = 10; // its full height is the most misses of a run

    using TChart::TChart;
    // `tips` gives each column of the chart its tooltip.
    void setChart(const progress::TimeChart &chart, QChar decimalPoint, std::vector<QString> tips);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    struct Text {
        QRect box;
        int flags;
        QString text;
    };
    std::vector<QLine> grid_;
    std::vector<QLine> ranges_;     // spaced columns: their fastest run to their slowest
    std::vector<QRect> marks_;      // a square per spaced run, or a column's band
    std::vector<QPolygon> beyond_;  // a triangle on the top edge per column above the axis
    std::vector<Text> beyondTexts_; // and the time it stands for, where there is room
    std::vector<QRect> misses_;
    QPainterPath best_;
    QPainterPath median_;
    std::vector<Text> texts_;
};

// The letter chart: per letter the quartile box and the median, A apart, the
// letters marked slow in red.
class TLetterChart : public TChart {
    Q_OBJECT
  public:
    static constexpr QRect FirstPlot{40, 6, 25, 96}; // A alone
    static constexpr QRect Plot{112, 6, 420, 96};    // B to Z
    static constexpr int BoxWidth = 11;
    // The left edge of letter k's box (1 = A), in the widget.
    static constexpr int boxLeft(int k) { return k == 1 ? 47 : 118 + 16 * (k - 2); }

    using TChart::TChart;
    // `tips` gives each letter (A first) its tooltip.
    void setChart(const progress::LetterChart &chart, QChar decimalPoint, std::vector<QString> tips);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    progress::LetterChart chart_;
    struct Line {
        QRect plot;
        int row;
        QString caption;
    };
    std::vector<Line> lines_; // the scale lines of both plots
};

// The misses per due letter: a bar a letter on a scale of counts.
class TMissChart : public TChart {
    Q_OBJECT
  public:
    static constexpr QRect Plot{40, 6, 492, 190};
    static constexpr int BarWidth = 11;
    static constexpr int barLeft(int k) { return Plot.left() + 4 + 19 * (k - 1); } // k = 1 is A

    using TChart::TChart;
    // `tips` gives each letter (A first) its tooltip.
    void setSummary(const history::MissSummary &summary, std::vector<QString> tips);
    // The bar's top row of letter k in the widget; Plot.bottom() + 1 for none.
    int barTop(int k) const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    progress::Scale scale_;
    std::array<int, history::LetterCount> counts_{};
};
