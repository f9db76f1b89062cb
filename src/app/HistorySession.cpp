#include "HistorySession.h"

#include "DateText.h"
#include "FileErrorText.h"
#include "HistoryStore.h"
#include "IntegrityCheck.h"
#include "Platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QScopeGuard>
#include <QWidget>

int HistoryExitWaitMs = 3000;
int HistoryReadWaitMs = 1000;

using fileio::fileProblem;

HistorySession::HistorySession(platform::Platform &platform, QWidget &window, const QString &path,
                               const RankingTable &ranking, timeattack::RunState &run)
    : platform_(platform), window_(window), ranking_(ranking), run_(run),
      // It waits only briefly for another program's lock: an open that meets one
      // is tried again later, and the window must not freeze meanwhile.
      store_(std::make_unique<historydb::HistoryStore>(path, 250)) {}

HistorySession::~HistorySession() {
    if (migration_.joinable())
        migration_.join();
    check_.reset();
    writer_.reset();
}

bool HistorySession::lockedOut() const {
    return store_->state() == historydb::HistoryStore::State::Failed && store_->locked();
}

void HistorySession::replayChanged() {
    if (OnReplayChanged)
        OnReplayChanged();
}

void HistorySession::open() {
    if (store_->state() != historydb::HistoryStore::State::Closed || migrating())
        return;
    const int version = historydb::headerSchemaVersion(store_->path());
    const QFileInfo file(store_->path());
    const bool made = file.exists() && file.size() > 0;
    // Tried once a session: after the step the header goes on showing the older
    // version for as long as the step's commit is only in the log. A log left
    // beside the file is checked against it, which reads every run too.
    if ((!made || (version > 0 && version < historydb::SchemaVersion) || historydb::logBeside(store_->path())) &&
        !broughtForward_) {
        broughtForward_ = true;
        // Bringing an older file forward writes every page it frees or adds, and
        // making a new one syncs it at each step: done by a store of its own on a
        // thread of its own, in its one transaction. A run finished
        // meanwhile is queued; the writer's store waits for that transaction's
        // lock and finds the file current.
        migration_ = std::thread([this, path = store_->path(), ranking = ranking_] {
            {
                historydb::HistoryStore store(path);
                // A file kept out by a lock is met again by the window's open,
                // quickly; any other failure is told from here.
                if (!store.open(ranking) && !store.locked()) {
                    migrationProblem_ = store.takeProblem();
                    migrationDamaged_ = store.damaged();
                }
            } // its connection closes on this thread
            QMetaObject::invokeMethod(this, &HistorySession::migrationDone, Qt::QueuedConnection);
        });
        return;
    }
    store_->open(ranking_);
    loadBestLaps(); // the first read of the runs may find damage that the open did not
    loadGhostRun();
    if (!showProblem())
        check();
}

void HistorySession::migrationDone() {
    if (migration_.joinable()) { // else the exit waited for it
        migration_.join();
        // A run finished meanwhile is queued and not yet in the file.
        const timeattack::LapTimes kept = run_.bestLaps;
        if (migrationProblem_.isEmpty()) {
            open();
        } else {
            store_->failWith(migrationProblem_, migrationDamaged_);
            showProblem();
        }
        timeattack::keepBestLaps(run_.bestLaps, kept);
        replayChanged();
    }
    emit migrated();
}

void HistorySession::check() {
    check_.reset();
    if (store_->damaged() || (store_->state() != historydb::HistoryStore::State::Open &&
                              store_->state() != historydb::HistoryStore::State::ReadOnly))
        return;
    check_ = std::make_unique<historydb::IntegrityCheck>(
        store_->path(), store_->frozen(), [this](historydb::IntegrityCheck::Result result, const QString &finding) {
            if (result == historydb::IntegrityCheck::Result::Damaged)
                QMetaObject::invokeMethod(
                    this, [this, finding] { damaged(finding); }, Qt::QueuedConnection);
        });
}

void HistorySession::damaged(const QString &finding) {
    store_->markDamaged(finding);
    // Not in the middle of a run or over another window: then the question waits
    // for the next moment the history is used (the rank-in, the progress window).
    if ((!MayAsk || MayAsk()) && !QApplication::activeModalWidget())
        showProblem();
}

void HistorySession::loadBestLaps() {
    run_.bestLaps = store_->bestLaps().value_or(timeattack::LapTimes{});
    replayChanged();
}

void HistorySession::loadGhostRun() {
    run_.ghostRun.reset();
    if (run_.ghostRunId > 0)
        run_.ghostRun = store_->record(run_.ghostRunId);
    replayChanged();
}

void HistorySession::written() {
    if (OnWritten)
        OnWritten();
    if (!lockedOut())
        return;
    // A run is in the file, so the lock that kept this store out is gone; the best
    // laps read now may lack runs still queued, which the ones kept here have.
    const timeattack::LapTimes kept = run_.bestLaps;
    store_->open(ranking_);
    loadBestLaps();
    timeattack::keepBestLaps(run_.bestLaps, kept);
    replayChanged();
    check(); // the open that the lock kept out did not check the pages
}

bool HistorySession::showProblem() {
    // A lock is waited out, not told: the runs are written once it is gone.
    if (writer_ && writer_->damaged())
        store_->markDamaged(QString()); // the writer met it: the same question
    const bool damaged = store_->damaged();
    QString problem = lockedOut() ? QString() : store_->takeProblem();
    if (problem.isEmpty() && writer_)
        problem = writer_->takeProblem();
    if (problem.isEmpty())
        return false;
    if (!damaged) {
        if (told_)
            return false;
        told_ = true;
        platform_.errorBox(&window_, problem);
        return false;
    }
    // The question is the one message about it: the file stays unless the player says so.
    if (!platform_.question(&window_, problem + QStringLiteral("\n\n") +
                                          tr("このファイルを別の名前で残して、新しい履歴を始めますか？\n"
                                             "「いいえ」なら、ファイルはそのままで、今回は履歴なしで続けます。")))
        return false;
    check_.reset();
    if (writer_) {
        // Its store has the old file open; nothing is queued for a file known to be damaged.
        writer_->finish(HistoryExitWaitMs);
        writer_.reset();
    }
    store_->moveAside(ranking_);
    lastRun_.reset();
    loadBestLaps();
    showProblem(); // the new history could not be made
    return true;
}

void HistorySession::recordFinish() {
    lastRun_.reset();
    open(); // the run came before the queued open
    // A file that is read only, known to be damaged, or failed for another reason
    // than a lock, takes no runs; one being brought forward takes them once it is.
    if (!migrating() &&
        (store_->damaged() || (store_->state() != historydb::HistoryStore::State::Open && !lockedOut())))
        return;
    historydb::FinishedRun finished;
    TRankRecord &r = finished.record;
    r.Time = run_.RunTime;
    r.Miss = run_.MissCount;
    const QDateTime now = platform_.localNow();
    r.setDateText(dateTimeText(now, platform_.locale()));
    setLapsFromSplits(r, run_.SplitTime);
    r.setName(QStringLiteral("ランク外"));
    finished.moment = now.toUTC();
    finished.ghost = run_.ghostAtGo;
    finished.factor = run_.GhostFactor;
    finished.misses.assign(run_.misses.misses.begin(), run_.misses.misses.begin() + run_.misses.count);
    if (PostingFor)
        finished.posting = PostingFor(r, now); // the same moment as the history's
    if (!writer_) {
        writer_ = std::make_unique<historydb::HistoryWriter>(store_->path());
        writer_->setOnWritten(
            [this] { QMetaObject::invokeMethod(this, &HistorySession::written, Qt::QueuedConnection); });
    }
    lastRun_ = writer_->append(finished, ranking_);
    timeattack::keepBestLaps(run_.bestLaps, r.Lap);
    replayChanged();
}

void HistorySession::rankIn(int rank) {
    if (writer_ && lastRun_ && rank > 0)
        writer_->setRank(*lastRun_, rank, ranking_[rank]);
    lastRun_.reset();
    showProblem();
}

HistorySession::Read HistorySession::readNow() {
    Read out;
    out.unread = true;
    if (store_->state() == historydb::HistoryStore::State::Closed)
        return out;
    // The runs queued show too, once written: that takes milliseconds. A writer
    // held up for longer (another program's lock) leaves the file as it is to show.
    waitIdle(HistoryReadWaitMs);
    std::optional<history::RunBook> got = store_->book();
    out.unread = !got.has_value();
    out.runs = std::move(got).value_or(history::RunBook());
    return out;
}

HistorySession::Read HistorySession::read() {
    // A long history takes a moment or two to read.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Through the session's one store, so that a problem is still told only once.
    open(); // the window may come before the queued open
    if (migrating()) {
        // The window keeps running meanwhile.
        QEventLoop wait;
        connect(this, &HistorySession::migrated, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (lockedOut())
        store_->open(ranking_); // the player asked: try the lock once more
    Read out = readNow();
    if (showProblem())
        out = readNow(); // the damaged file was moved aside: the new history is what there is
    return out;
}

QString HistorySession::finish() {
    // The migration is one transaction that ends on its own; its thread must
    // not outlive the window.
    if (migration_.joinable())
        migration_.join();
    if (!writer_)
        return QString();
    const historydb::HistoryWriter::Unfinished left = writer_->finish(HistoryExitWaitMs);
    const QString problem = writer_->takeProblem();
    const QString path = writer_->path();
    writer_.reset();
    if (left.runs > 0) {
        // Said even after an earlier box: these runs are lost only now.
        QString reason = tr("%1 件の記録は、履歴に残らないおそれがあります。").arg(left.runs);
        if (left.locked)
            reason =
                QCoreApplication::translate(
                    "history", "ほかのプログラム（別に起動した Quib など）が使用中で、待っても書き込めませんでした。") +
                QLatin1Char('\n') + reason;
        return fileProblem(path, tr("この履歴ファイルへの書き込みが終わらないため、待たずに終了します。"), reason);
    }
    if (problem.isEmpty() || told_)
        return QString();
    told_ = true;
    return problem;
}

bool HistorySession::waitIdle(int ms) const {
    return !writer_ || writer_->waitIdle(ms);
}
