#pragma once

#include "Controls.h"
#include "HistoryAnalysis.h"
#include "ProgressModel.h"

#include <QDialog>
#include <QLine>
#include <QPainterPath>
#include <QRect>

#include <vector>

class QRadioButton;

namespace platform {
class Platform;
}

// The time chart: every run's time, the best so far, the rolling median and the
// misses, worked out once and painted from what was kept.
class TTimeChart : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRect Plot{48, 6, 484, 120}; // in the widget
    static constexpr int MissTop = 136;           // the strip of misses below the plot
    static constexpr int MissHeight = 10;         // a bar is one pixel a miss, up to this

    TTimeChart(const QString &name, const QRect &geometry, QWidget *parent);
    void setChart(const progress::TimeChart &chart, QChar decimalPoint);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    struct Text {
        QRect box;
        int flags;
        QString text;
    };
    std::vector<QLine> grid_;
    std::vector<QLine> ranges_; // spaced columns: their fastest run to their slowest
    std::vector<QRect> marks_;  // a square per spaced run, or a column's band
    std::vector<QLine> clipped_;
    std::vector<QRect> misses_;
    QPainterPath best_;
    QPainterPath median_;
    std::vector<Text> texts_;
};

// The letter chart: per letter the quartile box and the median, A apart, the
// slowest transitions in red.
class TLetterChart : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRect FirstPlot{40, 6, 25, 96}; // A alone
    static constexpr QRect Plot{112, 6, 420, 96};    // B to Z
    static constexpr int BoxWidth = 11;
    // The left edge of letter k's box (1 = A), in the widget.
    static constexpr int boxLeft(int k) { return k == 1 ? 47 : 118 + 16 * (k - 2); }

    TLetterChart(const QString &name, const QRect &geometry, QWidget *parent);
    void setChart(const progress::LetterChart &chart, QChar decimalPoint);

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

// "記録の推移": the history's times, where the laps go, and the sum of best. It is
// handed the runs and keeps its own copy; a new window is made for each opening.
class TProgressDlg : public QDialog {
    Q_OBJECT
  public:
    TProgressDlg(platform::Platform &platform, std::vector<history::Run> runs, QWidget *owner);
    // The history could not be read: the note says so, not that there are no runs yet.
    void historyUnreadable();

    controls::TLabel *Label1;                            // "タイムの推移（秒）"
    controls::TShape *Shape1, *Shape2, *Shape3, *Shape4; // legend swatches
    controls::TLabel *Label15, *Label16, *Label17, *Label18;
    controls::TBevel *Bevel1;
    TTimeChart *PaintBox1;
    controls::TLabel *Label14;                                // the no-runs note
    controls::TLabel *Label2;                                 // "キーごとのラップ（秒）"
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3; // last 10, last 50, all runs
    controls::TBevel *Bevel2;
    TLetterChart *PaintBox2;
    controls::TLabel *Label3; // A's median
    controls::TLabel *Label4; // the slowest transitions
    controls::TLabel *Label5; // how many runs the letters are over
    controls::TBevel *Bevel3;
    controls::TLabel *Label6, *Label7;   // best run's time
    controls::TLabel *Label8, *Label9;   // sum of best
    controls::TLabel *Label10, *Label11; // their difference
    controls::TLabel *Label12, *Label13; // number of runs
    controls::TButton *Button1;          // CSV export
    controls::TButton *Button2;          // "閉じる"

    // The per-letter figures over the newest `lastRuns` runs (0: all).
    void ShowLetters(int lastRuns);
    void Button1Click();

  private:
    void createComponents();
    void showFigures();

    platform::Platform &platform_;
    const std::vector<history::Run> runs_;
    QChar decimalPoint_;
};
