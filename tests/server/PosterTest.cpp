// The game's queue of runs for a ranking server: queued in the run's own
// transaction, posted by the poster to a real quib-ranking on the loopback, each
// once across a restart, refusals kept with the server's reason, pauses after
// failures, and a server that takes the connection and never answers.
#include "GameSide.h"
#include "HistoryStore.h"
#include "HistoryWriter.h"
#include "HttpClient.h"
#include "QueuedRun.h"
#include "RankingBuilder.h"
#include "RankingPoster.h"
#include "RankingProcess.h"
#include "RecordBuilder.h"
#include "RunPost.h"
#include "TokenStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

using historydb::FinishedRun;
using historydb::HistoryStore;
using online::PosterState;
using online::RankingPoster;

// The poster's queue as the game gives it: on the history at `path`.
RankingPoster::QueueSource queueOn(const QString &path) {
    return [path] { return online::historyQueue(path); };
}

bool waitFor(const std::function<bool()> &done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

FinishedRun queuedRun(int32_t time, qint64 agoSecs = 60) {
    return makeQueuedRun(time, 1, agoSecs);
}

int rows(const QString &path, const QString &sql) {
    const QString name = QStringLiteral("raw-%1").arg(reinterpret_cast<quintptr>(&path));
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            n = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

// A port on the loopback where nothing listens.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QUrl base(quint16 port) {
    return online::serverBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

QByteArray join(HttpClient &client, const QString &name) {
    const HttpClient::Reply r =
        client.call("POST", "/api/v1/players", QJsonDocument(QJsonObject{{"name", name}}).toJson());
    EXPECT_EQ(r.status, 201) << r.body.constData();
    return QJsonDocument::fromJson(r.body).object().value("token").toString().toLatin1();
}

QJsonArray serverRuns(HttpClient &client, const QByteArray &token) {
    const HttpClient::Reply r = client.call("GET", "/api/v1/me/runs", {}, token);
    EXPECT_EQ(r.status, 200) << r.body.constData();
    return QJsonDocument::fromJson(r.body).object().value("runs").toArray();
}

class Queue : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(historydb::HistoryFileName);
    }
    // Appends the runs through a store of their own, as the writer does.
    std::vector<FinishedRun> append(std::vector<FinishedRun> runs) {
        HistoryStore store(path_);
        for (const FinishedRun &run : runs)
            EXPECT_TRUE(store.append(run, spacedTable()).has_value()) << qPrintable(store.problem());
        return runs;
    }
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(Queue, TheRunAndItsPostAreWrittenInOneTransaction) {
    FinishedRun first = queuedRun(12345);
    FinishedRun unposted = queuedRun(23456);
    unposted.posting.reset();
    append({first, unposted});
    EXPECT_EQ(rows(path_, QStringLiteral("PRAGMA user_version")), historydb::SchemaVersion);
    EXPECT_EQ(rows(path_, QStringLiteral("SELECT count(*) FROM outbox")), 1);

    // A post that cannot be queued (its key is taken) takes its run with it.
    FinishedRun again = queuedRun(34567);
    again.posting->key = first.posting->key;
    const int runsBefore = rows(path_, QStringLiteral("SELECT count(*) FROM runs"));
    {
        HistoryStore store(path_);
        EXPECT_FALSE(store.append(again, spacedTable()).has_value());
    }
    EXPECT_EQ(rows(path_, QStringLiteral("SELECT count(*) FROM runs")), runsBefore);

    // The writer queues it the same way; a rank-in after it leaves the body as it was.
    const FinishedRun ranked = queuedRun(11111);
    {
        historydb::HistoryWriter writer(path_);
        const auto ticket = writer.append(ranked, spacedTable());
        writer.setRank(ticket, 1, makeRecord(QStringLiteral("なまえ"), 11111));
        ASSERT_TRUE(writer.waitIdle(10000));
    }
    HistoryStore store(path_);
    ASSERT_TRUE(store.open(spacedTable()));
    const auto counts = store.queueCounts();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->waiting, 2);
    const online::NextPost next = store.nextPost();
    ASSERT_EQ(next.found, online::NextPost::Found::Post);
    EXPECT_EQ(next.post.key, first.posting->key);
    EXPECT_EQ(next.post.body, first.posting->body);
    ASSERT_TRUE(store.markPosted(first.posting->key));
    const online::NextPost after = store.nextPost();
    ASSERT_EQ(after.found, online::NextPost::Found::Post);
    EXPECT_EQ(after.post.body, ranked.posting->body);
}

TEST_F(Queue, AVersionTwoHistoryGainsTheQueueWithItsRunsKept) {
    std::vector<historydb::Migration> upToTwo;
    for (const historydb::Migration &m : historydb::migrations())
        if (m.to <= 2)
            upToTwo.push_back(m);
    {
        HistoryStore old(path_);
        ASSERT_TRUE(old.open(spacedTable(), upToTwo));
        FinishedRun run = queuedRun(20000);
        run.posting.reset();
        ASSERT_TRUE(old.append(run, spacedTable()));
    }
    ASSERT_EQ(rows(path_, QStringLiteral("PRAGMA user_version")), 2);
    const int runs = rows(path_, QStringLiteral("SELECT count(*) FROM runs"));
    append({queuedRun(21000)});
    EXPECT_EQ(rows(path_, QStringLiteral("PRAGMA user_version")), historydb::SchemaVersion);
    EXPECT_EQ(rows(path_, QStringLiteral("SELECT count(*) FROM runs")), runs + 1);
    EXPECT_EQ(rows(path_, QStringLiteral("SELECT count(*) FROM outbox WHERE state = 0")), 1);
}

class Poster : public Queue {
  protected:
    static PosterState settled(RankingPoster &poster, const std::function<bool(const PosterState &)> &done) {
        EXPECT_TRUE(waitFor([&] { return done(poster.state()); })) << poster.state().lastError.toStdString();
        return poster.state();
    }
};

TEST_F(Poster, PostsEachQueuedRunOnceWhenTheServerIsBackAcrossARestart) {
    const std::vector<FinishedRun> runs = append({queuedRun(15000), queuedRun(14000), queuedRun(13000)});
    RankingProcess server({QStringLiteral("--db"), dir_.filePath(QStringLiteral("ranking.db"))});
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("先生"));

    {
        // The server is away: the runs wait, with why and when they go again.
        RankingPoster poster(queueOn(path_), {2000, 60000, 60000});
        poster.setServer(base(closedPort()), token);
        const PosterState away = settled(poster, [](const PosterState &s) { return s.nextTry.isValid(); });
        EXPECT_EQ(away.waiting, 3);
        EXPECT_EQ(away.posted, 0);
        EXPECT_FALSE(away.lastError.isEmpty());
        EXPECT_GT(QDateTime::currentDateTimeUtc().msecsTo(away.nextTry), 50000);
    }
    // The game that quit had sent the first run, and the server had stored it,
    // but the answer never reached it.
    ASSERT_EQ(client.call("POST", "/api/v1/runs", runs[0].posting->body, token).status, 201);

    RankingPoster poster(queueOn(path_));
    poster.setServer(base(server.port()), token);
    const PosterState done = settled(poster, [](const PosterState &s) { return s.posted == 3; });
    EXPECT_EQ(done.waiting, 0);
    EXPECT_TRUE(done.lastError.isEmpty());
    const QJsonArray stored = serverRuns(client, token);
    ASSERT_EQ(stored.size(), 3);
    QStringList keys;
    for (const QJsonValue &run : stored)
        keys << run.toObject().value("key").toString();
    for (const FinishedRun &run : runs)
        EXPECT_EQ(keys.count(run.posting->key), 1);

    // A new run goes out after the writer's commit wakes the poster.
    append({queuedRun(12000)});
    poster.wake();
    settled(poster, [](const PosterState &s) { return s.posted == 4; });
    EXPECT_EQ(serverRuns(client, token).size(), 4);
}

TEST_F(Poster, KeepsARefusedRunWithTheServersReasonAndGoesOn) {
    append({queuedRun(16000, -86400), queuedRun(17000)}); // the first "played" tomorrow
    RankingProcess server({QStringLiteral("--db"), dir_.filePath(QStringLiteral("ranking.db"))});
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("runner"));

    {
        // An unknown token refuses the player, not the runs: they all wait.
        RankingPoster poster(queueOn(path_));
        poster.setServer(base(server.port()), QByteArray(64, 'a'));
        const PosterState refused = settled(poster, [](const PosterState &s) { return s.credentialsRefused; });
        EXPECT_EQ(refused.waiting, 2);
        EXPECT_EQ(refused.rejected, 0);
        EXPECT_FALSE(refused.lastError.isEmpty());
    }
    RankingPoster poster(queueOn(path_));
    poster.setServer(base(server.port()), token);
    const PosterState done = settled(poster, [](const PosterState &s) { return s.posted + s.rejected == 2; });
    EXPECT_EQ(done.waiting, 0);
    EXPECT_EQ(done.rejected, 1);
    EXPECT_EQ(done.posted, 1);
    // In the game's words for the server's code, not in the server's English.
    EXPECT_EQ(done.lastRejection,
              QStringLiteral("記録の日時が未来になっています。コンピューターの時計を確かめてください。"));
    EXPECT_EQ(serverRuns(client, token).size(), 1);
    // Kept in the file with its reason, never sent again.
    EXPECT_EQ(rows(path_, QStringLiteral("SELECT count(*) FROM outbox WHERE state = 2 AND reason LIKE '%未来%'")), 1);
}

TEST_F(Poster, ARefusalIsToldInTheGamesWordsForACodeItKnowsElseInTheServers) {
    // A server that refuses every run with the body of the case at hand.
    QByteArray answer;
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&refusing, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = refusing.nextPendingConnection();
        held.emplace_back(s);
        QObject::connect(s, &QTcpSocket::readyRead, [s, &answer] {
            s->readAll();
            s->write("HTTP/1.1 422 Unprocessable Entity\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        });
    });
    const struct {
        QByteArray body;
        QString told;
    } cases[] = {
        {R"({"code":"run_too_fast","error":"A run of 0.026 s is faster than anyone types."})",
         QStringLiteral("タイムが速すぎて、人が打てる記録とはみなされませんでした。")},
        {R"({"code":"a_code_of_a_later_server","error":"A reason of a later server."})",
         QStringLiteral("A reason of a later server.")},
        {R"({"error":"A reason with no code."})", QStringLiteral("A reason with no code.")},
        {"not json", QStringLiteral("HTTP 422 Unprocessable Entity")},
    };
    int rejected = 0;
    for (const auto &c : cases) {
        answer = c.body;
        append({queuedRun(15000)});
        RankingPoster poster(queueOn(path_), {2000, 60000, 60000});
        poster.setServer(base(refusing.serverPort()), "token");
        const PosterState done =
            settled(poster, [&](const PosterState &s) { return s.counted && s.rejected == rejected + 1; });
        rejected = done.rejected;
        EXPECT_EQ(done.lastRejection, c.told) << c.body.constData();
    }
}

TEST_F(Poster, WaitsAsTheServersRetryAfterAsks) {
    append({queuedRun(15000), queuedRun(14000), queuedRun(13000)});
    RankingProcess server({QStringLiteral("--db"), dir_.filePath(QStringLiteral("ranking.db")),
                           QStringLiteral("--posts-per-minute"), QStringLiteral("1")});
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("quick"));

    RankingPoster poster(queueOn(path_), {2000, 100, 1000});
    poster.setServer(base(server.port()), token);
    const PosterState limited = settled(poster, [](const PosterState &s) { return s.nextTry.isValid(); });
    EXPECT_EQ(limited.posted, 1);
    EXPECT_EQ(limited.waiting, 2);
    // 60 s as the server asks, not the poster's own pause of 0.1 s.
    EXPECT_EQ(limited.pauseMs, 60000);
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(poster.state().posted, 1);
    EXPECT_EQ(serverRuns(client, token).size(), 1);
}

TEST_F(Poster, PausesLongerAfterEachFailureUpToTheLongest) {
    append({queuedRun(15000)});
    RankingPoster poster(queueOn(path_), {2000, 100, 400});
    std::vector<qint64> pauses;
    QDateTime seen;
    QObject::connect(&poster, &RankingPoster::stateChanged, [&] {
        const PosterState s = poster.state();
        if (s.nextTry.isValid() && s.nextTry != seen)
            pauses.push_back(s.pauseMs);
        seen = s.nextTry;
    });
    poster.setServer(base(closedPort()), "token-of-nobody");
    ASSERT_TRUE(waitFor([&] { return pauses.size() >= 5; }));
    EXPECT_EQ(std::vector<qint64>(pauses.begin(), pauses.begin() + 5), (std::vector<qint64>{100, 200, 400, 400, 400}));
    EXPECT_EQ(poster.state().waiting, 1);
}

TEST_F(Poster, GivesUpOnAServerThatNeverAnswersAndKeepsTheRun) {
    append({queuedRun(15000)});
    // It takes the connection and the request and says nothing.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.emplace_back(silent.nextPendingConnection()); });

    RankingPoster poster(queueOn(path_), {300, 60000, 60000});
    QElapsedTimer t;
    t.start();
    poster.setServer(base(silent.serverPort()), "token");
    const PosterState timedOut = settled(poster, [](const PosterState &s) { return s.nextTry.isValid(); });
    EXPECT_FALSE(held.empty());
    EXPECT_TRUE(timedOut.lastError.contains(QStringLiteral("0.3"))) << timedOut.lastError.toStdString();
    EXPECT_EQ(timedOut.waiting, 1);
    // The window's thread was never held: this loop ran all the while.
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(Poster, KeepsTheRunWhenTheServerRedirects) {
    append({queuedRun(15000)});
    // As a proxy that sends plain HTTP on to HTTPS answers: the address is wrong, not the run.
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = proxy.nextPendingConnection();
        held.emplace_back(s);
        QObject::connect(s, &QTcpSocket::readyRead, [s] {
            s->readAll();
            s->write("HTTP/1.1 301 Moved Permanently\r\nLocation: https://127.0.0.1/\r\nContent-Length: 0\r\n\r\n");
        });
    });
    RankingPoster poster(queueOn(path_), {2000, 60000, 60000});
    poster.setServer(base(proxy.serverPort()), "token");
    const PosterState redirected = settled(poster, [](const PosterState &s) { return s.nextTry.isValid(); });
    EXPECT_EQ(redirected.waiting, 1);
    EXPECT_EQ(redirected.rejected, 0);
    EXPECT_TRUE(redirected.lastError.contains(QStringLiteral("301"))) << redirected.lastError.toStdString();
}

TEST(TokenFile, OnlyThePlayersOwnFileIsReadAndALinkIsReplacedNotFollowed) {
    QTemporaryDir dir;
    const online::TokenStore tokens(dir.path());
    const QString account = QStringLiteral("http://127.0.0.1:8080/ 先生");
    QString problem;
    ASSERT_TRUE(tokens.writeFile(account, "secret-token", &problem)) << problem.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(tokens.filePath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(tokens.readFile(account, &problem), "secret-token");
    EXPECT_TRUE(tokens.readFile(QStringLiteral("http://other/ 先生"), &problem).isEmpty()); // another server's

    // Readable by others: not used, and the player is told.
    ::chmod(QFile::encodeName(tokens.filePath()).constData(), 0640);
    problem.clear();
    EXPECT_TRUE(tokens.readFile(account, &problem).isEmpty());
    EXPECT_FALSE(problem.isEmpty());

    // A link planted in its place is neither read through nor written through.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(QFile::encodeName(account) + "\nplanted\n");
    t.close();
    ::chmod(QFile::encodeName(target).constData(), 0600);
    QFile::remove(tokens.filePath());
    ASSERT_TRUE(QFile::link(target, tokens.filePath()));
    problem.clear();
    EXPECT_TRUE(tokens.readFile(account, &problem).isEmpty());
    EXPECT_FALSE(problem.isEmpty());
    ASSERT_TRUE(tokens.writeFile(account, "new-token", &problem));
    ASSERT_EQ(::lstat(QFile::encodeName(tokens.filePath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(tokens.readFile(account, &problem), "new-token");
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QFile::encodeName(account) + "\nplanted\n");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
