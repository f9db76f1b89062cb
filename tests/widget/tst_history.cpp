// The run history in play, on the fake desktop: what a run leaves in Quib.db, the
// store's faults, the live split in the status line and the best-lap ghost.
#include "ChildProcess.h"
#include "FakePlatform.h"
#include "FaultInjection.h"
#include "Ghost.h"
#include "Graph.h"
#include "HistoryStore.h"
#include "IniFile.h"
#include "Main.h"
#include "Progress.h"
#include "Settings.h"
#include "ShiftJis.h"
#include "SyncHook.h"
#include "TestFiles.h"
#include "WidgetTest.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {
const QString Letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString FallbackHint = QStringLiteral("記録の履歴がまだないため、1位の記録を再生します。");

} // namespace

class TestHistory : public WidgetTest {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void storeOpensOnlyOnceTheWindowIsDrawn();
    void aNewHistoryIsMadeOffTheWindowsThread();
    void finishedRunsAreRecordedAndACancelledOneIsNot();
    void rankedEntriesOfTheDataFileAreTakenOverOnce();
    void aQuitAtTheNamePromptKeepsTheRun();
    void theFinishDoesNotWaitForTheDisk();
    void theExitWaitsWithinItsBoundAndSaysWhatIsLost();
    void aRunNotYetWrittenShowsInTheProgressWindow_data();
    void aRunNotYetWrittenShowsInTheProgressWindow();
    void aLockOfAnotherProgramIsWaitedOutAndNoRunIsLost();
    void aStoreProblemIsShownOnceAndTheGamePlaysOn();
    void anOlderFileIsBroughtForwardWhileTheGamePlays();
    void theExitWaitsForTheFileToBeBroughtForward();
    void aFailureBringingTheFileForwardIsToldOnce();
    void aLogLeftBesideTheFileIsCheckedOffTheWindowsThread_data();
    void aLogLeftBesideTheFileIsCheckedOffTheWindowsThread();
    void damagedDatabaseIsMovedAsideOnlyWhenThePlayerAgrees_data();
    void damagedDatabaseIsMovedAsideOnlyWhenThePlayerAgrees();

    void liveSplitShowsTheGapToRankOneAtEveryLetter();
    void liveSplitEndsInTheDesignedTexts();
    void liveSplitIsOffByDefault();

    void bestLapGhostReplaysEachLettersBestLapAndCalibratesOnTheirSum();
    void bestLapGhostFallsBackToRankOneWithoutHistory();

    void extensionOptionsAreSavedOnlyOnceChanged();
    void aRunOfTheListOpensItsGraphAndIsRacedAsTheGhost();

  private:
    void start(); // the main window shown, and the history it opens once drawn
    std::vector<history::StoredRun> rows(bool withImported = false) const; // the runs in Quib.db, once written
    std::vector<history::RunMiss> misses() const;                          // their misses
    void seedHistory(const std::vector<std::array<int32_t, 26>> &laps, int schema = historydb::SchemaVersion) const;
    QStringList progressFigures(); // the progress window's run count and best time, opened from the menu
};

void TestHistory::init() {
    WidgetTest::init();
    synchook::install();
    HistoryExitWaitMs = 3000;
    HistoryReadWaitMs = 1000;
    ExitBoundMs = 10000;
    fake->now = 50000;
}

void TestHistory::cleanup() {
    synchook::release();
    form.reset();
    // A writer given up at an exit ends on its own.
    QTRY_COMPARE(synchook::openFiles(), 0);
    WidgetTest::cleanup();
}

void TestHistory::start() {
    showForm();
    // The history opens once the window is drawn.
    QTRY_VERIFY(QFileInfo::exists(dir->path(historydb::HistoryFileName)));
    // A new file is made on a thread of its own: ready only once that is done.
    QVERIFY(WaitForHistoryWrites(30000));
    QCoreApplication::processEvents();
}

std::vector<history::StoredRun> TestHistory::rows(bool withImported) const {
    if (!WaitForHistoryWrites(30000))
        QTest::qFail("the history's writes did not end", __FILE__, __LINE__);
    std::vector<history::StoredRun> out;
    if (!QFileInfo(dir->path(historydb::HistoryFileName)).isFile())
        return out;
    historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
    store.open(RankingTable{});
    for (history::StoredRun &r : store.runs().value_or(std::vector<history::StoredRun>{}))
        if (withImported || !r.imported)
            out.push_back(std::move(r));
    return out;
}

std::vector<history::RunMiss> TestHistory::misses() const {
    if (!WaitForHistoryWrites(30000))
        QTest::qFail("the history's writes did not end", __FILE__, __LINE__);
    historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
    store.open(RankingTable{});
    return store.misses().value_or(std::vector<history::RunMiss>{});
}

QStringList TestHistory::progressFigures() {
    QStringList figures;
    auto *poll = new QTimer(form.get());
    poll->setInterval(0);
    connect(poll, &QTimer::timeout, poll, [poll, &figures] {
        auto *w = qobject_cast<TProgressDlg *>(QApplication::activeModalWidget());
        if (!w)
            return;
        poll->stop();
        poll->deleteLater();
        figures << w->RunCount->caption() << w->HistoryBest->caption();
        if (QApplication::overrideCursor()) // the busy cursor of the read is gone once the window is up
            figures << QStringLiteral("busy cursor");
        w->done(1);
    });
    poll->start();
    form->ShowProgress->trigger();
    form->activateWindow(); // the keys of a next run go to the game again
    if (!QTest::qWaitForWindowActive(form.get()))
        QTest::qFail("the game's window is not active again", __FILE__, __LINE__);
    return figures;
}

// Runs of earlier sessions, made before the game starts.
void TestHistory::seedHistory(const std::vector<std::array<int32_t, 26>> &laps, int schema) const {
    historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
    std::vector<historydb::Migration> steps = historydb::migrations();
    std::erase_if(steps, [schema](const historydb::Migration &step) { return step.to > schema; });
    QVERIFY(store.open(RankingTable{}, steps));
    for (const auto &l : laps) {
        historydb::FinishedRun run;
        int32_t time = 0;
        for (int k = 0; k < 26; ++k) {
            run.record.Lap[k] = l[static_cast<size_t>(k)];
            time += l[static_cast<size_t>(k)];
        }
        run.record.Time = time;
        run.moment = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QVERIFY(store.append(run, RankingTable{}));
    }
}

void TestHistory::storeOpensOnlyOnceTheWindowIsDrawn() {
    form = std::make_unique<TForm1>(*fake);
    QVERIFY(!QFileInfo::exists(dir->path(historydb::HistoryFileName)));
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(dir->path(historydb::HistoryFileName)));
    form->show();
    QVERIFY(!QFileInfo::exists(dir->path(historydb::HistoryFileName)));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(QFileInfo(dir->path(historydb::HistoryFileName)).isFile());
    QVERIFY(fake->dialogs.empty());
}

void TestHistory::aNewHistoryIsMadeOffTheWindowsThread() {
    // On a slow disk each of the syncs that make the file would freeze the window.
    dir->write(QStringLiteral("Quib.dat"), tableWithBest(makeRecord(QStringLiteral("先輩"), 5200, 2, 200)));
    const int syncsHere = synchook::syncsStartedHere();
    synchook::hold();
    showForm();
    QTRY_VERIFY(synchook::syncsStarted() > synchook::syncsEnded()); // the file is being made
    bool fired = false;
    QTimer::singleShot(1, form.get(), [&] { fired = true; });
    QTRY_VERIFY(fired); // the window's events go on meanwhile
    synchook::release();
    QCOMPARE(progressFigures().value(0), QStringLiteral("1回")); // the rank taken over

    // The first run is recorded beside the rank taken over.
    fake->answer(true, QStringLiteral("最初"));
    arm();
    countdown();
    type(Letters, 100);
    const std::vector<history::StoredRun> runs = rows(true);
    QCOMPARE(runs.size(), size_t{2});
    QVERIFY(runs[0].imported);
    QCOMPARE(runs[1].name, QStringLiteral("最初"));
    QCOMPARE(synchook::syncsStartedHere(), syncsHere);
    QVERIFY(fake->errors().empty());
}

void TestHistory::finishedRunsAreRecordedAndACancelledOneIsNot() {
    start();
    arm();
    countdown();
    fake->answer(true, QStringLiteral("はやい人"));
    fake->advance(400);
    type(QStringLiteral("a"));
    type(QStringLiteral("x"), 20);
    type(Letters.mid(1), 90);
    std::vector<history::StoredRun> runs = rows();
    QCOMPARE(runs.size(), size_t{1});
    const history::StoredRun &first = runs[0];
    QCOMPARE(first.record.Time, 400 + 20 + 25 * 90);
    QCOMPARE(first.record.Miss, 1);
    QCOMPARE(first.record.lap(1), 400);
    QCOMPARE(first.record.lap(2), 110);
    QCOMPARE(first.record.lap(26), 90);
    QCOMPARE(first.rank, std::optional<int>(1));
    QCOMPARE(first.name, QStringLiteral("はやい人"));
    QCOMPARE(first.record.name(), QStringLiteral("はやい人")); // the ranked entry as Quib.dat holds it
    QCOMPARE(first.ghost, std::optional<bool>(false));
    QCOMPARE(first.factor, std::optional<double>(1.0));
    QCOMPARE(first.moment, fake->wallClock.toUTC());
    QCOMPARE(misses(), (std::vector<history::RunMiss>{{first.id, {2, 'x', 420}}}));

    // Escape in a run: nothing recorded, its misses neither.
    arm();
    countdown();
    type(QStringLiteral("abc"), 100);
    type(QStringLiteral("q"), 10);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QCOMPARE(form->Label2->caption(), QStringLiteral("記録：キャンセル"));
    QCOMPARE(rows().size(), size_t{1});
    QCOMPARE(misses().size(), size_t{1});

    // A run that does not rank in: its row has no rank and keeps the last-run name.
    for (int r = 2; r <= 10; ++r)
        Ranking[r] = makeRecord(QStringLiteral("誰か"), 1000, 0, 38);
    form->KG1->setChecked(true);
    form->run.GhostFactor = 0.75;
    arm();
    countdown();
    type(Letters, 200);
    runs = rows();
    QCOMPARE(runs.size(), size_t{2});
    QCOMPARE(runs[1].record.Time, 26 * 200);
    QCOMPARE(runs[1].rank, std::nullopt);
    QCOMPARE(runs[1].record.name(), QStringLiteral("ランク外"));
    QCOMPARE(runs[1].ghost, std::optional<bool>(true));
    QCOMPARE(runs[1].factor, std::optional<double>(0.75));
    QCOMPARE(misses().size(), size_t{1}); // the cancelled run's miss did not carry over
    QVERIFY(fake->errors().empty());
}

void TestHistory::rankedEntriesOfTheDataFileAreTakenOverOnce() {
    dir->write(QStringLiteral("Quib.dat"), tableWithBest(makeRecord(QStringLiteral("先輩"), 5200, 2, 200)));
    start();
    form.reset();
    start(); // a second session finds the database made
    const std::vector<history::StoredRun> all = rows(true);
    QCOMPARE(all.size(), size_t{1}); // the "未登録" entries are no runs
    QVERIFY(all[0].imported);
    QCOMPARE(all[0].record.name(), QStringLiteral("先輩"));
    QCOMPARE(all[0].record.Time, 5200);
    QVERIFY(!all[0].moment.isValid());
}

void TestHistory::aQuitAtTheNamePromptKeepsTheRun() {
    start();
    arm();
    countdown();
    // The disk is slow: the run is still being written when the program is told to end.
    synchook::hold();
    std::optional<bool> writingAtPrompt;
    fake->whileShown = [&](const FakePlatform::Dialog &d) {
        if (d.kind == FakePlatform::Dialog::InputBox)
            writingAtPrompt = !WaitForHistoryWrites(0);
    };
    type(Letters, 100); // no answer: the program is ending at the prompt
    fake->whileShown = nullptr;
    QCOMPARE(writingAtPrompt, std::optional<bool>(true));
    std::thread disk([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        synchook::release();
    });
    form.reset(); // the exit waits for the write
    disk.join();
    QVERIFY(fake->errors().empty());
    const std::vector<history::StoredRun> runs = rows();
    QCOMPARE(runs.size(), size_t{1});
    QCOMPARE(runs[0].record.Time, 2600);
}

void TestHistory::theFinishDoesNotWaitForTheDisk() {
    start();
    fake->answer(true, QStringLiteral("名前"));
    arm();
    countdown();
    // Every sync held: a finish that waited for the disk would show its box only
    // after the hold ran out, with the sync done.
    synchook::hold(std::chrono::seconds(2));
    const int syncsBefore = synchook::syncsEnded();
    std::optional<bool> writingAtFinish;
    fake->whileShown = [&](const FakePlatform::Dialog &d) {
        if (d.kind == FakePlatform::Dialog::Message && d.text == QStringLiteral("Finish!!"))
            writingAtFinish = synchook::syncsEnded() == syncsBefore;
    };
    type(Letters, 100);
    fake->whileShown = nullptr;
    QCOMPARE(writingAtFinish, std::optional<bool>(true));
    QCOMPARE(Ranking[1].Time, 2600);
    // The best laps in memory have the run at once.
    QVERIFY(form->ReplayBestLaps->toolTip() != FallbackHint);
    synchook::release();
    const std::vector<history::StoredRun> runs = rows();
    QCOMPARE(runs.size(), size_t{1});
    QCOMPARE(runs[0].rank, std::optional<int>(1));
    QCOMPARE(runs[0].name, QStringLiteral("名前"));
    QVERIFY(fake->errors().empty());
}

void TestHistory::theExitWaitsWithinItsBoundAndSaysWhatIsLost() {
    HistoryExitWaitMs = 50;
    start();
    synchook::hold();
    for (int run = 0; run < 2; ++run) {
        fake->answer(true, QStringLiteral("名前"));
        arm();
        countdown();
        type(Letters, 100 + run);
    }
    QVERIFY(fake->errors().empty());
    // The box waits for the player outside the exit's own bound, which would
    // otherwise end the process while it is read.
    ExitBoundMs = 1500;
    fake->whileShown = [](const FakePlatform::Dialog &) { std::this_thread::sleep_for(std::chrono::seconds(2)); };
    form.reset(); // the disk never answers while the exit waits
    fake->whileShown = nullptr;
    const std::vector<QString> errors = fake->errors();
    QCOMPARE(errors.size(), size_t{1});
    QVERIFY2(errors[0].startsWith(dir->path(historydb::HistoryFileName) + QLatin1Char('\n')), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(QStringLiteral("2 件の記録は、履歴に残らないおそれがあります。")),
             qPrintable(errors[0]));
    // The data file is saved all the same.
    QCOMPARE(Ranking[2].Time, 2626);
    QVERIFY(QFileInfo(dir->path(QStringLiteral("Quib.dat"))).size() > 0);
}

void TestHistory::aRunNotYetWrittenShowsInTheProgressWindow_data() {
    QTest::addColumn<int>("syncHeldMs");
    QTest::addColumn<int>("readWaitMs");
    QTest::addColumn<QStringList>("shown");
    // The window waits for the write, however slow the disk, within its bound.
    QTest::newRow("a write that ends") << 300 << 30000 << QStringList{QStringLiteral("1回"), QStringLiteral("2.600秒")};
    // A writer held up past the bound leaves the window to show the file as it is.
    QTest::newRow("a writer held up") << 30000 << 50 << QStringList{QStringLiteral("0回"), QString()};
}

void TestHistory::aRunNotYetWrittenShowsInTheProgressWindow() {
    QFETCH(int, syncHeldMs);
    QFETCH(int, readWaitMs);
    QFETCH(QStringList, shown);
    HistoryReadWaitMs = readWaitMs;
    start();
    synchook::hold(std::chrono::milliseconds(syncHeldMs));
    fake->answer(true, QStringLiteral("名前"));
    arm();
    countdown();
    type(Letters, 100);
    QVERIFY(!WaitForHistoryWrites(0)); // still being written
    QCOMPARE(progressFigures(), shown);
    synchook::release();
    QCOMPARE(rows().size(), size_t{1});
    QCOMPARE(progressFigures(), (QStringList{QStringLiteral("1回"), QStringLiteral("2.600秒")})); // once
}

void TestHistory::aLockOfAnotherProgramIsWaitedOutAndNoRunIsLost() {
    std::array<int32_t, 26> earlier{};
    earlier.fill(300);
    seedHistory({earlier});
    {
        // A file in a rollback journal, as the other program may have left it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(dir->path(historydb::HistoryFileName));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    {
        // Locked while the game starts, and still while a run is played.
        ChildProcess other(QUIB_HISTORY_LOCK, dir->path(historydb::HistoryFileName));
        QCOMPARE(other.line(), QByteArray("locked\n"));
        start();
        fake->answer(true, QStringLiteral("待った"));
        arm();
        countdown();
        type(Letters, 100);
        QVERIFY(!WaitForHistoryWrites(200)); // cannot be written while it is held
        QCOMPARE(other.finish(), 0);
    }
    std::vector<history::StoredRun> runs = rows();
    QCOMPARE(runs.size(), size_t{2});
    QCOMPARE(runs[0].name, QStringLiteral("待った")); // the fake clock's date comes before the seeded run's
    // The game's own store, kept out at the start, has opened again: the earlier run shows too.
    QCOMPARE(progressFigures(), (QStringList{QStringLiteral("2回"), QStringLiteral("2.600秒")}));
    {
        // A write lock held past a try's wait, in the middle of the session.
        ChildProcess other(QUIB_HISTORY_LOCK, dir->path(historydb::HistoryFileName));
        QCOMPARE(other.line(), QByteArray("locked\n"));
        fake->answer(true, QStringLiteral("二回目"));
        arm();
        countdown();
        type(Letters, 90);
        QVERIFY(!WaitForHistoryWrites(200));
        QCOMPARE(other.finish(), 0);
    }
    runs = rows();
    QCOMPARE(runs.size(), size_t{3});
    QCOMPARE(runs[1].name, QStringLiteral("二回目"));
    QCOMPARE(runs[1].record.Time, 2340);
    QVERIFY(fake->errors().empty()); // nothing was lost, so nothing is said
}

void TestHistory::aStoreProblemIsShownOnceAndTheGamePlaysOn() {
    // A directory where the database should be: it can be neither opened nor made.
    QVERIFY(QDir(dir->path(QString())).mkdir(historydb::HistoryFileName));
    start();
    QTRY_COMPARE(fake->errors().size(), size_t{1}); // told at the open, not again at the runs
    for (int run = 0; run < 2; ++run) {
        fake->answer(true, QStringLiteral("名前"));
        arm();
        countdown();
        type(Letters, 100 + run);
    }
    const std::vector<QString> errors = fake->errors();
    QCOMPARE(errors.size(), size_t{1});
    QVERIFY2(errors[0].startsWith(dir->path(historydb::HistoryFileName) + QLatin1Char('\n')), qPrintable(errors[0]));
    QCOMPARE(fake->messages(), (std::vector<QString>{QStringLiteral("Finish!!"), QStringLiteral("Finish!!")}));
    QCOMPARE(Ranking[1].Time, 2600);
    QCOMPARE(Ranking[2].Time, 2626);
    QVERIFY(QFileInfo(dir->path(historydb::HistoryFileName)).isDir());
}

namespace {

// Holds the step that brings an older file forward inside its transaction until
// released, or for five seconds.
struct SlowMigration {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> released{false};
    std::atomic<bool> timedOut{false};
    SlowMigration() {
        historydb::MigrationHook = [this] {
            ++calls;
            inside = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            timedOut = !released;
            inside = false;
        };
    }
    ~SlowMigration() { historydb::MigrationHook = nullptr; }
};

int fileSchema(const QString &path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
    db.setDatabaseName(path);
    int version = -1;
    if (db.open()) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() && q.value(0).toString() == "ok" &&
            q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            version = q.value(0).toInt();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    return version;
}

} // namespace

void TestHistory::anOlderFileIsBroughtForwardWhileTheGamePlays() {
    std::array<int32_t, 26> earlier{};
    earlier.fill(300);
    earlier[0] = 80;
    seedHistory({earlier, earlier}, 2);
    SlowMigration slow;
    start();
    QTRY_VERIFY(slow.inside);
    bool fired = false;
    QTimer::singleShot(1, form.get(), [&] { fired = true; });
    QTRY_VERIFY(fired); // the window's events go on meanwhile
    QVERIFY(slow.inside);

    // A run finished meanwhile is queued; the writer waits for the step's lock.
    fake->answer(true, QStringLiteral("途中"));
    arm();
    countdown();
    type(Letters, 100);
    QVERIFY(slow.inside);
    // The progress window waits for the file without holding up the window's events.
    QTimer::singleShot(20, form.get(), [&] { slow.released = true; });
    QCOMPARE(progressFigures(), (QStringList{QStringLiteral("3回"), QStringLiteral("2.600秒")}));
    QVERIFY(!slow.timedOut);
    const std::vector<history::StoredRun> runs = rows();
    QCOMPARE(runs.size(), size_t{3});
    QCOMPARE(std::count_if(runs.begin(), runs.end(), [](const history::StoredRun &r) { return r.name == "途中"; }), 1);
    QCOMPARE(slow.calls.load(), 1); // brought forward once, not again by the writer
    QCOMPARE(fileSchema(dir->path(historydb::HistoryFileName)), historydb::SchemaVersion);
    QCOMPARE(form->run.bestLaps[0], 80); // the file's best lap, and the run's where it beat them
    QCOMPARE(form->run.bestLaps[1], 100);
    QVERIFY(fake->errors().empty());
}

void TestHistory::theExitWaitsForTheFileToBeBroughtForward() {
    HistoryExitWaitMs = 50;
    std::array<int32_t, 26> earlier{};
    earlier.fill(300);
    seedHistory({earlier}, 2);
    SlowMigration slow;
    start();
    QTRY_VERIFY(slow.inside);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        slow.released = true;
    });
    form.reset();
    release.join();
    QVERIFY(!slow.timedOut);
    QCOMPARE(fileSchema(dir->path(historydb::HistoryFileName)), historydb::SchemaVersion);
    QCOMPARE(rows(true).size(), size_t{1});
    QVERIFY(fake->errors().empty());
}

void TestHistory::aFailureBringingTheFileForwardIsToldOnce() {
    std::array<int32_t, 26> earlier{};
    earlier.fill(300);
    seedHistory({earlier}, 2);
    // The disk fills up under the step's commit.
    std::optional<FileSizeLimit> full;
    historydb::MigrationHook = [&full] { full.emplace(4096); };
    const auto unhook = qScopeGuard([] { historydb::MigrationHook = nullptr; });
    start();
    QTRY_COMPARE(fake->errors().size(), size_t{1});
    full.reset();
    QVERIFY2(fake->errors()[0].startsWith(dir->path(historydb::HistoryFileName) + QLatin1Char('\n')),
             qPrintable(fake->errors()[0]));
    fake->answer(true, QStringLiteral("名前"));
    arm();
    countdown();
    type(Letters, 100);
    QCOMPARE(Ranking[1].Time, 2600);
    QCOMPARE(fake->errors().size(), size_t{1});
    QCOMPARE(fileSchema(dir->path(historydb::HistoryFileName)), 2); // rolled back whole
}

namespace {

// Statements on a file of the test's own connection.
void execOn(const QString &path, const QStringList &statements) {
    const QString name = QStringLiteral("tst_history-raw");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString &statement : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(statement), qPrintable(statement + QLatin1Char(' ') + q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void overwrite(QByteArray &bytes, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        bytes[i] = static_cast<char>(i * 13 + 5);
}

const QString CopyRuns = QStringLiteral(
    "INSERT INTO runs (record, moment, date_text, time, miss, %1) SELECT record, moment, date_text, time, miss, "
    "%1 FROM runs");

QString lapNames() {
    QStringList names;
    for (char c = 'a'; c <= 'z'; ++c)
        names << QStringLiteral("lap_%1").arg(QLatin1Char(c));
    return names.join(QStringLiteral(", "));
}

} // namespace

void TestHistory::aLogLeftBesideTheFileIsCheckedOffTheWindowsThread_data() {
    QTest::addColumn<bool>("own");
    QTest::newRow("the file's own, left by a kill") << true;
    QTest::newRow("another history's") << false;
}

// The check reads every run of the file and of its log: on a thread of its own,
// once, whether it takes the log or finds it foreign.
void TestHistory::aLogLeftBesideTheFileIsCheckedOffTheWindowsThread() {
    QFETCH(bool, own);
    std::array<int32_t, 26> laps{};
    laps.fill(150);
    seedHistory({laps, laps});
    const QString db = dir->path(historydb::HistoryFileName);
    const QString other = dir->path(QStringLiteral("other.db"));
    QFile::copy(db, other);
    const QString name = QStringLiteral("tst_history-log");
    QByteArray log;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        raw.setDatabaseName(other);
        QVERIFY(raw.open());
        const char *const change = own ? "UPDATE runs SET name = 'ログ'" : "DELETE FROM runs";
        for (const char *statement : {"PRAGMA wal_autocheckpoint = 0", change})
            QVERIFY(QSqlQuery(raw).exec(QString::fromUtf8(statement)));
        log = dir->read(QStringLiteral("other.db-wal"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(name);
    QFile::remove(other);
    dir->write(QStringLiteral("Quib.db-wal"), log);
    QVERIFY(historydb::logBeside(db));

    std::atomic<int> checks{0}, onWindowThread{0};
    historydb::LogCheckHook = [&] {
        ++checks;
        onWindowThread += QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    const auto unhook = qScopeGuard([] { historydb::LogCheckHook = nullptr; });
    fake->answer(false);
    start();
    QTRY_COMPARE(checks.load(), 1);
    if (!own) {
        QTRY_COMPARE(fake->dialogs.size(), size_t{1});
        QCOMPARE(fake->dialogs[0].kind, FakePlatform::Dialog::Question);
        QVERIFY(
            fake->dialogs[0].text.contains(QStringLiteral("「Quib.db-wal」は、このファイルのものではありません。")));
    }
    fake->answer(true, QStringLiteral("名前"));
    arm();
    countdown();
    type(Letters, 100);
    QVERIFY(WaitForHistoryWrites(30000));
    QCOMPARE(checks.load(), 1);
    QCOMPARE(onWindowThread.load(), 0);
    historydb::LogCheckHook = nullptr;
    if (own) {
        const std::vector<history::StoredRun> runs = rows();
        QCOMPARE(runs.size(), size_t{3});
        QCOMPARE(std::count_if(runs.begin(), runs.end(), [](const history::StoredRun &r) { return r.name == "ログ"; }),
                 2);
        QVERIFY(fake->errors().empty());
        QVERIFY(std::none_of(fake->dialogs.begin(), fake->dialogs.end(),
                             [](const FakePlatform::Dialog &d) { return d.kind == FakePlatform::Dialog::Question; }));
    } else {
        form.reset();
        QCOMPARE(dir->read(QStringLiteral("Quib.db-wal")), log); // left as it was, the run not added
    }
}

void TestHistory::damagedDatabaseIsMovedAsideOnlyWhenThePlayerAgrees_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("unread"); // what the progress window says after No
    const char *const faults[] = {"not a database", "pages damaged inside", "another database's log",
                                  "a table runs of other columns", "damage only the check finds"};
    for (int fault = 0; fault < 5; ++fault)
        for (const bool yes : {true, false})
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(faults[fault]), QLatin1String(yes ? "yes" : "no"))))
                << yes << fault
                << (fault == 4 ? QStringLiteral("まだ記録がありません。") // read, but the run was not added
                               : QStringLiteral("記録の履歴を読み込めませんでした。"));
}

void TestHistory::damagedDatabaseIsMovedAsideOnlyWhenThePlayerAgrees() {
    QFETCH(bool, yes);
    QFETCH(int, fault);
    QFETCH(QString, unread);
    const QString db = dir->path(historydb::HistoryFileName);
    switch (fault) {
    case 0: {
        QByteArray noise("SQLite format 3");
        noise.append('\0');
        for (int i = 0; i < 8192; ++i)
            noise += static_cast<char>((i * 7919 + 13) % 251);
        dir->write(historydb::HistoryFileName, noise);
        break;
    }
    case 1: {
        // A long history with two pages in the middle overwritten; the first is whole.
        std::array<int32_t, 26> laps{};
        laps.fill(150);
        seedHistory({laps});
        QStringList copies(12, CopyRuns.arg(lapNames())); // 2^12 runs
        execOn(db, copies);
        QByteArray bytes = dir->read(historydb::HistoryFileName);
        QVERIFY(bytes.size() > 160 * 4096);
        overwrite(bytes, 149 * 4096, 151 * 4096);
        dir->write(historydb::HistoryFileName, bytes);
        break;
    }
    case 2: {
        // The log of another history, left beside this one's file.
        std::array<int32_t, 26> laps{};
        laps.fill(150);
        seedHistory({laps, laps});
        const QString other = dir->path(QStringLiteral("other.db"));
        QFile::copy(db, other);
        const QString name = QStringLiteral("tst_history-other");
        QByteArray log;
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            raw.setDatabaseName(other);
            QVERIFY(raw.open());
            for (const char *statement : {"PRAGMA wal_autocheckpoint = 0", "DELETE FROM runs"})
                QVERIFY(QSqlQuery(raw).exec(QString::fromLatin1(statement)));
            log = dir->read(QStringLiteral("other.db-wal"));
            raw.close();
        }
        QSqlDatabase::removeDatabase(name);
        QFile::remove(other);
        QVERIFY(log.size() > 32);
        dir->write(QStringLiteral("Quib.db-wal"), log);
        break;
    }
    case 3:
        execOn(db, {QStringLiteral("CREATE TABLE runs (id INTEGER PRIMARY KEY, title TEXT)"),
                    QStringLiteral("PRAGMA user_version = 1")});
        break;
    case 4: {
        // Free pages, which no read of the runs touches, with the first of them damaged.
        seedHistory({});
        execOn(db, {QStringLiteral("CREATE TABLE junk (b BLOB)"),
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                                   "INSERT INTO junk SELECT zeroblob(3000) FROM n"),
                    QStringLiteral("DROP TABLE junk")});
        QByteArray bytes = dir->read(historydb::HistoryFileName);
        const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
        const uint32_t trunk = byte(32) << 24 | byte(33) << 16 | byte(34) << 8 | byte(35);
        QVERIFY(trunk > 1);
        overwrite(bytes, (trunk - 1) * 4096, trunk * 4096);
        dir->write(historydb::HistoryFileName, bytes);
        break;
    }
    }
    QStringList planted = QDir(dir->path(QString())).entryList(QDir::Files);
    std::map<QString, QByteArray> before;
    for (const QString &name : planted)
        before[name] = dir->read(name);

    fake->answer(yes);
    start();
    QTRY_COMPARE(fake->dialogs.size(), size_t{1}); // at the open, or when the check is done
    QCOMPARE(fake->dialogs[0].kind, FakePlatform::Dialog::Question);
    QVERIFY(fake->dialogs[0].text.startsWith(db + QLatin1Char('\n')));

    fake->answer(true, QStringLiteral("名前"));
    arm();
    countdown();
    type(Letters, 100);
    QString note;
    auto *poll = new QTimer(form.get());
    poll->setInterval(0);
    connect(poll, &QTimer::timeout, poll, [poll, &note] {
        if (auto *w = qobject_cast<TProgressDlg *>(QApplication::activeModalWidget())) {
            poll->stop();
            note = w->NoRunsNote->isVisible() ? w->NoRunsNote->caption() : QString();
            w->done(1);
        }
    });
    poll->start();
    form->ShowProgress->trigger();
    delete poll;
    form.reset();
    QVERIFY(fake->errors().empty());
    QCOMPARE(std::count_if(fake->dialogs.begin(), fake->dialogs.end(),
                           [](const FakePlatform::Dialog &d) { return d.kind == FakePlatform::Dialog::Question; }),
             1); // told once
    QStringList others = QDir(dir->path(QString())).entryList(QDir::Files);
    for (const QString &own : {QStringLiteral("Quib.dat"), SettingsFileName})
        QVERIFY2(others.removeAll(own) == 1, qPrintable(own));
    planted.removeAll(QStringLiteral("Quib.dat"));
    if (yes) {
        // Every planted file kept its bytes under a name beside it; the new history has the run.
        QVERIFY2(others.removeAll(historydb::HistoryFileName) == 1, qPrintable(others.join(QLatin1Char(' '))));
        QCOMPARE(others.size(), planted.size());
        for (const QString &name : others) {
            const QString from = QString(name).replace(QRegularExpression(QStringLiteral("\\.bak\\d*")), QString());
            QCOMPARE(dir->read(name), before[from]);
        }
        QCOMPARE(rows().size(), size_t{1});
        QCOMPARE(note, QString());
    } else {
        // Left byte for byte, the run not added, and the window says why it is empty.
        QCOMPARE(others, planted);
        for (const QString &name : planted)
            QVERIFY2(dir->read(name) == before[name], qPrintable(name));
        QCOMPARE(note, unread);
    }
}

void TestHistory::liveSplitShowsTheGapToRankOneAtEveryLetter() {
    dir->write(QStringLiteral("Quib.dat"), tableWithBest(makeRecord(QStringLiteral("best"), 7800, 0, 300)));
    fake->userLocale = QLocale(QLocale::German, QLocale::Germany);
    start();
    form->LiveSplit->trigger();
    QVERIFY(form->LiveSplit->isChecked());
    arm();
    countdown();
    const QColor red = controls::textColor(form->Label2);
    QCOMPARE(red, QColor(Qt::red));
    struct Step {
        uint32_t gap; // ms after the previous key; rank 1's splits are 300, 600, 900, ...
        const char16_t *text;
        QColor color;
    };
    const Step steps[] = {
        {250, u"-0,050", Qt::blue}, {400, u"+0,050", Qt::red},  {250, u"±0,000", Qt::blue}, {299, u"-0,001", Qt::blue},
        {302, u"+0,001", Qt::red},  {1300, u"+1,001", Qt::red}, {1, u"+0,702", Qt::red},    {1, u"+0,403", Qt::red},
        {1, u"+0,104", Qt::red},    {1, u"-0,195", Qt::blue},
    };
    int typed = 0;
    for (const Step &s : steps) {
        fake->advance(s.gap);
        QTest::keyClicks(static_cast<QWidget *>(nullptr), QString(Letters[typed++]));
        QCOMPARE(form->Label2->caption(), QString::fromUtf16(s.text));
        QCOMPARE(controls::textColor(form->Label2), s.color);
    }
    // A miss changes nothing on the screen.
    fake->advance(5000);
    type(QStringLiteral("z"));
    QCOMPARE(form->Label2->caption(), QStringLiteral("-0,195"));
}

void TestHistory::liveSplitEndsInTheDesignedTexts() {
    dir->write(QStringLiteral("Quib.dat"), tableWithBest(makeRecord(QStringLiteral("best"), 7800, 0, 300)));
    start();
    form->LiveSplit->trigger();
    // Cancelled while ahead: the designed text in the designed red.
    arm();
    countdown();
    type(QStringLiteral("ab"), 100);
    QCOMPARE(form->Label2->caption(), QStringLiteral("-0.400"));
    QCOMPARE(controls::textColor(form->Label2), QColor(Qt::blue));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    QCOMPARE(form->Label2->caption(), QStringLiteral("記録：キャンセル"));
    QCOMPARE(controls::textColor(form->Label2), QColor(Qt::red));

    // Finished while ahead: the 26th letter shows the result, not a split.
    fake->answer(true, QStringLiteral("名前"));
    arm();
    countdown();
    type(Letters, 200);
    QCOMPARE(form->Label2->caption(), QStringLiteral("記録：5.200秒 (ﾐｽ:0)"));
    QCOMPARE(controls::textColor(form->Label2), QColor(Qt::red));

    // The next run compares with the new rank 1 (200 ms a letter).
    fake->answer(true, QStringLiteral("名前"));
    arm();
    countdown();
    type(QStringLiteral("a"), 250);
    QCOMPARE(form->Label2->caption(), QStringLiteral("+0.050"));
}

void TestHistory::liveSplitIsOffByDefault() {
    start();
    QVERIFY(!form->LiveSplit->isChecked());
    arm();
    countdown();
    type(QStringLiteral("abc"), 100);
    QCOMPARE(form->Label2->caption(), QStringLiteral("ＧＯ！"));
    QCOMPARE(controls::textColor(form->Label2), QColor(Qt::red));
}

void TestHistory::bestLapGhostReplaysEachLettersBestLapAndCalibratesOnTheirSum() {
    std::array<int32_t, 26> slow{}, other{};
    slow.fill(300);
    slow[0] = 500;
    other.fill(400);
    other[0] = 200;
    other[1] = 100;
    seedHistory({slow, other}); // best laps: A 200, B 100, the rest 300; their sum 7500
    dir->write(QStringLiteral("Quib.dat"), tableWithBest(makeRecord(QStringLiteral("best"), 26000, 0, 1000)));
    start();
    QTRY_VERIFY(form->ReplayBestLaps->toolTip() != FallbackHint); // the best laps are read at the open
    form->KG1->setChecked(true);
    form->ReplayBestLaps->trigger();
    QVERIFY(form->ReplayBestLaps->isChecked() && !form->ReplayRankOne->isChecked());
    arm();
    countdown();
    QCOMPARE(form->Timer1->interval(), 200u);
    fake->advance(199);
    QCOMPARE(form->Label1->caption(), QString());
    fake->advance(1);
    QCOMPARE(form->Label1->caption(), QStringLiteral("A"));
    fake->advance(100);
    QCOMPARE(form->Label1->caption(), QStringLiteral("A"));
    fake->advance(1); // trunc(100 x 1.0) + 1
    QCOMPARE(form->Label1->caption(), QStringLiteral("AB"));
    fake->advance(300);
    QCOMPARE(form->Label1->caption(), QStringLiteral("AB"));
    fake->advance(1);
    QCOMPARE(form->Label1->caption(), QStringLiteral("ABC"));
    const uint32_t atZ = 200 + 101 + 24 * 301;
    fake->advance(go + atZ - 1 - fake->now);
    QCOMPARE(form->run.GhostPos, 25);
    fake->advance(1);
    QCOMPARE(form->Label1->caption(), Alphabet);
    QCOMPARE(form->run.GhostTotal, static_cast<int32_t>(atZ));

    fake->answer(true, QStringLiteral("名前"));
    type(Letters, 400);
    QCOMPARE(Ranking[1].Time, static_cast<int32_t>(atZ + 26 * 400)); // a new rank 1; the sum still calibrates
    QCOMPARE(form->run.GhostFactor, ghost::calibrated(1.0, 7500, static_cast<int32_t>(atZ)));
    const std::vector<history::StoredRun> runs = rows();
    QCOMPARE(runs.size(), size_t{3});
    const history::StoredRun &played = runs[0]; // the fake clock's date comes before the seeded runs'
    QCOMPARE(played.moment, fake->wallClock.toUTC());
    QCOMPARE(played.factor, std::optional<double>(1.0)); // the factor the run was played with
    QCOMPARE(played.ghost, std::optional<bool>(true));

    // The designed choice replays rank 1 again.
    form->ReplayRankOne->trigger();
    arm();
    countdown();
    QCOMPARE(form->Timer1->interval(), static_cast<uint32_t>(atZ + 400));
}

void TestHistory::bestLapGhostFallsBackToRankOneWithoutHistory() {
    // Ten fast ranks that the runs here do not beat, and a history without runs.
    const TRankRecord fast = makeRecord(QStringLiteral("速い"), 1000, 0, 38);
    dir->write(QStringLiteral("Quib.dat"),
               recordBytes({fast, fast, fast, fast, fast, fast, fast, fast, fast, fast, fast}));
    seedHistory({});
    start();
    form->ReplayBestLaps->trigger();
    const QMenu *menu = form->ReplayMenu;
    QVERIFY(menu->toolTipsVisible());
    QCOMPARE(form->ReplayBestLaps->toolTip(), FallbackHint);
    QCOMPARE(form->ReplayBestLaps->statusTip(), FallbackHint);
    form->KG1->setChecked(true);
    arm();
    countdown();
    QCOMPARE(form->Timer1->interval(), 38u); // rank 1's first lap
    type(Letters, 100);
    QCOMPARE(Ranking[1].Time, 1000);
    // The run just recorded is history enough.
    QVERIFY(form->ReplayBestLaps->toolTip() != FallbackHint);
    QCOMPARE(form->ReplayBestLaps->statusTip(), QString());
    arm();
    countdown();
    QCOMPARE(form->Timer1->interval(), 100u);
}

void TestHistory::extensionOptionsAreSavedOnlyOnceChanged() {
    const QByteArray designed =
        sjis::encode(QStringLiteral("[ｺﾞｰｽﾄ]\r\n誤差=10000\r\n表示=0\r\n[ｽﾀｰﾄ音]\r\n出力=0\r\n"));
    start();
    form.reset();
    QCOMPARE(dir->read(SettingsFileName), designed);

    start();
    form->LiveSplit->trigger();
    form->ReplayBestLaps->trigger();
    form.reset();
    QCOMPARE(dir->read(SettingsFileName),
             designed + sjis::encode(QStringLiteral("[拡張]\r\nﾍﾞｽﾄとの差=1\r\nｺﾞｰｽﾄの再生=1\r\n")));

    start();
    QVERIFY(form->LiveSplit->isChecked());
    QVERIFY(form->ReplayBestLaps->isChecked() && !form->ReplayRankOne->isChecked());
    form->LiveSplit->trigger();
    form->ReplayRankOne->trigger();
    form.reset();
    QCOMPARE(dir->read(SettingsFileName),
             designed + sjis::encode(QStringLiteral("[拡張]\r\nﾍﾞｽﾄとの差=0\r\nｺﾞｰｽﾄの再生=0\r\n")));
}

void TestHistory::aRunOfTheListOpensItsGraphAndIsRacedAsTheGhost() {
    // Rank 1 is fast; the run to race is a slower one of the history: A 300, the rest 200.
    std::array<int32_t, 26> chosen{}, other{};
    chosen.fill(200);
    chosen[0] = 300;
    other.fill(500);
    seedHistory({chosen, other});
    dir->write(QStringLiteral("Quib.dat"), tableWithBest(makeRecord(QStringLiteral("速い"), 1300, 0, 50)));
    start();
    const int32_t chosenTime = 300 + 25 * 200;

    // In the list (newest first, so the chosen run is the second row): its graph, then the ghost.
    QString graphName, graphTime;
    bool listed = false;
    // A timer apiece: a timer does not fire again inside its own handler's modal loop.
    auto *graphPoll = new QTimer(form.get());
    graphPoll->setInterval(0);
    connect(graphPoll, &QTimer::timeout, graphPoll, [&] {
        if (auto *graph = qobject_cast<TGraphDisp *>(QApplication::activeModalWidget())) {
            graphPoll->stop();
            graphName = graph->Label31->caption();
            graphTime = graph->Label32->caption();
            graph->done(0);
        }
    });
    auto *poll = new QTimer(form.get());
    poll->setInterval(0);
    connect(poll, &QTimer::timeout, poll, [&] {
        auto *w = qobject_cast<TProgressDlg *>(QApplication::activeModalWidget());
        if (!w)
            return;
        poll->stop();
        listed = true;
        const auto close = qScopeGuard([w] { w->done(1); });
        w->Pages->setCurrentWidget(w->RunsPage);
        QCOMPARE(w->RunsList->model()->index(1, 1).data().toString(), QStringLiteral("5.300"));
        w->RunsList->setCurrentIndex(w->RunsList->model()->index(1, 0));
        graphPoll->start();
        w->RunGraphButton->click(); // modal: returns once the other timer has closed it
        w->RunGhostButton->click();
        QVERIFY(w->RunGhostNote->caption().contains(QStringLiteral("5.300秒")));
    });
    poll->start();
    form->ShowProgress->trigger();
    QVERIFY(listed);
    QCOMPARE(graphTime, QStringLiteral("5.300秒"));
    QCOMPARE(graphName, QString()); // an unranked run as the history keeps it
    QVERIFY(form->ReplayChosenRun->isChecked() && !form->ReplayRankOne->isChecked() &&
            !form->ReplayBestLaps->isChecked());
    QVERIFY(form->ReplayChosenRun->toolTip().contains(QStringLiteral("5.300秒")));

    // Raced: the ghost replays the run's laps and calibrates on its time.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->KG1->setChecked(true);
    form->run.GhostFactor = 1.0;
    arm();
    countdown();
    QCOMPARE(form->Timer1->interval(), 300u);
    fake->advance(300);
    QCOMPARE(form->Label1->caption(), QStringLiteral("A"));
    QCOMPARE(form->Timer1->interval(), 201u); // trunc(200 x 1.0) + 1
    const uint32_t atZ = 300 + 25 * 201;
    fake->advance(go + atZ - fake->now);
    QCOMPARE(form->Label1->caption(), Alphabet);
    QCOMPARE(form->run.GhostTotal, static_cast<int32_t>(atZ));
    type(Letters, 400);
    QCOMPARE(form->run.GhostFactor, ghost::calibrated(1.0, chosenTime, static_cast<int32_t>(atZ)));
    QVERIFY(form->run.GhostFactor != 1.0);

    // Saved as the third choice with the run's id, and chosen again at the next start.
    qint64 id = 0;
    for (const history::StoredRun &r : rows())
        if (r.record.Time == chosenTime)
            id = r.id;
    QVERIFY(id > 0);
    form.reset();
    const IniText ini(dir->read(SettingsFileName));
    QCOMPARE(ini.value(sjis::encode(QStringLiteral("拡張")), sjis::encode(QStringLiteral("ｺﾞｰｽﾄの再生"))),
             std::optional<QByteArray>("2"));
    QCOMPARE(ini.value(sjis::encode(QStringLiteral("拡張")), sjis::encode(QStringLiteral("ｺﾞｰｽﾄのﾗﾝ"))),
             std::optional<QByteArray>(QByteArray::number(id)));
    start();
    QVERIFY(form->ReplayChosenRun->isChecked());
    QTRY_VERIFY(form->ReplayChosenRun->toolTip().contains(QStringLiteral("5.300秒"))); // read at the history's open
    arm();
    countdown();
    QCOMPARE(form->Timer1->interval(), 300u);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
