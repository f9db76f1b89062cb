#pragma once

#include "Controls.h"
#include "HistoryAnalysis.h"
#include "ProgressCharts.h"
#include "RunBook.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QRadioButton;
class QTabWidget;
class QTableView;
class RunListModel;

namespace historydb {
class HistoryStore;
}

namespace platform {
class Platform;
}

namespace fileio {
class Directory;
}

// "記録の推移": the history's times, where the laps and the misses go, every run
// listed, and the sum of best. It is handed the runs (whole, or a book that reads
// from the store what it shows) and keeps them; the misses it reads from the store
// when there is one. A new window is made for each opening.
class TProgressDlg : public QDialog {
    Q_OBJECT
  public:
    TProgressDlg(platform::Platform &platform, std::vector<history::StoredRun> runs, QWidget *owner,
                 historydb::HistoryStore *store = nullptr);
    TProgressDlg(platform::Platform &platform, history::RunBook runs, QWidget *owner,
                 historydb::HistoryStore *store = nullptr);
    ~TProgressDlg() override;
    // The history could not be read: the note says so, not that there are no runs yet.
    void historyUnreadable();

    QTabWidget *Pages;                                                          // the three pages below
    QWidget *TimesPage;                                                         // the time and letter charts
    controls::TLabel *TimesTitle;                                               // "タイムの推移（秒）"
    controls::TShape *RunSwatch, *BestSwatch, *RecentMedianSwatch, *MissSwatch; // legend swatches
    controls::TLabel *RunLegend, *BestLegend, *RecentMedianLegend, *MissLegend;
    controls::TBevel *TimeBevel;
    TTimeChart *TimeChart;
    controls::TLabel *NoRunsNote;                                      // the no-runs note
    controls::TLabel *LettersTitle;                                    // "キーごとのラップ（秒）"
    controls::TShape *BoxSwatch, *MedianSwatch, *ASwatch, *SlowSwatch; // the letter chart's legend
    controls::TLabel *BoxLegend, *MedianLegend, *ALegend, *SlowLegend;
    QRadioButton *Last10Runs, *Last50Runs, *AllRuns; // last 10, last 50, all runs
    controls::TBevel *LetterBevel;
    TLetterChart *LetterChart;
    controls::TLabel *AMedian;     // A's median
    controls::TLabel *SlowLetters; // the letters marked slow
    controls::TLabel *LetterRuns;  // how many runs the letters are over

    QWidget *MissesPage;         // the misses per due letter
    controls::TLabel *MissTitle; // "キーごとのミス（回）"
    controls::TLabel *MissTotal; // their sum over the runs chosen
    controls::TBevel *MissBevel;
    TMissChart *MissChart;
    controls::TLabel *CommonMissTitle; // "よく押し間違えるキー"
    QLabel *CommonMisses;              // "R→T 12回" and so on, one a line: the five commonest
    QLabel *MoreCommonMisses;          // and the five after them
    controls::TLabel *NoMissRecord;    // when the history keeps no misses

    QWidget *RunsPage; // every run
    QTableView *RunsList;
    controls::TButton *RunGraphButton; // "グラフ表示": the chosen run in the graph window
    controls::TButton *RunGhostButton; // "このランをゴーストにする"
    controls::TLabel *RunGhostNote;    // which run the ghost replays, once chosen here

    controls::TBevel *FiguresBevel;
    controls::TLabel *HistoryBestTitle, *HistoryBest; // the history's best run
    controls::TLabel *SumOfBestTitle, *SumOfBest;     // sum of best
    controls::TLabel *DifferenceTitle, *Difference;   // their difference
    controls::TLabel *RunCountTitle, *RunCount;       // number of runs
    controls::TButton *CsvButton;                     // CSV export
    controls::TButton *CloseButton;                   // "閉じる"

    // Called with a run chosen to be the ghost.
    std::function<void(const history::StoredRun &)> OnGhostChosen;
    // The game's directory, where the file dialog starts; the current directory
    // while there is none.
    const fileio::Directory *Home = nullptr;

    // The per-letter figures over the newest `lastRuns` runs (0: all).
    void ShowLetters(int lastRuns);
    void CsvButtonClick();
    // The run of the list's current row, or nothing.
    std::optional<history::StoredRun> currentRun() const;
    void RunGraphClick();
    void RunGhostClick();

  private:
    void createComponents();
    void createMissesPage();
    void createRunsPage();
    void showFigures();
    void showMisses(int lastRuns);

    platform::Platform &platform_;
    const history::RunBook runs_;
    historydb::HistoryStore *store_;
    QChar decimalPoint_;
    RunListModel *runList_ = nullptr;
    std::vector<QWidget *> choice_; // the last-N buttons, shown on the pages they apply to
};
