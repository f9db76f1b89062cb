// The real quib-ranking program on the loopback: its options and admin
// commands, clients that leave mid-request or send too much, and its page in
// a real browser (headless Chromium).
#include "HttpClient.h"
#include "PgServer.h"
#include "RankingProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariant>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// QUIB_RANKING has to be a string literal set by the build, since QStringLiteral takes nothing
// else. Both the one-shot commands and the servers given a limit of their own are started from
// this path.
const QString Program = QStringLiteral(QUIB_RANKING);

// quib-ranking ARGS, run to its end.
struct Finished {
    // Stays -1 when the program did not end by itself, so a hang or a crash can never pass for the
    // exit codes 0 and 1 that the tests compare with.
    int code = -1;
    QString out, err;
};
// Starts the program, waits for its end and takes both outputs whole, decoded as UTF-8. It blocks
// the test meanwhile, so it suits commands that end, not a server, which needs RankingProcess.
Finished runProgram(const QStringList &args) {
    QProcess p;
    p.start(Program, args);
    Finished f;
    // Options wrongly accepted would leave a server running for good. After 30 s it is killed, and
    // the caller sees code -1 with empty outputs, so the comparison with 1 fails instead of the
    // test hanging.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // The second wait lets the killed process be collected before p is destroyed; QProcess
        // complains when it is destroyed with its process still running.
        p.waitForFinished();
        return f;
    }
    // For a crashed process exitCode() has no meaning, so a crash is mapped to -1 and cannot be
    // mistaken for a refusal with code 1.
    f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.out = QString::fromUtf8(p.readAllStandardOutput());
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

using Server = RankingProcess;

// Laps that vary as a player's do, adding up to `time`; A's a reaction after GO.
QByteArray runJson(int32_t time, const QString &key, int32_t miss = 0) {
    // A run is 26 laps: 25 worked out from a fixed pattern and a last one that takes up the rest,
    // so the laps add up to the time exactly whatever the integer divisions dropped.
    QJsonArray laps;
    int32_t sum = 0;
    for (int k = 0; k < 25; ++k) {
        // The second term runs through -5 to 5 as k grows and shifts each lap by that many 300ths
        // of the time. For 5200: k = 0 gives 173 - 17 = 156, k = 7 gives 520 + 86 = 606, and k =
        // 10 the shortest, 173 - 86 = 87.
        const int32_t lap = (k == 7 ? 3 : 1) * time / 30 + ((k + 1) * 37 % 11 - 5) * time / 300;
        laps.append(lap);
        sum += lap;
    }
    // For 5200 the first 25 laps make 4638, which leaves 562 here.
    laps.append(time - sum);
    // A minute ago by the clock at each call, so two calls with the same time and key still give
    // two different runs. The test of a reused key after the copy to PostgreSQL depends on that.
    const QString played = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    return QJsonDocument(QJsonObject{{"time", time},
                                     {"miss", miss},
                                     {"laps", laps},
                                     {"played", played},
                                     {"version", "0.8"},
                                     {"key", key}})
        .toJson(QJsonDocument::Compact);
}

// Registers a player and returns the token that later requests send. The check is an EXPECT
// because GoogleTest's ASSERT macros need a function returning void; after a failure the token
// comes back empty and the requests made with it fail in turn.
QByteArray join(HttpClient &client, const QString &name, const QString &invite = {}) {
    QJsonObject body{{"name", name}};
    // Without a code the field is left out altogether, rather than sent empty.
    if (!invite.isEmpty())
        body.insert("invite", invite);
    const HttpClient::Reply r = client.call("POST", "/api/v1/players", QJsonDocument(body).toJson());
    EXPECT_EQ(r.status, 201) << r.body.constData();
    return QJsonDocument::fromJson(r.body).object().value("token").toString().toLatin1();
}

// GoogleTest makes a new fixture for each test, so each starts in an empty directory with no
// database. A server declared inside a test is destroyed before the fixture, hence before the
// directory is removed.
class ProcessTest : public ::testing::Test {
  protected:
    // Only a path: nothing is created here. The file appears when a server is started on it.
    QString db() const { return dir_.filePath(QStringLiteral("ranking.db")); }
    QTemporaryDir dir_;
};

TEST_F(ProcessTest, OptionsAreCheckedAndSigtermEndsItCleanly) {
    // Each set is wrong in one way: no database, two of them, an address without a port, a host
    // that is no address, numbers below zero, words in place of numbers, and a stray word after
    // the options.
    for (const QStringList &args :
         {QStringList{}, QStringList{"--db", "x.db", "--postgres", "dbname=x"},
          QStringList{"--db", db(), "--listen", "127.0.0.1"}, QStringList{"--db", db(), "--listen", "nowhere:80"},
          QStringList{"--db", db(), "--posts-per-minute", "-1"}, QStringList{"--db", db(), "--fastest-run", "-1"},
          QStringList{"--db", db(), "--connections-per-address", "many"},
          QStringList{"--db", db(), "--fastest-first-lap", "soon"}, QStringList{"--db", db(), "serve"}}) {
        const Finished f = runProgram(args);
        // Exactly 1, not merely other than 0: a crash or a server that started after all gives -1
        // and fails here.
        EXPECT_EQ(f.code, 1) << qPrintable(args.join(u' '));
        EXPECT_TRUE(f.err.startsWith(QStringLiteral("quib-ranking: "))) << qPrintable(f.err);
    }
    Server server({QStringLiteral("--db"), db()});
    // The test stops here on a port of 0, as the client below would have nothing to connect to.
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    EXPECT_EQ(client.call("GET", "/").status, 200);
    // terminate() hands back the exit code, so 0 shows that the program left by its own way out
    // and was not cut down by the signal.
    EXPECT_EQ(server.terminate(), 0);
}

// Checks that the help names both options with their defaults, then posts one and the same run to
// servers with different floors, so that nothing but the options can change the answer.
TEST_F(ProcessTest, TheFloorsOfAPlausibleRunAreOptions) {
    const Finished help = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    for (const char *option : {"--fastest-run <MS>", "--fastest-first-lap <MS>", "default 1000 ms", "default 100 ms"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option << '\n' << qPrintable(help.out);

    // 26 letters in 0.9 s, A 80 ms after GO: refused as it stands, taken with both floors lowered.
    QJsonArray laps{80};
    // One lap of 80, 24 of 33 and a last one of 900 - 80 - 792 = 28. They add up to 900, so the
    // sum of the laps gives no reason for a refusal.
    for (int k = 1; k < 26; ++k)
        laps.append(k < 25 ? 33 : 900 - 80 - 24 * 33);
    // Takes a complete run from runJson and replaces its laps, because the pattern there would
    // make the first lap 30 - 3 = 27 and not the 80 this test is about.
    QJsonObject run = QJsonDocument::fromJson(runJson(900, QStringLiteral("run-00001"))).object();
    run.insert("laps", laps);
    const QByteArray body = QJsonDocument(run).toJson(QJsonDocument::Compact);
    // The middle case lowers the floor for the first lap alone: 80 then passes, but 900 is still
    // under the default 1000 for the whole run, so the answer remains 422. It shows that the two
    // floors are checked separately.
    for (const auto &[floors, status] :
         {std::pair{QStringList{}, 422}, std::pair{QStringList{"--fastest-first-lap", "80"}, 422},
          std::pair{QStringList{"--fastest-run", "900", "--fastest-first-lap", "80"}, 201}}) {
        // Without this the name "a" would already be taken in the second round and join would
        // fail. The server of the round before is gone by now, being local to the loop body.
        QFile::remove(db());
        Server server(QStringList{QStringLiteral("--db"), db()} + floors);
        ASSERT_NE(server.port(), 0);
        HttpClient client(server.port());
        const HttpClient::Reply r = client.call("POST", "/api/v1/runs", body, join(client, QStringLiteral("a")));
        EXPECT_EQ(r.status, status) << qPrintable(floors.join(u' ')) << ": " << r.body.constData();
    }
}

TEST_F(ProcessTest, AdminCommandsMakeCodesAndChangePlayersAndRuns) {
    // Shared start of the admin commands; what follows is the command and its arguments.
    const QStringList admin{QStringLiteral("--db"), db(), QStringLiteral("admin")};
    {
        Server made({QStringLiteral("--db"), db()}); // the server makes the database
        ASSERT_NE(made.port(), 0);
        EXPECT_EQ(made.terminate(), 0);
    }
    // The 2 is how many players may join with the code. The code is the whole output, so trimming
    // the line end is enough to get it.
    const Finished invite = runProgram(admin + QStringList{"invite", "2"});
    ASSERT_EQ(invite.code, 0) << qPrintable(invite.err);
    const QString code = invite.out.trimmed();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[2-9A-HJ-NP-Z]{10}$")).match(code).hasMatch()) << qPrintable(code);
    {
        Server server({QStringLiteral("--db"), db(), QStringLiteral("--invite-only")});
        ASSERT_NE(server.port(), 0);
        HttpClient client(server.port());
        // An open server would answer 201 to the same body; here the missing code makes it 403,
        // before any player exists. The player who joins next is therefore number 1.
        EXPECT_EQ(client.call("POST", "/api/v1/players", R"({"name":"a"})").status, 403);
        // Sent in lower case on purpose: the code must be accepted however its letters are typed.
        const QByteArray token = join(client, QStringLiteral("a"), code.toLower());
        ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(5200, QStringLiteral("run-00001")), token).status, 201);
        ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(5300, QStringLiteral("run-00002")), token).status, 201);
        EXPECT_EQ(server.terminate(), 0);
    }
    // One line for each player, the number and the name with a tab between. The admin commands
    // below use that number.
    EXPECT_EQ(runProgram(admin + QStringList{"players"}).out, QStringLiteral("1\ta\n"));
    EXPECT_EQ(runProgram(admin + QStringList{"rename-player", "1", "たろう"}).code, 0);
    EXPECT_EQ(runProgram(admin + QStringList{"players"}).out, QStringLiteral("1\tたろう\n"));
    EXPECT_EQ(runProgram(admin + QStringList{"remove-run", "1"}).code, 0);
    // The same command again: a run that is already gone is an error, not a silent success.
    EXPECT_EQ(runProgram(admin + QStringList{"remove-run", "1"}).code, 1);
    {
        Server server({QStringLiteral("--db"), db()});
        HttpClient client(server.port());
        const auto ranking = QJsonDocument::fromJson(client.call("GET", "/api/v1/ranking").body).object();
        // The ranking has one entry for the player. With run 1 (5200) removed, the best that
        // remains is run 2, so 5300 is expected under the new name.
        const QJsonArray entries = ranking.value("entries").toArray();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].toObject().value("name").toString(), QStringLiteral("たろう"));
        EXPECT_EQ(entries[0].toObject().value("time").toInt(), 5300);
    }
    EXPECT_EQ(runProgram(admin + QStringList{"remove-player", "1"}).code, 0);
    EXPECT_EQ(runProgram(admin + QStringList{"players"}).out, QStringLiteral("no players\n"));
    EXPECT_EQ(runProgram(admin + QStringList{"drop-everything"}).code, 1);
}

TEST_F(ProcessTest, AdminRenamingKeepsTheRulesOfANameAndTheListingWhole) {
    {
        Server server({QStringLiteral("--db"), db()});
        ASSERT_NE(server.port(), 0);
        HttpClient client(server.port());
        // The order matters: alice becomes player 1 and bob player 2, and the renamings below go
        // by those numbers.
        join(client, QStringLiteral("alice"));
        join(client, QStringLiteral("bob"));
        EXPECT_EQ(server.terminate(), 0);
    }
    const QStringList admin{QStringLiteral("--db"), db(), QStringLiteral("admin")};
    // Names that mislead or break the listing: a right-to-left override, a tab and a newline
    // (which separate its fields and rows), a blank filler letter, a pile of combining marks,
    // alice in capitals, alice with a Cyrillic first letter, and one of 25 letters. Bob may take
    // none of them.
    for (const QString &name : {QStringLiteral("\u202eevil"), QStringLiteral("a\tb"), QStringLiteral("a\nb"),
                                QStringLiteral("\u3164"), QStringLiteral("x") + QString(23, QChar(0x0346)),
                                QStringLiteral("ALICE"), QStringLiteral("\u0430lice"), QString(25, u'x')}) {
        const Finished f = runProgram(admin + QStringList{"rename-player", "2", name});
        EXPECT_EQ(f.code, 1) << qPrintable(name);
        EXPECT_TRUE(f.err.startsWith(QStringLiteral("quib-ranking: "))) << qPrintable(f.err);
    }
    // Alice may change the case of her own name although bob was refused ALICE: a player's present
    // name does not stand in the way of that same player. The listing after it also shows that
    // bob's name survived all the refusals.
    EXPECT_EQ(runProgram(admin + QStringList{"rename-player", "1", "Alice"}).code, 0);
    EXPECT_EQ(runProgram(admin + QStringList{"players"}).out, QStringLiteral("1\tAlice\n2\tbob\n"));
}

// A class behind one address, with the default limits: its code lets all 40 join.
TEST_F(ProcessTest, AClassBehindOneAddressJoinsWithItsCode) {
    Server server({QStringLiteral("--db"), db()});
    ASSERT_NE(server.port(), 0);
    const Finished invite = runProgram({"--db", db(), "admin", "invite", "40"});
    ASSERT_EQ(invite.code, 0) << qPrintable(invite.err);
    const QString code = invite.out.trimmed();
    HttpClient client(server.port());
    // Returns the status instead of expecting 201 as join does, since refusals are part of this
    // test. A null invite, which is what {} makes, leaves the field out.
    const auto joinAs = [&](const QString &name, const QString &invite) {
        QJsonObject body{{"name", name}};
        if (!invite.isNull())
            body.insert("invite", invite);
        return client.call("POST", "/api/v1/players", QJsonDocument(body).toJson()).status;
    };
    // Uses up what one address may register without a code: 20 joins pass and the 21st gets 429.
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(joinAs(QStringLiteral("open-%1").arg(i), {}), 201) << i;
    EXPECT_EQ(joinAs(QStringLiteral("open-21"), {}), 429);
    // A made-up code does not get round the spent allowance: the answer is the same 429 as without
    // one, so it does not tell whether the code exists.
    EXPECT_EQ(joinAs(QStringLiteral("open-21"), QStringLiteral("2345678923")), 429);
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(joinAs(QStringLiteral("class-%1").arg(i), code), 201) << i;
    EXPECT_EQ(joinAs(QStringLiteral("class-41"), code), 429); // used up
}

TEST_F(ProcessTest, AdminListsRunsAndCodesBansAPlayerAndRevokesACode) {
    // The server is started before the first admin command here, so that the database exists, and
    // stays up to the end: what a command changes must show in the very next answer.
    const QStringList admin{QStringLiteral("--db"), db(), QStringLiteral("admin")};
    Server server({QStringLiteral("--db"), db(), QStringLiteral("--invite-only")});
    ASSERT_NE(server.port(), 0);
    // Empty lists say so; the admin works beside the running server.
    for (const char *list : {"players", "runs", "codes"}) {
        const Finished f = runProgram(admin + QStringList{list});
        EXPECT_EQ(f.code, 0) << list << qPrintable(f.err);
        // Each command's own name serves as the word in its message: "no players", "no runs", "no
        // codes".
        EXPECT_EQ(f.out, QStringLiteral("no %1\n").arg(QLatin1String(list)));
    }
    const QString first = runProgram(admin + QStringList{"invite", "5"}).out.trimmed();
    const QString second = runProgram(admin + QStringList{"invite", "5"}).out.trimmed();
    ASSERT_EQ(first.size(), 10);
    ASSERT_EQ(second.size(), 10);
    // One line for each code. Dropping empty parts removes the piece after the last newline, so
    // the size is the number of codes.
    const QStringList codes = runProgram(admin + QStringList{"codes"}).out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(codes.size(), 2);
    // The listing shows the first four characters and an ellipsis, the uses left and a date. The
    // pattern is built from the start of the first code, so it also ties the line to that code.
    EXPECT_TRUE(codes.filter(QRegularExpression(QStringLiteral("^%1…\t5 left\t20\\d\\d-").arg(first.left(4)))).size() ==
                1)
        << qPrintable(codes.join(u'|'));
    EXPECT_FALSE(codes.join(u'|').contains(first)) << "a whole code is never kept";

    HttpClient client(server.port());
    // Each player joins with a code of their own. Alice becomes player 1 with runs 1 and 3, bob
    // player 2 with run 2, and the lines below rely on these numbers.
    const QByteArray alice = join(client, QStringLiteral("alice-name"), first);
    const QByteArray bob = join(client, QStringLiteral("bob-name"), second);
    ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(4200, QStringLiteral("run-00001")), alice).status, 201);
    ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(5300, QStringLiteral("run-00002")), bob).status, 201);
    ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(4300, QStringLiteral("run-00003")), alice).status, 201);

    // Runs by id: the id, player, name, seconds, misses, moment and version.
    const QStringList runs = runProgram(admin + QStringList{"runs"}).out.split(u'\n', Qt::SkipEmptyParts);
    // Stops here unless there are three lines, as runs[0] is read next.
    ASSERT_EQ(runs.size(), 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\t1\talice-name\t4\\.200\t0\t20\\d\\d-\\d\\d-\\d\\d "
                                                  "\\d\\d:\\d\\d\t0\\.8$"))
                    .match(runs[0])
                    .hasMatch())
        << qPrintable(runs[0]);
    const Finished ofBob = runProgram(admin + QStringList{"runs", "--player", "2"});
    // 5300 ms is written as 5.300 seconds, after the run's number 2 and the player's number 2.
    EXPECT_TRUE(ofBob.out.startsWith(QStringLiteral("2\t2\tbob-name\t5.300\t"))) << qPrintable(ofBob.out);
    EXPECT_EQ(ofBob.out.count(u'\n'), 1);
    // No run can have been played tomorrow, so the list must be empty whatever today is. The fixed
    // date in 2000 below does the opposite and lets everything through.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    EXPECT_EQ(runProgram(admin + QStringList{"runs", "--since", tomorrow}).out, QStringLiteral("no runs\n"));
    EXPECT_EQ(runProgram(admin + QStringList{"runs", "--since", "2000-01-01", "--player", "1"}).out.count(u'\n'), 2);
    // An option without its value, a date and a number that cannot be read, and an unknown option:
    // each must end with 1 instead of listing everything.
    for (const QStringList &bad : {QStringList{"runs", "--player"}, QStringList{"runs", "--since", "yesterday"},
                                   QStringList{"runs", "--player", "x"}, QStringList{"runs", "--all"}})
        EXPECT_EQ(runProgram(admin + bad).code, 1) << qPrintable(bad.join(u' '));

    // A code revoked, whole and in any case, or by its four characters as listed.
    EXPECT_EQ(runProgram(admin + QStringList{"revoke-code", "ZZZZZZZZZZ"}).code, 1);
    EXPECT_EQ(runProgram(admin + QStringList{"revoke-code", first.toLower()}).code, 0);
    EXPECT_EQ(runProgram(admin + QStringList{"revoke-code", second.left(4)}).code, 0);
    // Both codes still had four uses left before, so the 403 comes from the revocation and not
    // from their being used up. The names are new for the same reason.
    for (const QString &code : {first, second}) {
        const QJsonObject body{{"name", QStringLiteral("late-") + code}, {"invite", code}};
        EXPECT_EQ(client.call("POST", "/api/v1/players", QJsonDocument(body).toJson()).status, 403);
    }
    // A revoked code stays in the list with no uses left, instead of disappearing from it.
    EXPECT_EQ(runProgram(admin + QStringList{"codes"}).out.count(QStringLiteral("\t0 left\t")), 2);

    // A ban: the token is refused as banned (not as unknown, which would have
    // the game register again), the page and the ranking leave them out.
    ASSERT_EQ(runProgram(admin + QStringList{"ban-player", "1"}).code, 0);
    // There is no player 99: banning someone who does not exist must be reported.
    EXPECT_EQ(runProgram(admin + QStringList{"ban-player", "99"}).code, 1);
    // The run posted here is well formed and has a new key, so nothing but the ban can refuse it.
    // Reading and writing with the token are refused alike.
    for (const auto &[method, target, body] :
         {std::tuple{"GET", "/api/v1/me", QByteArray()}, std::tuple{"GET", "/api/v1/me/runs", QByteArray()},
          std::tuple{"POST", "/api/v1/runs", runJson(4100, QStringLiteral("run-00004"))}}) {
        const HttpClient::Reply r = client.call(method, target, body, alice);
        EXPECT_EQ(r.status, 403) << target;
        EXPECT_TRUE(QJsonDocument::fromJson(r.body).object().value("error").toString().contains(u"banned"))
            << r.body.constData();
        // The code is what a program can go by; the text beside it is for people.
        EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("code").toString(), QStringLiteral("banned"));
    }
    // Another player's token works as before, so the ban touches one player and not the server.
    EXPECT_EQ(client.call("GET", "/api/v1/me", {}, bob).status, 200);
    // Asks the server anew at each call and joins the names in the order of the ranking, so one
    // comparison covers who is listed and in what order.
    const auto names = [&] {
        QStringList out;
        for (const QJsonValue &e :
             QJsonDocument::fromJson(client.call("GET", "/api/v1/ranking").body).object().value("entries").toArray())
            out << e.toObject().value("name").toString();
        return out.join(u',');
    };
    EXPECT_EQ(names(), QStringLiteral("bob-name"));
    for (const char *period : {"/?period=today", "/?period=week", "/?period=all"}) {
        const HttpClient::Reply page = client.call("GET", period);
        EXPECT_EQ(page.status, 200);
        EXPECT_FALSE(page.body.contains("alice-name")) << period;
        EXPECT_TRUE(page.body.contains("bob-name")) << period;
    }
    EXPECT_EQ(client.call("GET", "/players/1").status, 404);
    EXPECT_EQ(runProgram(admin + QStringList{"players"}).out, QStringLiteral("1\talice-name\tbanned\n2\tbob-name\n"));
    // The ban hides alice's two runs without deleting them, which is what lets the unbanning below
    // bring her back.
    EXPECT_EQ(runProgram(admin + QStringList{"runs", "--player", "1"}).out.count(u'\n'), 2); // kept

    ASSERT_EQ(runProgram(admin + QStringList{"unban-player", "1"}).code, 0);
    // Alice comes first again with her best of 4200 against bob's 5300, with no run posted in
    // between.
    EXPECT_EQ(names(), QStringLiteral("alice-name,bob-name"));
    EXPECT_EQ(client.call("GET", "/api/v1/me", {}, alice).status, 200);
    EXPECT_EQ(server.terminate(), 0);
}

// Tries a path with no file, an SQLite file holding other tables, and a directory. Each must be
// refused with the path in the message, and none of them may be created or changed.
TEST_F(ProcessTest, AdminCommandsOpenOnlyARankingDatabase) {
    const QString typo = dir_.filePath(QStringLiteral("rankng.db"));
    const QString other = dir_.filePath(QStringLiteral("other.db"));
    {
        // The connection lives in this block so that it is gone when removeDatabase is called; Qt
        // warns about a connection still in use then.
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        file.setDatabaseName(other);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(QSqlQuery(file).exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    // The bytes are kept for the comparison at the end: a table added to the other database would
    // change them.
    const QByteArray otherBytes = otherFile.readAll();
    otherFile.close();
    for (const QString &path : {typo, other, dir_.path()})
        for (const QStringList &command : {QStringList{"players"}, QStringList{"invite"}}) {
            const Finished f = runProgram(QStringList{"--db", path, "admin"} + command);
            EXPECT_EQ(f.code, 1) << qPrintable(path);
            EXPECT_TRUE(f.err.contains(path)) << qPrintable(f.err);
            EXPECT_TRUE(f.out.isEmpty()) << qPrintable(f.out);
        }
    // SQLite by default makes a missing file when it opens one, so a mistyped path could easily
    // leave an empty database behind.
    EXPECT_FALSE(QFile::exists(typo));
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(otherFile.readAll(), otherBytes);
    // Hidden files are included, and one name is expected in all: no journal or log file may be
    // left beside the database either.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("other.db")});
}

TEST_F(ProcessTest, EachRequestIsOneLineOfTheLogWithoutItsSecrets) {
    Server server({QStringLiteral("--db"), db()});
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray a = join(client, QStringLiteral("name-of-a"));
    const QByteArray b = join(client, QStringLiteral("name-of-b"));
    // Each request carries something the log must not show or must not be misled by: a token, the
    // key of a run, an unknown token, a query, and a target holding an encoded newline followed by
    // what looks like a log line.
    const struct {
        QByteArray method, target, body, token;
        int status;
    } requests[] = {
        {"POST", "/api/v1/runs", runJson(5200, QStringLiteral("key-of-a-run")), a, 201},
        {"GET", "/api/v1/me", {}, b, 200},
        {"GET", "/api/v1/me/runs", {}, "a-token-not-known", 401},
        {"GET", "/api/v1/ranking?period=today&secret=query", {}, {}, 200},
        {"GET", "/players/99", {}, {}, 404},
        {"GET", "/x%0A2027-01-01T00:00:00.000Z%20forged", {}, {}, 404},
    };
    for (const auto &q : requests)
        EXPECT_EQ(client.call(q.method, q.target, q.body, q.token).status, q.status) << q.target.constData();
    // Written by hand because the body is announced but never sent. The token goes along, so that
    // the check for secrets covers a request refused at its headers too.
    HttpClient big(server.port());
    big.socket().connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(big.socket().waitForConnected(5000));
    big.socket().write("POST /api/v1/runs HTTP/1.1\r\nAuthorization: Bearer " + a +
                       "\r\nContent-Length: 1000000\r\n\r\n");
    EXPECT_EQ(big.read().status, 413);
    // Ended before the log is read, so that no line can still be on its way.
    EXPECT_EQ(server.terminate(), 0);

    const QString log = server.errors();
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    // A moment in UTC to the millisecond, the address, method, target, status and duration. The
    // target may hold no space, so a decoded newline or space in it would break the match.
    static const QRegularExpression line(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z 127\\.0\\.0\\.1 (GET|POST|-) (\\S+) (\\d{3}) \\d+ms$"));
    QStringList seen;
    for (const QString &l : lines) {
        const auto m = line.match(l);
        EXPECT_TRUE(m.hasMatch()) << qPrintable(l);
        seen << m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3);
    }
    // Nine lines are expected in order: two joins, the six requests above and the refused one,
    // which has dashes for method and target. The query is cut from the ranking's target and the
    // encoded newline stays encoded. Comparing one joined string also catches a missing or an
    // extra line.
    EXPECT_EQ(seen.join(u'|').toStdString(),
              QStringLiteral("POST /api/v1/players 201|POST /api/v1/players 201|"
                             "POST /api/v1/runs 201|GET /api/v1/me 200|GET /api/v1/me/runs 401|"
                             "GET /api/v1/ranking 200|GET /players/99 404|"
                             "GET /x%0A2027-01-01T00:00:00.000Z%20forged 404|- - 413")
                  .toStdString());
    // Tokens, the header's scheme, names, the key and the query must be nowhere in the whole text,
    // not just absent from the parts the pattern captures.
    for (const QByteArray &secret : {a, b, QByteArray("a-token-not-known"), QByteArray("Bearer"),
                                     QByteArray("name-of-"), QByteArray("key-of-a-run"), QByteArray("secret=query")})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret.constData();
}

TEST_F(ProcessTest, ClientsThatLeaveOrSendTooMuchHarmNoOne) {
    Server server({QStringLiteral("--db"), db()});
    ASSERT_NE(server.port(), 0);
    // One breaks off inside the request line. The other has complete headers but sends 12 of the
    // 40 bytes it promised, so the server is left waiting for a body.
    const QByteArray halves[] = {
        "POST /api/v1/players HTT",
        "POST /api/v1/players HTTP/1.1\r\nContent-Length: 40\r\n\r\n{\"name\":\"hal",
    };
    for (const QByteArray &half : halves) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(half);
        // The bytes have to leave Qt's buffer first: abort() throws away what is still in it, and
        // the server would then see an empty connection.
        ASSERT_TRUE(s.waitForBytesWritten(5000));
        s.abort();
    }
    // A length past the limit is refused before the body is sent.
    {
        HttpClient big(server.port());
        big.socket().connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(big.socket().waitForConnected(5000));
        big.socket().write("POST /api/v1/runs HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\n");
        // An answer can come only from the headers, as no byte of the body is ever written.
        const HttpClient::Reply refused = big.read();
        EXPECT_EQ(refused.status, 413);
        EXPECT_EQ(QJsonDocument::fromJson(refused.body).object().value("code").toString(), u"too_large");
        // waitForDisconnected returns false on a socket that is already closed, so the state is
        // looked at first; the server may have closed while the answer was read.
        EXPECT_TRUE(big.socket().state() == QAbstractSocket::UnconnectedState ||
                    big.socket().waitForDisconnected(5000));
    }
    // A megabyte of headers that never end.
    {
        HttpClient flood(server.port());
        flood.socket().connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(flood.socket().waitForConnected(5000));
        // No line end follows the million letters, so the headers never become complete and the
        // server has to decide by size alone.
        flood.socket().write("GET / HTTP/1.1\r\nX: " + QByteArray(1 << 20, 'a'));
        EXPECT_EQ(flood.read().status, 431);
    }
    // Meanwhile the server answers, and keeps a connection for many requests.
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("after"));
    EXPECT_EQ(client.call("POST", "/api/v1/runs", runJson(5200, QStringLiteral("run-00001")), token).status, 201);
    // JSON cut off in the middle is the client's error. The requests before and after it on the
    // same client must still succeed.
    EXPECT_EQ(client.call("POST", "/api/v1/runs", "{\"time\":", token).status, 400);
    EXPECT_EQ(client.call("GET", "/api/v1/me/runs", {}, token).status, 200);
    EXPECT_EQ(server.terminate(), 0);
}

// The largest figure of the program's memory so far, from /proc: VmHWM in KiB.
qint64 peakKiB(qint64 pid) {
    // Gives -1 when the file cannot be opened or has no such line; the caller checks its first
    // reading for that.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From a line like "VmHWM:   20480 kB", mid(6) cuts the label, trimming removes the blanks,
    // and the first word gives 20480. As this is a peak it does not fall again when memory is
    // freed, so a short rise between two readings is seen too.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

TEST_F(ProcessTest, AClientThatNeverReadsItsAnswersCostsABoundedAmount) {
    // Under the address sanitizer, memory freed is kept aside for a while and
    // would count as grown: the program's own is what is measured.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    // Added to whatever options are already set, with a colon between, because the server inherits
    // this environment when it starts. Right after the start the old state is put back, unset if
    // it was empty.
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    // The limits on requests are switched off, as this test sends hundreds of posts and then 2000
    // requests; otherwise refusals would hide what is being measured.
    Server server(QStringList{QStringLiteral("--db"), db(), QStringLiteral("--requests-per-minute"),
                              QStringLiteral("0"), QStringLiteral("--posts-per-minute"), QStringLiteral("0")});
    if (asan.isEmpty())
        qunsetenv("ASAN_OPTIONS");
    else
        qputenv("ASAN_OPTIONS", asan);
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("big"));
    // 300 different runs make the player's page long, and it is this length, multiplied by the
    // requests below, that would fill the memory.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(client
                      .call("POST", "/api/v1/runs",
                            runJson(5000 + i, QStringLiteral("run-%1").arg(i, 5, 10, QLatin1Char('0'))), token)
                      .status,
                  201);
    const HttpClient::Reply page = client.call("GET", "/players/1");
    ASSERT_EQ(page.status, 200);
    ASSERT_GT(page.body.size(), 30000);
    const qint64 pid = server.process().processId();
    // Read after the page has been made once, so that the cost of building it is already in the
    // starting figure.
    const qint64 before = peakKiB(pid);
    ASSERT_GT(before, 0);

    // Pages worth far more than the bound asked for on one connection, none read.
    constexpr int Asked = 2000;
    const qint64 boundKiB = 48 * 1024;
    // The bound is 48 MiB, and the answers must come to more than four times that, 192 MiB. With
    // 2000 requests the page has to be about 100 kB. Otherwise a server that kept all the answers
    // could still stay under the bound and pass.
    ASSERT_GT(Asked * page.body.size() / 1024, 4 * boundKiB);
    QTcpSocket hostile;
    hostile.setReadBufferSize(1); // Qt's own buffer would read for us
    hostile.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(hostile.waitForConnected(5000));
    QByteArray requests;
    for (int i = 0; i < Asked; ++i)
        requests += "GET /players/1 HTTP/1.1\r\nHost: a\r\n\r\n";
    hostile.write(requests);
    // Waits two seconds at most and does not insist that everything goes out: a server that stops
    // reading from a client that does not read is behaving as it should.
    for (int i = 0; i < 20 && hostile.bytesToWrite() > 0; ++i)
        hostile.waitForBytesWritten(100);

    // Everyone else is still answered, and the server does not grow; a few
    // rounds, so that a server that did take every request has done so.
    for (int round = 0; round < 20; ++round) {
        // A new connection in each round, so accepting clients is tested as well as answering
        // them.
        HttpClient other(server.port());
        ASSERT_EQ(other.call("GET", "/api/v1/ranking").status, 200) << round;
        ASSERT_LT(peakKiB(pid) - before, boundKiB) << round;
    }
    // Drops the connection with its answers unread; the server must still end with 0 afterwards.
    hostile.abort();
    EXPECT_EQ(server.terminate(), 0);
}

TEST_F(ProcessTest, OneAddressCannotTakeEveryConnection) {
    Server server({QStringLiteral("--db"), db()});
    ASSERT_NE(server.port(), 0);
    constexpr int PerAddress = 50; // the default
    const auto open = [&](const QString &from) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(from));
        s->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        return s;
    };
    // Whether `s` is answered: a connection refused is closed without one.
    const auto answered = [](QTcpSocket &s) {
        // Connecting can succeed even for a connection the server turns away, as the system
        // completes it before the program sees it. The answer to a request is therefore what
        // decides.
        if (!s.waitForConnected(5000))
            return false;
        s.write("GET /api/v1/ranking HTTP/1.1\r\nHost: a\r\n\r\n");
        QByteArray got;
        // Reads until the blank line after the headers. The loop also ends when the connection
        // closes or nothing comes for 5 s, and what was received then fails the check on the
        // status.
        while (!got.contains("\r\n\r\n") && s.waitForReadyRead(5000))
            got += s.readAll();
        return got.startsWith("HTTP/1.1 200");
    };
    // Holds the sockets open for the whole test. If they were closed one by one, their places
    // would come free and all 60 could be served.
    std::vector<std::unique_ptr<QTcpSocket>> many;
    for (int i = 0; i < PerAddress + 10; ++i)
        many.push_back(open(QStringLiteral("127.0.0.1")));
    int served = 0;
    for (auto &s : many)
        served += answered(*s) ? 1 : 0;
    // Exactly 50 of the 60: fewer would mean the limit bites too early, more that it does not
    // hold.
    EXPECT_EQ(served, PerAddress);
    auto other = open(QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(answered(*other)) << "another address was locked out";
    // A connection closed gives its place back.
    many.front()->disconnectFromHost();
    bool again = false;
    // The server learns of the closing a little later than the client does it, so one refusal
    // proves nothing. Up to 50 new connections are tried, each closed at the end of its round.
    for (int i = 0; i < 50 && !again; ++i) {
        auto s = open(QStringLiteral("127.0.0.1"));
        again = answered(*s);
    }
    EXPECT_TRUE(again);
    EXPECT_EQ(server.terminate(), 0);
}

// `sql`'s single number in the SQLite file `path`, opened on its own; -1 when
// it cannot be read (no such table, say).
qint64 countIn(const QString &path, const QString &sql) {
    // Covers each way of failing: the file not opened, the query refused, or no row returned. A
    // true count is never negative, so callers can tell the two apart.
    qint64 n = -1;
    {
        // db and q must be destroyed before the connection is removed by name, hence the inner
        // block. That also frees the name "count" for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                n = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

// Zero switches a limit off. Meant for tests that post more in a minute than one address normally
// may.
const QStringList NoLimits{QStringLiteral("--requests-per-minute"), QStringLiteral("0"),
                           QStringLiteral("--posts-per-minute"), QStringLiteral("0")};

TEST_F(ProcessTest, ARunIsAcknowledgedOnlyOnceItIsInTheFile) {
    // Every file the server writes stays below 256 KiB, as on a small full disk:
    // writes past it fail (EFBIG, with SIGXFSZ ignored) and commits with them.
    Server server(QStringList{QStringLiteral("--db"), db()} + NoLimits, Program, [] {
        // SIGXFSZ would by default kill a process that writes past its limit. Ignored, it lets the
        // write fail with an error that the program can handle. An ignored signal and a file size
        // limit both last through exec.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft and the hard limit are the same 262144 bytes.
        const rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("a"));
    QSet<QString> acknowledged;
    int refused = 0;
    // 400 different runs, enough to reach the limit on the way. Each answer must be either 201 or
    // 503 with a time to retry, and the keys answered with 201 are noted as promises to check.
    for (int i = 0; i < 400; ++i) {
        const QString key = QStringLiteral("run-%1").arg(i, 5, 10, QLatin1Char('0'));
        const HttpClient::Reply r = client.call("POST", "/api/v1/runs", runJson(5000 + i, key), token);
        if (r.status == 201) {
            acknowledged.insert(key);
        } else {
            ASSERT_EQ(r.status, 503) << r.body.constData();
            EXPECT_TRUE(r.hasHeader("retry-after"));
            ++refused;
        }
    }
    // Both outcomes must occur. Without a refusal the full disk was never tested, and without a
    // success there would be nothing to look for in the file.
    EXPECT_GT(refused, 0) << "the limit was never reached";
    EXPECT_GT(acknowledged.size(), 0);
    EXPECT_EQ(server.terminate(), 0);
    EXPECT_TRUE(server.errors().contains(QStringLiteral("database"))) << "no log of the failed commits";

    // Every acknowledged run is in the file, read after the server has ended.
    QSet<QString> stored;
    {
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
        file.setDatabaseName(db());
        ASSERT_TRUE(file.open());
        QSqlQuery q(file);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT idem_key FROM runs")));
        while (q.next())
            stored.insert(q.value(0).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("after"));
    // Taken in one direction only: a promised run missing from the file is a loss, while a run in
    // the file that was not acknowledged is no failure here, as the client would simply send it
    // again.
    const QSet<QString> lost = acknowledged - stored;
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << acknowledged.size()
                                << " acknowledged runs are not in the file";
}

TEST_F(ProcessTest, PostsAloneKeepTheLogBoundedAndTheMainFileWhole) {
    Server server(QStringList{QStringLiteral("--db"), db()} + NoLimits);
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("a"));
    const QString copy = dir_.filePath(QStringLiteral("copy.db"));
    constexpr int Posts = 3000;
    // The keys all differ, so each post is a new run, while the times repeat from 5000 to 5499.
    for (int i = 0; i < Posts; ++i) {
        const QString key = QStringLiteral("run-%1").arg(i, 5, 10, QLatin1Char('0'));
        ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(5000 + i % 500, key), token).status, 201);
        // By now 11 runs are in. The copy leaves out the log, where they may still be, so any
        // count from 0 up will do; -1 would mean that even the tables are missing from the main
        // file.
        if (i == 10) {
            // Soon after the start, a copy of the main file alone has the tables.
            ASSERT_TRUE(QFile::copy(db(), copy));
            EXPECT_GE(countIn(copy, QStringLiteral("SELECT COUNT(*) FROM runs")), 0);
            // QFile::copy does not write over an existing file, so the later copy to the same path
            // needs this one gone.
            QFile::remove(copy);
        }
    }
    // The log is checkpointed as it goes (at 1000 pages, about 4 MiB), with no
    // read in between to do it.
    const qint64 wal = QFileInfo(db() + QStringLiteral("-wal")).size();
    // 8 MiB is about twice the size at which a checkpoint is due, which leaves room for growth
    // around it. A missing log file counts as size 0 and passes.
    EXPECT_LT(wal, 8 << 20) << wal << " bytes of log after " << Posts << " posts";
    ASSERT_TRUE(QFile::copy(db(), copy));
    // More than 1500 of the 3000 runs must be in the main file by itself, so the checkpoints
    // really moved them there. The rest may still be in the log.
    EXPECT_GT(countIn(copy, QStringLiteral("SELECT COUNT(*) FROM runs")), Posts / 2);
    EXPECT_EQ(server.terminate(), 0);
}

TEST_F(ProcessTest, ADatabaseOutageIsAnsweredAsOneOnEveryEndpoint) {
    QString whyNot;
    const std::unique_ptr<PgServer> pg = PgServer::start(whyNot);
    // Where no PostgreSQL can be started the test is skipped with the reason, rather than failing
    // on that machine.
    if (!pg)
        GTEST_SKIP() << "no PostgreSQL: " << qPrintable(whyNot);
    Server server({QStringLiteral("--postgres"), pg->conninfo()});
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const QByteArray token = join(client, QStringLiteral("a"));
    ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(5200, QStringLiteral("run-00001")), token).status, 201);
    // What PostgreSQL cannot store is the run's fault, not an outage.
    QByteArray nul = runJson(5200, QStringLiteral("run-00nul"));
    // Puts an escaped NUL character after the version inside the JSON text. That is valid JSON,
    // but PostgreSQL's text type cannot hold the character, so the refusal must be 400 and not the
    // 503 of an outage.
    nul.replace("\"0.8\"", "\"0.8\\u0000\"");
    EXPECT_EQ(client.call("POST", "/api/v1/runs", nul, token).status, 400);

    // The same list is sent during the outage and after it. The run and the player in it are new,
    // and as nothing is stored while the database is down, both can still be created afterwards.
    const struct {
        QByteArray method, target, body, token;
    } requests[] = {
        {"POST", "/api/v1/runs", runJson(5300, QStringLiteral("run-00002")), token},
        {"GET", "/api/v1/me", {}, token},
        {"GET", "/api/v1/me/runs", {}, token},
        {"GET", "/api/v1/ranking", {}, {}},
        {"POST", "/api/v1/players", R"({"name":"b"})", {}},
        {"GET", "/", {}, {}},
        {"GET", "/players/1", {}, {}},
    };
    ASSERT_TRUE(pg->stop());
    // Two rounds, so that the requests are tried again after the loss of the connection has
    // already been met, not just at the moment it is noticed.
    for (int round = 0; round < 2; ++round)
        for (const auto &q : requests) {
            const HttpClient::Reply r = client.call(q.method, q.target, q.body, q.token);
            EXPECT_EQ(r.status, 503) << q.method.constData() << ' ' << q.target.constData() << ": "
                                     << r.body.constData();
            EXPECT_TRUE(r.hasHeader("retry-after")) << q.target.constData();
        }
    ASSERT_TRUE(pg->restart());
    // The first request after the restart reconnects.
    for (const auto &q : requests) {
        // No request is repeated here: the very first one must already succeed, so a client never
        // pays for the reconnection with one more error.
        const HttpClient::Reply r = client.call(q.method, q.target, q.body, q.token);
        EXPECT_TRUE(r.status == 200 || r.status == 201)
            << q.method.constData() << ' ' << q.target.constData() << ": " << r.status << ' ' << r.body.constData();
    }
    EXPECT_EQ(server.terminate(), 0);
    EXPECT_TRUE(server.errors().contains(QStringLiteral("database"))) << "no log of the outage";
}

// The ranking of all time as the API answers it, and the token's own player.
QByteArray rankingOf(HttpClient &client) {
    // The raw bytes are returned, so comparing two of them covers order, values and format at
    // once. All time is asked for so that a change of day between two calls makes no difference.
    return client.call("GET", "/api/v1/ranking?period=all&limit=100").body;
}

TEST_F(ProcessTest, ABackupIsTheWholeDatabaseTakenWhileTheServerRuns) {
    const QString backup = dir_.filePath(QStringLiteral("backup.db"));
    const QStringList admin{QStringLiteral("--db"), db(), QStringLiteral("admin")};
    QByteArray token, before;
    {
        Server server(QStringList{QStringLiteral("--db"), db()} + NoLimits);
        ASSERT_NE(server.port(), 0);
        HttpClient client(server.port());
        token = join(client, QStringLiteral("a"));
        const QByteArray other = join(client, QStringLiteral("b"));
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(client
                          .call("POST", "/api/v1/runs",
                                runJson(5000 + i, QStringLiteral("run-%1").arg(i, 5, 10, QLatin1Char('0'))),
                                i % 2 ? token : other)
                          .status,
                      201);
        // Taken just before the backup, with no post in between, so the restored ranking can be
        // compared with it byte for byte.
        before = rankingOf(client);
        const Finished made = runProgram(admin + QStringList{"backup", backup});
        ASSERT_EQ(made.code, 0) << qPrintable(made.err);
        // What comes after is not in it; the file is not written over.
        ASSERT_EQ(client.call("POST", "/api/v1/runs", runJson(4000, QStringLiteral("run-after")), token).status, 201);
        // Reads the finished backup in a function of its own, so the file is closed again before
        // the second backup is tried on the same path.
        const QByteArray bytes = [&] {
            QFile f(backup);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // The second attempt must fail and leave the first backup as it was. The run of 4000
        // posted meanwhile would be the best of all, so it could not slip in unnoticed.
        const Finished again = runProgram(admin + QStringList{"backup", backup});
        EXPECT_EQ(again.code, 1);
        EXPECT_TRUE(again.err.contains(u"exists")) << qPrintable(again.err);
        QFile f(backup);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        EXPECT_EQ(server.terminate(), 0);
    }
    // The backup file alone, with no log beside it, is a ranking the server serves.
    EXPECT_FALSE(QFile::exists(backup + QStringLiteral("-wal")));
    // The 50 runs from before the backup and not the 51st.
    EXPECT_EQ(countIn(backup, QStringLiteral("SELECT COUNT(*) FROM runs")), 50);
    Server restored({QStringLiteral("--db"), backup});
    ASSERT_NE(restored.port(), 0);
    HttpClient client(restored.port());
    EXPECT_EQ(rankingOf(client), before);
    // The token given out by the first server is accepted here, so a game need not register again
    // after a restore.
    EXPECT_EQ(client.call("GET", "/api/v1/me", {}, token).status, 200);
}

TEST_F(ProcessTest, ACopyToPostgreSQLKeepsEveryRunCodeAndToken) {
    QString whyNot;
    const std::unique_ptr<PgServer> pg = PgServer::start(whyNot);
    if (!pg)
        GTEST_SKIP() << "no PostgreSQL: " << qPrintable(whyNot);
    const QStringList admin{QStringLiteral("--db"), db(), QStringLiteral("admin")};
    {
        // Admin commands do not create a database, so a server is started and ended once for the
        // invite below to have one.
        Server made({QStringLiteral("--db"), db()});
        ASSERT_NE(made.port(), 0);
        EXPECT_EQ(made.terminate(), 0);
    }
    // Four uses: three go to the players below, and the one left over is spent after the copy to
    // show that the count moved with the code.
    const QString code = runProgram(admin + QStringList{"invite", "4"}).out.trimmed();
    QByteArray tokens[3], before, codes;
    {
        Server server(QStringList{QStringLiteral("--db"), db(), QStringLiteral("--invite-only")} + NoLimits);
        ASSERT_NE(server.port(), 0);
        HttpClient client(server.port());
        int key = 0;
        for (int p = 0; p < 3; ++p) {
            tokens[p] = join(client, QStringLiteral("player-%1").arg(p), code);
            // The keys are counted from 1 across all players, 15 in all: player p has times from
            // 4000 + 300p to 4004 + 300p. Run 3 thus has the key run-00003 and the time 4002,
            // which is used again near the end.
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(
                    client
                        .call("POST", "/api/v1/runs",
                              runJson(4000 + 300 * p + i, QStringLiteral("run-%1").arg(++key, 5, 10, QLatin1Char('0'))),
                              tokens[p])
                        .status,
                    201);
        }
        // The ban and the removal come before the ranking and the codes are noted, so both notes
        // describe the state that is copied.
        ASSERT_EQ(runProgram(admin + QStringList{"ban-player", "3"}).code, 0);
        ASSERT_EQ(runProgram(admin + QStringList{"remove-run", "1"}).code, 0); // ids need not be dense
        before = rankingOf(client);
        codes = runProgram(admin + QStringList{"codes"}).out.toUtf8();
        EXPECT_EQ(server.terminate(), 0);
    }
    const Finished copied = runProgram(admin + QStringList{"copy", "--to-postgres", pg->conninfo()});
    // 15 runs were posted and one was removed, hence the 14 in the message. The banned player and
    // their runs are counted too.
    ASSERT_EQ(copied.code, 0) << qPrintable(copied.err);
    EXPECT_TRUE(copied.out.startsWith(QStringLiteral("copied 3 players, 14 runs and 1 codes")))
        << qPrintable(copied.out);
    // Once only: a database that holds a ranking is not added to.
    const Finished twice = runProgram(admin + QStringList{"copy", "--to-postgres", pg->conninfo()});
    EXPECT_EQ(twice.code, 1);
    EXPECT_TRUE(twice.err.contains(u"already")) << qPrintable(twice.err);

    const QStringList pgAdmin{QStringLiteral("--postgres"), pg->conninfo(), QStringLiteral("admin")};
    // The two listings must be identical as text, uses left and dates included.
    EXPECT_EQ(runProgram(pgAdmin + QStringList{"codes"}).out.toUtf8(), codes);
    EXPECT_EQ(runProgram(pgAdmin + QStringList{"players"}).out,
              QStringLiteral("1\tplayer-0\n2\tplayer-1\n3\tplayer-2\tbanned\n"));
    // The backup command does not serve PostgreSQL; it must end with 1 and name pg_dump, the tool
    // that does.
    const Finished backup = runProgram(pgAdmin + QStringList{"backup", dir_.filePath(QStringLiteral("pg.db"))});
    EXPECT_EQ(backup.code, 1);
    EXPECT_TRUE(backup.err.contains(u"pg_dump")) << qPrintable(backup.err);

    Server server(QStringList{QStringLiteral("--postgres"), pg->conninfo(), QStringLiteral("--invite-only")} +
                  NoLimits);
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    EXPECT_EQ(rankingOf(client), before);
    // The games stay registered: each token is its player's, the ban with it.
    for (int p = 0; p < 2; ++p) {
        const HttpClient::Reply me = client.call("GET", "/api/v1/me", {}, tokens[p]);
        ASSERT_EQ(me.status, 200);
        EXPECT_EQ(QJsonDocument::fromJson(me.body).object().value("id").toInt(), p + 1);
    }
    // The third player was banned before the copy. 403 and not 401 shows that the token is known
    // and the ban came along.
    EXPECT_EQ(client.call("GET", "/api/v1/me", {}, tokens[2]).status, 403);
    // New players and runs are numbered after the copied ones; the code has its last use.
    const QJsonObject body{{"name", "newcomer"}, {"invite", code}};
    const HttpClient::Reply joined = client.call("POST", "/api/v1/players", QJsonDocument(body).toJson());
    ASSERT_EQ(joined.status, 201) << joined.body.constData();
    // The copied players have the numbers 1 to 3. Had the numbering not been moved on, the new
    // player would collide with one of them.
    EXPECT_EQ(QJsonDocument::fromJson(joined.body).object().value("id").toInt(), 4);
    const QJsonObject late{{"name", "late"}, {"invite", code}};
    // The newcomer took the fourth and last use of the code, so on this server, which asks for an
    // invitation, the next one is refused.
    EXPECT_EQ(client.call("POST", "/api/v1/players", QJsonDocument(late).toJson()).status, 403);
    const HttpClient::Reply run =
        client.call("POST", "/api/v1/runs", runJson(3900, QStringLiteral("run-new01")), tokens[0]);
    ASSERT_EQ(run.status, 201) << run.body.constData();
    // One past the highest copied number, 15. The 14 runs copied do not give this number, because
    // run 1 was removed and left a gap.
    EXPECT_EQ(QJsonDocument::fromJson(run.body).object().value("id").toInt(), 16);
    // A key used before the move is still known (here with another moment, so another run).
    EXPECT_EQ(client.call("POST", "/api/v1/runs", runJson(4002, QStringLiteral("run-00003")), tokens[0]).status, 409);
    EXPECT_EQ(server.terminate(), 0);
    // A start on a database made before says nothing but the requests.
    EXPECT_FALSE(server.errors().contains(QStringLiteral("NOTICE"))) << qPrintable(server.errors());
}

// Headless Chromium, as the tests may run it: its own profile, no network
// services, and no sandbox for root, which it refuses to sandbox.
QStringList chromiumArgs(const QTemporaryDir &profile) {
    // The profile directory belongs to the caller and must exist as long as the browser runs.
    // Hidden scrollbars keep them out of the screenshots.
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--hide-scrollbars"),
                     QStringLiteral("--user-data-dir=") + profile.path()};
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    return args;
}

// Returns what the browser prints, such as the page for --dump-dom. After 60 s it is killed and
// the result is empty, so the checks on the text or the picture fail instead of waiting for ever.
QByteArray runChromium(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("chromium"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

// A class's heading and how to join, as a teacher writes them on the command line.
const QString ClassTitle = QStringLiteral("令和8年度 第3学年2組 タイピング大会 〜目指せ全員10秒切り〜");
// The angle brackets at the end are part of the text: they have to reach the reader as characters
// and not be taken for a tag.
const QString HowToJoin = QStringLiteral("ゲームの ﾗﾝｷﾝｸﾞ → オンラインランキング で、アドレスに "
                                         "http://192.168.10.5:8080/ と入れて登録してください。<先生より>");

TEST_F(ProcessTest, ThePageShowsTheTitleAndHowToJoinGivenToTheProgram) {
    // Under systemd there is no locale: the arguments are still UTF-8.
    const QByteArray locale = qgetenv("LC_ALL");
    // Set just for the start of the server, which inherits it, and put back afterwards. A variable
    // that was unset comes back empty, which POSIX treats as unset.
    qputenv("LC_ALL", "C");
    // The title gets two traps at its end: a tag that must be escaped, and %1, which QString::arg
    // would replace if the title were put into a template before other values.
    Server server({QStringLiteral("--db"), db(), QStringLiteral("--title"), ClassTitle + QStringLiteral(" <i>%1"),
                   QStringLiteral("--how-to-join"), HowToJoin, QStringLiteral("--invite-only")});
    qputenv("LC_ALL", locale);
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    const HttpClient::Reply page = client.call("GET", "/");
    ASSERT_EQ(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    EXPECT_TRUE(html.contains(QStringLiteral("<title>") + ClassTitle + QStringLiteral(" &lt;i&gt;%1</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>") + ClassTitle + QStringLiteral(" &lt;i&gt;%1</h1>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<p class=\"join\">") + HowToJoin.toHtmlEscaped() + QStringLiteral("</p>")))
        << qPrintable(html.left(1500));
    // Says that joining needs an invitation code, which belongs on the page because the server was
    // started with --invite-only.
    EXPECT_TRUE(html.contains(QStringLiteral("参加には招待コードが必要です。")));
    // The escaped forms were found above; these two make sure that the raw ones do not appear
    // elsewhere on the page.
    EXPECT_FALSE(html.contains(QStringLiteral("<i>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<先生より>")));
    const Finished help = runProgram({"--help"});
    for (const char *option : {"--title <TEXT>", "--how-to-join <TEXT>"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << qPrintable(help.out);
}

TEST_F(ProcessTest, ThePageInABrowser) {
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "no chromium (Debian package chromium)";
    Server server({QStringLiteral("--db"), db(), QStringLiteral("--title"), ClassTitle, QStringLiteral("--how-to-join"),
                   HowToJoin});
    ASSERT_NE(server.port(), 0);
    HttpClient client(server.port());
    // Listed from the fastest to the slowest and joined in that order, so the first is player 1.
    // The second name is markup, to see what a real browser makes of it.
    const struct {
        const char *name;
        int32_t time;
        int32_t miss;
    } players[] = {{"さくら", 4321, 0}, {"<b>Bob</b>", 5678, 2}, {"たかし", 6543, 1}};
    int key = 0;
    for (const auto &p : players) {
        const QByteArray token = join(client, QString::fromUtf8(p.name));
        ASSERT_EQ(client
                      .call("POST", "/api/v1/runs",
                            runJson(p.time, QStringLiteral("run-%1").arg(++key, 5, 10, QLatin1Char('0')), p.miss),
                            token)
                      .status,
                  201);
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/?period=today").arg(server.port());

    QTemporaryDir profile;
    // --dump-dom prints the document after the browser has parsed it. A name taken as markup would
    // show up as an element, while one kept as text is written with its brackets escaped.
    const QString dom = QString::fromUtf8(runChromium(chromiumArgs(profile) << QStringLiteral("--dump-dom") << url));
    ASSERT_TRUE(dom.contains(QStringLiteral("<table id=\"ranking\""))) << qPrintable(dom.left(2000));
    // The rows as the browser built them, best first, the hostile name as text.
    static const QRegularExpression row(QStringLiteral("<tr><td class=\"n\">(\\d+)</td><td><a href=\"/players/\\d+\">"
                                                       "([^<]*)</a></td><td class=\"n\">([0-9.]+)</td>"));
    QStringList rows;
    for (auto it = row.globalMatch(dom); it.hasNext();) {
        const auto m = it.next();
        rows << m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3);
    }
    // Place, name and seconds of each row. The name's pattern allows no "<", so a row with a real
    // element inside the name would not match and would be missing here.
    EXPECT_EQ(rows.join(u'|'), QStringLiteral("1 さくら 4.321|2 &lt;b&gt;Bob&lt;/b&gt; 5.678|3 たかし 6.543"));
    // One drawing for each of the three players.
    EXPECT_EQ(dom.count(QStringLiteral("<svg")), 3);
    EXPECT_TRUE(dom.contains(QStringLiteral("<h1>") + ClassTitle + QStringLiteral("</h1>")));
    EXPECT_TRUE(
        dom.contains(QStringLiteral("<p class=\"join\">") + HowToJoin.toHtmlEscaped() + QStringLiteral("</p>")));

    // Screenshots at a phone's width and a desktop's, at that width: the bars
    // are drawn in the graph's colours for good and weak keys.
    const QString outDir = QStringLiteral(QUIB_SCREENSHOT_DIR);
    QDir().mkpath(outDir);
    for (const auto &[name, width, height] :
         {std::tuple{"ranking-phone.png", 390, 844}, std::tuple{"ranking-desktop.png", 1280, 800}}) {
        const QString png = outDir + u'/' + QString::fromLatin1(name);
        // A picture from an earlier run would otherwise be examined if the browser failed to make
        // a new one.
        QFile::remove(png);
        QTemporaryDir shotProfile;
        runChromium(chromiumArgs(shotProfile) << QStringLiteral("--window-size=%1,%2").arg(width).arg(height)
                                              << QStringLiteral("--screenshot=") + png << url);
        QImage image(png);
        ASSERT_FALSE(image.isNull()) << qPrintable(png);
        EXPECT_EQ(image.width(), width);
        int blue = 0, red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Counts pixels that are exactly pure blue or pure red; the comparison adds 1 or
                // 0. Blended edge pixels do not count, and more than 100 of each are asked for, so
                // a few stray ones are not enough.
                blue += image.pixel(x, y) == qRgb(0, 0, 255);
                red += image.pixel(x, y) == qRgb(255, 0, 0);
            }
        EXPECT_GT(blue, 100) << name;
        EXPECT_GT(red, 100) << name;
    }
    const QString playerPage = QString::fromUtf8(
        runChromium(chromiumArgs(profile) << QStringLiteral("--dump-dom")
                                          << QStringLiteral("http://127.0.0.1:%1/players/1").arg(server.port())));
    EXPECT_TRUE(playerPage.contains(QStringLiteral("<h1>さくら</h1>")));
    EXPECT_TRUE(playerPage.contains(QStringLiteral("記録の推移")));
}

} // namespace

// The application object is made before any test runs, since Qt finds its plugins, the SQL drivers
// among them, through it and its sockets and processes expect one. It stays alive until the last
// test has ended.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
