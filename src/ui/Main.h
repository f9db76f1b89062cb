#pragma once

#include "Controls.h"
#include "Ranking.h"
#include "Stopw.h"
#include "Timer.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QMenu;

namespace platform {
class Platform;
}

// The main window: the run's controls, the two letter rows and the ranking grid.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(platform::Platform &platform);
    ~TForm1() override;

    platform::TBevel *Bevel4;
    platform::TBevel *Bevel2;
    platform::TBevel *Bevel1;
    platform::TLabel *Label1; // the ghost's row
    platform::TLabel *Label2; // title and status line
    platform::TLabel *Label3; // the player's row
    platform::TBevel *Bevel3;
    platform::TLabel *Label4;
    platform::TButton *Button1;
    platform::TButton *Button2;
    platform::TStringGrid *StringGrid1;
    std::unique_ptr<platform::TTimer> Timer1;
    TStopWatch *StopWatch1;

    QMenu *File1;
    QAction *KS1;
    QAction *KG1;
    QAction *KS2;
    QAction *N2;
    QAction *Exit1;
    QMenu *Show1;
    QAction *KG2;
    QAction *KN2;
    QMenu *Help1;
    QAction *About1;
    QMenu *PopupMenu1;
    QAction *KG3;
    QAction *KN1;

    void FormCreate();
    void FormDestroy();
    void FormKeyPress(char &Key);
    void Button1Click();
    void Button2Click();
    void Timer1Timer();
    void KN2Click();
    void StringGrid1DblClick();
    void Exit1Click();
    void About1Click();
    void KS1Click();
    // Rewrites the four data columns of rows 1..11 from Ranking.
    void RefreshRankingGrid();
    // Enters the finished run into the ranking, asking the player for a name.
    void RankIn();

    platform::Platform &platform() const { return platform_; }
    // The date-and-time text of this moment.
    QString nowText() const;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void cancelRun();
    void finishRun();
    void ghostStep();
    void createComponents();
    void createMenus();
    void setUpGrid();
    QString dataFilePath() const;
    QString settingsFilePath() const;

    platform::Platform &platform_;
    bool dataLoadFailed_ = false;
};

// The game's state, shared by the windows as the original program shares it.
extern TForm1 *Form1;
extern RankingTable Ranking;
extern int32_t CountDown;
extern int32_t TypedCount;
extern int32_t GhostPos;
extern int32_t MissCount;
extern int32_t RunTime;
extern std::array<int32_t, TRankRecord::LapCount> SplitTime;
extern double GhostFactor;
extern int32_t GhostTotal;
extern TRankRecord GhostBest; // slot 1 as it was at GO: what the ghost replays
// Puts every game variable back to its state at program start (for tests).
void ResetGameState();
