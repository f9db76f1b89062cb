#include "Service.h"
#include "Names.h"
#include "Page.h"
#include "TimeAttack.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace server {

namespace {

constexpr int MaxRankingLimit = 100;
constexpr int MaxRunsShown = 500;
constexpr int MaxVersionLength = 32; // characters

HttpResponse json(int status, const QJsonObject &object) {
    HttpResponse r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

QString isoUtc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonArray lapsJson(const runcheck::Laps &laps) {
    QJsonArray a;
    for (const int32_t lap : laps)
        a.append(lap);
    return a;
}

QJsonObject runJson(const Run &run) {
    return {{QStringLiteral("id"), run.id},
            {QStringLiteral("player"), run.player},
            {QStringLiteral("name"), run.name},
            {QStringLiteral("time"), run.time},
            {QStringLiteral("miss"), run.miss},
            {QStringLiteral("laps"), lapsJson(run.laps)},
            {QStringLiteral("played"), isoUtc(run.played)}};
}

// A whole number in 32 bits, as JSON has only doubles.
bool intOf(const QJsonValue &v, int32_t &out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!(d >= INT32_MIN && d <= INT32_MAX) || std::trunc(d) != d)
        return false;
    out = static_cast<int32_t>(d);
    return true;
}

// What no player can type though the game's own check lets it by: the server's
// floors, laps longer than a run counts, more misses than the run has
// milliseconds (a key a millisecond is beyond any hand or key repeat), and a
// run played before its player registered, and so before the server's first day.
struct Refused {
    const char *code;
    QString reason;
};

std::optional<Refused> implausible(const Run &run, const Player &player, const ServiceOptions &options) {
    if (run.time < options.fastestRunMs)
        return Refused{
            "run_too_fast",
            QStringLiteral("A run of %1 s is faster than anyone types A to Z (this server takes %2 s or more).")
                .arg(run.time / 1000.0, 0, 'f', 3)
                .arg(options.fastestRunMs / 1000.0, 0, 'f', 3)};
    if (run.laps[0] < options.fastestFirstLapMs)
        return Refused{
            "reaction_too_fast",
            QStringLiteral("A came %1 ms after GO!, sooner than a reaction (this server takes %2 ms or more).")
                .arg(run.laps[0])
                .arg(options.fastestFirstLapMs)};
    qint64 length = 0;
    for (const int32_t lap : run.laps) {
        if (lap > timeattack::TimeCap)
            return Refused{"implausible_run",
                           QStringLiteral("A lap is longer than %1 s, the longest time a run counts.")
                               .arg(timeattack::TimeCap / 1000.0, 0, 'f', 3)};
        length += lap;
    }
    if (run.miss > length)
        return Refused{"implausible_run", QStringLiteral("The run has more misses than milliseconds.")};
    if (run.played < player.joined - options.clockSlackMs)
        return Refused{
            "played_before_joining",
            QStringLiteral("The moment played is before this player registered; check the computer's clock.")};
    return std::nullopt;
}

// Whether an object in `json` (already parsed, so well formed) names a key
// twice: Qt keeps the last one, where another reader may take the first.
bool hasKeyTwice(const QByteArray &json) {
    struct Level {
        bool object = false;
        bool atKey = false;
        QSet<QString> keys;
    };
    std::vector<Level> levels;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            qsizetype end = i + 1;
            bool escaped = false;
            for (; end < json.size() && json[end] != '"'; ++end)
                if (json[end] == '\\') {
                    escaped = true;
                    ++end;
                }
            if (!levels.empty() && levels.back().object && levels.back().atKey) {
                const QByteArray raw = json.mid(i, end - i + 1);
                const QString key = escaped ? QJsonDocument::fromJson("[" + raw + "]").array().at(0).toString()
                                            : QString::fromUtf8(raw.mid(1, raw.size() - 2));
                if (levels.back().keys.contains(key))
                    return true;
                levels.back().keys.insert(key);
                levels.back().atKey = false;
            }
            i = end;
        } else if (c == '{' || c == '[') {
            levels.push_back({c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            if (!levels.empty())
                levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            levels.back().atKey = true;
        }
    }
    return false;
}

std::optional<QJsonObject> bodyObject(const HttpRequest &request, HttpResponse &refused) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        refused = refusal(400, "bad_body", QStringLiteral("The body is not a JSON object."));
        return std::nullopt;
    }
    if (hasKeyTwice(request.body)) {
        refused = refusal(400, "duplicate_key", QStringLiteral("The body names a key twice."));
        return std::nullopt;
    }
    return doc.object();
}

} // namespace

bool RateLimiter::take(const QString &key, qint64 nowMs) {
    if (count_ <= 0)
        return true;
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) {
            buckets_.remove(ages_.front());
            ages_.pop_front();
        }
        ages_.push_back(key);
        it = buckets_.insert(key, Bucket{static_cast<double>(count_), nowMs, std::prev(ages_.end())});
    } else {
        ages_.splice(ages_.end(), ages_, it->age);
    }
    const qint64 elapsed = std::max<qint64>(0, nowMs - it->at);
    it->tokens = std::min<double>(count_, it->tokens + static_cast<double>(elapsed) * count_ / windowMs_);
    it->at = std::max(it->at, nowMs);
    if (it->tokens < 1)
        return false;
    it->tokens -= 1;
    return true;
}

QString RateLimiter::addressKey(const QString &address) {
    const QHostAddress a(address);
    if (a.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = a.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

HttpResponse refusal(int status, const char *code, const QString &reason) {
    return json(status, {{QStringLiteral("code"), QLatin1String(code)}, {QStringLiteral("error"), reason}});
}

void logLine(const QString &text) {
    QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + text;
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    std::fputs(qUtf8Printable(line + u'\n'), stderr);
    std::fflush(stderr);
}

HttpResponse Service::unavailable() {
    logLine(QStringLiteral("the database failed: ") + store_.error());
    HttpResponse r =
        refusal(503, "unavailable", QStringLiteral("The ranking's database is not available; try again later."));
    r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("10")));
    return r;
}

Service::Service(Store &store, ServiceOptions options, Clock clock)
    : store_(store), options_(options), clock_(std::move(clock)), perAddress_(options.requestsPerMinute, 60000),
      perPlayer_(options.postsPerMinute, 60000), joins_(options.joinsPerHour, 3600000) {}

QByteArray Service::newSecret() {
    std::array<quint32, 8> words; // 256 bits
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof words)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray Service::hashOf(const QByteArray &secret) {
    return QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex();
}

qint64 Service::startOfToday() const {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_()).toLocalTime();
    return now.date().startOfDay().toMSecsSinceEpoch();
}

qint64 Service::startOfWeek() const {
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_()).toLocalTime().date();
    return today.addDays(1 - today.dayOfWeek()).startOfDay().toMSecsSinceEpoch();
}

qint64 Service::periodStart(const QString &period, bool &known) const {
    known = true;
    if (period.isEmpty() || period == u"all")
        return std::numeric_limits<qint64>::min();
    if (period == u"today")
        return startOfToday();
    if (period == u"week")
        return startOfWeek();
    known = false;
    return 0;
}

QString Service::clientAddress(const HttpRequest &request, const QString &peer) const {
    if (options_.trustProxy) {
        const QByteArray forwarded = request.header("x-forwarded-for");
        if (!forwarded.isEmpty())
            return QString::fromLatin1(forwarded.split(',').last().trimmed());
    }
    return peer;
}

HttpResponse Service::handle(const HttpRequest &request, const QString &peer) {
    const QString address = clientAddress(request, peer);
    if (!perAddress_.take(RateLimiter::addressKey(address), clock_())) {
        HttpResponse r = refusal(429, "too_many_requests", QStringLiteral("Too many requests; try again in a minute."));
        r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("60")));
        return r;
    }
    if (request.path.startsWith("/api/"))
        return api(request, address);
    if (request.method != "GET" && request.method != "HEAD")
        return refusal(405, "method_not_allowed", QStringLiteral("Only GET here."));
    if (request.path == "/")
        return page(request);
    static const QRegularExpression playerPath(QStringLiteral("^/players/([0-9]{1,18})$"));
    const auto m = playerPath.match(QString::fromLatin1(request.path));
    if (m.hasMatch())
        return playerPage(m.captured(1).toLongLong(), request);
    HttpResponse r = refusal(404, "not_found", QStringLiteral("No such page."));
    return r;
}

std::optional<Player> Service::bearer(const HttpRequest &request, HttpResponse &refused) {
    const auto unknown = [&](const char *code, const QString &reason) {
        refused = refusal(401, code, reason);
        refused.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
        return std::nullopt;
    };
    const QByteArray auth = request.header("authorization");
    if (!auth.startsWith("Bearer ") || auth.size() > 200)
        return unknown("token_needed", QStringLiteral("This needs the player's token (Authorization: Bearer ...)."));
    const QByteArray secret = auth.mid(7).trimmed();
    Player player;
    switch (store_.playerByToken(hashOf(secret), player)) {
    case Outcome::Ok:
        if (player.banned != 0) {
            // Not 401: the game would take it for a lost token and ask to register again.
            refused = refusal(403, "banned", QStringLiteral("This player has been banned from this ranking."));
            return std::nullopt;
        }
        return player;
    case Outcome::NotFound:
        return unknown("token_unknown", QStringLiteral("The token is not known here."));
    default:
        // Not the token's fault: a 401 would make the game register again.
        refused = unavailable();
        return std::nullopt;
    }
}

HttpResponse Service::api(const HttpRequest &request, const QString &address) {
    const QByteArray &path = request.path;
    const bool get = request.method == "GET", post = request.method == "POST";
    if (path == "/api/v1/ranking")
        return get ? ranking(request) : refusal(405, "method_not_allowed", QStringLiteral("Only GET here."));
    if (path == "/api/v1/players")
        return post ? registerPlayer(request, address)
                    : refusal(405, "method_not_allowed", QStringLiteral("Only POST here."));
    if (path == "/api/v1/runs" || path == "/api/v1/me" || path == "/api/v1/me/runs") {
        if (path == "/api/v1/runs" ? !post : !get)
            return refusal(405, "method_not_allowed",
                           path == "/api/v1/runs" ? QStringLiteral("Only POST here.")
                                                  : QStringLiteral("Only GET here."));
        HttpResponse refused;
        const std::optional<Player> me = bearer(request, refused);
        if (!me)
            return refused;
        if (path == "/api/v1/runs")
            return postRun(request, *me);
        if (path == "/api/v1/me")
            return json(200, {{QStringLiteral("id"), me->id}, {QStringLiteral("name"), me->name}});
        return myRuns(*me);
    }
    return refusal(404, "not_found", QStringLiteral("No such API."));
}

HttpResponse Service::registerPlayer(const HttpRequest &request, const QString &address) {
    HttpResponse refused;
    const std::optional<QJsonObject> body = bodyObject(request, refused);
    if (!body)
        return refused;
    const QJsonValue nameValue = body->value(QStringLiteral("name"));
    if (!nameValue.isString())
        return refusal(400, "name_missing", QStringLiteral("The name is missing."));
    const QString name = nameValue.toString().normalized(QString::NormalizationForm_C);
    if (const auto problem = nameProblem(name))
        return refusal(400, problem->code, problem->reason);
    // A class reaches the server through one address: a valid code's uses, which
    // the teacher chose, bound its registrations instead of the address's limit.
    // A refused code counts against the address, as a registration without one.
    const QJsonValue code = body->value(QStringLiteral("invite"));
    const QString typed = code.toString().trimmed().toUpper();
    const bool noCode = code.isUndefined() || (code.isString() && typed.isEmpty());
    if (noCode && options_.inviteOnly)
        return refusal(403, "invite_needed", QStringLiteral("This server takes new players by invitation code only."));
    const QString tooMany = QStringLiteral("Too many players registered from this address; try again later.");
    if (noCode && !joins_.take(RateLimiter::addressKey(address), clock_()))
        return refusal(429, "too_many_joins", tooMany);
    const QByteArray inviteHash = noCode ? QByteArray() : hashOf(typed.toUtf8());
    const QByteArray secret = newSecret();
    Player player;
    const Outcome added = !noCode && (!code.isString() || typed.size() > 64)
                              ? Outcome::Refused
                              : store_.addPlayer(name, hashOf(secret), inviteHash, clock_(), player);
    switch (added) {
    case Outcome::Ok:
        return json(201, {{QStringLiteral("id"), player.id},
                          {QStringLiteral("name"), player.name},
                          {QStringLiteral("token"), QString::fromLatin1(secret)}});
    case Outcome::Conflict:
        return refusal(409, "name_taken", QStringLiteral("That name is taken."));
    case Outcome::Refused:
        if (!joins_.take(RateLimiter::addressKey(address), clock_()))
            return refusal(429, "too_many_joins", tooMany);
        return refusal(403, "invite_unknown", QStringLiteral("The invitation code is unknown or used up."));
    default:
        return unavailable();
    }
}

HttpResponse Service::postRun(const HttpRequest &request, const Player &player) {
    HttpResponse refused;
    const std::optional<QJsonObject> body = bodyObject(request, refused);
    if (!body)
        return refused;
    Run run;
    run.player = player.id;
    run.name = player.name;
    if (!intOf(body->value(QStringLiteral("time")), run.time))
        return refusal(400, "bad_run", QStringLiteral("The time is not a whole number of milliseconds."));
    if (!intOf(body->value(QStringLiteral("miss")), run.miss))
        return refusal(400, "bad_run", QStringLiteral("The number of misses is not a whole number."));
    const QJsonValue lapsValue = body->value(QStringLiteral("laps"));
    const QJsonArray laps = lapsValue.toArray();
    if (!lapsValue.isArray() || laps.size() != static_cast<qsizetype>(run.laps.size()))
        return refusal(400, "bad_run", QStringLiteral("The laps are not a list of 26 numbers."));
    for (size_t k = 0; k < run.laps.size(); ++k)
        if (!intOf(laps[static_cast<qsizetype>(k)], run.laps[k]))
            return refusal(400, "bad_run", QStringLiteral("The laps are not a list of 26 numbers."));
    if (const auto problem = runcheck::problem(run.time, run.miss, run.laps))
        return refusal(422, "not_a_run", *problem);

    const QJsonValue playedValue = body->value(QStringLiteral("played"));
    const QDateTime played = QDateTime::fromString(playedValue.toString(), Qt::ISODateWithMs);
    const QString playedText = playedValue.toString();
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-][0-9]{2}:?[0-9]{2})$"));
    if (!playedValue.isString() || !played.isValid() || !zoned.match(playedText).hasMatch())
        return refusal(400, "bad_run", QStringLiteral("The moment played is not an ISO 8601 time with its offset."));
    run.played = played.toMSecsSinceEpoch();
    run.received = clock_();
    if (run.played > run.received + options_.clockSlackMs)
        return refusal(422, "played_in_future",
                       QStringLiteral("The moment played is in the future; check the computer's clock."));
    if (const auto problem = implausible(run, player, options_))
        return refusal(422, problem->code, problem->reason);

    const QJsonValue version = body->value(QStringLiteral("version"));
    if (!version.isString() || version.toString().isEmpty() || version.toString().size() > MaxVersionLength)
        return refusal(400, "bad_run", QStringLiteral("The game's version is missing or too long."));
    run.version = version.toString();
    // PostgreSQL's text cannot hold a NUL: refused here rather than failing there.
    if (std::any_of(run.version.cbegin(), run.version.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return refusal(400, "bad_run", QStringLiteral("The game's version holds a control character."));
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
    run.key = body->value(QStringLiteral("key")).toString();
    if (!keyPattern.match(run.key).hasMatch())
        return refusal(400, "bad_run", QStringLiteral("The run's key is missing (8 to 64 letters, digits, - or _)."));

    if (!perPlayer_.take(QString::number(player.id), run.received)) {
        HttpResponse r = refusal(429, "too_many_runs", QStringLiteral("Too many runs posted; try again in a minute."));
        r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("60")));
        return r;
    }
    switch (store_.addRun(run)) {
    case Outcome::Ok:
        return json(201, {{QStringLiteral("id"), run.id}, {QStringLiteral("stored"), true}});
    case Outcome::Repeated:
        return json(200, {{QStringLiteral("id"), run.id}, {QStringLiteral("stored"), false}});
    case Outcome::Conflict:
        return refusal(409, "key_reused", QStringLiteral("This run's key was already used for another run."));
    default:
        return unavailable();
    }
}

HttpResponse Service::ranking(const HttpRequest &request) {
    const QUrlQuery query(QString::fromUtf8(request.query));
    bool known = false;
    const QString period = query.queryItemValue(QStringLiteral("period"));
    const qint64 since = periodStart(period, known);
    if (!known)
        return refusal(400, "bad_query", QStringLiteral("The period is today, week or all."));
    int limit = 10;
    if (query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > MaxRankingLimit)
            return refusal(400, "bad_query", QStringLiteral("The limit is 1 to %1.").arg(MaxRankingLimit));
    }
    const auto entries = store_.ranking(since, limit);
    if (!entries)
        return unavailable();
    QJsonArray list;
    int rank = 0;
    for (const Run &run : *entries) {
        QJsonObject o = runJson(run);
        o.insert(QStringLiteral("rank"), ++rank);
        list.append(o);
    }
    return json(200, {{QStringLiteral("period"), period.isEmpty() ? QStringLiteral("all") : period},
                      {QStringLiteral("entries"), list}});
}

HttpResponse Service::myRuns(const Player &player) {
    const auto runs = store_.runsOf(player.id, MaxRunsShown);
    if (!runs)
        return unavailable();
    QJsonArray list;
    runcheck::Laps best;
    best.fill(std::numeric_limits<int32_t>::max());
    for (const Run &run : *runs) {
        QJsonObject o = runJson(run);
        o.insert(QStringLiteral("version"), run.version);
        o.insert(QStringLiteral("key"), run.key);
        list.append(o);
        for (size_t k = 0; k < best.size(); ++k)
            best[k] = std::min(best[k], run.laps[k]);
    }
    QJsonObject out{
        {QStringLiteral("id"), player.id}, {QStringLiteral("name"), player.name}, {QStringLiteral("runs"), list}};
    out.insert(QStringLiteral("best_laps"), runs->empty() ? QJsonValue() : QJsonValue(lapsJson(best)));
    return json(200, out);
}

HttpResponse Service::page(const HttpRequest &request) {
    const QUrlQuery query(QString::fromUtf8(request.query));
    QString period = query.queryItemValue(QStringLiteral("period"));
    if (period.isEmpty())
        period = QStringLiteral("today");
    bool known = false;
    const qint64 since = periodStart(period, known);
    if (!known)
        return refusal(400, "bad_query", QStringLiteral("The period is today, week or all."));
    const auto entries = store_.ranking(since, MaxRankingLimit);
    if (!entries)
        return unavailable();
    HttpResponse r;
    r.type = "text/html; charset=utf-8";
    r.body = rankingPage(period, *entries, {options_.title, options_.howToJoin, options_.inviteOnly});
    return r;
}

HttpResponse Service::playerPage(qint64 id, const HttpRequest &request) {
    const QUrlQuery query(QString::fromUtf8(request.query));
    qint64 before = 0;
    if (query.hasQueryItem(QStringLiteral("before"))) {
        bool ok = false;
        before = query.queryItemValue(QStringLiteral("before")).toLongLong(&ok);
        if (!ok || before < 1)
            return refusal(400, "bad_query", QStringLiteral("before is the id of a run."));
    }
    Player player;
    const Outcome found = store_.player(id, player);
    if (found == Outcome::NotFound || (found == Outcome::Ok && player.banned != 0))
        return refusal(404, "not_found", QStringLiteral("No such player."));
    if (found != Outcome::Ok)
        return unavailable();
    // One run more than a page says whether there is a next one.
    auto runs = store_.runsOf(id, MaxRunsShown + 1, before);
    if (!runs)
        return unavailable();
    qint64 next = 0;
    if (runs->size() > static_cast<size_t>(MaxRunsShown)) {
        runs->pop_back();
        next = runs->back().id;
    }
    HttpResponse r;
    r.type = "text/html; charset=utf-8";
    r.body = server::playerPage(player, *runs, next);
    return r;
}

} // namespace server
