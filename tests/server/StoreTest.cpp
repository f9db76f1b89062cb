// The same storage tests on both back ends: a real SQLite file and a real
// PostgreSQL server started for the run.
#include "Store.h"
#include "PgServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace server;

namespace {

// The server shared by the whole run. PgEnvironment owns it; this pointer only borrows it, and is
// set before the first test and cleared after the last. Null means there is no server, and then
// the PostgreSQL tests skip themselves while the SQLite ones still run.
PgServer *pg = nullptr;
// Handed to PgServer::start and printed as the reason when a test is skipped.
QString pgWhyNot;

class PgEnvironment : public ::testing::Environment {
  public:
    // The comma keeps the order: the server is started and stored first, and only then is its
    // pointer taken. If start gives nothing, pg stays null and the run goes on without PostgreSQL.
    void SetUp() override { server_ = PgServer::start(pgWhyNot), pg = server_.get(); }
    // Called inside RUN_ALL_TESTS, so the server goes while the application object in main still
    // lives. pg is cleared as well, so that it does not point at a destroyed server.
    void TearDown() override { server_.reset(), pg = nullptr; }

  private:
    std::unique_ptr<PgServer> server_;
};

// The variable exists only for its initialiser, which registers the environment before main
// begins. GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

// Makes a run that agrees with itself: the laps add up to the time, and it was received the moment
// it was played. The id is left for addRun to fill in. Two calls with the same arguments give the
// same run, which the tests of repeated posts depend on.
server::Run runOf(qint64 player, int32_t time, qint64 played, const QString &key, int32_t miss = 0) {
    server::Run r;
    r.player = player;
    r.time = time;
    r.miss = miss;
    r.laps.fill(time / 26);
    // The last lap takes what the division dropped. For 5000, 5000 / 26 is 192 and 192 * 26 is
    // 4992, so the last lap gets 8 more and becomes 200.
    r.laps.back() += time - time / 26 * 26;
    r.played = played;
    r.received = played;
    r.version = QStringLiteral("0.8");
    r.key = key;
    return r;
}

// Each test runs once per back end on a database of its own: a file in a new temporary directory,
// or the shared server after a reset. The tests count players and runs from zero, so they need
// that fresh start. Tests that reopen the database do so through config_, which stays the same for
// the whole test.
class StoreTest : public ::testing::TestWithParam<StoreConfig::Kind> {
  protected:
    void SetUp() override {
        if (GetParam() == StoreConfig::PostgreSQL) {
            // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies
            // may use store_ without checking it.
            if (!pg)
                GTEST_SKIP() << "no PostgreSQL: " << qPrintable(pgWhyNot);
            ASSERT_TRUE(pg->reset());
            config_.kind = StoreConfig::PostgreSQL;
            config_.conninfo = pg->conninfo();
        } else {
            config_.path = dir_.filePath(QStringLiteral("ranking.db"));
        }
        store_ = makeStore(config_);
        ASSERT_TRUE(store_->open()) << qPrintable(store_->error());
    }

    // Adds a player with no invitation code. The token hash is "hash-" and the name, so a test can
    // look up player "a" with "hash-a" without keeping anything from here.
    Player join(const QString &name) {
        Player p;
        EXPECT_EQ(store_->addPlayer(name, ("hash-" + name).toUtf8(), {}, 1000, p), Outcome::Ok);
        return p;
    }

    // Statements on a connection of the test's own, with the store closed.
    void raw(const QStringList &statements) {
        // The store lets go of the database before the statements change its tables. store_ is
        // null from here on, so the caller must make and open a new one before using it again.
        store_.reset();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == StoreConfig::SQLite ? QStringLiteral("QSQLITE")
                                                                                          : QStringLiteral("QPSQL"),
                                                        QStringLiteral("raw"));
            // The two drivers are told where to go in different ways: QSQLITE takes the file's
            // path as the database name, QPSQL takes the connection string as its options.
            if (GetParam() == StoreConfig::SQLite)
                db.setDatabaseName(config_.path);
            else
                db.setConnectOptions(config_.conninfo);
            ASSERT_TRUE(db.open());
            // Every statement has a query object of its own, gone at the end of the line. One that
            // fails is reported with its text, and those after it still run.
            for (const QString &sql : statements)
                EXPECT_TRUE(QSqlQuery(db).exec(sql)) << qPrintable(sql);
            db.close();
        }
        // Qt wants no handle or query left on a connection when it is removed, hence the inner
        // block: db has gone out of scope by now. Removing it also frees the name "raw" for the
        // next call.
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    // Declared before store_ and so destroyed after it: the store closes its file before the
    // directory is deleted.
    QTemporaryDir dir_;
    StoreConfig config_;
    std::unique_ptr<Store> store_;
};

// Name and token are looked up apart from each other: a taken name is a conflict even with a new
// token hash, and an unknown token is NotFound, not a failure. A rename obeys the same rule as
// joining.
TEST_P(StoreTest, PlayersAreFoundByTokenHashAndNamesAreUnique) {
    const Player a = join(QStringLiteral("あいう"));
    EXPECT_EQ(a.name, QStringLiteral("あいう"));
    Player again;
    EXPECT_EQ(store_->addPlayer(QStringLiteral("あいう"), "other", {}, 1, again), Outcome::Conflict);
    Player byToken;
    ASSERT_EQ(store_->playerByToken("hash-あいう", byToken), Outcome::Ok);
    EXPECT_EQ(byToken.id, a.id);
    EXPECT_EQ(store_->playerByToken("hash-nobody", byToken), Outcome::NotFound);

    const Player b = join(QStringLiteral("b"));
    EXPECT_EQ(store_->renamePlayer(b.id, QStringLiteral("あいう")), Outcome::Conflict);
    EXPECT_EQ(store_->renamePlayer(b.id, QStringLiteral("c")), Outcome::Ok);
    Player renamed;
    ASSERT_EQ(store_->player(b.id, renamed), Outcome::Ok);
    EXPECT_EQ(renamed.name, QStringLiteral("c"));
    EXPECT_EQ(store_->renamePlayer(9999, QStringLiteral("d")), Outcome::NotFound);
}

// Names are compared by how they look, not by their characters: full-width letters, a Cyrillic
// letter and a change of case all lead to the same name. A player may still change the case of
// their own name, since the only name it resembles is the one being replaced.
TEST_P(StoreTest, NamesThatLookAlikeAreOneName) {
    const Player a = join(QStringLiteral("alice"));
    const Player b = join(QStringLiteral("bob"));
    Player p;
    EXPECT_EQ(store_->addPlayer(QStringLiteral("ＡＬＩＣＥ"), "x", {}, 1, p), Outcome::Conflict);
    EXPECT_EQ(store_->renamePlayer(b.id, QStringLiteral("\u0430lice")), Outcome::Conflict); // a Cyrillic а
    EXPECT_EQ(store_->renamePlayer(a.id, QStringLiteral("Alice")), Outcome::Ok);            // their own, in capitals
    ASSERT_EQ(store_->player(a.id, p), Outcome::Ok);
    EXPECT_EQ(p.name, QStringLiteral("Alice"));
    EXPECT_EQ(store_->addPlayer(QStringLiteral("alice"), "y", {}, 1, p), Outcome::Conflict);
}

// Opening a version 1 database must work out a name key for the players already in it. Players
// whose names now clash are kept as they are; only new names are held to the rule.
TEST_P(StoreTest, PlayersOfTheFirstSchemaGetTheKeysOfTheirNames) {
    join(QStringLiteral("Alice"));
    join(QStringLiteral("bob"));
    // As the first schema left them, with two names that now look alike.
    raw({QStringLiteral("DROP TABLE bests"), QStringLiteral("DROP INDEX players_look_alike"),
         QStringLiteral("ALTER TABLE players DROP COLUMN name_key"),
         QStringLiteral("ALTER TABLE players DROP COLUMN banned"),
         QStringLiteral("ALTER TABLE invites DROP COLUMN hint"),
         QStringLiteral("INSERT INTO players (name, token_hash, joined) VALUES ('alice', 'hash-2', 1)"),
         QStringLiteral("UPDATE schema_version SET version = 1")});
    store_ = makeStore(config_);
    ASSERT_TRUE(store_->open()) << qPrintable(store_->error());
    EXPECT_EQ(store_->schemaVersion(), 4);
    EXPECT_EQ(store_->players()->size(), 3u); // both kept
    Player p;
    // ALICE looks like both kept names and the full-width Bob like bob. Either would be accepted
    // if the old rows had been left without keys.
    for (const QString &name : {QStringLiteral("ALICE"), QStringLiteral("Ｂｏｂ")})
        EXPECT_EQ(store_->addPlayer(name, name.toUtf8(), {}, 1, p), Outcome::Conflict) << qPrintable(name);
    EXPECT_EQ(store_->addPlayer(QStringLiteral("carol"), "c", {}, 1, p), Outcome::Ok);

    // A key that another build of the tables made is made again at the next start.
    raw({QStringLiteral("UPDATE players SET name_key = 'stale'")});
    // All four players now carry the key 'stale', which matches no real name. CAROL is refused
    // below only if opening the store has worked the keys out again from the names.
    store_ = makeStore(config_);
    ASSERT_TRUE(store_->open()) << qPrintable(store_->error());
    EXPECT_EQ(store_->addPlayer(QStringLiteral("CAROL"), "d", {}, 1, p), Outcome::Conflict);
}

// A post may be sent again when its answer was lost, so player and key together name one run. The
// same run again gives Repeated and the stored id, a different run under that key gives Conflict,
// and neither adds a row. The time of receipt is not part of the comparison.
TEST_P(StoreTest, ARunIsStoredOncePerKeyAndPlayer) {
    const Player a = join(QStringLiteral("a"));
    const Player b = join(QStringLiteral("b"));
    server::Run first = runOf(a.id, 5000, 100, QStringLiteral("key-00001"));
    ASSERT_EQ(store_->addRun(first), Outcome::Ok);
    server::Run retry = first;
    // Cleared so that the check of the id below proves that addRun filled it in for the repeat.
    retry.id = 0;
    retry.received = 150; // the server's moment differs on a retry
    ASSERT_EQ(store_->addRun(retry), Outcome::Repeated);
    EXPECT_EQ(retry.id, first.id);
    // Another run under the same key is refused, whatever differs.
    for (const auto &change : std::initializer_list<std::function<void(server::Run &)>>{
             [](server::Run &r) { r = runOf(r.player, 4000, r.played, r.key); },
             [](server::Run &r) { r.miss = 3; },
             [](server::Run &r) { std::swap(r.laps[0], r.laps[25]); },
             [](server::Run &r) { r.played = 200; },
             [](server::Run &r) { r.version = QStringLiteral("0.9"); },
         }) {
        // A fresh copy each time, so each change is tried alone. Swapping the laps is the finest
        // of them: 192 and 200 change places and the total stays 5000, so only a comparison of the
        // laps themselves notices. That needs a time that 26 does not divide, or the two laps
        // would be equal.
        server::Run other = first;
        change(other);
        EXPECT_EQ(store_->addRun(other), Outcome::Conflict);
    }
    // Another player's run under the same key is another run.
    server::Run other = runOf(b.id, 6000, 300, QStringLiteral("key-00001"));
    ASSERT_EQ(store_->addRun(other), Outcome::Ok);
    EXPECT_NE(other.id, first.id);
    // One run for each player: the repeat and the five refused posts left nothing behind.
    EXPECT_EQ(store_->runCount(), 2);

    const auto runs = store_->runsOf(a.id, 10);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ(runs->front().time, 5000); // the first post's run, not the retry's
    EXPECT_EQ(runs->front().laps, first.laps);
    EXPECT_EQ(runs->front().key, QStringLiteral("key-00001"));
}

// Only the best run of each player since the given moment counts. Since 100, a's 4000 played at 10
// drops out and the run with 1 miss beats the one with 2. The order is then b with 4500, c with
// 5000 played at 105, and a with 5000 played at 110.
TEST_P(StoreTest, TheRankingIsEachPlayersBestSinceAMoment) {
    const Player a = join(QStringLiteral("a"));
    const Player b = join(QStringLiteral("b"));
    const Player c = join(QStringLiteral("c"));
    const struct {
        qint64 player;
        int32_t time;
        int32_t miss;
        qint64 played;
    } runs[] = {
        {a.id, 4000, 0, 10},  // a's best, but old
        {a.id, 5000, 2, 100}, //
        {a.id, 5000, 1, 110}, // a's best since 100: fewer misses
        {b.id, 4500, 0, 120}, // b's only
        {c.id, 5000, 1, 105}, // ties a's time and misses, played earlier
        {c.id, 6000, 0, 130}, //
    };
    int key = 0;
    for (const auto &r : runs) {
        // The counter gives each run its own key, key-00001 onwards; a key used twice by one
        // player would be a conflict or a repeat.
        server::Run run =
            runOf(r.player, r.time, r.played, QStringLiteral("key-%1").arg(++key, 5, 10, QLatin1Char('0')), r.miss);
        ASSERT_EQ(store_->addRun(run), Outcome::Ok);
    }
    // The lowest moment there is, so no run is too old: a's 4000 counts here and leads.
    const auto all = store_->ranking(std::numeric_limits<qint64>::min(), 10);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].name, QStringLiteral("a"));
    EXPECT_EQ((*all)[0].time, 4000);

    const auto recent = store_->ranking(100, 10);
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), 3u);
    EXPECT_EQ((*recent)[0].player, b.id);
    EXPECT_EQ((*recent)[1].player, c.id); // same time and misses, earlier
    EXPECT_EQ((*recent)[2].player, a.id);
    EXPECT_EQ((*recent)[2].miss, 1);
    EXPECT_EQ(store_->ranking(100, 2)->size(), 2u);
    // No run in the period is an empty list, not a failed read.
    EXPECT_TRUE(store_->ranking(1000, 10)->empty());
}

// What each player's best is, worked out here from every run: the order the
// ranking has always had (time, misses, the earlier run, the lower id).
std::vector<qint64> bestsOf(const std::vector<server::Run> &runs, const std::set<qint64> &banned, qint64 since,
                            size_t limit) {
    // The plain way to the answer, in one pass over all the runs, with nothing kept between calls.
    // That makes it a check on the store, which keeps its bests in a table and has to maintain
    // them.
    std::map<qint64, server::Run> best;
    // Tuples compare field by field, so a later field matters only when those before it are equal:
    // 5000 with 0 misses at 300 comes before 5000 with 1 miss at 90. The id is unique, so no two
    // runs tie.
    const auto key = [](const server::Run &r) { return std::tuple(r.time, r.miss, r.played, r.id); };
    // The order of the conditions matters: best[r.player] would insert an empty run for a player
    // not yet in the map, so count is asked first.
    for (const server::Run &r : runs)
        if (r.played >= since && !banned.count(r.player) && (!best.count(r.player) || key(r) < key(best[r.player])))
            best[r.player] = r;
    // The map is in order of player id, so the bests are copied out and sorted by the ranking's
    // own key before the limit cuts the list.
    std::vector<server::Run> order;
    for (const auto &[player, run] : best)
        order.push_back(run);
    std::sort(order.begin(), order.end(), [&](const auto &x, const auto &y) { return key(x) < key(y); });
    std::vector<qint64> ids;
    for (size_t k = 0; k < order.size() && k < limit; ++k)
        ids.push_back(order[k].id);
    return ids;
}

// Ids are enough to compare two lists, as each stands for one run and the order is kept. A read
// that failed gives an empty list.
std::vector<qint64> idsOf(const std::optional<std::vector<server::Run>> &runs) {
    std::vector<qint64> ids;
    for (const server::Run &r : runs.value_or(std::vector<server::Run>{}))
        ids.push_back(r.id);
    return ids;
}

// Plays a fixed list of changes on the store and on a simple model, the runs and bans that should
// remain, and compares the two rankings after every step. The mistakes it looks for are bests left
// standing when their run goes, or not replaced by the next one.
TEST_P(StoreTest, TheRankingFollowsEveryInsertRemovalAndBan) {
    std::vector<Player> players;
    for (const char *name : {"a", "b", "c", "d"})
        players.push_back(join(QString::fromLatin1(name)));
    enum Op { Add, RemoveRun, Ban, Unban, RemovePlayer };
    // RemoveRun counts the Add steps from 0. Run 3 is b's 5000 with no misses, and removing it
    // leaves run 2, played at 90, as b's best. Run 1 is a's earlier 5000; by then a also has the
    // 3000 added during the ban, so the best of all time must not move.
    const struct {
        Op op;
        int who; // index into players, or for RemoveRun the index of the run added
        int32_t time, miss;
        qint64 played;
    } steps[] = {
        {Add, 0, 5000, 1, 100},     {Add, 0, 5000, 1, 90},  // the earlier of two equal runs
        {Add, 1, 5000, 1, 90},      {Add, 1, 5000, 0, 300}, // fewer misses, later
        {Add, 2, 4000, 3, 50},      {Add, 3, 6000, 0, 200}, //
        {RemoveRun, 4, 0, 0, 0},                            // c's only run: c leaves
        {Add, 2, 7000, 0, 400},     {Add, 2, 6500, 0, 410}, //
        {RemoveRun, 3, 0, 0, 0},                            // b's best: the one left is b's best
        {Ban, 0, 0, 0, 0},          {Add, 0, 3000, 0, 500}, // a banned player's runs count once lifted
        {Unban, 0, 0, 0, 0},        {RemoveRun, 1, 0, 0, 0},
        {RemovePlayer, 3, 0, 0, 0}, {Add, 1, 5000, 1, 90}, // the same as b's best, later id
    };
    // stored shrinks with each removal and is what the ranking is worked out from. added never
    // shrinks, so the run numbers in the steps stay valid after a removal.
    std::vector<server::Run> stored, added;
    std::set<qint64> banned;
    int key = 0;
    for (size_t s = 0; s < std::size(steps); ++s) {
        const auto &step = steps[s];
        // Puts the step's index into any failure below, since the same checks run after every
        // step.
        SCOPED_TRACE(s);
        switch (step.op) {
        case Add: {
            server::Run run =
                runOf(players[step.who].id, step.time, step.played, QStringLiteral("key-%1").arg(++key), step.miss);
            // This must succeed for a banned player too. It also sets the run's id, so the copies
            // are taken only afterwards.
            ASSERT_EQ(store_->addRun(run), Outcome::Ok);
            stored.push_back(run), added.push_back(run);
            break;
        }
        case RemoveRun:
            ASSERT_EQ(store_->removeRun(added[step.who].id), Outcome::Ok);
            std::erase_if(stored, [&](const auto &r) { return r.id == added[step.who].id; });
            break;
        // The runs stay in stored: a ban hides a player from the ranking and deletes nothing, so
        // lifting it brings everything back.
        case Ban:
            ASSERT_EQ(store_->banPlayer(players[step.who].id, 1), Outcome::Ok);
            banned.insert(players[step.who].id);
            break;
        case Unban:
            ASSERT_EQ(store_->unbanPlayer(players[step.who].id), Outcome::Ok);
            banned.erase(players[step.who].id);
            break;
        case RemovePlayer:
            ASSERT_EQ(store_->removePlayer(players[step.who].id), Outcome::Ok);
            // The player's runs go with the player, though no step removes them one by one.
            std::erase_if(stored, [&](const auto &r) { return r.player == players[step.who].id; });
            break;
        }
        // 95 falls between the runs played at 90 and at 100, and 300 is the exact moment of one of
        // b's runs, which must still count. A limit of 10 is more than there are players, while 1
        // and 2 cut the list.
        for (const qint64 since : {AllTime, qint64(95), qint64(300)})
            for (const int limit : {1, 2, 10})
                EXPECT_EQ(idsOf(store_->ranking(since, limit)), bestsOf(stored, banned, since, size_t(limit)))
                    << "since " << since << ", limit " << limit;
    }
}

// Stepping from version 3 to 4 has to build the bests from runs already stored. The rankings read
// before the table is dropped must come out the same afterwards, and later runs must update the
// new table.
TEST_P(StoreTest, ADatabaseOfTheSchemaBeforeTheBestsRanksTheSameOnceBroughtForward) {
    std::vector<Player> players;
    for (const char *name : {"a", "b", "c"})
        players.push_back(join(QString::fromLatin1(name)));
    // Seven times dealt out to three players over 14 runs, so that times repeat and the period
    // matters. Player a's best is run 6, 4700 played at 101; since 102 it is run 9, 5000 played at
    // 104.
    const int32_t times[] = {5000, 4800, 5000, 5200, 4800, 6000, 4700};
    for (int k = 0; k < 14; ++k) {
        server::Run run =
            runOf(players[size_t(k % 3)].id, times[k % 7], 100 + k % 5, QStringLiteral("key-%1").arg(k), k % 2);
        ASSERT_EQ(store_->addRun(run), Outcome::Ok);
    }
    // Banned before the table is dropped, so that it is rebuilt while one player is off the
    // ranking. The unban further down shows whether that player's best was built too.
    ASSERT_EQ(store_->banPlayer(players[2].id, 1), Outcome::Ok);
    const auto before = idsOf(store_->ranking(AllTime, 10));
    const auto since = idsOf(store_->ranking(102, 10));
    ASSERT_EQ(before.size(), 2u);
    raw({QStringLiteral("DROP TABLE bests"), QStringLiteral("UPDATE schema_version SET version = 3")});
    store_ = makeStore(config_);
    ASSERT_TRUE(store_->open()) << qPrintable(store_->error());
    EXPECT_EQ(store_->schemaVersion(), 4);
    EXPECT_EQ(idsOf(store_->ranking(AllTime, 10)), before);
    EXPECT_EQ(idsOf(store_->ranking(102, 10)), since);
    ASSERT_EQ(store_->unbanPlayer(players[2].id), Outcome::Ok);
    EXPECT_EQ(idsOf(store_->ranking(AllTime, 10)).size(), 3u); // the banned player's best was kept as well
    // Faster than anything stored, so it must take first place: the rebuilt table is also kept up
    // to date.
    server::Run better = runOf(players[1].id, 4000, 999, QStringLiteral("key-new"));
    ASSERT_EQ(store_->addRun(better), Outcome::Ok);
    EXPECT_EQ(idsOf(store_->ranking(AllTime, 1)), std::vector<qint64>{better.id});
}

// The plan of each read on a ranking of a few thousand runs, with the
// database's statistics taken: the runs are reached through an index that
// bounds the rows read, never by a walk over them all.
TEST_P(StoreTest, TheReadsDoNotWalkTheRuns) {
    const bool lite = GetParam() == StoreConfig::SQLite;
    // Yields the numbers 1 to %1 as rows, so one INSERT ... SELECT fills a whole table on either
    // database.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
    // 30000 runs go to 300 players, 100 each, one every 1000 units of time. They are inserted past
    // addRun, which would have kept the bests, so these are filled in by a statement with the same
    // order as the ranking. ANALYZE comes last, since the planner's choice depends on statistics
    // of the full tables.
    raw({numbers.arg(300) + QStringLiteral("INSERT INTO players (name, name_key, token_hash, joined) "
                                           "SELECT 'p' || i, 'p' || i, 'h' || i, 0 FROM n"),
         numbers.arg(30000) + QStringLiteral("INSERT INTO runs (player_id, run_time, misses, laps, played, received, "
                                             "version, idem_key) SELECT (SELECT MIN(id) FROM players) + i % 300, "
                                             "4000 + i * 7 % 3000, i % 4, '', i * 1000, i * 1000, '0.8', 'k' || i "
                                             "FROM n"),
         QStringLiteral("INSERT INTO bests (player_id, run_id, run_time, misses, played) "
                        "SELECT player_id, id, run_time, misses, played FROM (SELECT runs.*, ROW_NUMBER() OVER "
                        "(PARTITION BY player_id ORDER BY run_time, misses, played, id) AS n FROM runs) r "
                        "WHERE n = 1"),
         QStringLiteral("ANALYZE")});
    // The values are picked so that few rows qualify: 29900000 leaves about the last hundred of
    // the 30000 runs. Were most of them to qualify, a planner could rightly prefer to read the
    // whole table.
    const struct {
        Read read;
        QStringList values;
        QString allowed; // how the runs are reached, a pattern
    } cases[] = {
        {Read::RankingOfAllTime,
         {QStringLiteral("10")},
         lite ? QStringLiteral("SEARCH r USING INTEGER PRIMARY KEY") : QStringLiteral("using runs_pkey on runs")},
        {Read::RankingSince,
         {QStringLiteral("29900000"), QStringLiteral("10")},
         lite ? QStringLiteral("SEARCH runs USING INDEX runs_play\\w* \\(.*played>\\?\\)")
              : QStringLiteral("runs_played")},
        {Read::RunsOf,
         {QStringLiteral("5"), QStringLiteral("500")},
         lite ? QStringLiteral("SEARCH r USING INDEX runs_player \\(player_id=\\?\\)") : QStringLiteral("runs_player")},
        // A page far back: the index is entered at the run that marks it.
        {Read::RunsOfBefore,
         {QStringLiteral("3005"), QStringLiteral("5"), QStringLiteral("500")},
         lite ? QStringLiteral("SEARCH r USING INDEX runs_player \\(player_id=\\? AND played<\\?\\)")
              : QStringLiteral("runs_player[^\\n]*\\n\\s+Index Cond: \\(\\(player_id = 5\\) AND \\(played <=")},
    };
    // A connection of the test's own: raw has closed the store, and the plans are asked for the
    // very statements that readSql gives.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(lite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), QStringLiteral("plan"));
    if (lite)
        db.setDatabaseName(config_.path);
    else
        db.setConnectOptions(config_.conninfo);
    ASSERT_TRUE(db.open());
    for (const auto &c : cases) {
        // Each value takes the place of the first ? still left, so values must be listed in the
        // order of the statement. Written out, they let the planner weigh the real numbers, and
        // PostgreSQL shows them in its plan, as in player_id = 5. SQLite prints ? there whatever
        // the value.
        QString sql = readSql(c.read);
        for (const QString &v : c.values)
            sql.replace(sql.indexOf(u'?'), 1, v);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec((lite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql))
            << qPrintable(q.lastError().text());
        // A walk over the whole table: SQLite's SCAN of it, PostgreSQL's Seq Scan.
        const QRegularExpression walk(lite ? QStringLiteral("^SCAN runs\\b") : QStringLiteral("Seq Scan on runs\\b"));
        QStringList plan;
        // SQLite gives the text of a step in the fourth column of EXPLAIN QUERY PLAN; PostgreSQL
        // gives one column with a line of the plan in each row.
        while (q.next())
            plan << q.value(lite ? 3 : 0).toString();
        // Joined into one text because a pattern may span lines: PostgreSQL puts the index
        // condition on the line below the index.
        const QString shown = plan.join(u'\n');
        for (const QString &line : plan)
            EXPECT_FALSE(walk.match(line).hasMatch()) << qPrintable(shown);
        // The absence of a walk is not enough; the expected index has to be named as well.
        EXPECT_TRUE(shown.contains(QRegularExpression(c.allowed))) << qPrintable(shown);
    }
    db.close();
    // No inner block here, so the handle is emptied by hand before the connection is removed. The
    // queries are gone already, each with its pass of the loop.
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
}

// Each page starts after the last run of the page before, named by its id. Joined together, the
// pages must equal the list read in one go, whatever their size.
TEST_P(StoreTest, APlayersRunsComeInPagesThatMissNoneAndRepeatNone) {
    const Player a = join(QStringLiteral("a"));
    const Player b = join(QStringLiteral("b"));
    // Moments that repeat, the other player's runs between: the id breaks the ties.
    const qint64 played[] = {100, 300, 200, 300, 300, 100, 400, 200};
    for (size_t k = 0; k < std::size(played); ++k)
        for (const Player &p : {a, b}) {
            server::Run run = runOf(p.id, 5000, played[k], QStringLiteral("key-%1").arg(k));
            ASSERT_EQ(store_->addRun(run), Outcome::Ok);
        }
    const std::vector<qint64> all = idsOf(store_->runsOf(a.id, 100));
    ASSERT_EQ(all.size(), std::size(played));
    // The sizes lie around the count of 8. Pages of 8 end with an empty one, pages of 9 are short
    // at once, and pages of 2 break off among the three runs played at 300, where only the id
    // tells which have been given.
    for (const int size : {1, 2, 3, 7, 8, 9}) {
        std::vector<qint64> paged;
        // 0 marks no run, so the first page starts at the newest.
        qint64 before = 0;
        // A bound, so that pages that never run short end in a failure and not a hang. The longest
        // case, size 1, needs nine: eight full pages and an empty one.
        for (int page = 0; page < 10; ++page) {
            const std::vector<qint64> ids = idsOf(store_->runsOf(a.id, size, before));
            paged.insert(paged.end(), ids.begin(), ids.end());
            if (ids.size() < size_t(size))
                break;
            before = ids.back();
        }
        EXPECT_EQ(paged, all) << "pages of " << size;
    }
    EXPECT_TRUE(
        store_->runsOf(a.id, 10, idsOf(store_->runsOf(b.id, 1)).front())->empty()); // another's run marks nothing
}

// Three runs are stored; one is removed by itself and one goes with its player, which leaves b's
// first. Removing the same run twice gives NotFound the second time.
TEST_P(StoreTest, RemovingAPlayerTakesTheirRuns) {
    const Player a = join(QStringLiteral("a"));
    const Player b = join(QStringLiteral("b"));
    server::Run ra = runOf(a.id, 5000, 1, QStringLiteral("key-aaaaa"));
    server::Run rb = runOf(b.id, 5000, 1, QStringLiteral("key-bbbbb"));
    server::Run rb2 = runOf(b.id, 5100, 2, QStringLiteral("key-bbbb2"));
    ASSERT_EQ(store_->addRun(ra), Outcome::Ok);
    ASSERT_EQ(store_->addRun(rb), Outcome::Ok);
    ASSERT_EQ(store_->addRun(rb2), Outcome::Ok);
    EXPECT_EQ(store_->removeRun(rb2.id), Outcome::Ok);
    EXPECT_EQ(store_->removeRun(rb2.id), Outcome::NotFound);
    EXPECT_EQ(store_->removePlayer(a.id), Outcome::Ok);
    EXPECT_EQ(store_->runCount(), 1);
    Player gone;
    EXPECT_EQ(store_->player(a.id, gone), Outcome::NotFound);
    EXPECT_EQ(store_->players()->size(), 1u);
}

// The code starts with 2 uses. a takes one; the wrong code and the taken name take none; b takes
// the last, so c is refused. A use is spent only when the player is really added.
TEST_P(StoreTest, AnInvitationCodeServesItsUsesOnly) {
    ASSERT_EQ(store_->addInvite("code-hash", 2, 1), Outcome::Ok);
    Player p;
    EXPECT_EQ(store_->addPlayer(QStringLiteral("a"), "ta", "code-hash", 1, p), Outcome::Ok);
    EXPECT_EQ(store_->addPlayer(QStringLiteral("b"), "tb", "wrong-hash", 1, p), Outcome::Refused);
    // A name taken costs no use of the code.
    EXPECT_EQ(store_->addPlayer(QStringLiteral("a"), "tc", "code-hash", 1, p), Outcome::Conflict);
    EXPECT_EQ(store_->addPlayer(QStringLiteral("b"), "tb", "code-hash", 1, p), Outcome::Ok);
    EXPECT_EQ(store_->addPlayer(QStringLiteral("c"), "td", "code-hash", 1, p), Outcome::Refused);
    EXPECT_EQ(store_->players()->size(), 2u);
}

TEST_P(StoreTest, ABannedPlayerIsKnownAsBannedAndOffTheRankingTillTheBanIsLifted) {
    const Player a = join(QStringLiteral("a"));
    const Player b = join(QStringLiteral("b"));
    server::Run ra = runOf(a.id, 4000, 100, QStringLiteral("key-aaaaa"));
    server::Run rb = runOf(b.id, 5000, 200, QStringLiteral("key-bbbbb"));
    ASSERT_EQ(store_->addRun(ra), Outcome::Ok);
    ASSERT_EQ(store_->addRun(rb), Outcome::Ok);
    // The moment of the ban is kept with the player and read back as banned, where 0 stands for
    // not banned. The token still finds the player, so a caller can tell a ban from an unknown
    // token.
    ASSERT_EQ(store_->banPlayer(a.id, 300), Outcome::Ok);
    EXPECT_EQ(store_->banPlayer(9999, 300), Outcome::NotFound);
    Player who;
    ASSERT_EQ(store_->playerByToken("hash-a", who), Outcome::Ok);
    EXPECT_EQ(who.banned, 300);
    ASSERT_EQ(store_->playerByToken("hash-b", who), Outcome::Ok);
    EXPECT_EQ(who.banned, 0);
    const auto ranked = store_->ranking(std::numeric_limits<qint64>::min(), 10);
    ASSERT_TRUE(ranked);
    ASSERT_EQ(ranked->size(), 1u);
    EXPECT_EQ(ranked->front().player, b.id);
    EXPECT_EQ(store_->runCount(), 2); // kept
    ASSERT_EQ(store_->unbanPlayer(a.id), Outcome::Ok);
    EXPECT_EQ(store_->ranking(std::numeric_limits<qint64>::min(), 10)->front().player, a.id);

    // Every run, by id, of one player or all, since a moment.
    const auto ids = [&](qint64 player, qint64 since) {
        std::vector<qint64> out;
        const auto runs = store_->allRuns(player, since);
        EXPECT_TRUE(runs);
        for (const server::Run &r : runs.value_or(std::vector<server::Run>{}))
            out.push_back(r.id);
        return out;
    };
    // Player 0 means all players. The moment is inclusive and the runs were played at 100 and 200,
    // so 150 leaves only b's and 201, just past it, leaves none.
    EXPECT_EQ(ids(0, std::numeric_limits<qint64>::min()), (std::vector<qint64>{ra.id, rb.id}));
    EXPECT_EQ(ids(b.id, 0), std::vector<qint64>{rb.id});
    EXPECT_EQ(ids(0, 150), std::vector<qint64>{rb.id});
    EXPECT_TRUE(ids(0, 201).empty());
}

// A code can be revoked by its own hash, or by its hint if just one code has that hint. "hash-x"
// belongs to no code, so in those calls the hint alone decides; AB34 is on two codes, and nothing
// is revoked.
TEST_P(StoreTest, ACodeIsListedByItsHintAndRevokedByItselfOrAHintOfOneCode) {
    ASSERT_EQ(store_->addInvite("hash-1", 5, 10, QStringLiteral("K7P2")), Outcome::Ok);
    ASSERT_EQ(store_->addInvite("hash-2", 5, 20, QStringLiteral("AB34")), Outcome::Ok);
    ASSERT_EQ(store_->addInvite("hash-3", 5, 30, QStringLiteral("AB34")), Outcome::Ok);
    const auto listed = store_->invites();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ(listed->front().hint, QStringLiteral("K7P2"));
    EXPECT_EQ(listed->front().usesLeft, 5);
    EXPECT_EQ(listed->front().created, 10);
    EXPECT_EQ(store_->revokeInvite("hash-x", QStringLiteral("AB34")), Outcome::Conflict); // which one?
    EXPECT_EQ(store_->revokeInvite("hash-x", QStringLiteral("ZZZZ")), Outcome::NotFound);
    EXPECT_EQ(store_->revokeInvite("hash-x", {}), Outcome::NotFound);
    EXPECT_EQ(store_->revokeInvite("hash-x", QStringLiteral("K7P2")), Outcome::Ok);
    // The hash names one code exactly, so it works where the shared hint did not, and hash-3 with
    // the same hint stays usable, as the last addPlayer shows.
    EXPECT_EQ(store_->revokeInvite("hash-2", {}), Outcome::Ok);
    Player p;
    EXPECT_EQ(store_->addPlayer(QStringLiteral("a"), "ta", "hash-1", 1, p), Outcome::Refused);
    EXPECT_EQ(store_->addPlayer(QStringLiteral("a"), "ta", "hash-2", 1, p), Outcome::Refused);
    EXPECT_EQ(store_->addPlayer(QStringLiteral("a"), "ta", "hash-3", 1, p), Outcome::Ok);
    // The first in the list is hash-1, which nobody ever joined with: revoking sets the uses left
    // to 0 and keeps the row.
    EXPECT_EQ(store_->invites()->at(0).usesLeft, 0); // still listed
}

TEST_P(StoreTest, ReopeningKeepsTheSchemaAndTheData) {
    const Player a = join(QStringLiteral("a"));
    server::Run r = runOf(a.id, 5000, 1, QStringLiteral("key-00001"));
    ASSERT_EQ(store_->addRun(r), Outcome::Ok);
    EXPECT_EQ(store_->schemaVersion(), 4);
    // Closed before the new store is made; assigning over store_ would destroy the old one only
    // after its successor was built.
    store_.reset();
    store_ = makeStore(config_);
    ASSERT_TRUE(store_->open()) << qPrintable(store_->error());
    EXPECT_EQ(store_->schemaVersion(), 4);
    EXPECT_EQ(store_->runCount(), 1);
}

// Follows one player and one code through all the steps from version 1. Columns that did not exist
// then must come out with neutral values, not banned and no hint, while ids, tokens and uses left
// are unchanged.
TEST_P(StoreTest, AVersionOneDatabaseIsBroughtForwardWithItsPlayersAndCodes) {
    const Player a = join(QStringLiteral("a"));
    ASSERT_EQ(store_->addInvite("code-hash", 3, 1), Outcome::Ok);
    store_.reset();
    {
        // Back to version 1: without the columns steps 2 and 3 add, nor step 4's table.
        QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == StoreConfig::SQLite ? QStringLiteral("QSQLITE")
                                                                                      : QStringLiteral("QPSQL"),
                                                    QStringLiteral("earlier"));
        if (GetParam() == StoreConfig::SQLite)
            db.setDatabaseName(config_.path);
        else
            db.setConnectOptions(config_.conninfo);
        ASSERT_TRUE(db.open());
        // The index goes before the columns, as SQLite refuses to drop a column that an index
        // still uses. The version is set back last, and it is what tells the next open which steps
        // to run.
        for (const char *sql : {"DROP TABLE bests", "DROP INDEX players_look_alike",
                                "ALTER TABLE players DROP COLUMN name_key", "ALTER TABLE players DROP COLUMN banned",
                                "ALTER TABLE invites DROP COLUMN hint", "UPDATE schema_version SET version = 1"})
            ASSERT_TRUE(QSqlQuery(db).exec(QString::fromLatin1(sql))) << sql;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    store_ = makeStore(config_);
    ASSERT_TRUE(store_->open()) << qPrintable(store_->error());
    EXPECT_EQ(store_->schemaVersion(), 4);
    Player again;
    ASSERT_EQ(store_->playerByToken("hash-a", again), Outcome::Ok);
    EXPECT_EQ(again.id, a.id);
    EXPECT_EQ(again.banned, 0);
    const auto codes = store_->invites();
    ASSERT_TRUE(codes);
    ASSERT_EQ(codes->size(), 1u);
    EXPECT_EQ(codes->front().hint, QString());
    EXPECT_EQ(codes->front().usesLeft, 3);
    // The added column can be written as well as read.
    EXPECT_EQ(store_->banPlayer(a.id, 5), Outcome::Ok);
}

// Opening must refuse a version it does not know, and the error must name that version so that the
// reader can see what was found.
TEST_P(StoreTest, ADatabaseOfALaterSchemaIsNotTouched) {
    store_.reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == StoreConfig::SQLite ? QStringLiteral("QSQLITE")
                                                                                      : QStringLiteral("QPSQL"),
                                                    QStringLiteral("later"));
        if (GetParam() == StoreConfig::SQLite)
            db.setDatabaseName(config_.path);
        else
            db.setConnectOptions(config_.conninfo);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("later"));
    store_ = makeStore(config_);
    EXPECT_FALSE(store_->open());
    EXPECT_TRUE(store_->error().contains(QStringLiteral("99"))) << qPrintable(store_->error());
}

// Needs a server that can be stopped, so it is for PostgreSQL only and stands outside the fixture,
// with its own skip and reset. One store object is used throughout and never reopened by the test:
// finding its way back after the restart is the store's own work.
TEST(PgStore, AnAcknowledgedRunOutlivesARestartAndTheStoreReconnects) {
    if (!pg)
        GTEST_SKIP() << "no PostgreSQL: " << qPrintable(pgWhyNot);
    ASSERT_TRUE(pg->reset());
    auto store = makeStore({StoreConfig::PostgreSQL, {}, pg->conninfo()});
    ASSERT_TRUE(store->open()) << qPrintable(store->error());
    Player p;
    ASSERT_EQ(store->addPlayer(QStringLiteral("a"), "t", {}, 1, p), Outcome::Ok);
    server::Run before = runOf(p.id, 5000, 1, QStringLiteral("key-before"));
    ASSERT_EQ(store->addRun(before), Outcome::Ok);

    ASSERT_TRUE(pg->stop());
    server::Run during = runOf(p.id, 5000, 2, QStringLiteral("key-during"));
    EXPECT_EQ(store->addRun(during), Outcome::Failed); // not acknowledged, so the game posts it again
    // The database cannot say whose a token is: not the same as a token it does not know.
    Player who;
    EXPECT_EQ(store->playerByToken("t", who), Outcome::Failed);
    EXPECT_EQ(store->player(p.id, who), Outcome::Failed);
    // Empty means the read failed, which differs from a list with no players in it.
    EXPECT_FALSE(store->players());
    // The store still holds the connection string from before the stop, so the server has to come
    // back where that string points.
    ASSERT_TRUE(pg->restart());
    EXPECT_EQ(store->playerByToken("t", who), Outcome::Ok) << qPrintable(store->error());

    // The retry goes through on a new connection, and the run before is there.
    EXPECT_EQ(store->addRun(during), Outcome::Ok) << qPrintable(store->error());
    // The attempt made while the server was down left no row, so the retry counts once.
    EXPECT_EQ(store->runCount(), 2);
    // Runs come newest first, so the one played at 1 is last.
    EXPECT_EQ(store->runsOf(p.id, 10)->back().key, QStringLiteral("key-before"));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, StoreTest, ::testing::Values(StoreConfig::SQLite, StoreConfig::PostgreSQL),
                         [](const auto &info) {
                             return std::string(info.param == StoreConfig::SQLite ? "SQLite" : "PostgreSQL");
                         });

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv); // Qt SQL loads its drivers through the application
    ::testing::InitGoogleTest(&argc, argv);
    // The environment is set up and torn down within this call, so the server and every connection
    // of the tests come and go while app exists.
    return RUN_ALL_TESTS();
}
