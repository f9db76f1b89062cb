// The window's longest stall at start on an older history: a Quib.db of schema 2
// with RUNS runs, which the first open brings forward.
// A timer of 1 ms on the window's thread notes the longest gap between its
// turns from the show until the file is current and a moment more.
//   bench_startstall [RUNS]   (default 1000000)
#include "BenchPlatform.h"
#include "HistoryFill.h"
#include "HistoryStore.h"
#include "Main.h"
#include "StartQuib.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Read through a connection of its own: the header lags behind the log.
int schemaOf(const QString &path) {
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            version = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return version;
}

} // namespace

int main(int argc, char **argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    enterOffscreenScratch();
    platform::Application app(argc, argv);
    BenchPlatform platform;
    const QString path = QDir::current().filePath(historydb::HistoryFileName);
    std::vector<historydb::Migration> before = historydb::migrations();
    while (!before.empty() && before.back().to > 2)
        before.pop_back();
    {
        historydb::HistoryStore store(path);
        if (!store.open(RankingTable{}, before))
            return 1;
    }
    std::mt19937 random(20261220);
    if (!fillHistory(path, count, random, true))
        return 1;

    qint64 longest = 0;
    qint64 untilCurrent = 0;
    const int code = startQuib(platform, [&](TForm1 &) {
        QElapsedTimer since;
        since.start();
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = since.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (untilCurrent == 0 && schemaOf(path) == historydb::SchemaVersion)
                untilCurrent = since.elapsed();
            if ((untilCurrent > 0 && since.elapsed() > untilCurrent + 500) || since.elapsed() > 60000)
                loop.quit();
        });
        poll.start();
        loop.exec();
        return 0;
    });
    std::printf("runs: %ld; file current after %lld ms; the window's longest stall %lld ms\n", count,
                static_cast<long long>(untilCurrent), static_cast<long long>(longest));
    return code;
}
