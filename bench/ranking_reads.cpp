// The ranking server's reads on a long history: PLAYERS players with RUNS
// runs between them, played over the last year, read through the store as the
// pages and the API read them: the ranking of all time, the week and today,
// a player's first page and a page far back. Each read is made ROUNDS times;
// the median and the slowest are printed, beside the figure of the whole-table
// window the ranking of all time was read with before the table of bests.
//
//   bench_ranking_reads sqlite|postgres [RUNS] [PLAYERS] [ROUNDS]
//
// Prints one Markdown table row per figure.
#include "../src/server/Store.h"
#include "../tests/server/PgServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace server;

namespace {

using Clock = std::chrono::steady_clock;
constexpr qint64 Day = 24 * 3600 * 1000LL;

void row(const char *kind, const char *what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("| %s | %s | %.2f | %.2f |\n", kind, what, ms[ms.size() / 2], ms.back());
}

std::vector<double> timed(int rounds, const std::function<bool()> &read) {
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        const auto t0 = Clock::now();
        if (!read()) {
            std::fprintf(stderr, "a read failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || (args[1] != u"sqlite" && args[1] != u"postgres")) {
        std::fprintf(stderr, "usage: bench_ranking_reads sqlite|postgres [RUNS] [PLAYERS] [ROUNDS]\n");
        return 2;
    }
    const bool lite = args[1] == u"sqlite";
    const qint64 runs = args.size() > 2 ? args[2].toLongLong() : 1000000;
    const int players = args.size() > 3 ? args[3].toInt() : 1000;
    const int rounds = args.size() > 4 ? args[4].toInt() : 20;

    QTemporaryDir dir;
    std::unique_ptr<PgServer> pg;
    StoreConfig config;
    if (lite) {
        config.path = dir.filePath(QStringLiteral("ranking.db"));
    } else {
        QString whyNot;
        pg = PgServer::start(whyNot);
        if (!pg) {
            std::fprintf(stderr, "no PostgreSQL: %s\n", qPrintable(whyNot));
            return 1;
        }
        config.kind = StoreConfig::PostgreSQL;
        config.conninfo = pg->conninfo();
    }
    auto store = makeStore(config);
    if (!store->open()) {
        std::fprintf(stderr, "%s\n", qPrintable(store->error()));
        return 1;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        // Filled in bulk, as a year of play would leave it; the bests as the
        // schema step fills them.
        QSqlDatabase db = QSqlDatabase::addDatabase(lite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
                                                    QStringLiteral("fill"));
        if (lite)
            db.setDatabaseName(config.path);
        else
            db.setConnectOptions(config.conninfo);
        if (!db.open())
            return 1;
        QStringList laps;
        for (int k = 0; k < 26; ++k)
            laps << QStringLiteral("200");
        const QString numbers =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
        const auto t0 = Clock::now();
        for (const QString &sql :
             {numbers.arg(players) + QStringLiteral("INSERT INTO players (name, name_key, token_hash, joined) "
                                                    "SELECT 'p' || i, 'p' || i, 'h' || i, 0 FROM n"),
              numbers.arg(runs) + QStringLiteral("INSERT INTO runs (player_id, run_time, misses, laps, played, "
                                                 "received, version, idem_key) SELECT 1 + i %% %1, "
                                                 "4000 + i * 7919 %% 6000, i %% 5, '%2', %3 - (%4 - i) * %5, %3, "
                                                 "'bench', 'k' || i FROM n")
                                      .replace(QStringLiteral("%%"), QStringLiteral("%"))
                                      .arg(players)
                                      .arg(laps.join(u','))
                                      .arg(now)
                                      .arg(runs)
                                      .arg(365 * Day / runs),
              QStringLiteral("DELETE FROM bests"),
              QStringLiteral("INSERT INTO bests (player_id, run_id, run_time, misses, played) "
                             "SELECT player_id, id, run_time, misses, played FROM (SELECT runs.*, ROW_NUMBER() OVER "
                             "(PARTITION BY player_id ORDER BY run_time, misses, played, id) AS n FROM runs) r "
                             "WHERE n = 1"),
              QStringLiteral("ANALYZE")}) {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(60)), qPrintable(q.lastError().text()));
                return 1;
            }
        }
        std::fprintf(stderr, "filled %lld runs in %.1f s\n", static_cast<long long>(store->runCount()),
                     std::chrono::duration<double>(Clock::now() - t0).count());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    const char *kind = lite ? "SQLite" : "PostgreSQL";
    std::printf("| back end | read (%lld runs, %d players) | median ms | slowest ms |\n|---|---|---|---|\n",
                static_cast<long long>(runs), players);
    row(kind, "ranking of all time, 100", timed(rounds, [&] { return store->ranking(AllTime, 100).has_value(); }));
    row(kind, "ranking of the week, 100",
        timed(rounds, [&] { return store->ranking(now - 7 * Day, 100).has_value(); }));
    row(kind, "ranking of today, 100", timed(rounds, [&] { return store->ranking(now - Day, 100).has_value(); }));
    row(kind, "a player's first page (500)", timed(rounds, [&] { return store->runsOf(7, 500).has_value(); }));
    const auto oldest = store->allRuns(7, AllTime);
    const qint64 farBack = oldest && !oldest->empty() ? (*oldest)[oldest->size() / 2].id : 0;
    row(kind, "a player's page far back (500)",
        timed(rounds, [&] { return store->runsOf(7, 500, farBack).has_value(); }));
    // The whole-table window, the ranking of all time before the table of bests.
    row(kind, "the window over every run (before), 100",
        timed(std::min(rounds, 5), [&] { return store->ranking(AllTime + 1, 100).has_value(); }));
    return 0;
}
