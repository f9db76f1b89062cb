#pragma once

#include "HttpParser.h"
#include "Store.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <algorithm>
#include <functional>
#include <list>
#include <utility>

namespace server {

struct HttpResponse {
    int status = 200;
    QByteArray type = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// `count` requests in each `windowMs` for each key, in bursts of up to `count`.
class RateLimiter {
  public:
    // At most `maxKeys` keys are kept: past that, the one seen longest ago is
    // forgotten, so that a flood of new keys cannot lock everyone else out.
    RateLimiter(int count, qint64 windowMs, qsizetype maxKeys = 100000)
        : count_(count), windowMs_(windowMs), maxKeys_(std::max<qsizetype>(1, maxKeys)) {}
    // Whether one more request of `key` at `nowMs` may go; a count of 0 lets all go.
    bool take(const QString &key, qint64 nowMs);
    qsizetype keys() const { return buckets_.size(); }
    // The key an address is limited by: an IPv6 address by its /64, which is
    // what one home or host is given, so that it cannot count as 2^64 clients.
    static QString addressKey(const QString &address);

  private:
    struct Bucket {
        double tokens = 0;
        qint64 at = 0;
        std::list<QString>::iterator age;
    };
    int count_;
    qint64 windowMs_;
    qsizetype maxKeys_;
    std::list<QString> ages_; // the key seen longest ago first
    QHash<QString, Bucket> buckets_;
};

struct ServiceOptions {
    bool inviteOnly = false;
    int requestsPerMinute = 300;         // per address, every request
    int postsPerMinute = 30;             // per player, runs posted
    int joinsPerHour = 20;               // per address, registrations
    qint64 clockSlackMs = 5 * 60 * 1000; // a game's clock may be this far off the server's
    // Floors below any honest run, which the game's own check cannot know: the
    // fastest a-to-z runs recorded take about 1.8 s, and a reaction to ＧＯ！
    // takes 100 ms or more (a sprint start sooner is a false start).
    int fastestRunMs = 1000;
    int fastestFirstLapMs = 100;
    // Behind a reverse proxy every request comes from the proxy: the address is
    // then the last one the proxy added to X-Forwarded-For.
    bool trustProxy = false;
    QString title;     // the page's heading; empty: "Quib ランキング"
    QString howToJoin; // shown on the page under it
};

// The server's requests, one at a time, without sockets: what HttpServer calls
// for each parsed request, and what the tests call directly.
class Service {
  public:
    using Clock = std::function<qint64()>; // ms since the epoch, UTC
    Service(Store &store, ServiceOptions options, Clock clock);

    HttpResponse handle(const HttpRequest &request, const QString &peer);
    // The client's address as the limits count it: the peer's, or behind a
    // trusted proxy the one it forwards.
    QString clientAddress(const HttpRequest &request, const QString &peer) const;

    // The token a player is given at registration, and what the store keeps of it.
    static QByteArray newSecret();
    static QByteArray hashOf(const QByteArray &secret);

    // The start of today and of this week (Monday) in the server's time zone.
    qint64 startOfToday() const;
    qint64 startOfWeek() const;

  private:
    HttpResponse api(const HttpRequest &request, const QString &address);
    HttpResponse registerPlayer(const HttpRequest &request, const QString &address);
    HttpResponse postRun(const HttpRequest &request, const Player &player);
    HttpResponse ranking(const HttpRequest &request);
    HttpResponse myRuns(const Player &player);
    HttpResponse page(const HttpRequest &request);
    HttpResponse playerPage(qint64 id, const HttpRequest &request);
    std::optional<Player> bearer(const HttpRequest &request, HttpResponse &refusal);
    // 503 with Retry-After, the store's error logged.
    HttpResponse unavailable();
    qint64 periodStart(const QString &period, bool &known) const;

    Store &store_;
    ServiceOptions options_;
    Clock clock_;
    RateLimiter perAddress_;
    RateLimiter perPlayer_;
    RateLimiter joins_;
};

// One line of the server's log on standard error, after the time (UTC);
// control characters become spaces, so that a line cannot be forged.
void logLine(const QString &text);

// A refused request as the API answers it: {"code": code, "error": reason}, the
// code a stable word a client can know (name_taken), the reason in English.
HttpResponse refusal(int status, const char *code, const QString &reason);

} // namespace server
