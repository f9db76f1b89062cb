#pragma once

#include "HistoryWriter.h"
#include "TimeAttack.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QWidget;

namespace historydb {
class HistoryStore;
class IntegrityCheck;
} // namespace historydb
namespace platform {
class Platform;
}

// How long the exit waits for runs not yet in the history before it gives them up.
extern int HistoryExitWaitMs;
// How long the progress window waits for the runs queued before it reads the file as it is.
extern int HistoryReadWaitMs;

// The run history of one game session: the store of the directory the game
// started in, the writer that takes the runs off the window's thread from the
// first run on, the check of its pages, and the one box about a problem with it.
// The main window calls it once it is drawn (open), when a run finishes
// (recordFinish) and after the rank-in (rankIn); it fills in the run's best laps
// and the chosen run's record.
class HistorySession : public QObject {
    Q_OBJECT
  public:
    // `window` is the owner of the boxes; `ranking` is what a new history takes
    // in as imported runs.
    HistorySession(platform::Platform &platform, QWidget &window, const QString &path, const RankingTable &ranking,
                   timeattack::RunState &run);
    // The check's connection goes first, so that the store's is the last to close.
    ~HistorySession() override;

    // Called when what the ghost can replay changed: the best laps, the chosen run's record.
    std::function<void()> OnReplayChanged;
    // Whether a question may be asked now (not in the middle of a run); a damage
    // found by the page check is asked about then, or at the next use.
    std::function<bool()> MayAsk;
    // What a finished run posts to a ranking server, queued in the run's own write;
    // unset or nothing when there is no server. Given the moment it finished.
    std::function<std::optional<historydb::Posting>(const TRankRecord &, const QDateTime &)> PostingFor;
    // Called on the window's thread after the writer has written a run.
    std::function<void()> OnWritten;

    // Opens the store once, and reads the best laps and the chosen run; a problem
    // is told. Once the window is drawn: the file may be large or slow. A run or
    // the progress window that comes first opens it itself.
    void open();
    // The finished run into the history, with the best laps it beat; before any
    // dialog, so that a quit at the name prompt keeps it.
    void recordFinish();
    // The place the finished run took (0 for none), then the history's problem if any.
    void rankIn(int rank);

    // What the history holds now, the runs queued included unless the writer is
    // held up beyond HistoryReadWaitMs; for the progress window, which gets the
    // store for its own reads.
    struct Read {
        history::RunBook runs;
        bool unread = false; // the file could not be read
    };
    Read read();
    historydb::HistoryStore *store() const { return store_.get(); }

    // The exit: waits for the queued runs within HistoryExitWaitMs; a box's text or nothing.
    QString finish();
    // Whether nothing is queued; waits up to `ms` for that.
    bool waitIdle(int ms) const;
    // Whether an older file is being brought forward off the window's thread.
    bool migrating() const { return migration_.joinable(); }

  signals:
    void migrated(); // the file was brought forward (or that failed) and the store opened

  private:
    void migrationDone();   // on the window's thread: the open goes on with the file current
    bool lockedOut() const; // another program's lock kept the store out: opened again, not given up
    bool showProblem();     // the first failure, once; true when a new history began
    void check();           // reads every page of the history off the window's thread
    void damaged(const QString &finding);
    void written(); // a run is in the file: a store kept out by a lock opens again
    void loadBestLaps();
    void loadGhostRun();
    void replayChanged();
    Read readNow();

    platform::Platform &platform_;
    QWidget &window_;
    const RankingTable &ranking_;
    timeattack::RunState &run_;
    std::unique_ptr<historydb::HistoryStore> store_;
    std::unique_ptr<historydb::HistoryWriter> writer_;
    std::unique_ptr<historydb::IntegrityCheck> check_;
    std::optional<historydb::HistoryWriter::Ticket> lastRun_; // the finished run, until its rank-in
    bool told_ = false;                                       // one box about the history for the session
    std::thread migration_;
    bool broughtForward_ = false; // the file was brought forward on the migration's thread, or tried
    QString migrationProblem_;    // set by the migration's thread, read after it ended
    bool migrationDamaged_ = false;
};
