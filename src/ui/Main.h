#pragma once

#include "Controls.h"
#include "Directory.h"
#include "ExitBound.h"
#include "HistorySession.h"
#include "Module.h"
#include "Ranking.h"
#include "Settings.h"
#include "Stopw.h"
#include "TimeAttack.h"
#include "Timer.h"

#include <QMainWindow>
#include <QUrl>

#include <array>
#include <cstdint>
#include <memory>

class QAction;
namespace history {
struct StoredRun;
}
class QMenu;
class QMenuBar;
struct DataLoad;

namespace online {
class GameSide;
}
namespace platform {
class Platform;
}

// The main window: the run's controls, the two letter rows and the ranking grid.
// Main.cpp makes the controls and holds the handlers; MainMenus.cpp the menus
// and the texts made again in another language; MainFiles.cpp the files read as
// the window is made and written as it ends.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // `settings`: the settings file of the current directory as already read,
    // or null for the window to read it.
    explicit TForm1(platform::Platform &platform, const Settings *settings = nullptr);
    ~TForm1() override;

    controls::TBevel *Bevel4;   // frame of the ranking area
    controls::TBevel *Bevel2;   // frame of the top band
    controls::TBevel *Bevel1;   // frame of the two letter rows
    controls::TLabel *Label1;   // the ghost's row, black
    controls::TLabel *Label2;   // title "Quib", then the run's status line
    controls::TLabel *Label3;   // the player's row, blue
    controls::TBevel *Bevel3;   // frame of Button2
    controls::TLabel *Label4;   // "Best 10(ﾀﾞﾌﾞﾙｸﾘｯｸでｸﾞﾗﾌ表示)" above the grid
    controls::TButton *Button1; // "準備ＯＫ？": starts the countdown
    controls::TButton *Button2; // "タイムアタック": arms a run
    controls::TStringGrid *StringGrid1 = nullptr; // the ranking grid, rows 1..10 and the last run in 11
    std::unique_ptr<platform::TTimer> Timer1;     // the countdown's ticks, then the ghost's letters
    TStopWatch *StopWatch1;                       // the run's time from GO

    // The menus. The items of the design keep its names (KS1, N2, ...); those added
    // since are named for what they do.
    QMenu *File1;               // "ﾌｧｲﾙ(&F)"
    QAction *KS1;               // "記録ﾌｧｲﾙ操作(&M)": the record file dialog
    QAction *KG1;               // "ゴースト(&G)": ghost on or off (check mark)
    QAction *KS2;               // "スタート音(&S)": countdown beeps on or off (check mark)
    QAction *ReplaySeparator;   // separator after スタート音, before the replay submenu
    QMenu *ReplayMenu;          // "ゴーストの再生(&R)": what the ghost replays
    QAction *ReplayRankOne;     // "1位の記録(&1)" (radio, the default)
    QAction *ReplayBestLaps;    // "ベストラップの合計(&B)" (radio): each letter's best lap of the history
    QAction *ReplayChosenRun;   // "選んだラン(&C)" (radio): a run chosen in the progress window's list
    QAction *N2;                // separator before 終了, which stays last
    QAction *Exit1;             // "終了(&X)"
    QMenu *Show1;               // "ﾗﾝｷﾝｸﾞ(&R)"
    QAction *KG2;               // "グラフ表示(&G)": the graph of the grid's current row
    QAction *KN2;               // "名前の変更(&N)": rename the current row's entry
    QAction *ProgressSeparator; // separator after 名前の変更, before the history's items
    QAction *ShowProgress;      // "記録の推移(&P)": the progress window over the run history
    QAction *LiveSplit;         // "ﾍﾞｽﾄとの差を表示(&D)": the live split (check mark)
    QAction *ShowOnlineRanking; // "オンラインランキング(&O)": a ranking server's ranking and the runs sent to it
    QMenu *Help1;               // "ﾍﾙﾌﾟ(&H)"
    QAction *HowToPlay;         // "遊び方(&H)", also F1: how to play
    QMenu *LanguageMenu;        // "言語(&L)": the interface language
    QAction *LanguageAutomatic; // "自動(&A)" (radio, the default): the desktop's language
    QAction *LanguageJapanese;  // "日本語(&J)" (radio)
    QAction *LanguageEnglish;   // "English(&E)" (radio)
    QAction *AboutSeparator;    // separator before ﾊﾞｰｼﾞｮﾝ情報, the design's one item here
    QAction *About1;            // "ﾊﾞｰｼﾞｮﾝ情報(&A)": the About box
    QMenu *PopupMenu1;          // the grid's right-click menu
    QAction *KG3;               // "グラフ表示(&G)", as KG2
    QAction *KN1;               // "名前の変更(&N)", as KN2

    // Loads the data file and the settings (`read`, when the caller has read them), fills the grid.
    void FormCreate(const Settings *read);
    void FormDestroy();                 // saves the data file, then the settings
    void FormKeyPress(char &Key);       // a character typed while the window itself has the focus
    void Button1Click();                // starts (or restarts) the countdown
    void Button2Click();                // arms a run
    void Timer1Timer();                 // a countdown step, GO, or a ghost letter
    void KN2Click();                    // renames the entry of the grid's current row
    void StringGrid1DblClick();         // opens the graph window
    void Exit1Click();                  // ends the program
    void About1Click();                 // opens the About box
    void openHowToPlay();               // opens the how-to-play window
    void languageChosen(QAction *item); // a language chosen: used at once
    void openProgress();                // opens the progress window on the run history
    void openOnlineRanking();           // opens the online ranking window
    void KS1Click();                    // opens the record file dialog, then refreshes the grid
    // The online window, from its menu item or the About box's links.
    void openOnline(online::WindowAt at);
    // The ranking server's page, when one is set.
    QUrl rankingPage() const;
    // Rewrites the four data columns of rows 1..11 from Ranking.
    void RefreshRankingGrid();
    // Enters the finished run into the ranking, asking the player for a name.
    void RankIn();

    // The run: its counters and the ghost's figures under their design names
    // (run.CountDown, run.GhostFactor, ...), and what the ghost replays.
    timeattack::RunState run;

    platform::Platform &platform() const { return platform_; }
    // The date-and-time text of this moment.
    QString nowText() const;

  signals:
    void firstFrameDrawn(); // once, when the window has first been painted

  protected:
    void keyPressEvent(QKeyEvent *event) override; // hands typed bytes to FormKeyPress
    void paintEvent(QPaintEvent *event) override;  // opens the run history once the window is drawn

  private:
    friend bool WaitForHistoryWrites(int ms);
    void cancelRun();                                // Escape in a run: back to idle, nothing recorded
    void finishRun();                                // the 26th letter: result, calibration, rank-in, idle
    void ghostStep();                                // one ghost letter on Timer1
    void showSplit();                                // the live split after a correct letter
    void endSplit();                                 // Label2 back to its own colour
    void showStatus();                               // Label2's text again, in the language installed
    void updateReplayHint();                         // says when the best-lap ghost has no history to replay
    void setGhostRun(const history::StoredRun &run); // the ghost replays this run from now on
    LanguageChoice languageChoice() const;           // what the language submenu has checked
    void createComponents();                         // the controls, in drawing order, but for the grid
    void createGrid();                               // the grid, drawn last
    void createMenus(QMenuBar *bar);                 // MainMenu1 and PopupMenu1
    void retranslate();                              // the window's texts and menus in the language now installed
    void setUpGrid();                                // the grid's headers and widths, then its cells
    QString dataFilePath() const;                    // Quib.dat in the directory the game started in
    QString settingsFilePath() const;                // Quib.INI beside it
    // The start-up's one box: a load that failed, a file the exit cannot save.
    QString startupProblem(const DataLoad &load) const;
    // Why the online module could not be loaded, as the player is told.
    QString onlineProblem() const;
    void saveAtExit(QStringList &errors, QString &note, QString &saving);

    platform::Platform &platform_; // the desktop: clock, timers, dialogs, beep
    ExitBound exitBound_;          // first, so that it bounds the members' ends too
    bool dataLoadFailed_ = false;  // the data file was read only in part: keep it before saving
    fileio::Directory home_;       // where both files were loaded from
    QByteArray loadedData_;        // the data file as loaded, to tell another session's save from it
    RankingTable loadedTable_;     // the ranking as loaded, to tell whether this session changed it
    // The settings as loaded: the exit writes over another session's save only what this one changed.
    Settings loadedSettings_;
    bool drawn_ = false;
    std::unique_ptr<HistorySession> history_; // the run history, from FormCreate to FormDestroy
    // The ranking server's setting, and the online module once it is loaded.
    std::unique_ptr<online::GameSide> online_;
    QPalette splitAhead_;       // Label2 in blue while the live split is ahead
    QPalette splitBehind_;      // Label2's own red
    uint32_t keyEventTime_ = 0; // the time the key event being handled gives for its key, 0 for none
    // What Label2 says, so that a language switch can say it again.
    enum class Status { Own, Armed, Countdown, Cancelled, Result } status_ = Status::Own;
};

// The game's main window and its ranking, for the whole process; the run's
// state is the window's (TForm1::run).
extern TForm1 *Form1;
extern RankingTable Ranking;

// Puts the ranking back to its state at program start (for tests); a new window
// starts with a new run.
void ResetGameState();
// Waits up to `ms` for the runs queued for the history to be written (for tests).
bool WaitForHistoryWrites(int ms);
