// The ranking server under load on the loopback: CLIENTS clients, each on its
// own connection, post runs and read the ranking for SECONDS; one post in ten
// is sent twice, as a game retries one it heard no answer for. At the end the
// database is read directly: every acknowledged run is there once, and nothing
// is there that was not posted. With --restart-postgres-at S the PostgreSQL
// server is restarted S seconds in; a post that fails meanwhile is retried
// with its key until it is acknowledged.
//
//   bench_ranking SERVER sqlite|postgres [CLIENTS] [SECONDS] [--restart-postgres-at S]
//
// Prints one Markdown table row per figure.
#include "../tests/server/HttpClient.h"
#include "../tests/server/PgServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray runBody(int32_t time, const QString &key) {
    QJsonArray laps;
    int32_t sum = 0;
    for (int k = 0; k < 25; ++k) {
        const int32_t lap = time / 26 + (k % 5 - 2) * 7;
        laps.append(lap);
        sum += lap;
    }
    laps.append(time - sum);
    return QJsonDocument(QJsonObject{{"time", time},
                                     {"miss", 0},
                                     {"laps", laps},
                                     {"played", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                     {"version", "bench"},
                                     {"key", key}})
        .toJson(QJsonDocument::Compact);
}

struct ClientResult {
    std::vector<double> postMs, readMs;
    QSet<QString> acknowledged;
    int resent = 0, retries = 0, failures = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int restartAt = -1;
    if (const qsizetype i = args.indexOf(QStringLiteral("--restart-postgres-at")); i >= 0 && i + 1 < args.size()) {
        restartAt = args[i + 1].toInt();
        args.remove(i, 2);
    }
    if (args.size() < 2 || (args[1] != u"sqlite" && args[1] != u"postgres")) {
        std::fprintf(stderr, "usage: bench_ranking SERVER sqlite|postgres [CLIENTS] [SECONDS] "
                             "[--restart-postgres-at S]\n");
        return 2;
    }
    const bool postgres = args[1] == u"postgres";
    const int clients = args.size() > 2 ? args[2].toInt() : 200;
    const int seconds = args.size() > 3 ? args[3].toInt() : 30;

    QTemporaryDir dir;
    std::unique_ptr<PgServer> pg;
    QStringList serverArgs{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                           QStringLiteral("--requests-per-minute"), QStringLiteral("0"),
                           QStringLiteral("--posts-per-minute"), QStringLiteral("0"),
                           QStringLiteral("--joins-per-hour"), QStringLiteral("0")};
    if (postgres) {
        QString why;
        pg = PgServer::start(why);
        if (!pg) {
            std::fprintf(stderr, "bench_ranking: %s\n", qPrintable(why));
            return 1;
        }
        serverArgs << QStringLiteral("--postgres") << pg->conninfo();
    } else {
        serverArgs << QStringLiteral("--db") << dir.filePath(QStringLiteral("ranking.db"));
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(args[0], serverArgs);
    quint16 port = 0;
    static const QRegularExpression served(QStringLiteral("serving http://127\\.0\\.0\\.1:([0-9]+)/"));
    QString out;
    for (int i = 0; i < 100 && port == 0 && server.state() != QProcess::NotRunning; ++i) {
        server.waitForReadyRead(200);
        out += QString::fromUtf8(server.readAllStandardOutput());
        if (const auto m = served.match(out); m.hasMatch())
            port = static_cast<quint16>(m.captured(1).toUInt());
    }
    if (port == 0) {
        std::fprintf(stderr, "bench_ranking: the server did not start\n");
        return 1;
    }

    std::vector<QByteArray> tokens;
    {
        HttpClient c(port);
        for (int i = 0; i < clients; ++i) {
            const auto r = c.call("POST", "/api/v1/players",
                                  QJsonDocument(QJsonObject{{"name", QStringLiteral("p%1").arg(i)}}).toJson());
            tokens.push_back(QJsonDocument::fromJson(r.body).object().value("token").toString().toLatin1());
            if (r.status != 201) {
                std::fprintf(stderr, "bench_ranking: registration failed (%d)\n", r.status);
                return 1;
            }
        }
    }

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    std::vector<ClientResult> results(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            ClientResult &res = results[static_cast<size_t>(i)];
            HttpClient c(port, 10000);
            const auto timed = [&](std::vector<double> &into, auto &&request) {
                const auto t0 = Clock::now();
                const HttpClient::Reply r = request();
                into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                return r;
            };
            for (int n = 0; Clock::now() < deadline; ++n) {
                const QString key = QStringLiteral("p%1-run-%2").arg(i).arg(n);
                const QByteArray body = runBody(4000 + (i * 7 + n) % 3000, key);
                // Posted until acknowledged, for at most a minute past the end.
                for (int attempt = 0;; ++attempt) {
                    const auto r = timed(res.postMs, [&] { return c.call("POST", "/api/v1/runs", body, tokens[i]); });
                    if (r.status == 201 || r.status == 200) {
                        res.acknowledged.insert(key);
                        break;
                    }
                    ++res.retries;
                    if (Clock::now() > deadline + std::chrono::seconds(60)) {
                        ++res.failures;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                if (n % 10 == 0) {
                    const auto again = timed(res.postMs, [&] { return c.call("POST", "/api/v1/runs", body, tokens[i]); });
                    res.resent += again.status == 200;
                }
                timed(res.readMs, [&] { return c.call("GET", "/api/v1/ranking?period=today&limit=10"); });
            }
        });
    std::thread restarter;
    std::atomic<double> restartSeconds{0};
    if (pg && restartAt >= 0)
        restarter = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::seconds(restartAt));
            const auto t0 = Clock::now();
            pg->restart();
            restartSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        });
    for (std::thread &t : threads)
        t.join();
    if (restarter.joinable())
        restarter.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> posts, reads;
    QSet<QString> acknowledged;
    int resent = 0, retries = 0, failures = 0;
    for (const ClientResult &r : results) {
        posts.insert(posts.end(), r.postMs.begin(), r.postMs.end());
        reads.insert(reads.end(), r.readMs.begin(), r.readMs.end());
        acknowledged.unite(r.acknowledged);
        resent += r.resent;
        retries += r.retries;
        failures += r.failures;
    }
    server.terminate();
    server.waitForFinished(10000);

    // The database itself: what is stored, against what was acknowledged.
    qint64 rows = 0, distinct = 0, lost = 0, unposted = 0;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), "check");
        if (postgres)
            db.setConnectOptions(pg->conninfo());
        else
            db.setDatabaseName(dir.filePath(QStringLiteral("ranking.db")));
        if (!db.open()) {
            std::fprintf(stderr, "bench_ranking: cannot read the database back\n");
            return 1;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT idem_key FROM runs"));
        QSet<QString> stored;
        while (q.next()) {
            ++rows;
            stored.insert(q.value(0).toString());
        }
        distinct = stored.size();
        for (const QString &k : acknowledged)
            lost += !stored.contains(k);
        for (const QString &k : stored)
            unposted += !k.contains(QStringLiteral("-run-"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("check");

    const char *backend = postgres ? "PostgreSQL" : "SQLite";
    std::printf("| %s, %d clients, %.0f s%s | %zu posts (%zu acknowledged runs, %d re-sent keys answered as "
                "stored), %zu reads, %.0f requests/s |\n",
                backend, clients, elapsed, restartAt >= 0 ? ", restarted" : "", posts.size(),
                static_cast<size_t>(acknowledged.size()), resent, reads.size(),
                static_cast<double>(posts.size() + reads.size()) / elapsed);
    std::printf("| %s post latency | p50 %.1f ms, p99 %.1f ms, max %.1f ms |\n", backend, percentile(posts, 0.5),
                percentile(posts, 0.99), percentile(posts, 1.0));
    std::printf("| %s ranking read latency | p50 %.1f ms, p99 %.1f ms, max %.1f ms |\n", backend,
                percentile(reads, 0.5), percentile(reads, 0.99), percentile(reads, 1.0));
    std::printf("| %s stored runs | %lld rows, %lld keys, %lld acknowledged runs missing, %lld duplicated, "
                "%d posts retried, %d given up |\n",
                backend, static_cast<long long>(rows), static_cast<long long>(distinct), static_cast<long long>(lost),
                static_cast<long long>(rows - distinct), retries, failures);
    if (restartAt >= 0 && pg)
        std::printf("| PostgreSQL restart | %.1f s down and up |\n", restartSeconds.load());
    return lost == 0 && rows == distinct && unposted == 0 ? 0 : 1;
}
