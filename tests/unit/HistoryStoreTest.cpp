// The run history on real SQLite files in a scratch directory: what is written
// comes back, and every fault leaves the file as it was with one message that
// names it.
#include "HistoryStore.h"
#include "FaultInjection.h"
#include "IntegrityCheck.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace history;
using namespace historydb;

namespace {

const QString DbName = QStringLiteral("Quib.db");

// A table with three real ranks; the rest are the "未登録" entries nobody played.
RankingTable rankingWithThree() {
    RankingTable t = defaultTable(QStringLiteral("2026/01/02 03:04:05"));
    t[1] = makeRecord(QStringLiteral("はやい"), 3000, 0, 115, QStringLiteral("2025/05/05 10:00:00"));
    t[2] = makeRecord(QStringLiteral("ふつう"), 4000, 1, 153, QStringLiteral("2025/05/06 10:00:00"));
    t[3] = makeRecord(QStringLiteral("おそい"), 5000, 2, 192, QStringLiteral("2025/05/07 10:00:00"));
    return t;
}

FinishedRun finished(int32_t time, int minute, int32_t firstLap = 500) {
    FinishedRun run;
    run.record = makeRecord(QStringLiteral("ランク外"), time, 3, (time - firstLap) / 25);
    run.record.lap(1) = firstLap;
    run.record.setDateText(QStringLiteral("2026/12/20 21:%1:00").arg(minute, 2, 10, QLatin1Char('0')));
    run.moment = QDateTime(QDate(2026, 12, 20), QTime(12, minute, 0, 250), Qt::UTC);
    run.ghost = minute % 2 == 0;
    run.factor = 0.99;
    return run;
}

// A connection of the test's own, as another program would have.
class RawConnection {
  public:
    explicit RawConnection(const QString &path) : name_(QStringLiteral("raw-%1").arg(counter++)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
    }
    ~RawConnection() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        const bool ok = q.exec(sql);
        if (!ok)
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    QVariant value(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return QVariant();
        }
        return q.value(0);
    }

  private:
    static inline int counter = 0;
    QString name_;
};

// A history of the given runs on disk, closed again.
void makeHistory(const QString &path, int runs) {
    HistoryStore store(path);
    ASSERT_TRUE(store.open(rankingWithThree()));
    for (int i = 0; i < runs; ++i)
        ASSERT_TRUE(store.append(finished(4000 + i, i % 60), RankingTable{}));
}

// The schema of the first version, as it was released: databases of it must go on opening.
const char *const FirstSchema =
    "CREATE TABLE runs (id INTEGER PRIMARY KEY, record BLOB NOT NULL CHECK (length(record) = 160), moment TEXT, "
    "date_text TEXT NOT NULL, time INTEGER NOT NULL, miss INTEGER NOT NULL, lap_a INTEGER NOT NULL, lap_b INTEGER "
    "NOT NULL, lap_c INTEGER NOT NULL, lap_d INTEGER NOT NULL, lap_e INTEGER NOT NULL, lap_f INTEGER NOT NULL, lap_g "
    "INTEGER NOT NULL, lap_h INTEGER NOT NULL, lap_i INTEGER NOT NULL, lap_j INTEGER NOT NULL, lap_k INTEGER NOT "
    "NULL, lap_l INTEGER NOT NULL, lap_m INTEGER NOT NULL, lap_n INTEGER NOT NULL, lap_o INTEGER NOT NULL, lap_p "
    "INTEGER NOT NULL, lap_q INTEGER NOT NULL, lap_r INTEGER NOT NULL, lap_s INTEGER NOT NULL, lap_t INTEGER NOT "
    "NULL, lap_u INTEGER NOT NULL, lap_v INTEGER NOT NULL, lap_w INTEGER NOT NULL, lap_x INTEGER NOT NULL, lap_y "
    "INTEGER NOT NULL, lap_z INTEGER NOT NULL, rank INTEGER, name TEXT, ghost INTEGER, factor REAL, imported "
    "INTEGER NOT NULL DEFAULT 0)";

// The store failed or refused, said why once, naming the file, and wrote nothing.
::testing::AssertionResult toldOnce(HistoryStore &store, const QString &reasonPart) {
    const QString problem = store.takeProblem();
    if (!problem.startsWith(store.path() + QLatin1Char('\n')))
        return ::testing::AssertionFailure() << "the message does not name the file: " << problem.toStdString();
    if (!problem.contains(reasonPart))
        return ::testing::AssertionFailure()
               << "no \"" << reasonPart.toStdString() << "\" in " << problem.toStdString();
    if (!store.takeProblem().isEmpty())
        return ::testing::AssertionFailure() << "the message came twice";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(HistoryStore, RunsAppendedComeBackAfterReopeningInDateOrder) {
    ScratchDirectory dir;
    const RankingTable ranking = rankingWithThree();
    qint64 ranked = 0;
    {
        HistoryStore store(here(DbName));
        EXPECT_EQ(store.state(), HistoryStore::State::Closed);
        // Opened by the first append: the caller need not open it first.
        const auto first = store.append(finished(4100, 10), ranking);
        ASSERT_TRUE(first);
        const auto earlier = store.append(finished(3900, 5), ranking); // finished before, written after
        ASSERT_TRUE(earlier);
        ranked = *first;
        TRankRecord entry = finished(4100, 10).record;
        entry.setName(QStringLiteral("じろう"));
        entry.setDateText(QStringLiteral("2026/12/20 21:10:09"));
        EXPECT_TRUE(store.setRank(ranked, 2, entry));
        EXPECT_FALSE(store.setRank(9999, 2, entry)); // no such run
        EXPECT_TRUE(store.takeProblem().isEmpty());
    }
    HistoryStore store(here(DbName));
    ASSERT_TRUE(store.open(RankingTable{})); // an existing database takes no ranks again
    EXPECT_EQ(store.state(), HistoryStore::State::Open);
    const auto runs = store.runs();
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 5u);
    // The ranks of the data file, "未登録" left out, in rank order, their moment unknown.
    for (int i = 0; i < 3; ++i) {
        const history::StoredRun &r = (*runs)[static_cast<size_t>(i)];
        EXPECT_TRUE(r.imported);
        EXPECT_FALSE(r.moment.isValid());
        EXPECT_EQ(r.rank, i + 1);
        EXPECT_EQ(r.record, ranking[i + 1]); // date text kept, byte for byte
        EXPECT_EQ(r.name, ranking[i + 1].name());
        EXPECT_FALSE(r.ghost);
        EXPECT_FALSE(r.factor);
    }
    const history::StoredRun &early = (*runs)[3];
    EXPECT_FALSE(early.imported);
    EXPECT_EQ(early.record, finished(3900, 5).record);
    EXPECT_EQ(early.moment, finished(3900, 5).moment);
    EXPECT_FALSE(early.rank);
    EXPECT_TRUE(early.name.isEmpty());
    EXPECT_EQ(early.ghost, false);
    EXPECT_EQ(early.factor, 0.99);
    const history::StoredRun &late = (*runs)[4];
    EXPECT_EQ(late.id, ranked);
    EXPECT_EQ(late.rank, 2);
    EXPECT_EQ(late.name, QStringLiteral("じろう"));
    EXPECT_EQ(late.record.name(), QStringLiteral("じろう"));
    EXPECT_EQ(late.record.dateText(), QStringLiteral("2026/12/20 21:10:09"));
    EXPECT_EQ(late.ghost, true);

    // The columns are there for any SQLite reader.
    RawConnection raw(here(DbName));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT lap_a || ',' || lap_b || ',' || lap_z || ',' || time || ',' || miss || "
                                       "',' || moment FROM runs WHERE id = %1")
                            .arg(ranked))
                  .toString(),
              QStringLiteral("500,144,144,4100,3,2026-12-20T12:10:00.250Z"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT record FROM runs WHERE rank = 1")).toByteArray(), ranking[1].toBytes());
}

// The best laps read in the database are those the analysis finds in the runs,
// with laps below 1 and rows of a wrong record size left out as there.
TEST(HistoryStore, BestLapsAreTheAnalysissSumOfBest) {
    ScratchDirectory dir;
    HistoryStore store(here(DbName));
    ASSERT_TRUE(store.open(RankingTable{}));
    EXPECT_EQ(store.bestLaps(), (std::array<int32_t, LetterCount>{})); // no run: no lap
    FinishedRun odd = finished(4000, 1, 300);
    odd.record.lap(2) = 0;
    odd.record.lap(3) = -5;
    odd.record.lap(26) = 40;
    ASSERT_TRUE(store.append(odd, RankingTable{}));
    ASSERT_TRUE(store.append(finished(3600, 2, 700), RankingTable{}));
    {
        RawConnection raw(here(DbName)); // a file edited by hand, past the schema's check
        raw.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        raw.exec(QStringLiteral("INSERT INTO runs (record, date_text, time, miss, %1) VALUES (X'00', '', 1, 0%2)")
                     .arg(QStringLiteral("lap_a, lap_b, lap_c, lap_d, lap_e, lap_f, lap_g, lap_h, lap_i, lap_j, lap_k, "
                                         "lap_l, lap_m, lap_n, lap_o, lap_p, lap_q, lap_r, lap_s, lap_t, lap_u, lap_v, "
                                         "lap_w, lap_x, lap_y, lap_z"),
                          QStringLiteral(", 1").repeated(LetterCount)));
    }
    const auto runs = store.runs();
    ASSERT_TRUE(runs);
    const SumOfBest expected = sumOfBest(*runs);
    ASSERT_TRUE(expected.valid);
    EXPECT_EQ(store.bestLaps(), expected.best);
    EXPECT_EQ(expected.best[0], 300);
    EXPECT_EQ(expected.best[1], 116); // the other run's: 0 is no lap
    EXPECT_EQ(expected.best[2], 116); // nor is -5
    EXPECT_EQ(expected.best[25], 40);
}

// Every run as Qt's own SQL driver reads the rows, moments through SQLite's date
// functions, sorted by moment as runs() sorts them: what runs() must give.
std::vector<StoredRun> runsThroughQtSql(const QString &path) {
    const QString name = QStringLiteral("reference");
    std::vector<StoredRun> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT id, record, CAST(round((julianday(moment) - 2440587.5) * 86400000) "
                                          "AS INTEGER), rank, name, ghost, factor, imported FROM runs")));
        while (q.next()) {
            const QByteArray bytes = q.value(1).toByteArray();
            if (bytes.size() != TRankRecord::Size)
                continue;
            StoredRun run;
            run.id = q.value(0).toLongLong();
            run.record = TRankRecord::fromBytes(bytes.constData());
            if (!q.value(2).isNull())
                run.moment = QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong(), Qt::UTC);
            if (!q.value(3).isNull())
                run.rank = q.value(3).toInt();
            run.name = q.value(4).toString();
            if (!q.value(5).isNull())
                run.ghost = q.value(5).toInt() != 0;
            if (!q.value(6).isNull())
                run.factor = q.value(6).toDouble();
            run.imported = q.value(7).toInt() != 0;
            out.push_back(run);
        }
    }
    QSqlDatabase::removeDatabase(name);
    std::stable_sort(out.begin(), out.end(), [](const StoredRun &a, const StoredRun &b) {
        return a.moment.isValid() != b.moment.isValid() ? !a.moment.isValid() : a.moment < b.moment;
    });
    return out;
}

void expectSameFigures(const RunBook &read, const std::vector<StoredRun> &runs);

// runs() reads the moments it wrote itself without SQLite's date functions: on
// histories of every kind of row it gives what a plain read through Qt's driver
// gives, field by field, and the progress window's book has the figures of those runs.
TEST(HistoryStore, RunsReadAsQtsDriverReadsThem) {
    struct Case {
        const char *what;
        std::vector<QString> edits; // statements on the file after the runs are in
    };
    const Case cases[] = {
        {"imported ranks and appended runs, two of them ranked", {}},
        {"moments in other forms, invalid days and times, none at all",
         {QStringLiteral("UPDATE runs SET moment = '2026-12-20 12:03:00' WHERE id = 4"),
          QStringLiteral("UPDATE runs SET moment = '2026-12-20T12:04:00Z' WHERE id = 5"),
          QStringLiteral("UPDATE runs SET moment = '2024-02-29T23:59:59.999Z' WHERE id = 6"),
          QStringLiteral("UPDATE runs SET moment = '2026-02-29T10:00:00.000Z' WHERE id = 7"),
          QStringLiteral("UPDATE runs SET moment = '2026-12-20T24:00:00.000Z' WHERE id = 8"),
          QStringLiteral("UPDATE runs SET moment = 'soon' WHERE id = 9"),
          QStringLiteral("UPDATE runs SET moment = 2461030.25 WHERE id = 10"),
          QStringLiteral("UPDATE runs SET moment = '1969-12-31T23:59:59.500Z' WHERE id = 11"),
          QStringLiteral("UPDATE runs SET moment = NULL WHERE id = 12")}},
        {"a clock set back, a name, ghost and factor missing, a record of the wrong size",
         {QStringLiteral("UPDATE runs SET moment = '2025-01-01T00:00:00.000Z' WHERE id = 9"),
          QStringLiteral("UPDATE runs SET name = 'ｶﾅ 名前', ghost = NULL, factor = NULL WHERE id = 10"),
          QStringLiteral("UPDATE runs SET name = '' WHERE id = 11"),
          QStringLiteral("PRAGMA ignore_check_constraints = ON"),
          QStringLiteral("UPDATE runs SET record = X'00' WHERE id = 12")}},
        {"the time and misses changed in their columns alone, a rank without a name, a name without a rank",
         {QStringLiteral("UPDATE runs SET time = 1, miss = 99 WHERE id = 5"),
          QStringLiteral("UPDATE runs SET name = NULL WHERE id = 6"),
          QStringLiteral("UPDATE runs SET rank = NULL WHERE id = 10"),
          QStringLiteral("UPDATE runs SET name = 'ななし' WHERE id = 11")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        const QString path = here(DbName);
        {
            HistoryStore store(path);
            ASSERT_TRUE(store.open(rankingWithThree()));
            for (int i = 0; i < 10; ++i) {
                const std::optional<qint64> id = store.append(finished(4000 - 10 * i, i), RankingTable{});
                ASSERT_TRUE(id);
                if (i % 4 == 1) {
                    ASSERT_TRUE(store.setRank(*id, i / 4 + 1,
                                              makeRecord(QStringLiteral("らん%1").arg(i), 4000 - 10 * i, 3, 140)));
                }
            }
        }
        if (!c.edits.empty()) {
            RawConnection raw(path);
            for (const QString &edit : c.edits)
                raw.exec(edit);
        }
        const std::vector<history::StoredRun> expected = runsThroughQtSql(path);
        HistoryStore store(path);
        ASSERT_TRUE(store.open(RankingTable{}));
        const std::optional<std::vector<history::StoredRun>> runs = store.runs();
        ASSERT_TRUE(runs);
        ASSERT_EQ(runs->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const history::StoredRun &got = (*runs)[i], &want = expected[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.record.toBytes(), want.record.toBytes());
            EXPECT_EQ(got.moment, want.moment);
            EXPECT_EQ(got.moment.isValid(), want.moment.isValid());
            EXPECT_EQ(got.rank, want.rank);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.ghost, want.ghost);
            EXPECT_EQ(got.factor, want.factor);
            EXPECT_EQ(got.imported, want.imported);
        }
        expectSameFigures(*store.book(), *runs);
        if (c.edits.empty()) { // the plain history holds every kind of run
            EXPECT_EQ(std::count_if(runs->begin(), runs->end(), [](const history::StoredRun &r) { return r.imported; }),
                      3);
            EXPECT_EQ(std::count_if(runs->begin(), runs->end(),
                                    [](const history::StoredRun &r) { return r.rank.has_value(); }),
                      6);
        }
    }
}

// Misses come back per run in typing order and are counted over the runs asked;
// a run whose misses cannot all be written is not written either.
TEST(HistoryStore, MissesAreKeptWithTheirRunAndCountedOverTheRunsAsked) {
    ScratchDirectory dir;
    HistoryStore store(here(DbName));
    ASSERT_TRUE(store.open(RankingTable{}));
    FinishedRun a = finished(4000, 1), b = finished(4100, 2), clean = finished(3900, 3);
    a.misses = {{18, 't', 2100}, {18, 'T', 2150}, {3, 'x', 400}};
    b.misses = {{18, 't', 1900}, {26, 0x1b, 5000}};
    const auto ia = store.append(a, RankingTable{}), ib = store.append(b, RankingTable{}),
               ic = store.append(clean, RankingTable{});
    ASSERT_TRUE(ia && ib && ic);
    const auto all = store.misses();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 5u);
    EXPECT_EQ((*all)[1], (RunMiss{*ia, {18, 'T', 2150}}));
    EXPECT_EQ((*all)[3], (RunMiss{*ib, {18, 't', 1900}}));

    const auto sorted = [](std::vector<MissTally> t) {
        std::sort(t.begin(), t.end(), [](const MissTally &x, const MissTally &y) {
            return std::pair(x.due, x.typed) < std::pair(y.due, y.typed);
        });
        return t;
    };
    EXPECT_EQ(sorted(store.missTally().value()),
              (std::vector<MissTally>{{3, 'x', 1}, {18, 'T', 1}, {18, 't', 2}, {26, 0x1b, 1}}));
    const std::vector<qint64> newest{*ib, *ic};
    EXPECT_EQ(sorted(store.missTally(&newest).value()), (std::vector<MissTally>{{18, 't', 1}, {26, 0x1b, 1}}));
    const std::vector<qint64> none;
    EXPECT_EQ(store.missTally(&none).value(), std::vector<MissTally>{});

    // A miss the schema refuses: neither it nor its run is kept.
    FinishedRun bad = finished(3000, 4);
    bad.misses = {{5, 'q', 10}, {27, 'q', 20}};
    EXPECT_FALSE(store.append(bad, RankingTable{}));
    EXPECT_FALSE(store.takeProblem().isEmpty());
    EXPECT_EQ(store.runs()->size(), 3u);
    EXPECT_EQ(store.misses()->size(), 5u);
}

TEST(HistoryStore, ADatabaseOfTheFirstSchemaOpensAndGoesForward) {
    ScratchDirectory dir;
    {
        RawConnection raw(here(DbName));
        raw.exec(QString::fromLatin1(FirstSchema));
        QString laps;
        for (int k = 0; k < LetterCount; ++k)
            laps += QStringLiteral(", 111");
        const QByteArray blob = makeRecord(QStringLiteral("ランク外"), 2886, 1, 111).toBytes().toHex();
        raw.exec(QStringLiteral("INSERT INTO runs VALUES (1, X'%1', '2026-01-01T00:00:00.000Z', '1998/06/20 22:05:07', "
                                "2886, 1%2, NULL, NULL, 1, 1.0, 0)")
                     .arg(QString::fromLatin1(blob), laps));
        raw.exec(QStringLiteral("PRAGMA user_version = 1"));
    }
    {
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(rankingWithThree()));
        const auto runs = store.runs();
        ASSERT_TRUE(runs);
        ASSERT_EQ(runs->size(), 1u); // not a new database: nothing imported
        EXPECT_EQ((*runs)[0].record.Time, 2886);
        // The file gained the misses: the old run has none, a new one keeps its own.
        EXPECT_EQ(store.misses(), std::vector<RunMiss>{});
        FinishedRun run = finished(3000, 1);
        run.misses = {{2, 'x', 612}, {2, 'v', 700}};
        const auto id = store.append(run, RankingTable{});
        ASSERT_TRUE(id);
        EXPECT_EQ(store.misses(), (std::vector<RunMiss>{{*id, {2, 'x', 612}}, {*id, {2, 'v', 700}}}));
    }
    {
        RawConnection raw(here(DbName));
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion);
        EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM misses WHERE run = 1")).toInt(), 0);
    }
    // A later schema's step runs once, in one transaction, and keeps the runs.
    std::vector<Migration> steps = migrations();
    steps.push_back(
        {SchemaVersion + 1,
         {QStringLiteral("ALTER TABLE runs ADD COLUMN note TEXT"), QStringLiteral("UPDATE runs SET note = 'v2'")}});
    {
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(RankingTable{}, steps));
        EXPECT_EQ(store.state(), HistoryStore::State::Open);
        EXPECT_EQ(store.runs()->size(), 2u);
    }
    RawConnection raw(here(DbName));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion + 1);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM runs WHERE note = 'v2'")).toInt(), 2);
}

// What the progress window shows of a book, against the same runs read whole:
// every run's line, rank, name and date, and the figures drawn from them.
void expectSameFigures(const RunBook &read, const std::vector<StoredRun> &runs) {
    const RunBook whole(runs);
    ASSERT_EQ(read.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.line(i).id, whole.line(i).id);
        EXPECT_EQ(read.line(i).momentMs, whole.line(i).momentMs);
        EXPECT_EQ(read.line(i).time, whole.line(i).time);
        EXPECT_EQ(read.line(i).miss, whole.line(i).miss);
        EXPECT_EQ(read.rank(i), whole.rank(i));
        EXPECT_EQ(read.name(i), whole.name(i));
        EXPECT_EQ(read.dateText(i), whole.dateText(i));
        EXPECT_EQ(read.run(i)->record, runs[i].record);
    }
    EXPECT_EQ(read.progress(), history::progressPoints(runs));
    const SumOfBest best = read.sumOfBest(), expected = history::sumOfBest(runs);
    EXPECT_EQ(best.best, expected.best);
    EXPECT_EQ(best.bestRun, expected.bestRun);
    EXPECT_EQ(best.bestRunTime, expected.bestRunTime);
    EXPECT_EQ(best.sum, expected.sum);
    for (const int last : {10, 3, 0})
        EXPECT_EQ(read.letterSpreads(last), history::letterSpreads(runs, last)) << last;
    // The laps of each run stay together, in whatever order the runs come: the slow
    // letters are found within runs.
    const auto byRun = [](const history::LetterLaps &laps) {
        std::vector<std::array<int32_t, LetterCount>> rows(laps[0].size());
        for (size_t k = 0; k < LetterCount; ++k) {
            EXPECT_EQ(laps[k].size(), rows.size());
            for (size_t i = 0; i < rows.size() && i < laps[k].size(); ++i)
                rows[i][k] = laps[k][i];
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    for (const int last : {10, 3, 0}) {
        const std::optional<history::LetterLaps> laps = read.letterLaps(last);
        ASSERT_TRUE(laps) << last;
        const history::LetterLaps expected = history::letterLaps(runs, last);
        EXPECT_EQ(byRun(*laps), byRun(expected)) << last;
        EXPECT_EQ(history::slowTransitions(*laps, history::letterSpreads(*laps)),
                  history::slowTransitions(expected, history::letterSpreads(expected)))
            << last;
    }
    EXPECT_EQ(read.allRuns()->size(), runs.size());
}

TEST(HistoryStore, TheBookHasTheFiguresOfTheRunsAfterEveryWriteAndAnyOtherChange) {
    ScratchDirectory dir;
    {
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(rankingWithThree())); // three entries imported
        std::vector<qint64> ids;
        for (int i = 0; i < 6; ++i) {
            FinishedRun run = finished(4100 - 37 * i, 10 + i, 400 + i);
            run.misses = {{2, 'x', 612}};
            ids.push_back(*store.append(run, RankingTable{}));
        }
        // The clock set back: a run finished before the others.
        FinishedRun early = finished(3900, 1, 390);
        ids.push_back(*store.append(early, RankingTable{}));
        TRankRecord ranked = finished(4100 - 37 * 2, 12, 402).record;
        ranked.setName(QStringLiteral("あお"));
        ranked.setDateText(QStringLiteral("2026/12/20 21:12:30"));
        ASSERT_TRUE(store.setRank(ids[2], 2, ranked));
        const auto book = store.book();
        ASSERT_TRUE(book);
        expectSameFigures(*book, *store.runs());
        EXPECT_EQ(store.bestLaps(), history::sumOfBest(*store.runs()).best);
        EXPECT_EQ(book->rank(book->size() - 4), 2);
    }
    // Changes no program of ours makes.
    {
        RawConnection raw(here(DbName));
        raw.exec(QStringLiteral("DELETE FROM runs WHERE id = 5"));
        // A moment in another form than this program writes, read as SQLite's date functions read it.
        raw.exec(QStringLiteral("UPDATE runs SET moment = '2026-12-20 11:59:00' WHERE id = 6"));
    }
    {
        ASSERT_EQ(::chmod(QFile::encodeName(here(DbName)).constData(), 0444), 0);
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(RankingTable{}));
        ASSERT_EQ(store.state(), HistoryStore::State::ReadOnly);
        expectSameFigures(*store.book(), *store.runs());
        ASSERT_EQ(::chmod(QFile::encodeName(here(DbName)).constData(), 0644), 0);
    }
    {
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(RankingTable{}));
        const auto runs = store.runs();
        ASSERT_EQ(runs->size(), 9u);
        expectSameFigures(*store.book(), *runs);
        EXPECT_EQ(runs->at(3).id, 6); // first of the runs with a moment now
        EXPECT_EQ(store.bestLaps(), history::sumOfBest(*runs).best);
        ASSERT_TRUE(store.append(finished(3700, 40), RankingTable{}));
        expectSameFigures(*store.book(), *store.runs());
    }
    RawConnection raw(here(DbName));
    // A later schema opens read-only with the same figures.
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion + 1));
    HistoryStore store(here(DbName));
    ASSERT_TRUE(store.open(RankingTable{}));
    EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly);
    expectSameFigures(*store.book(), *store.runs());
}

TEST(HistoryStore, AHistoryOfTheSecondSchemaGoesForwardWithTheSameFigures) {
    ScratchDirectory dir;
    std::vector<Migration> second = migrations();
    while (second.back().to > 2)
        second.pop_back();
    std::vector<history::StoredRun> before;
    {
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(rankingWithThree(), second));
        for (int i = 0; i < 40; ++i) {
            const auto id = store.append(finished(5000 - 17 * (i % 13), i, 300 + i % 7), RankingTable{});
            ASSERT_TRUE(id);
            if (i % 9 == 0) {
                TRankRecord entry = finished(5000 - 17 * (i % 13), i, 300 + i % 7).record;
                entry.setName(QStringLiteral("n%1").arg(i));
                ASSERT_TRUE(store.setRank(*id, 1 + i % 10, entry));
            }
        }
        before = *store.runs();
        expectSameFigures(*store.book(), before);
    }
    {
        RawConnection raw(here(DbName));
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    }
    HistoryStore store(here(DbName));
    ASSERT_TRUE(store.open(RankingTable{}));
    EXPECT_EQ(store.state(), HistoryStore::State::Open);
    expectSameFigures(*store.book(), before);
    RawConnection raw(here(DbName));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM runs")).toInt(), 43);
}

// SQL run on the file by SQLite itself, as another program would.
void runSql(const QString &sqlFile, const QString &path) {
    QFile file(sqlFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sqlFile.toStdString();
    const QByteArray sql = file.readAll();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int done = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    EXPECT_EQ(done, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Files of every earlier step open with every run there, each field as SQLite
// reads it, the figures the same, and go forward to a schema without step 3's
// summary, its triggers and its index, with an index of the ranked and named
// runs; read only, they are read as they are.
TEST(HistoryStore, AFileOfEveryEarlierStepOpensWithAllItsRuns) {
    for (int step = 1; step < SchemaVersion; ++step) {
        SCOPED_TRACE(step);
        ScratchDirectory dir;
        const QString path = here(DbName);
        // The file as each step up to this one left it, with its runs.
        for (int made = 1; made <= step; ++made)
            runSql(QStringLiteral(QUIB_HISTORIES "/step%1.sql").arg(made), path);
        const std::vector<history::StoredRun> expected = runsThroughQtSql(path);
        ASSERT_EQ(expected.size(), 9u);
        const auto sameRuns = [&](HistoryStore &store) {
            const std::optional<std::vector<history::StoredRun>> runs = store.runs();
            ASSERT_TRUE(runs);
            ASSERT_EQ(runs->size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ((*runs)[i].id, expected[i].id);
                EXPECT_EQ((*runs)[i].record.toBytes(), expected[i].record.toBytes());
                EXPECT_EQ((*runs)[i].moment, expected[i].moment);
                EXPECT_EQ((*runs)[i].rank, expected[i].rank);
                EXPECT_EQ((*runs)[i].name, expected[i].name);
                EXPECT_EQ((*runs)[i].ghost, expected[i].ghost);
                EXPECT_EQ((*runs)[i].factor, expected[i].factor);
                EXPECT_EQ((*runs)[i].imported, expected[i].imported);
            }
            expectSameFigures(*store.book(), *runs);
            EXPECT_EQ(store.bestLaps(), history::sumOfBest(*runs).best);
        };
        {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
            HistoryStore store(path);
            ASSERT_TRUE(store.open(RankingTable{}));
            EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly);
            sameRuns(store);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        {
            HistoryStore store(path);
            ASSERT_TRUE(store.open(rankingWithThree())); // not a new file: nothing taken over
            EXPECT_EQ(store.state(), HistoryStore::State::Open);
            sameRuns(store);
            EXPECT_EQ(store.misses()->size(), step >= 2 ? 6u : 0u);
            const QueueCounts queue = store.queueCounts().value();
            EXPECT_EQ(std::tuple(queue.waiting, queue.posted, queue.rejected, queue.lastRejection),
                      step >= 4 ? std::tuple(1, 1, 1, QStringLiteral("too fast")) : std::tuple(0, 0, 0, QString()));
            const std::optional<qint64> id = store.append(finished(3333, 59), RankingTable{});
            ASSERT_TRUE(id);
            const RunBook book = *store.book();
            EXPECT_EQ(book.size(), 10u);
            EXPECT_EQ(book.line(book.size() - 1).id, *id);
            EXPECT_EQ(book.line(book.size() - 1).time, 3333);
        }
        RawConnection raw(path);
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion);
        EXPECT_EQ(raw.value(QStringLiteral("SELECT group_concat(name) FROM sqlite_master WHERE type = 'trigger' OR "
                                           "name IN ('run_digest', 'run_summary', 'runs_ranked')"))
                      .toString()
                      .toStdString(),
                  "");
        // The runs with a rank or a name have their index, which the book's read takes.
        EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'runs_rank_name'")).toInt(),
                  1);
        EXPECT_EQ(
            raw.value(QStringLiteral("SELECT count(*) FROM runs INDEXED BY runs_rank_name "
                                     "WHERE rank IS NOT NULL OR name IS NOT NULL"))
                .toInt(),
            raw.value(QStringLiteral("SELECT count(*) FROM runs WHERE rank IS NOT NULL OR name IS NOT NULL")).toInt());
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }
}

TEST(HistoryStore, AFailingMigrationStepLeavesTheOldSchema) {
    ScratchDirectory dir;
    makeHistory(here(DbName), 3);
    std::vector<Migration> steps = migrations();
    steps.push_back({SchemaVersion + 1,
                     {QStringLiteral("ALTER TABLE runs ADD COLUMN note TEXT"), QStringLiteral("NOT SQL AT ALL")}});
    {
        HistoryStore store(here(DbName));
        EXPECT_FALSE(store.open(RankingTable{}, steps));
        EXPECT_EQ(store.state(), HistoryStore::State::Failed);
        EXPECT_TRUE(toldOnce(store, QStringLiteral("開けませんでした")));
        EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
    }
    RawConnection raw(here(DbName));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM pragma_table_info('runs') WHERE name = 'note'")).toInt(),
              0);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM runs")).toInt(), 6);
}

TEST(HistoryStore, ANewerSchemaIsOnlyRead) {
    ScratchDirectory dir;
    makeHistory(here(DbName), 2);
    {
        RawConnection raw(here(DbName));
        raw.exec(QStringLiteral("PRAGMA user_version = 7"));
    }
    const QByteArray before = contents(here(DbName));
    {
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(RankingTable{}));
        EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly);
        EXPECT_TRUE(toldOnce(store, QStringLiteral("新しい版")));
        ASSERT_TRUE(store.runs());
        EXPECT_EQ(store.runs()->size(), 5u);
        EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
        EXPECT_FALSE(store.setRank(1, 1, TRankRecord{}));
    }
    EXPECT_EQ(contents(here(DbName)), before);
}

TEST(HistoryStore, TheHeadersVersionIsReadWithoutDroppingThisProcesssLocks) {
    // Closing any descriptor of a file drops every lock the process holds on it:
    // here a reader's, in the middle of its transaction.
    ScratchDirectory dir;
    makeHistory(here(DbName), 2);
    HistoryStore store(here(DbName));
    ASSERT_TRUE(store.open(RankingTable{}));
    RawConnection reader(here(DbName));
    reader.exec(QStringLiteral("BEGIN"));
    reader.value(QStringLiteral("SELECT count(*) FROM runs"));
    const int held = locksHeld(here(DbName));
    ASSERT_GT(held, 0);
    EXPECT_EQ(headerSchemaVersion(here(DbName)), SchemaVersion);
    EXPECT_EQ(locksHeld(here(DbName)), held);
    reader.exec(QStringLiteral("COMMIT"));

    EXPECT_EQ(headerSchemaVersion(here(QStringLiteral("none.db"))), 0);
    EXPECT_FALSE(QFileInfo::exists(here(QStringLiteral("none.db"))));
    ASSERT_TRUE(put(here(QStringLiteral("text.db")), QByteArray(4096, 'x')));
    EXPECT_EQ(headerSchemaVersion(here(QStringLiteral("text.db"))), 0);
}

TEST(HistoryStore, AFileThatIsNoDatabaseIsLeftAloneUntilMovedAside) {
    ScratchDirectory dir;
    const QByteArray text("This is not a database, but someone's notes.\n");
    dir.write(DbName, text);
    {
        HistoryStore store(here(DbName));
        EXPECT_FALSE(store.open(rankingWithThree()));
        EXPECT_EQ(store.state(), HistoryStore::State::Failed);
        EXPECT_TRUE(store.damaged());
        EXPECT_TRUE(toldOnce(store, QStringLiteral("データベースのファイルではないか、壊れています。")));
        EXPECT_FALSE(store.append(finished(3000, 1), rankingWithThree()));
        EXPECT_FALSE(store.runs());
    }
    EXPECT_EQ(directoryEntries(QDir::currentPath()), QStringList{DbName});
    EXPECT_EQ(contents(here(DbName)), text);

    // When the player agrees: the file keeps its bytes under a new name, and a new
    // history starts with the ranks.
    dir.write(QStringLiteral("Quib.db.bak"), "an older backup");
    HistoryStore store(here(DbName));
    store.open(rankingWithThree());
    const auto aside = store.moveAside(rankingWithThree());
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, here(QStringLiteral("Quib.db.bak2")));
    EXPECT_EQ(contents(*aside), text);
    EXPECT_EQ(contents(here(QStringLiteral("Quib.db.bak"))), QByteArray("an older backup"));
    EXPECT_EQ(store.state(), HistoryStore::State::Open);
    EXPECT_FALSE(store.damaged());
    EXPECT_TRUE(store.append(finished(3000, 1), rankingWithThree()));
    EXPECT_EQ(store.runs()->size(), 4u);
}

TEST(HistoryStore, ADamagedDatabaseIsReportedAndNotRepaired) {
    ScratchDirectory dir;
    makeHistory(here(DbName), 400);
    QByteArray bytes = contents(here(DbName));
    ASSERT_GT(bytes.size(), 8 * 4096);
    // Garbage over the pages past the first: the header still reads as a database.
    for (qsizetype i = 4096; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    dir.write(DbName, bytes);
    {
        HistoryStore store(here(DbName));
        store.open(RankingTable{});
        EXPECT_FALSE(store.runs());
        EXPECT_TRUE(store.damaged());
        EXPECT_TRUE(toldOnce(store, QStringLiteral("壊れています")));
    }
    EXPECT_EQ(contents(here(DbName)), bytes);
}

TEST(HistoryStore, ALockHeldTooLongFailsTheRunButNotTheNextOne) {
    ScratchDirectory dir;
    makeHistory(here(DbName), 1);
    HistoryStore store(here(DbName), 100);
    ASSERT_TRUE(store.open(RankingTable{}));
    {
        RawConnection other(here(DbName));
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        other.exec(
            QStringLiteral("INSERT INTO runs (record, date_text, time, miss, %1) SELECT record, date_text, time, "
                           "miss, %1 FROM runs LIMIT 1")
                .arg(QStringLiteral("lap_a, lap_b, lap_c, lap_d, lap_e, lap_f, lap_g, lap_h, lap_i, lap_j, "
                                    "lap_k, lap_l, lap_m, lap_n, lap_o, lap_p, lap_q, lap_r, lap_s, lap_t, "
                                    "lap_u, lap_v, lap_w, lap_x, lap_y, lap_z")));
        EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
        EXPECT_FALSE(store.append(finished(3001, 2), RankingTable{}));
        EXPECT_TRUE(toldOnce(store, QStringLiteral("使用中")));
        other.exec(QStringLiteral("COMMIT"));
    }
    EXPECT_EQ(store.state(), HistoryStore::State::Open);
    EXPECT_TRUE(store.append(finished(3002, 3), RankingTable{}));
    const auto runs = store.runs();
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->size(), 3u + 1 + 1 + 1);
    EXPECT_TRUE(store.takeProblem().isEmpty()); // told once for the whole session
}

TEST(HistoryStore, TwoWritersInOneDirectoryBothGetEveryRunIn) {
    // Qt takes the first thread that makes an object for its main thread; in the
    // game that is this one, not a writer.
    const QObject mainThreadFirst;
    ScratchDirectory dir;
    constexpr int PerWriter = 40;
    const QString path = here(DbName);
    auto writer = [&path](int which, int *written, QString *problem) {
        HistoryStore store(path);
        for (int i = 0; i < PerWriter; ++i)
            if (store.append(finished(3000 + which * 1000 + i, i % 60), rankingWithThree()))
                ++*written;
        *problem = store.takeProblem();
    };
    // Both make the database at the same moment: the ranks go in only once.
    int a = 0, b = 0;
    QString problemA, problemB;
    std::thread first(writer, 1, &a, &problemA), second(writer, 2, &b, &problemB);
    first.join();
    second.join();
    EXPECT_EQ(a, PerWriter) << problemA.toStdString();
    EXPECT_EQ(b, PerWriter) << problemB.toStdString();
    HistoryStore store(path);
    const auto runs = store.open(RankingTable{}) ? store.runs() : std::nullopt;
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->size(), 3u + 2 * PerWriter);
    int imported = 0;
    for (const history::StoredRun &r : *runs)
        imported += r.imported ? 1 : 0;
    EXPECT_EQ(imported, 3);
}

TEST(HistoryStore, AReadOnlyFileIsReadAndNeverWritten) {
    ScratchDirectory dir;
    makeHistory(here(DbName), 2);
    const QByteArray before = contents(here(DbName));
    ASSERT_EQ(::chmod(QFile::encodeName(here(DbName)).constData(), 0444), 0);
    {
        HistoryStore store(here(DbName));
        ASSERT_TRUE(store.open(RankingTable{}));
        EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly); // even for root
        EXPECT_EQ(store.runs()->size(), 5u);
        EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
        EXPECT_TRUE(toldOnce(store, QStringLiteral("読み取り専用")));
    }
    EXPECT_EQ(contents(here(DbName)), before);
    EXPECT_EQ(directoryEntries(QDir::currentPath()), QStringList{DbName});
}

TEST(HistoryStore, AnotherUsersLinkInPlaceOfTheFileIsNotFollowed) {
    ScratchDirectory dir;
    // An empty file of the player's: SQLite would take it for a new database.
    ASSERT_TRUE(put(here(QStringLiteral("victim")), QByteArray()));
    ASSERT_EQ(::symlink("victim", QFile::encodeName(here(DbName)).constData()), 0);
    if (::lchown(QFile::encodeName(here(DbName)).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "a link of another user needs root";
    {
        HistoryStore store(here(DbName));
        RankingTable ranking = defaultTable(QStringLiteral("2001/01/01"));
        ranking[1] = makeRecord(QStringLiteral("r1"), 20000);
        EXPECT_FALSE(store.open(ranking));
        EXPECT_EQ(store.state(), HistoryStore::State::Failed);
        EXPECT_FALSE(store.damaged()); // nothing to move aside
        EXPECT_TRUE(toldOnce(store, QStringLiteral("シンボリックリンク")));
    }
    EXPECT_EQ(contents(here(QStringLiteral("victim"))), QByteArray());
    EXPECT_EQ(directoryEntries(QDir::currentPath()), (QStringList{DbName, QStringLiteral("victim")}));
}

TEST(HistoryStore, AFolderThatCannotBeWrittenKeepsTheHistoryOut) {
    const bool root = ::geteuid() == 0;
    {
        SCOPED_TRACE("read-only directory, no database yet");
        ScratchDirectory dir;
        ASSERT_EQ(::chmod(".", 0555), 0);
        HistoryStore store(here(DbName));
        const bool opened = store.open(rankingWithThree());
        const auto id = store.append(finished(3000, 1), rankingWithThree());
        ::chmod(".", 0755);
        // The system lets root write there; anyone else is refused.
        EXPECT_EQ(opened, root);
        EXPECT_EQ(id.has_value(), root);
        if (!root) {
            EXPECT_TRUE(toldOnce(store, QStringLiteral("作れませんでした")));
            EXPECT_TRUE(directoryEntries(QDir::currentPath()).isEmpty());
        }
    }
    if (!SmallDisk::available())
        GTEST_SKIP() << "no read-only file system without root";
    {
        SCOPED_TRACE("read-only file system, no database yet");
        ScratchDirectory dir;
        SmallDisk disk(QStringLiteral("disk"));
        disk.makeReadOnly();
        HistoryStore store(disk.path(DbName));
        EXPECT_FALSE(store.open(rankingWithThree()));
        EXPECT_FALSE(store.append(finished(3000, 1), rankingWithThree()));
        EXPECT_TRUE(toldOnce(store, QStringLiteral("読み取り専用のファイルシステム")));
    }
    {
        SCOPED_TRACE("read-only file system with a history");
        ScratchDirectory dir;
        SmallDisk disk(QStringLiteral("disk"));
        makeHistory(disk.path(DbName), 2);
        const QByteArray before = contents(disk.path(DbName));
        disk.makeReadOnly();
        HistoryStore store(disk.path(DbName));
        ASSERT_TRUE(store.open(RankingTable{}));
        EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly);
        ASSERT_TRUE(store.runs());
        EXPECT_EQ(store.runs()->size(), 5u);
        EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
        EXPECT_TRUE(toldOnce(store, QStringLiteral("読み取り専用のファイルシステムにある")));
        EXPECT_EQ(contents(disk.path(DbName)), before);
    }
}

TEST(HistoryStore, AFullDiskFailsTheRunAndKeepsTheHistory) {
    QString why;
    if (!SmallDisk::available(&why))
        GTEST_SKIP() << why.toStdString();
    ScratchDirectory dir;
    SmallDisk disk(QStringLiteral("disk"));
    const QString path = disk.path(DbName);
    HistoryStore store(path);
    ASSERT_TRUE(store.append(finished(3000, 1), rankingWithThree()));
    disk.fill();
    // Enough runs to need a new page of the log.
    bool failed = false;
    for (int i = 0; i < 40 && !failed; ++i)
        failed = !store.append(finished(3100 + i, 2), RankingTable{});
    EXPECT_TRUE(failed);
    EXPECT_TRUE(toldOnce(store, QStringLiteral("ディスクの空き容量が足りません。")));
    const auto kept = store.runs();
    ASSERT_TRUE(kept);
    const size_t before = kept->size();
    EXPECT_GE(before, 4u);

    QFile::remove(disk.path(QStringLiteral("filler")));
    EXPECT_TRUE(store.append(finished(3500, 3), RankingTable{}));
    EXPECT_EQ(store.runs()->size(), before + 1);
}

namespace {

// Runs the append loop in the current directory for `delayUs`, then kills it;
// the number of the last run it reported committed, or -1 when it did not run.
// With `afterFirstRun` the delay starts once the loop reported its first run, so
// that a slow start (a sanitizer build on a busy machine) cannot eat every round.
long appendUntilKilled(int delayUs, bool afterFirstRun) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char *const argv[] = {const_cast<char *>(QUIB_HISTORY_LOOP), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, QUIB_HISTORY_LOOP, &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    QByteArray out;
    char buffer[4096];
    if (afterFirstRun) {
        pollfd first{fds[0], POLLIN, 0};
        while (!out.contains('\n') && ::poll(&first, 1, 30000) > 0) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
    }
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fds[0]);
    if (!WIFSIGNALED(status))
        return -1; // it ended by itself: something failed
    const qsizetype end = out.lastIndexOf('\n');
    if (end < 0)
        return 0;
    const qsizetype start = out.lastIndexOf('\n', end - 1) + 1;
    return out.mid(start, end - start).toLong();
}

} // namespace

TEST(HistoryStore, AKillLosesAtMostTheRunBeingWritten) {
    constexpr int Rounds = 30;
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> delayUs(5000, 60000);
    ScratchDirectory dir;
    long total = 0;
    int inFlight = 0;
    for (int round = 0; round <= Rounds; ++round) {
        // Round 0 may kill the loop while it makes the file; the others once it writes runs.
        const long committed = appendUntilKilled(delayUs(random), round > 0);
        ASSERT_GE(committed, 0) << "round " << round << ": the loop did not run";
        RawConnection raw(here(DbName));
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok")) << round;
        const bool made =
            raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'runs'")).toInt() == 1;
        EXPECT_TRUE(made || (round == 0 && committed == 0)) << "round " << round << ": no table of runs";
        const long rows = made ? raw.value(QStringLiteral("SELECT count(*) FROM runs")).toLongLong() : 0;
        // Every run reported is there; at most one more was committed but not yet reported.
        EXPECT_GE(rows, total + committed) << "round " << round;
        EXPECT_LE(rows, total + committed + 1) << "round " << round;
        inFlight += rows > total + committed;
        total = rows;
    }
    EXPECT_GT(total, Rounds);
    std::printf("%ld runs in %d rounds; %d kills came between a commit and its report\n", total, Rounds, inFlight);
}

namespace {

// The log a program leaves when it is killed with its last commits not yet folded
// into the file: the runs of `write`, done on `path` while it is open.
QByteArray logLeftBy(const QString &path, const std::function<void(RawConnection &)> &write) {
    RawConnection raw(path);
    raw.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    raw.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    write(raw);
    return contents(path + QStringLiteral("-wal"));
}

void appendRaw(RawConnection &raw, int runs) {
    for (int i = 0; i < runs; ++i)
        raw.exec(QStringLiteral("INSERT INTO runs (record, moment, date_text, time, miss, %1) SELECT record, "
                                "'2027-01-01T00:00:00.000Z', date_text, time + %2, miss, %1 FROM runs LIMIT 1")
                     .arg(QStringLiteral("lap_a, lap_b, lap_c, lap_d, lap_e, lap_f, lap_g, lap_h, lap_i, lap_j, "
                                         "lap_k, lap_l, lap_m, lap_n, lap_o, lap_p, lap_q, lap_r, lap_s, lap_t, "
                                         "lap_u, lap_v, lap_w, lap_x, lap_y, lap_z"))
                     .arg(i + 1));
}

} // namespace

// A log beside the file that another database left is never applied: the file
// and the log stay as they are, and the player is asked as for a damaged file.
// The file's own log, left by a killed game, is applied.
TEST(HistoryStore, ALogIsAppliedOnlyWhenItIsTheFilesOwn) {
    struct Case {
        const char *name;
        std::function<QByteArray(const QString &other)> log; // made on another file
        bool ours;
    };
    const Case cases[] = {
        {"another history of 5 runs",
         [](const QString &other) {
             makeHistory(other, 0);
             return logLeftBy(other, [](RawConnection &raw) {
                 appendRaw(raw, 5);
                 raw.exec(QStringLiteral("DELETE FROM runs WHERE imported = 1"));
             });
         },
         false},
        {"a database that is no history",
         [](const QString &other) {
             return logLeftBy(other, [](RawConnection &raw) {
                 raw.exec(QStringLiteral("CREATE TABLE notes (body TEXT)"));
                 raw.exec(QStringLiteral("INSERT INTO notes VALUES ('someone''s notes')"));
                 raw.exec(QStringLiteral("PRAGMA user_version = 3"));
             });
         },
         false},
        {"a database of another program, version 0",
         [](const QString &other) {
             return logLeftBy(other, [](RawConnection &raw) { raw.exec(QStringLiteral("CREATE TABLE t (x)")); });
         },
         false},
        {"the file's own, after a kill",
         [](const QString &other) {
             QFile::copy(here(DbName), other);
             return logLeftBy(other, [](RawConnection &raw) { appendRaw(raw, 3); });
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        makeHistory(here(DbName), 20);
        const QByteArray file = contents(here(DbName));
        const QByteArray log = c.log(here(QStringLiteral("other.db")));
        QFile::remove(here(QStringLiteral("other.db")));
        ASSERT_GT(log.size(), 32);
        dir.write(QStringLiteral("Quib.db-wal"), log);
        {
            HistoryStore store(here(DbName));
            if (c.ours) {
                ASSERT_TRUE(store.open(RankingTable{})) << store.problem().toStdString();
                EXPECT_EQ(store.runs()->size(), 3u + 20 + 3);
                EXPECT_TRUE(store.takeProblem().isEmpty());
                continue;
            }
            EXPECT_FALSE(store.open(RankingTable{}));
            EXPECT_EQ(store.state(), HistoryStore::State::Failed);
            EXPECT_TRUE(store.damaged());
            EXPECT_TRUE(toldOnce(store, QStringLiteral("「Quib.db-wal」は、このファイルのものではありません。")));
            EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
        }
        EXPECT_EQ(contents(here(DbName)), file);
        EXPECT_EQ(contents(here(QStringLiteral("Quib.db-wal"))), log);
        EXPECT_EQ(directoryEntries(QDir::currentPath()), (QStringList{DbName, QStringLiteral("Quib.db-wal")}));
    }
}

// A file moved aside keeps its log and index beside it under the new name: the
// name is one that is free for all three, whatever older backups left.
TEST(HistoryStore, AFileMovedAsideKeepsItsLogUnderNamesAllFree) {
    const struct {
        const char *name;
        std::vector<const char *> stale;
        const char *aside;
    } cases[] = {
        {"a backup's log", {"Quib.db.bak-wal"}, "Quib.db.bak2"},
        {"a backup's index", {"Quib.db.bak-shm"}, "Quib.db.bak2"},
        {"a backup, and another's log", {"Quib.db.bak", "Quib.db.bak2-wal"}, "Quib.db.bak3"},
        {"a dangling link as a backup's log", {"link:Quib.db.bak-wal"}, "Quib.db.bak2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        // A file with another database's log beside it, which the player agrees to move aside.
        makeHistory(here(DbName), 2);
        const QByteArray file = contents(here(DbName));
        const QByteArray log = logLeftBy(here(QStringLiteral("other.db")), [](RawConnection &raw) {
            raw.exec(QStringLiteral("CREATE TABLE notes (body TEXT)"));
            raw.exec(QStringLiteral("PRAGMA user_version = 3"));
        });
        QFile::remove(here(QStringLiteral("other.db")));
        dir.write(QStringLiteral("Quib.db-wal"), log);
        dir.write(QStringLiteral("Quib.db-shm"), QByteArray(32768, '\0'));
        for (const char *stale : c.stale) {
            const QByteArray name(stale);
            if (name.startsWith("link:"))
                ASSERT_EQ(::symlink("nowhere", name.mid(5).constData()), 0);
            else
                dir.write(QString::fromLatin1(name), "an older backup's " + name);
        }
        HistoryStore store(here(DbName));
        EXPECT_FALSE(store.open(rankingWithThree()));
        ASSERT_TRUE(store.damaged());
        store.takeProblem();
        const auto aside = store.moveAside(rankingWithThree());
        ASSERT_TRUE(aside) << store.problem().toStdString();
        EXPECT_EQ(aside->toStdString(), here(QString::fromLatin1(c.aside)).toStdString());
        EXPECT_EQ(contents(*aside), file);
        EXPECT_EQ(contents(*aside + QStringLiteral("-wal")), log);
        EXPECT_TRUE(QFileInfo::exists(*aside + QStringLiteral("-shm")));
        for (const char *stale : c.stale) {
            const QByteArray name(stale);
            if (name.startsWith("link:"))
                EXPECT_TRUE(QFileInfo(QString::fromLatin1(name.mid(5))).isSymLink());
            else
                EXPECT_EQ(contents(here(QString::fromLatin1(name))), "an older backup's " + name);
        }
        // The new history stands alone.
        EXPECT_EQ(store.state(), HistoryStore::State::Open) << store.problem().toStdString();
        EXPECT_TRUE(store.append(finished(3000, 1), rankingWithThree()));
        EXPECT_EQ(store.runs()->size(), 4u);
    }
}

// A link planted in place of the log or its index is never followed, whoever
// made it, nor is a file that is not a regular one used: nothing is written
// through it, and the message names it and says why.
TEST(HistoryStore, ALinkInPlaceOfTheLogOrItsIndexIsNamedAndNotFollowed) {
    enum class Planted { Link, DanglingLink, Fifo };
    struct Case {
        const char *name;
        const char *journal;
        Planted planted;
        bool withLog; // the file's own log left beside it by a kill
        bool noFile;  // no history yet: it would be made
    };
    const Case cases[] = {
        {"a link as Quib.db-wal", "Quib.db-wal", Planted::Link, false, false},
        {"a link as Quib.db-shm", "Quib.db-shm", Planted::Link, false, false},
        {"a link as Quib.db-shm beside a log left by a kill", "Quib.db-shm", Planted::Link, true, false},
        {"a dangling link as Quib.db-wal", "Quib.db-wal", Planted::DanglingLink, false, false},
        {"a link as Quib.db-wal, no history yet", "Quib.db-wal", Planted::Link, false, true},
        {"a FIFO as Quib.db-shm", "Quib.db-shm", Planted::Fifo, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        if (!c.noFile)
            makeHistory(here(DbName), 2);
        if (c.withLog) {
            QFile::copy(here(DbName), here(QStringLiteral("killed.db")));
            const QByteArray log =
                logLeftBy(here(QStringLiteral("killed.db")), [](RawConnection &raw) { appendRaw(raw, 1); });
            QFile::remove(here(QStringLiteral("killed.db")));
            dir.write(QStringLiteral("Quib.db-wal"), log);
        }
        const QByteArray victim("someone's file\n");
        ASSERT_TRUE(put(here(QStringLiteral("victim")), victim));
        switch (c.planted) {
        case Planted::Link:
            ASSERT_EQ(::symlink("victim", c.journal), 0);
            break;
        case Planted::DanglingLink:
            ASSERT_EQ(::symlink("nowhere", c.journal), 0);
            break;
        case Planted::Fifo:
            ASSERT_EQ(::mkfifo(c.journal, 0600), 0);
            break;
        }
        const QByteArray file = c.noFile ? QByteArray() : contents(here(DbName));
        const QStringList entries = directoryEntries(QDir::currentPath());
        {
            HistoryStore store(here(DbName));
            EXPECT_FALSE(store.open(rankingWithThree()));
            EXPECT_EQ(store.state(), HistoryStore::State::Failed);
            EXPECT_FALSE(store.damaged()); // nothing to move aside
            const QString problem = store.takeProblem();
            const QString journal = QString::fromLatin1(c.journal);
            EXPECT_TRUE(problem.startsWith(here(journal) + QLatin1Char('\n'))) << problem.toStdString();
            const QString why = c.planted == Planted::Fifo ? QStringLiteral("「%1」は通常のファイルではありません。")
                                                           : QStringLiteral("「%1」はシンボリックリンクです。");
            EXPECT_TRUE(problem.contains(why.arg(journal))) << problem.toStdString();
            EXPECT_FALSE(store.append(finished(3000, 1), rankingWithThree()));
        }
        if (!c.noFile) {
            EXPECT_EQ(contents(here(DbName)), file);
        }
        EXPECT_EQ(contents(here(QStringLiteral("victim"))), victim);
        EXPECT_EQ(directoryEntries(QDir::currentPath()), entries);
    }
}

// A database that is not a history is neither switched to the log nor given a
// table: it is left byte for byte, as a damaged file is.
TEST(HistoryStore, ADatabaseOfSomeoneElseIsNotChanged) {
    const struct {
        const char *name;
        std::vector<const char *> statements;
    } cases[] = {
        {"a table runs of other columns, version 1",
         {"CREATE TABLE runs (id INTEGER PRIMARY KEY, title TEXT, distance REAL)", "PRAGMA user_version = 1"}},
        {"a table runs of other columns, version 0", {"CREATE TABLE runs (id INTEGER PRIMARY KEY, title TEXT)"}},
        {"other tables, version 0", {"CREATE TABLE notes (body TEXT)", "INSERT INTO notes VALUES ('x')"}},
        {"the first schema less a column, version 1",
         {"CREATE TABLE runs (id INTEGER PRIMARY KEY, record BLOB, moment TEXT, date_text TEXT, time INTEGER, miss "
          "INTEGER, rank INTEGER, name TEXT, ghost INTEGER, factor REAL, imported INTEGER)",
          "PRAGMA user_version = 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        {
            RawConnection raw(here(DbName));
            for (const char *statement : c.statements)
                raw.exec(QString::fromLatin1(statement));
        }
        const QByteArray before = contents(here(DbName));
        {
            HistoryStore store(here(DbName));
            EXPECT_FALSE(store.open(rankingWithThree()));
            EXPECT_TRUE(store.damaged());
            EXPECT_TRUE(toldOnce(store, QStringLiteral("Quib の記録の履歴ではないデータベースです。")));
            EXPECT_FALSE(store.append(finished(3000, 1), rankingWithThree()));
        }
        EXPECT_EQ(contents(here(DbName)), before);
        EXPECT_EQ(directoryEntries(QDir::currentPath()), QStringList{DbName});
    }
}

// A file only read is never written, not even by folding its log in at the close.
TEST(HistoryStore, AFileOnlyReadKeepsItsLogAsItIs) {
    {
        SCOPED_TRACE("a later schema with runs in its log");
        ScratchDirectory dir;
        makeHistory(here(DbName), 2);
        const QByteArray file = contents(here(DbName));
        QFile::copy(here(DbName), here(QStringLiteral("later.db")));
        const QByteArray log = logLeftBy(here(QStringLiteral("later.db")), [](RawConnection &raw) {
            appendRaw(raw, 2);
            raw.exec(QStringLiteral("PRAGMA user_version = 7"));
        });
        QFile::remove(here(QStringLiteral("later.db")));
        dir.write(QStringLiteral("Quib.db-wal"), log);
        {
            HistoryStore store(here(DbName));
            ASSERT_TRUE(store.open(RankingTable{}));
            EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly);
            EXPECT_TRUE(toldOnce(store, QStringLiteral("新しい版")));
            ASSERT_TRUE(store.runs());
            EXPECT_EQ(store.runs()->size(), 5u); // read as the file holds them: the log is the later program's
        }
        EXPECT_EQ(contents(here(DbName)), file);
        EXPECT_EQ(contents(here(QStringLiteral("Quib.db-wal"))), log);
        EXPECT_EQ(directoryEntries(QDir::currentPath()), (QStringList{DbName, QStringLiteral("Quib.db-wal")}));
    }
    {
        SCOPED_TRACE("a read-only index of the log");
        ScratchDirectory dir;
        makeHistory(here(DbName), 2);
        const QByteArray file = contents(here(DbName));
        QFile::copy(here(DbName), here(QStringLiteral("killed.db")));
        QByteArray index;
        const QByteArray log = logLeftBy(here(QStringLiteral("killed.db")), [&](RawConnection &raw) {
            appendRaw(raw, 2);
            index = contents(here(QStringLiteral("killed.db-shm")));
        });
        QFile::remove(here(QStringLiteral("killed.db")));
        dir.write(QStringLiteral("Quib.db-wal"), log);
        dir.write(QStringLiteral("Quib.db-shm"), index);
        ASSERT_EQ(::chmod("Quib.db-shm", 0444), 0);
        {
            HistoryStore store(here(DbName));
            ASSERT_TRUE(store.open(RankingTable{}));
            EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly); // even for root
            // The message names the file that cannot be written.
            const QString problem = store.takeProblem();
            EXPECT_TRUE(problem.startsWith(here(QStringLiteral("Quib.db-shm")) + QLatin1Char('\n')))
                << problem.toStdString();
            EXPECT_TRUE(problem.contains(QStringLiteral("「Quib.db-shm」が読み取り専用"))) << problem.toStdString();
            ASSERT_TRUE(store.runs());
            EXPECT_EQ(store.runs()->size(), 5u + 2); // the log's runs too
            EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
        }
        EXPECT_EQ(contents(here(DbName)), file);
        EXPECT_EQ(contents(here(QStringLiteral("Quib.db-wal"))), log);
        EXPECT_EQ(contents(here(QStringLiteral("Quib.db-shm"))), index);
    }
    {
        SCOPED_TRACE("a read-only index and no log");
        ScratchDirectory dir;
        makeHistory(here(DbName), 2);
        const QByteArray file = contents(here(DbName));
        dir.write(QStringLiteral("Quib.db-shm"), QByteArray());
        ASSERT_EQ(::chmod("Quib.db-shm", 0444), 0);
        {
            HistoryStore store(here(DbName));
            ASSERT_TRUE(store.open(RankingTable{}));
            EXPECT_EQ(store.state(), HistoryStore::State::ReadOnly);
            EXPECT_EQ(store.runs()->size(), 5u);
        }
        // No empty log is left behind, and the index is not the game's to remove.
        EXPECT_EQ(contents(here(DbName)), file);
        EXPECT_EQ(directoryEntries(QDir::currentPath()), (QStringList{DbName, QStringLiteral("Quib.db-shm")}));
    }
}

// Damage inside the file, past its first page, which the open does not read: the
// check finds it, the first read of the runs does too, and nothing more goes in.
TEST(HistoryStore, DamageInsideTheFileIsFoundAndNothingIsAppendedToIt) {
    ScratchDirectory dir;
    makeHistory(here(DbName), 1);
    {
        RawConnection raw(here(DbName));
        raw.exec(QStringLiteral("BEGIN"));
        appendRaw(raw, 3000);
        raw.exec(QStringLiteral("COMMIT"));
    }
    QByteArray bytes = contents(here(DbName));
    ASSERT_GT(bytes.size(), 152 * 4096);
    for (qsizetype i = 149 * 4096; i < 151 * 4096; ++i)
        bytes[i] = static_cast<char>(i * 13 + 5);
    dir.write(DbName, bytes);

    HistoryStore store(here(DbName));
    ASSERT_TRUE(store.open(RankingTable{})); // the first page is whole
    EXPECT_FALSE(store.damaged());
    QString finding;
    EXPECT_EQ(IntegrityCheck::check(here(DbName), false, &finding), IntegrityCheck::Result::Damaged);
    EXPECT_FALSE(finding.isEmpty());
    {
        // Likewise on a thread of its own, as the game runs it.
        std::promise<IntegrityCheck::Result> answer;
        IntegrityCheck check(here(DbName), false,
                             [&](IntegrityCheck::Result result, const QString &) { answer.set_value(result); });
        EXPECT_EQ(answer.get_future().get(), IntegrityCheck::Result::Damaged);
    }
    store.markDamaged(finding);
    EXPECT_TRUE(store.damaged());
    EXPECT_TRUE(toldOnce(store, QStringLiteral("壊れています")));
    EXPECT_FALSE(store.append(finished(3000, 1), RankingTable{}));
    EXPECT_FALSE(store.setRank(1, 1, TRankRecord{}));

    // A store that finds the damage by reading refuses the append the same way.
    HistoryStore reader(here(DbName));
    ASSERT_TRUE(reader.open(RankingTable{}));
    EXPECT_FALSE(reader.runs());
    EXPECT_TRUE(reader.damaged());
    EXPECT_FALSE(reader.append(finished(3000, 1), RankingTable{}));
    EXPECT_EQ(contents(here(DbName)), bytes);

    // A whole file passes, read as it is or through the game's connection.
    ScratchDirectory clean;
    makeHistory(here(DbName), 30);
    EXPECT_EQ(IntegrityCheck::check(here(DbName), true, nullptr), IntegrityCheck::Result::Whole);
    HistoryStore open(here(DbName));
    ASSERT_TRUE(open.open(RankingTable{}));
    EXPECT_EQ(IntegrityCheck::check(here(DbName), false, nullptr), IntegrityCheck::Result::Whole);
}
