// The history's writer on real SQLite files: queued writes land in order, a lock
// of another program is waited out, the finish is bounded, and a kill during a
// slow sync loses at most the run being written.
#include "HistoryWriter.h"
#include "ChildProcess.h"
#include "SyncHook.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace history;
using namespace historydb;

namespace {

const QString DbName = QStringLiteral("Quib.db");

FinishedRun finished(int32_t time, int minute) {
    FinishedRun run;
    run.record = makeRecord(QStringLiteral("ランク外"), time, 1, time / 26);
    run.moment = QDateTime(QDate(2026, 12, 20), QTime(12, minute, 0), Qt::UTC);
    run.factor = 1.0;
    return run;
}

TRankRecord entry(const FinishedRun &run, const QString &name) {
    TRankRecord r = run.record;
    r.setName(name);
    return r;
}

std::vector<StoredRun> fileRuns(const QString &path) {
    HistoryStore store(path);
    return store.open(RankingTable{}) ? store.runs().value_or(std::vector<StoredRun>{}) : std::vector<StoredRun>{};
}

QVariant query(const QString &path, const QString &sql) {
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            value = q.value(0);
        else
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return value;
}

// Waits (by polling, without a deadline of its own beyond a generous one) for `done`.
template <typename F> bool eventually(F done) {
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace

TEST(HistoryWriter, QueuedWritesLandInOrderWithTheirRanks) {
    const QObject mainThreadFirst; // Qt's main thread is this one, not the writer's
    ScratchDirectory dir;
    const QString path = here(DbName);
    {
        HistoryStore store(path);
        ASSERT_TRUE(store.append(finished(5000, 0), RankingTable{}));
    }
    synchook::install();
    synchook::hold();
    HistoryWriter writer(path);
    std::vector<HistoryWriter::Ticket> tickets;
    for (int i = 1; i <= 4; ++i)
        tickets.push_back(writer.append(finished(4000 + i, i), RankingTable{}));
    writer.setRank(tickets[1], 1, entry(finished(4002, 2), QStringLiteral("にばん")));
    writer.setRank(tickets[3], 2, entry(finished(4004, 4), QStringLiteral("よんばん")));
    ASSERT_TRUE(eventually([] { return synchook::syncsStarted() > synchook::syncsEnded(); }));

    // The first run is being written, held in its sync: none of the four is in the file yet.
    EXPECT_FALSE(writer.waitIdle(0));
    EXPECT_EQ(fileRuns(path).size(), 1u);

    synchook::release();
    ASSERT_TRUE(writer.waitIdle(30000));
    EXPECT_TRUE(writer.takeProblem().isEmpty());
    const std::vector<history::StoredRun> runs = fileRuns(path);
    ASSERT_EQ(runs.size(), 5u);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(runs[static_cast<size_t>(i)].record.Time, 4000 + i) << i;
    EXPECT_EQ(runs[2].rank, std::optional<int>(1));
    EXPECT_EQ(runs[2].name, QStringLiteral("にばん"));
    EXPECT_EQ(runs[2].record.name(), QStringLiteral("にばん"));
    EXPECT_EQ(runs[4].rank, std::optional<int>(2));
    EXPECT_EQ(runs[3].rank, std::nullopt);
}

TEST(HistoryWriter, AWriteKeptOutByAnotherProgramsLockIsWrittenOnceItIsGone) {
    const QObject mainThreadFirst;
    for (const bool walLog : {false, true}) {
        SCOPED_TRACE(walLog ? "a write lock on a logged file" : "a lock on a journalled file, before the open");
        ScratchDirectory dir;
        const QString path = here(DbName);
        {
            HistoryStore store(path);
            ASSERT_TRUE(store.append(finished(5000, 0), RankingTable{}));
        }
        if (!walLog) // a file the history did not make, or one switched back by hand
            query(path, QStringLiteral("PRAGMA journal_mode = DELETE"));
        ChildProcess other(QUIB_HISTORY_LOCK, path);
        ASSERT_EQ(other.line(), QByteArray("locked\n"));

        HistoryWriter writer(path, 50);
        const FinishedRun run = finished(4321, 7);
        writer.setRank(writer.append(run, RankingTable{}), 3, entry(run, QStringLiteral("まった")));
        // Cannot be done while the lock is held, however long it waits.
        EXPECT_FALSE(writer.waitIdle(300));
        EXPECT_EQ(other.finish(), 0);

        ASSERT_TRUE(writer.waitIdle(30000));
        EXPECT_TRUE(writer.takeProblem().isEmpty()); // a lock waited out is nothing to tell
        const std::vector<history::StoredRun> runs = fileRuns(path);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].record.Time, 4321);
        EXPECT_EQ(runs[1].rank, std::optional<int>(3));
        EXPECT_EQ(runs[1].name, QStringLiteral("まった"));
    }
}

TEST(HistoryWriter, TheFinishWaitsWithinItsBoundAndCountsTheRunsGivenUp) {
    const QObject mainThreadFirst;
    ScratchDirectory dir;
    const QString path = here(DbName);
    synchook::install();
    {
        SCOPED_TRACE("done in time");
        HistoryWriter writer(path);
        writer.append(finished(4000, 1), RankingTable{});
        const HistoryWriter::Unfinished left = writer.finish(30000);
        EXPECT_EQ(left.runs, 0);
        EXPECT_EQ(fileRuns(path).size(), 1u);
        writer.append(finished(4001, 2), RankingTable{}); // after the finish: not taken
        EXPECT_EQ(fileRuns(path).size(), 1u);
    }
    {
        SCOPED_TRACE("a stalled sync");
        synchook::hold();
        HistoryWriter writer(path);
        const auto ticket = writer.append(finished(4100, 3), RankingTable{});
        writer.setRank(ticket, 1, entry(finished(4100, 3), QStringLiteral("x")));
        writer.append(finished(4200, 4), RankingTable{});
        ASSERT_TRUE(eventually([] { return synchook::syncsStarted() > synchook::syncsEnded(); }));
        const HistoryWriter::Unfinished left = writer.finish(50);
        EXPECT_EQ(left.runs, 2); // the one in its sync and the one behind it
        EXPECT_FALSE(left.locked);
        synchook::release();
        // The thread left behind ends on its own once its sync returns, and takes no more.
        ASSERT_TRUE(eventually([] { return synchook::openFiles() == 0; }));
        EXPECT_EQ(fileRuns(path).size(), 2u);
    }
    {
        SCOPED_TRACE("another program's lock");
        ChildProcess other(QUIB_HISTORY_LOCK, path);
        ASSERT_EQ(other.line(), QByteArray("locked\n"));
        HistoryWriter writer(path, 20);
        writer.append(finished(4300, 5), RankingTable{});
        const HistoryWriter::Unfinished left = writer.finish(200);
        EXPECT_EQ(left.runs, 1);
        EXPECT_TRUE(left.locked);
        // Gone before the lock is: it tries no more.
        ASSERT_TRUE(eventually([] { return synchook::openFiles() == 0; }));
        EXPECT_EQ(other.finish(), 0);
        EXPECT_EQ(fileRuns(path).size(), 2u);
    }
}

TEST(HistoryWriter, AKillDuringASlowSyncLosesAtMostTheRunBeingWritten) {
    constexpr int Rounds = 12;
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> delayMs(10, 120);
    ScratchDirectory dir;
    const QString path = here(DbName);
    long total = 0, unranked = 0;
    for (int round = 0; round < Rounds; ++round) {
        long reported = 0;
        {
            ChildProcess victim(QUIB_HISTORY_LOOP, QStringLiteral("writer"));
            // Once it writes runs, then a while into its slow syncs.
            const QByteArray first = victim.line();
            ASSERT_TRUE(first.endsWith('\n')) << "round " << round << ": the loop did not run";
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
            ::kill(victim.pid, SIGKILL);
            ::waitpid(victim.pid, nullptr, 0);
            victim.pid = -1;
            QByteArray out = first;
            char buffer[4096];
            for (ssize_t n; (n = ::read(victim.out, buffer, sizeof buffer)) > 0;)
                out.append(buffer, n);
            const QList<QByteArray> lines = out.trimmed().split('\n');
            reported = lines.last().toLong();
        }
        EXPECT_EQ(query(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok")) << round;
        const long rows = query(path, QStringLiteral("SELECT count(*) FROM runs")).toLongLong();
        const long withoutRank =
            query(path, QStringLiteral("SELECT count(*) FROM runs WHERE rank IS NULL")).toLongLong();
        // Every run reported is there with its rank; at most one more run came in,
        // and at most that one lacks its rank.
        EXPECT_GE(rows, total + reported) << "round " << round;
        EXPECT_LE(rows, total + reported + 1) << "round " << round;
        EXPECT_LE(withoutRank, unranked + (rows - total - reported)) << "round " << round;
        total = rows;
        unranked = withoutRank;
    }
    EXPECT_GT(total, Rounds);
}

// A game killed at any moment after a finish, its syncs slow: the next start
// opens the file at once, with whatever the kill left beside it, and takes runs.
// A kill in the sync of a new log's header leaves a log of its header alone,
// whose index is older than it; some rounds must leave one.
TEST(HistoryWriter, AGameKilledAfterAFinishLeavesTheNextStartItsHistory) {
    constexpr int Rounds = 24, StepMs = 15;
    ScratchDirectory dir;
    const QString path = here(DbName);
    {
        HistoryStore first(path);
        ASSERT_TRUE(first.open(RankingTable{}));
    }
    long total = 0;
    int headerOnly = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        bool written = false;
        {
            ChildProcess game(QUIB_HISTORY_LOOP, QStringLiteral("game"));
            ASSERT_EQ(game.line(), QByteArray("00000000\n")) << "the game did not open the file";
            // The header's sync, the run's and the rank's come within the first ~200 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(round * StepMs));
            ::kill(game.pid, SIGKILL);
            ::waitpid(game.pid, nullptr, 0);
            game.pid = -1;
            char buffer[64];
            QByteArray out;
            for (ssize_t n; (n = ::read(game.out, buffer, sizeof buffer)) > 0;)
                out.append(buffer, n);
            written = out.contains("00000001\n");
        }
        QFileInfo log(path + QStringLiteral("-wal"));
        if (log.exists() && log.size() == 32) {
            ++headerOnly;
            // A file that cannot be written is read with what the kill left.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
            HistoryStore reader(path, 250);
            EXPECT_TRUE(reader.open(RankingTable{})) << reader.problem().toStdString();
            EXPECT_EQ(reader.state(), HistoryStore::State::ReadOnly);
            EXPECT_EQ(reader.runs().value_or(std::vector<history::StoredRun>{}).size(), static_cast<size_t>(total));
            reader.takeProblem();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        // The next start.
        HistoryStore store(path, 250);
        ASSERT_TRUE(store.open(RankingTable{})) << store.problem().toStdString();
        EXPECT_EQ(store.state(), HistoryStore::State::Open);
        EXPECT_TRUE(store.takeProblem().isEmpty());
        ASSERT_TRUE(store.append(finished(4000 + round, round % 60), RankingTable{}));
        const long rows = static_cast<long>(store.runs().value_or(std::vector<history::StoredRun>{}).size());
        EXPECT_GE(rows, total + 1 + (written ? 1 : 0));
        EXPECT_LE(rows, total + 2);
        total = rows;
    }
    std::printf("%ld runs in %d rounds; %d kills left a log of its header alone\n", total, Rounds, headerOnly);
    EXPECT_GE(headerOnly, 1);
}
