// The server's sockets against clients that send a request a byte at a time:
// a deadline for a whole head and a whole body, however the bytes trickle in.
#include "HttpServer.h"
#include "Service.h"
#include "Store.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using namespace server;

struct Outcome {
    QByteArray answer;
    qsizetype trickled = 0; // bytes of `slowly` sent before the answer
    bool closed = false;
};

// Sends `atOnce`, then `slowly` one byte each `gapMs`, until the server answers
// or closes; a bounded number of gaps more after the last byte.
Outcome trickle(quint16 port, const QByteArray &atOnce, const QByteArray &slowly, int gapMs) {
    QTcpSocket s;
    QEventLoop loop;
    QTimer tick;
    Outcome o;
    int after = 0;
    QObject::connect(&s, &QTcpSocket::connected, [&] {
        s.write(atOnce);
        tick.start(gapMs);
    });
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!o.answer.isEmpty() || o.trickled == slowly.size()) {
            if (++after > 20)
                loop.quit();
            return;
        }
        s.write(slowly.mid(o.trickled++, 1));
    });
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { o.answer += s.readAll(); });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] {
        o.answer += s.readAll();
        o.closed = true;
        loop.quit();
    });
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    return o;
}

TEST(HttpServerTest, AHeadOrABodyThatTricklesInIsCutOffAtItsDeadline) {
    QTemporaryDir dir;
    const std::unique_ptr<Store> store = makeStore({StoreConfig::SQLite, dir.filePath(QStringLiteral("r.db")), {}});
    ASSERT_TRUE(store->open());
    Service service(*store, {}, [] { return QDateTime::currentMSecsSinceEpoch(); });
    HttpServer::Limits limits;
    limits.headTimeoutMs = 300;
    limits.bodyTimeoutMs = 300;
    HttpServer http(service, limits);
    ASSERT_TRUE(http.listen(QHostAddress::LocalHost, 0));

    constexpr int Gap = 50; // well inside a deadline, which each byte used to restart
    const QByteArray body(80, 'x');
    struct Case {
        const char *what;
        QByteArray atOnce, slowly;
        int status; // 0: closed without an answer
    };
    const Case cases[] = {
        {"a head", "GET / HTTP/1.1\r\n", "X-Pad: " + QByteArray(80, 'a') + "\r\n\r\n", 408},
        {"a body",
         "POST /api/v1/players HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\n\r\n",
         body, 408},
        {"nothing", {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = trickle(http.port(), c.atOnce, c.slowly, Gap);
        EXPECT_TRUE(o.closed);
        EXPECT_EQ(o.answer.mid(9, 3).toInt(), c.status) << o.answer.constData();
        if (c.status != 0) {
            EXPECT_LT(o.trickled, c.slowly.size()) << "the request was let in whole";
        }
    }
    // A request that comes whole is answered as ever.
    const Outcome whole = trickle(http.port(), "GET /api/v1/ranking HTTP/1.1\r\nConnection: close\r\n\r\n", {}, Gap);
    EXPECT_TRUE(whole.answer.startsWith("HTTP/1.1 200")) << whole.answer.constData();
}

} // namespace
