// The API and the page through Service::handle on a real SQLite file, with the
// clock in the test's hands.
#include "Service.h"
#include "Store.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

using namespace server;

namespace {

// Wednesday 2026-12-16 12:00 UTC; the tests run with TZ=UTC.
const qint64 Noon = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 Hour = 3600 * 1000;
constexpr qint64 Day = 24 * Hour;

QString iso(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject runBody(int32_t time, qint64 played, const QString &key, int32_t miss = 0) {
    QJsonArray laps;
    for (int k = 0; k < 25; ++k)
        laps.append(time / 26);
    laps.append(time - time / 26 * 25);
    return {{"time", time}, {"miss", miss}, {"laps", laps}, {"played", iso(played)}, {"version", "0.8"}, {"key", key}};
}

struct Reply {
    int status = 0;
    QJsonObject json;
    QByteArray body;
};

class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { makeService({}); }

    void makeService(ServiceOptions options) {
        service_.reset();
        store_.reset();
        store_ = makeStore({StoreConfig::SQLite, dir_.filePath(QStringLiteral("ranking.db")), {}});
        ASSERT_TRUE(store_->open());
        service_ = std::make_unique<Service>(*store_, options, [this] { return now_; });
    }

    Reply call(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
               const QByteArray &token = {}, const QString &peer = QStringLiteral("127.0.0.1"),
               const QByteArray &forwarded = {}) {
        HttpRequest q;
        q.method = method;
        const qsizetype mark = target.indexOf('?');
        q.path = mark < 0 ? target : target.left(mark);
        q.query = mark < 0 ? QByteArray() : target.mid(mark + 1);
        q.body = body;
        if (!token.isEmpty())
            q.headers.append({"authorization", "Bearer " + token});
        if (!forwarded.isEmpty())
            q.headers.append({"x-forwarded-for", forwarded});
        const HttpResponse r = service_->handle(q, peer);
        return {r.status, QJsonDocument::fromJson(r.body).object(), r.body};
    }
    Reply post(const QByteArray &target, const QJsonObject &body, const QByteArray &token = {}) {
        return call("POST", target, QJsonDocument(body).toJson(), token);
    }
    // A player who registered at `at`, a week before the runs unless told.
    QByteArray join(const QString &name, qint64 at = Noon - 7 * Day) {
        const qint64 now = now_;
        now_ = at;
        const Reply r = post("/api/v1/players", {{"name", name}});
        now_ = now;
        EXPECT_EQ(r.status, 201) << r.body.constData();
        return r.json.value("token").toString().toLatin1();
    }

    QTemporaryDir dir_;
    qint64 now_ = Noon;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Service> service_;
};

TEST_F(ServiceTest, RegistrationGivesATokenOnceAndKeepsOnlyItsHash) {
    const Reply r = post("/api/v1/players", {{"name", "はなこ"}});
    ASSERT_EQ(r.status, 201);
    const QByteArray token = r.json.value("token").toString().toLatin1();
    EXPECT_EQ(QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding).size(), 32);
    EXPECT_EQ(call("GET", "/api/v1/me", {}, token).json.value("name").toString(), QStringLiteral("はなこ"));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(dir_.filePath(QStringLiteral("ranking.db")));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT token_hash FROM players")) && q.next());
    EXPECT_EQ(q.value(0).toString().toLatin1(), Service::hashOf(token));
    q.finish();
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    QFile file(dir_.filePath(QStringLiteral("ranking.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(token));

    EXPECT_EQ(post("/api/v1/players", {{"name", "はなこ"}}).status, 409);
}

TEST_F(ServiceTest, NamesAreRefusedWithAReason) {
    const struct {
        QJsonValue name;
        int status;
    } cases[] = {
        {QJsonValue(), 400},
        {QJsonValue(5), 400},
        {QString(), 400},
        {QStringLiteral(" a"), 400},
        {QStringLiteral("a\tb"), 400},
        {QStringLiteral("a\u202eb"), 400},      // a right-to-left override
        {QString(25, u'あ'), 400},              // one too many
        {QString(24, u'あ'), 201},              //
        {QStringLiteral("<b>&'\"%1</b>"), 201}, // kept as typed, escaped on the page
        {QStringLiteral("\u3164"), 400},        // a Hangul filler, drawn as nothing
        {QStringLiteral("\u3164\u3164\uffa0"), 400},
        {QStringLiteral("\u2800"), 400},  // the blank braille pattern
        {QStringLiteral("\u3000"), 400},  // an ideographic space
        {QStringLiteral("\u0301"), 400},  // a lone combining mark
        {QStringLiteral("\u0301x"), 400}, // one that would sit on what comes before
        {QStringLiteral("x\u200b"), 400}, // a zero-width space
        {QStringLiteral("x\u0301\u0302\u0303"), 400},
        {QStringLiteral("x") + QString(23, QChar(0x0346)), 400}, // drawn over the row above
        {QStringLiteral("x\u0301\u0302"), 201},                  //
        {QStringLiteral("น้ำ"), 201},                             // Thai: a vowel and a tone mark
        {QStringLiteral("か\u3099"), 201},                       // が, composed
    };
    for (const auto &c : cases) {
        QJsonObject body;
        if (!c.name.isUndefined() && !c.name.isNull())
            body.insert("name", c.name);
        const Reply r = post("/api/v1/players", body);
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        if (c.status != 201) {
            EXPECT_FALSE(r.json.value("error").toString().isEmpty());
            EXPECT_TRUE(r.json.value("code").toString().startsWith(QLatin1String("name_"))) << r.body.constData();
        }
    }
    for (const QByteArray &body : {QByteArray("{\"name\":"), QByteArray("[]"), QByteArray("\"x\""), QByteArray()})
        EXPECT_EQ(call("POST", "/api/v1/players", body).status, 400) << body.constData();
    // Half a character, which UTF-8 cannot store: names would then look alike.
    for (const char *body : {R"({"name":"a\ud800"})", R"({"name":"a\udc00"})", R"({"name":"\udc00\ud800"})"}) {
        const Reply r = call("POST", "/api/v1/players", body);
        EXPECT_EQ(r.status, 400) << body << ": " << r.body.constData();
    }
    EXPECT_EQ(call("POST", "/api/v1/players", R"({"name":"\ud83d\ude00"})").status, 201); // a whole pair
}

TEST_F(ServiceTest, NamesThatLookAlikeAreTaken) {
    const struct {
        QString name;
        int status;
    } joins[] = {
        {QStringLiteral("Alice"), 201},       {QStringLiteral("alice"), 409},
        {QStringLiteral("ALICE"), 409},       {QStringLiteral("Ａｌｉｃｅ"), 409}, // full width
        {QStringLiteral("\u0410lice"), 409},                                       // a Cyrillic А
        {QStringLiteral("Alic\u0435"), 409},                                       // a Cyrillic е
        {QStringLiteral("Alice\u00a0"), 400}, // not the same name, but ends with a space
        {QStringLiteral("Alicia"), 201},      {QStringLiteral("ハナコ"), 201},
        {QStringLiteral("ﾊﾅｺ"), 409},                                            // half width
        {QStringLiteral("はなこ"), 201},                                         // hiragana is another name
        {QStringLiteral("カイ"), 201},        {QStringLiteral("\u529bイ"), 409}, // the kanji 力 for the katakana カ
        {QStringLiteral("taro1"), 201},       {QStringLiteral("tarol"), 409},    // a digit one as an l
    };
    for (const auto &c : joins) {
        const Reply r = post("/api/v1/players", {{"name", c.name}});
        EXPECT_EQ(r.status, c.status) << qPrintable(c.name) << ": " << r.body.constData();
    }
}

TEST_F(ServiceTest, ABodyThatNamesAKeyTwiceIsRefused) {
    const struct {
        const char *body;
        int status;
    } joins[] = {
        {R"({"name":"a","name":"b"})", 400},
        {R"({"name":"a", "n\u0061me" : "b"})", 400}, // the same key, written otherwise
        {R"({"name":"c","x":{"y":1,"y":2}})", 400},  // within an inner object too
        {R"({"name":"name"})", 201},                 // a value is no key
        {R"({"name":"d","x":{"name":1},"y":[{"name":2},{"name":3}]})", 201},
        {R"({"name":"e\"","x":"\"name\""})", 201},
    };
    for (const auto &c : joins) {
        const Reply r = call("POST", "/api/v1/players", c.body);
        EXPECT_EQ(r.status, c.status) << c.body << ": " << r.body.constData();
    }
    const QByteArray token = join(QStringLiteral("f"));
    QByteArray run = QJsonDocument(runBody(5200, Noon - Hour, QStringLiteral("run-00001"))).toJson();
    run.replace("\"time\":", "\"time\": 1, \"time\":");
    const Reply r = call("POST", "/api/v1/runs", run, token);
    EXPECT_EQ(r.status, 400) << r.body.constData();
    EXPECT_EQ(store_->runCount(), 0);
}

TEST_F(ServiceTest, ARunIsCheckedBeforeItIsStored) {
    const QByteArray token = join(QStringLiteral("a"));
    const auto with = [](QJsonObject o, const char *field, const QJsonValue &v) {
        if (v.isUndefined())
            o.remove(field);
        else
            o.insert(field, v);
        return o;
    };
    const QJsonObject good = runBody(5200, Noon - Hour, QStringLiteral("run-00001"));
    QJsonArray zeroLap = good.value("laps").toArray();
    zeroLap[3] = 0;
    QJsonArray short25 = good.value("laps").toArray();
    short25.removeLast();
    const struct {
        const char *what;
        QJsonObject body;
        int status;
    } cases[] = {
        {"a lap of 0", with(good, "laps", zeroLap), 422},
        {"25 laps", with(good, "laps", short25), 400},
        {"laps not numbers", with(good, "laps", QJsonArray{"1"}), 400},
        {"laps off the time", with(good, "time", 5000), 422},
        {"over the cap", runBody(100000, Noon, QStringLiteral("run-00002")), 422},
        {"a fraction of a ms", with(good, "time", 5200.5), 400},
        {"no misses", with(good, "miss", QJsonValue::Undefined), 400},
        {"negative misses", with(good, "miss", -1), 422},
        {"played in the future", with(good, "played", iso(Noon + 6 * 60 * 1000)), 422},
        {"played with no offset", with(good, "played", "2026-12-16T11:00:00"), 400},
        {"played not a time", with(good, "played", "yesterday"), 400},
        {"no version", with(good, "version", QJsonValue::Undefined), 400},
        {"a NUL in the version", with(good, "version", QString::fromUtf8("0.8\0x", 5)), 400},
        {"a line feed in the version", with(good, "version", "0.8\n"), 400},
        {"a short key", with(good, "key", "abc"), 400},
        {"a key with a slash", with(good, "key", "run/00001"), 400},
    };
    for (const auto &c : cases) {
        const Reply r = post("/api/v1/runs", c.body, token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.constData();
        EXPECT_FALSE(r.json.value("error").toString().isEmpty()) << c.what;
    }
    EXPECT_EQ(store_->runCount(), 0);

    // A game clock a little ahead, and the offset of a Japanese desktop.
    EXPECT_EQ(post("/api/v1/runs", with(good, "played", iso(Noon + 60 * 1000)), token).status, 201);
    EXPECT_EQ(
        post("/api/v1/runs", with(with(good, "played", "2026-12-16T20:00:00.000+09:00"), "key", "run-00003"), token)
            .status,
        201);
}

// Laps that add up to `time`, A's first.
QJsonArray lapsOf(int32_t first, int32_t each, int32_t time) {
    QJsonArray laps{first};
    for (int k = 1; k < 25; ++k)
        laps.append(each);
    laps.append(time - first - 24 * each);
    return laps;
}

TEST_F(ServiceTest, RunsNoPlayerCanTypeAreRefusedWithAReason) {
    const QByteArray token = join(QStringLiteral("a"), Noon - Day);
    const auto run = [](int32_t time, const QJsonArray &laps, qint64 played, int32_t miss = 0) {
        QJsonObject o = runBody(time, played, QStringLiteral("run-%1").arg(QRandomGenerator::global()->generate()));
        o.insert("laps", laps);
        o.insert("miss", miss);
        return o;
    };
    QJsonArray ones, huge;
    for (int k = 0; k < 26; ++k) {
        ones.append(1);
        huge.append(INT32_MAX);
    }
    QJsonArray longLap = lapsOf(200, 200, 5200);
    longLap[5] = 100000;
    const struct {
        const char *what;
        QJsonObject body;
        int status;
    } cases[] = {
        {"time 0, laps of 1 ms", run(0, ones, Noon), 422},
        {"26 laps of 1 ms", run(26, ones, Noon), 422},
        {"999 ms", run(999, lapsOf(150, 33, 999), Noon), 422},
        {"1000 ms", run(1000, lapsOf(150, 34, 1000), Noon), 201},
        {"A 99 ms after GO", run(5200, lapsOf(99, 200, 5200), Noon), 422},
        {"A 100 ms after GO", run(5200, lapsOf(100, 200, 5200), Noon), 201},
        {"played in 1970", run(5200, lapsOf(200, 200, 5200), 0), 422},
        {"played before registering", run(5200, lapsOf(200, 200, 5200), Noon - Day - 6 * 60 * 1000), 422},
        {"a game clock a minute behind", run(5200, lapsOf(200, 200, 5200), Noon - Day - 60 * 1000), 201},
        {"misses INT32_MAX", run(5200, lapsOf(200, 200, 5200), Noon, INT32_MAX), 422},
        {"a miss a millisecond", run(5200, lapsOf(200, 200, 5200), Noon, 5200), 201},
        {"more misses than milliseconds", run(5200, lapsOf(200, 200, 5200), Noon, 5201), 422},
        {"capped, laps adding up to 5.6e10", run(99999, huge, Noon), 422},
        {"capped, a lap over the cap", run(99999, longLap, Noon), 422},
        {"capped, laps within it", run(99999, lapsOf(99999, 99999, 99999 * 26), Noon), 201},
    };
    int stored = 0;
    for (const auto &c : cases) {
        const Reply r = post("/api/v1/runs", c.body, token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.constData();
        if (c.status == 422) {
            EXPECT_FALSE(r.json.value("error").toString().isEmpty()) << c.what;
        }
        stored += r.status == 201;
    }
    EXPECT_EQ(store_->runCount(), stored);
    const QJsonArray ranking = call("GET", "/api/v1/ranking").json.value("entries").toArray();
    ASSERT_EQ(ranking.size(), 1);
    EXPECT_EQ(ranking[0].toObject().value("time").toInt(), 1000);

    // The floors are the server's: with none, only the game's own check is left.
    ServiceOptions none;
    none.fastestRunMs = 0;
    none.fastestFirstLapMs = 0;
    makeService(none);
    EXPECT_EQ(post("/api/v1/runs", run(26, ones, Noon), token).status, 201);
    EXPECT_EQ(post("/api/v1/runs", run(100, ones, Noon), token).status, 422); // laps short of the time
}

TEST_F(ServiceTest, EveryRefusalHasAStableCodeBesideItsReason) {
    ServiceOptions options;
    options.postsPerMinute = 2; // the run taken and the key used again
    makeService(options);
    const QByteArray token = join(QStringLiteral("Alice"));
    const QJsonObject good = runBody(5200, Noon - Hour, QStringLiteral("run-00001"));
    QJsonObject offTime = good, future = good, early = good, quick = good, fast = good, other = good;
    offTime.insert("time", 5000);
    future.insert("played", iso(Noon + Hour));
    early.insert("played", iso(Noon - 8 * Day));
    quick.insert("laps", lapsOf(50, 200, 5200));
    fast = runBody(520, Noon - Hour, QStringLiteral("run-00002"));
    other.insert("time", 5300);
    other.insert("laps", lapsOf(300, 200, 5300));
    const auto body = [](const QJsonObject &o) { return QJsonDocument(o).toJson(); };
    const struct {
        QByteArray method, target, body;
        bool withToken;
        int status;
        const char *code;
    } cases[] = {
        {"POST", "/api/v1/players", R"({"name":"alice"})", false, 409, "name_taken"},
        {"POST", "/api/v1/players", R"({"name":"a\tb"})", false, 400, "name_control"},
        {"POST", "/api/v1/players", R"({"name":"\u3164"})", false, 400, "name_invisible"},
        {"POST", "/api/v1/players", R"({})", false, 400, "name_missing"},
        {"POST", "/api/v1/players", R"([])", false, 400, "bad_body"},
        {"POST", "/api/v1/players", R"({"name":"b","name":"c"})", false, 400, "duplicate_key"},
        {"GET", "/api/v1/me", {}, false, 401, "token_needed"},
        {"POST", "/api/v1/runs", body(offTime), true, 422, "not_a_run"},
        {"POST", "/api/v1/runs", body(future), true, 422, "played_in_future"},
        {"POST", "/api/v1/runs", body(early), true, 422, "played_before_joining"},
        {"POST", "/api/v1/runs", body(quick), true, 422, "reaction_too_fast"},
        {"POST", "/api/v1/runs", body(fast), true, 422, "run_too_fast"},
        {"POST", "/api/v1/runs", R"({"time":"x"})", true, 400, "bad_run"},
        {"POST", "/api/v1/runs", body(good), true, 201, ""},
        {"POST", "/api/v1/runs", body(other), true, 409, "key_reused"},
        {"POST", "/api/v1/runs", body(runBody(5200, Noon, QStringLiteral("run-00003"))), true, 429, "too_many_runs"},
        {"GET", "/api/v1/ranking?period=month", {}, false, 400, "bad_query"},
        {"DELETE", "/api/v1/ranking", {}, false, 405, "method_not_allowed"},
        {"GET", "/api/v2/ranking", {}, false, 404, "not_found"},
        {"GET", "/players/99", {}, false, 404, "not_found"},
    };
    for (const auto &c : cases) {
        const Reply r = call(c.method, c.target, c.body, c.withToken ? token : QByteArray());
        EXPECT_EQ(r.status, c.status) << c.target.constData() << ' ' << c.body.constData() << ": "
                                      << r.body.constData();
        EXPECT_EQ(r.json.value("code").toString(), QLatin1String(c.code)) << r.body.constData();
        EXPECT_EQ(r.json.value("error").toString().isEmpty(), c.status < 300) << r.body.constData();
    }
    EXPECT_EQ(call("GET", "/api/v1/me", {}, "not-a-token").json.value("code").toString(), u"token_unknown");

    options.inviteOnly = true;
    makeService(options);
    EXPECT_EQ(post("/api/v1/players", {{"name", "b"}}).json.value("code").toString(), u"invite_needed");
    EXPECT_EQ(post("/api/v1/players", {{"name", "b"}, {"invite", "WRONG"}}).json.value("code").toString(),
              u"invite_unknown");
}

TEST_F(ServiceTest, ARetriedPostIsStoredOnce) {
    const QByteArray token = join(QStringLiteral("a"));
    const QJsonObject run = runBody(5200, Noon - Hour, QStringLiteral("run-00001"));
    const Reply first = post("/api/v1/runs", run, token);
    ASSERT_EQ(first.status, 201);
    const Reply again = post("/api/v1/runs", run, token);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json.value("id"), first.json.value("id"));
    EXPECT_FALSE(again.json.value("stored").toBool());
    EXPECT_EQ(store_->runCount(), 1);

    // The key with another run is refused with a reason, and the first run stays.
    QJsonObject other = runBody(5300, Noon - Hour, QStringLiteral("run-00001"));
    QJsonObject otherVersion = run;
    otherVersion.insert("version", "0.9");
    for (const QJsonObject &body : {other, otherVersion}) {
        const Reply r = post("/api/v1/runs", body, token);
        EXPECT_EQ(r.status, 409) << r.body.constData();
        EXPECT_FALSE(r.json.value("error").toString().isEmpty());
    }
    const QJsonArray runs = call("GET", "/api/v1/me/runs", {}, token).json.value("runs").toArray();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].toObject().value("time").toInt(), 5200);
}

TEST_F(ServiceTest, ATokenReachesItsOwnPlayerOnly) {
    const QByteArray a = join(QStringLiteral("a"));
    const QByteArray b = join(QStringLiteral("b"));
    QJsonObject run = runBody(5200, Noon - Hour, QStringLiteral("run-00001"));
    run.insert("player", 2); // ignored: a run is the token's player's
    run.insert("name", "b");
    ASSERT_EQ(post("/api/v1/runs", run, a).status, 201);
    ASSERT_EQ(post("/api/v1/runs", runBody(6000, Noon - Hour, QStringLiteral("run-00002")), b).status, 201);

    const Reply mine = call("GET", "/api/v1/me/runs", {}, a);
    ASSERT_EQ(mine.status, 200);
    const QJsonArray runs = mine.json.value("runs").toArray();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].toObject().value("name").toString(), QStringLiteral("a"));
    EXPECT_EQ(runs[0].toObject().value("key").toString(), QStringLiteral("run-00001"));
    EXPECT_EQ(mine.json.value("best_laps").toArray().size(), 26);

    for (const QByteArray &token : {QByteArray(), QByteArray("not-a-token")}) {
        EXPECT_EQ(call("GET", "/api/v1/me/runs", {}, token).status, 401);
        EXPECT_EQ(post("/api/v1/runs", runBody(5200, Noon, QStringLiteral("run-00009")), token).status, 401);
    }
    EXPECT_EQ(store_->runCount(), 2);
}

TEST_F(ServiceTest, TheRankingIsByPeriod) {
    const QByteArray a = join(QStringLiteral("a"));
    const QByteArray b = join(QStringLiteral("b"));
    const QByteArray c = join(QStringLiteral("c"));
    // Monday 2026-12-14 starts the week; Noon is Wednesday.
    ASSERT_EQ(post("/api/v1/runs", runBody(4000, Noon - 3 * Day, QStringLiteral("a-last-week")), a).status, 201);
    ASSERT_EQ(post("/api/v1/runs", runBody(5000, Noon - 2 * Day, QStringLiteral("a-monday")), a).status, 201);
    ASSERT_EQ(post("/api/v1/runs", runBody(4500, Noon - Day, QStringLiteral("b-tuesday")), b).status, 201);
    ASSERT_EQ(post("/api/v1/runs", runBody(6000, Noon - Hour, QStringLiteral("c-today-1")), c).status, 201);
    const auto names = [this](const QByteArray &query) {
        QStringList out;
        const Reply r = call("GET", "/api/v1/ranking" + query);
        EXPECT_EQ(r.status, 200) << r.body.constData();
        for (const QJsonValue &e : r.json.value("entries").toArray())
            out << QStringLiteral("%1:%2")
                       .arg(e.toObject().value("name").toString())
                       .arg(e.toObject().value("time").toInt());
        return out.join(u' ');
    };
    EXPECT_EQ(names(""), QStringLiteral("a:4000 b:4500 c:6000"));
    EXPECT_EQ(names("?period=all&limit=2"), QStringLiteral("a:4000 b:4500"));
    EXPECT_EQ(names("?period=week"), QStringLiteral("b:4500 a:5000 c:6000"));
    EXPECT_EQ(names("?period=today"), QStringLiteral("c:6000"));
    now_ += Day; // Thursday: nothing yet today
    EXPECT_EQ(names("?period=today"), QString());
    for (const char *query : {"?period=month", "?limit=0", "?limit=101", "?limit=x"})
        EXPECT_EQ(call("GET", QByteArray("/api/v1/ranking") + query).status, 400) << query;
}

TEST_F(ServiceTest, LimitsPerAddressAndPerPlayer) {
    ServiceOptions options;
    options.requestsPerMinute = 5;
    options.postsPerMinute = 2;
    options.joinsPerHour = 3;
    makeService(options);
    const QByteArray token = join(QStringLiteral("a"), Noon);
    EXPECT_EQ(post("/api/v1/runs", runBody(5200, Noon, QStringLiteral("run-00001")), token).status, 201);
    EXPECT_EQ(post("/api/v1/runs", runBody(5200, Noon, QStringLiteral("run-00002")), token).status, 201);
    EXPECT_EQ(post("/api/v1/runs", runBody(5200, Noon, QStringLiteral("run-00003")), token).status, 429);
    EXPECT_EQ(call("GET", "/api/v1/ranking").status, 200);
    EXPECT_EQ(call("GET", "/api/v1/ranking").status, 429); // the sixth request from 127.0.0.1
    EXPECT_EQ(call("GET", "/api/v1/ranking", {}, {}, QStringLiteral("::1")).status, 200);
    now_ += 60 * 1000;
    EXPECT_EQ(post("/api/v1/runs", runBody(5200, Noon, QStringLiteral("run-00003")), token).status, 201);
    // Registrations have a limit of their own, per hour.
    for (const char *name : {"b", "c"})
        EXPECT_EQ(post("/api/v1/players", {{"name", name}}).status, 201);
    EXPECT_EQ(post("/api/v1/players", {{"name", "d"}}).status, 429);
}

TEST_F(ServiceTest, TheForwardedAddressCountsOnlyBehindATrustedProxy) {
    for (const bool trust : {false, true}) {
        ServiceOptions options;
        options.requestsPerMinute = 1;
        options.trustProxy = trust;
        makeService(options);
        EXPECT_EQ(call("GET", "/api/v1/ranking", {}, {}, QStringLiteral("127.0.0.1"), "10.0.0.1").status, 200);
        EXPECT_EQ(call("GET", "/api/v1/ranking", {}, {}, QStringLiteral("127.0.0.1"), "6.6.6.6, 10.0.0.2").status,
                  trust ? 200 : 429);
    }
}

TEST_F(ServiceTest, InvitationOnlyNeedsACode) {
    ServiceOptions options;
    options.inviteOnly = true;
    makeService(options);
    ASSERT_EQ(store_->addInvite(Service::hashOf("ABCD234567"), 1, Noon), Outcome::Ok);
    EXPECT_EQ(post("/api/v1/players", {{"name", "a"}}).status, 403);
    EXPECT_EQ(post("/api/v1/players", {{"name", "a"}, {"invite", "WRONG"}}).status, 403);
    EXPECT_EQ(post("/api/v1/players", {{"name", "a"}, {"invite", "abcd234567"}}).status, 201);
    EXPECT_EQ(post("/api/v1/players", {{"name", "b"}, {"invite", "ABCD234567"}}).status, 403); // used up
}

// A class behind one address: a valid code's uses bound its registrations, not
// the address's limit; anything else, a refused code too, counts against it.
TEST_F(ServiceTest, AValidCodeCountsAgainstItsUsesNotTheAddress) {
    for (const bool inviteOnly : {false, true}) {
        SCOPED_TRACE(inviteOnly ? "invite-only" : "open");
        service_.reset();
        store_.reset();
        for (const char *end : {"", "-wal", "-shm"})
            QFile::remove(dir_.filePath(QStringLiteral("ranking.db") + QLatin1String(end)));
        ServiceOptions options;
        options.inviteOnly = inviteOnly;
        options.joinsPerHour = 3;
        makeService(options);
        ASSERT_EQ(store_->addInvite(Service::hashOf("ABCD234567"), 5, Noon), Outcome::Ok);
        const auto joinAs = [&](const QString &name, const QJsonValue &invite) {
            QJsonObject body{{"name", name}};
            if (!invite.isUndefined())
                body.insert("invite", invite);
            return post("/api/v1/players", body).status;
        };
        int n = 0;
        const auto next = [&n] { return QStringLiteral("p%1").arg(++n); };
        if (inviteOnly) {
            EXPECT_EQ(joinAs(next(), QJsonValue::Undefined), 403);
            EXPECT_EQ(joinAs(next(), ""), 403);
        } else {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(joinAs(next(), QJsonValue::Undefined), 201) << i;
            EXPECT_EQ(joinAs(next(), QJsonValue::Undefined), 429);
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(joinAs(next(), i % 2 ? " abcd234567 " : "ABCD234567"), 201) << i;
        // Used up, unknown, or not a text: refused, and each one counts.
        if (inviteOnly) {
            EXPECT_EQ(joinAs(next(), "ABCD234567"), 403);
            EXPECT_EQ(joinAs(next(), "WRONG"), 403);
            EXPECT_EQ(joinAs(next(), 1234567), 403);
        }
        EXPECT_EQ(joinAs(next(), "ABCD234567"), 429);
        EXPECT_EQ(joinAs(next(), "WRONG"), 429);
        EXPECT_EQ(joinAs(next(), QString(65, u'A')), 429);
        EXPECT_EQ(joinAs(QStringLiteral("x"), QJsonValue::Undefined), inviteOnly ? 403 : 429);
        // Wrong codes from the class's address do not lock out the ones who have the right one.
        ASSERT_EQ(store_->addInvite(Service::hashOf("EFGH234567"), 1, Noon), Outcome::Ok);
        EXPECT_EQ(joinAs(next(), "EFGH234567"), 201);
    }
}

TEST_F(ServiceTest, ThePageEscapesNamesAndShowsTheRanking) {
    const QByteArray hostile = join(QStringLiteral("<script>x()</script>%2"));
    const QByteArray plain = join(QStringLiteral("たろう"));
    ASSERT_EQ(post("/api/v1/runs", runBody(5200, Noon - Hour, QStringLiteral("run-00001")), hostile).status, 201);
    ASSERT_EQ(post("/api/v1/runs", runBody(6100, Noon - Hour, QStringLiteral("run-00002")), plain).status, 201);
    const Reply page = call("GET", "/?period=today");
    ASSERT_EQ(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;x()&lt;/script&gt;%2")));
    EXPECT_TRUE(html.contains(QStringLiteral("5.200")));
    EXPECT_LT(html.indexOf(QStringLiteral("5.200")), html.indexOf(QStringLiteral("6.100")));
    EXPECT_EQ(html.count(QStringLiteral("<svg")), 2);

    EXPECT_EQ(call("GET", "/players/1").status, 200);
    EXPECT_TRUE(QString::fromUtf8(call("GET", "/players/1").body).contains(QStringLiteral("&lt;script&gt;")));
    EXPECT_EQ(call("GET", "/players/99").status, 404);
    EXPECT_EQ(call("GET", "/players/x").status, 404);
    EXPECT_EQ(call("GET", "/?period=never").status, 400);
    EXPECT_EQ(call("POST", "/").status, 405);
    EXPECT_EQ(call("GET", "/api/v1/runs").status, 405);
    EXPECT_EQ(call("GET", "/api/v2/ranking").status, 404);
}

// A page holds 500 runs; the older ones follow on pages of their own.
TEST_F(ServiceTest, APlayersPageIsPagedFromTheLatestRun) {
    const QByteArray token = join(QStringLiteral("たろう"));
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(
            post("/api/v1/runs",
                 runBody(5000 + k, Noon - Hour + k * 1000, QStringLiteral("run-%1").arg(k, 5, 10, QLatin1Char(u'0'))),
                 token)
                .status,
            201);
    const QString few = QString::fromUtf8(call("GET", "/players/1").body);
    EXPECT_EQ(few.count(QStringLiteral("<tr><td class=\"d\">")), 3);
    EXPECT_FALSE(few.contains(QStringLiteral("before="))); // one page, as it has always been

    {
        // 502 more runs, older, written at once rather than posted one by one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bulk"));
        db.setDatabaseName(dir_.filePath(QStringLiteral("ranking.db")));
        ASSERT_TRUE(db.open());
        QStringList laps;
        for (int k = 0; k < 26; ++k)
            laps << QString::number(k < 25 ? 200 : 6000 - 25 * 200);
        ASSERT_TRUE(QSqlQuery(db).exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 502) "
                           "INSERT INTO runs (player_id, run_time, misses, laps, played, received, version, idem_key) "
                           "SELECT 1, 6000, 0, '%1', %2 - i, %2, '0.8', 'bulk-' || i FROM n")
                .arg(laps.join(u','))
                .arg(Noon - 2 * Hour)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bulk"));

    QString page = QString::fromUtf8(call("GET", "/players/1").body);
    int shown = 0, pages = 0;
    while (true) {
        ++pages;
        shown += static_cast<int>(page.count(QStringLiteral("<tr><td class=\"d\">")));
        const QRegularExpression link(QStringLiteral("href=\"(/players/1\\?before=[0-9]+)\""));
        const auto m = link.match(page);
        if (!m.hasMatch() || pages == 5)
            break;
        const Reply next = call("GET", m.captured(1).toLatin1());
        ASSERT_EQ(next.status, 200);
        page = QString::fromUtf8(next.body);
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(shown, 505);
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>たろう</h1>")));
    for (const char *bad : {"/players/1?before=x", "/players/1?before=0", "/players/1?before=-3"})
        EXPECT_EQ(call("GET", bad).status, 400) << bad;
}

// The owner's heading and how-to-join text, escaped as names are.
TEST_F(ServiceTest, ThePageShowsItsTitleAndHowToJoinAsText) {
    const struct {
        const char *title, *howToJoin, *heading, *join;
    } cases[] = {
        {"", "", "<h1>Quib ランキング</h1>", nullptr},
        {"3年2組 タイピング大会", "ゲームのアドレス欄に http://10.0.0.5:8080/ と入れてください",
         "<h1>3年2組 タイピング大会</h1>",
         "<p class=\"join\">ゲームのアドレス欄に http://10.0.0.5:8080/ と入れてください</p>"},
        {"<script>x()</script>%1 & 'q'", "<a href=\"http://evil/\">join</a>%2",
         "<h1>&lt;script&gt;x()&lt;/script&gt;%1 &amp; &#39;q&#39;</h1>",
         "<p class=\"join\">&lt;a href=&quot;http://evil/&quot;&gt;join&lt;/a&gt;%2</p>"},
    };
    for (const auto &c : cases) {
        ServiceOptions options;
        options.title = QString::fromUtf8(c.title);
        options.howToJoin = QString::fromUtf8(c.howToJoin);
        makeService(options);
        const QString html = QString::fromUtf8(call("GET", "/").body);
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.heading))) << qPrintable(html.left(400));
        EXPECT_EQ(html.count(QStringLiteral("<h1>")), 1);
        EXPECT_FALSE(html.contains(QStringLiteral("<script")));
        EXPECT_FALSE(html.contains(QStringLiteral("<a href=\"http://evil")));
        if (c.join)
            EXPECT_TRUE(html.contains(QString::fromUtf8(c.join))) << qPrintable(html.left(400));
        else
            EXPECT_FALSE(html.contains(QStringLiteral("class=\"join\"")));
        const QString heading = QString::fromUtf8(c.heading);
        EXPECT_TRUE(
            html.contains(QStringLiteral("<title>") + heading.mid(4, heading.size() - 9) + QStringLiteral("</title>")));
    }
}

} // namespace

// A flood of new keys (a botnet, or one host walking its IPv6 block) must
// neither lock out the clients already known nor the ones that come after.
TEST(RateLimiterTest, ATableFilledPastItsBoundStillServesOldAndNewClients) {
    constexpr int PerWindow = 3;
    constexpr qint64 Window = 60000;
    server::RateLimiter limiter(PerWindow, Window, 100);
    qint64 now = 1'000'000;
    ASSERT_TRUE(limiter.take(QStringLiteral("old"), now));
    for (int i = 0; i < 1000; ++i) {
        now += 1;
        EXPECT_TRUE(limiter.take(QStringLiteral("flood-%1").arg(i), now)) << i;
        if (i % 10 == 0) // a client who keeps coming back stays known
            limiter.take(QStringLiteral("old"), now);
    }
    EXPECT_LE(limiter.keys(), 100);
    // Still limited: its bucket was kept, not forgotten and refilled.
    EXPECT_FALSE(limiter.take(QStringLiteral("old"), now));
    now += Window;
    EXPECT_TRUE(limiter.take(QStringLiteral("old"), now));
    // Someone new after the flood gets exactly its share.
    for (int k = 0; k < PerWindow; ++k)
        EXPECT_TRUE(limiter.take(QStringLiteral("new"), now)) << k;
    EXPECT_FALSE(limiter.take(QStringLiteral("new"), now));
}

TEST(RateLimiterTest, AnAddressIsKeyedByItsHostOrItsIPv6Slash64) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:eeee:dddd:cccc", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"192.0.2.1", "192.0.2.2", false},
        {"::ffff:192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.1", true},
    };
    for (const Case &c : cases) {
        const QString a = server::RateLimiter::addressKey(QString::fromLatin1(c.a));
        const QString b = server::RateLimiter::addressKey(QString::fromLatin1(c.b));
        EXPECT_EQ(a == b, c.same) << c.a << " " << c.b << ": " << qPrintable(a) << " " << qPrintable(b);
    }
    // Keyed so, one /64 shares one limit.
    server::RateLimiter limiter(1, 60000);
    EXPECT_TRUE(limiter.take(server::RateLimiter::addressKey(QStringLiteral("2001:db8::5")), 0));
    EXPECT_FALSE(limiter.take(server::RateLimiter::addressKey(QStringLiteral("2001:db8::6")), 0));
}
