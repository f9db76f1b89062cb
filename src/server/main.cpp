// quib-ranking: the shared ranking server, and its admin commands.
#include "HttpServer.h"
#include "Names.h"
#include "Service.h"
#include "Store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace server;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void print(FILE *to, const QString &text) {
    std::fputs(qPrintable(text + u'\n'), to);
    std::fflush(to);
}

int fail(const QString &text) {
    print(stderr, QStringLiteral("quib-ranking: ") + text);
    return 1;
}

QString newInviteCode() {
    // No 0/O or 1/I to misread from a board; 10 of 32 letters are 50 bits.
    static const char alphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    QString code;
    for (int i = 0; i < 10; ++i)
        code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]);
    return code;
}

constexpr int HintLength = 4; // of a code, kept to list it by

QString localMinute(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A date (its start) or a moment, in ISO 8601; without an offset, the server's time zone.
std::optional<qint64> momentOf(const QString &text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date.startOfDay().toMSecsSinceEpoch();
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment.toMSecsSinceEpoch();
    return std::nullopt;
}

int listRuns(Store &store, const QStringList &args) {
    qint64 player = 0;
    qint64 since = std::numeric_limits<qint64>::min();
    for (qsizetype i = 1; i < args.size(); i += 2) {
        bool ok = i + 1 < args.size();
        if (ok && args[i] == u"--player") {
            player = args[i + 1].toLongLong(&ok);
            ok = ok && player > 0;
        } else if (ok && args[i] == u"--since") {
            const auto moment = momentOf(args[i + 1]);
            ok = moment.has_value();
            since = moment.value_or(0);
        } else {
            ok = false;
        }
        if (!ok)
            return fail(QStringLiteral("runs [--player ID] [--since DATE]: DATE as 2027-01-04 or 2027-01-04T09:00"));
    }
    const auto runs = store.allRuns(player, since);
    if (!runs)
        return fail(QStringLiteral("the database failed: ") + store.error());
    if (runs->empty())
        print(stdout, QStringLiteral("no runs"));
    for (const Run &r : *runs)
        print(stdout, QStringList{QString::number(r.id), QString::number(r.player), r.name,
                                  QString::number(r.time / 1000.0, 'f', 3), QString::number(r.miss),
                                  localMinute(r.played), r.version}
                          .join(u'\t'));
    return 0;
}

int admin(Store &store, const QStringList &args) {
    const QString command = args.value(0);
    const auto id = [&](int i, bool &ok) { return args.value(i).toLongLong(&ok); };
    bool ok = false;
    const auto report = [](Outcome o, const QString &done) {
        switch (o) {
        case Outcome::Ok:
            print(stdout, done);
            return 0;
        case Outcome::NotFound:
            return fail(QStringLiteral("no such id"));
        case Outcome::Conflict:
            return fail(QStringLiteral("that name is taken"));
        default:
            return fail(QStringLiteral("the database failed"));
        }
    };
    if (command == u"invite" && args.size() <= 2) {
        const int uses = args.size() == 2 ? args[1].toInt(&ok) : (ok = true, 50);
        if (!ok || uses < 1)
            return fail(QStringLiteral("invite [USES]: USES is a number from 1"));
        const QString code = newInviteCode();
        const Outcome o = store.addInvite(Service::hashOf(code.toUtf8()), uses, QDateTime::currentMSecsSinceEpoch(),
                                          code.left(HintLength));
        return report(o, code);
    }
    if (command == u"remove-run" && args.size() == 2 && (id(1, ok), ok))
        return report(store.removeRun(id(1, ok)), QStringLiteral("run removed"));
    if (command == u"remove-player" && args.size() == 2 && (id(1, ok), ok))
        return report(store.removePlayer(id(1, ok)), QStringLiteral("player and their runs removed"));
    if (command == u"ban-player" && args.size() == 2 && (id(1, ok), ok))
        return report(store.banPlayer(id(1, ok), QDateTime::currentMSecsSinceEpoch()),
                      QStringLiteral("player banned: their token is refused and their runs are off the ranking"));
    if (command == u"unban-player" && args.size() == 2 && (id(1, ok), ok))
        return report(store.unbanPlayer(id(1, ok)), QStringLiteral("ban lifted"));
    if (command == u"runs")
        return listRuns(store, args);
    if (command == u"codes" && args.size() == 1) {
        const auto codes = store.invites();
        if (!codes)
            return fail(QStringLiteral("the database failed: ") + store.error());
        if (codes->empty())
            print(stdout, QStringLiteral("no codes"));
        for (const Invite &c : *codes)
            print(stdout, QStringLiteral("%1\t%2 left\t%3")
                              .arg(c.hint.isEmpty() ? QStringLiteral("?") : c.hint + u'…')
                              .arg(c.usesLeft)
                              .arg(localMinute(c.created)));
        return 0;
    }
    if (command == u"revoke-code" && args.size() == 2) {
        const QString code = args[1].trimmed().toUpper();
        const Outcome o =
            store.revokeInvite(Service::hashOf(code.toUtf8()), code.size() == HintLength ? code : QString());
        if (o == Outcome::Conflict)
            return fail(QStringLiteral("several codes start so: give the whole code"));
        if (o == Outcome::NotFound)
            return fail(QStringLiteral("no such code"));
        return report(o, QStringLiteral("code revoked: no one can join with it any more"));
    }
    if (command == u"backup" && args.size() == 2) {
        const Outcome o = store.backup(args[1]);
        if (o != Outcome::Ok)
            return fail(QStringLiteral("no backup: ") + store.error());
        print(stdout, QStringLiteral("backed up to %1").arg(args[1]));
        return 0;
    }
    if (command == u"copy" && args.size() == 3 && args[1] == u"--to-postgres") {
        StoreConfig to;
        to.kind = StoreConfig::PostgreSQL;
        to.conninfo = args[2];
        const std::unique_ptr<Store> target = makeStore(to);
        if (!target->open())
            return fail(QStringLiteral("cannot open the PostgreSQL database: ") + target->error());
        std::array<qint64, 3> counts{};
        if (store.copyTo(*target, counts) != Outcome::Ok)
            return fail(QStringLiteral("nothing copied: ") + store.error());
        print(stdout, QStringLiteral("copied %1 players, %2 runs and %3 codes; start the server with --postgres")
                          .arg(counts[0])
                          .arg(counts[1])
                          .arg(counts[2]));
        return 0;
    }
    if (command == u"rename-player" && args.size() == 3 && (id(1, ok), ok)) {
        // The rules of a name registered through the API, and its key.
        const QString name = args[2].normalized(QString::NormalizationForm_C);
        if (const auto problem = nameProblem(name))
            return fail(problem->reason);
        return report(store.renamePlayer(id(1, ok), name), QStringLiteral("player renamed"));
    }
    if (command == u"players" && args.size() == 1) {
        const auto players = store.players();
        if (!players)
            return fail(QStringLiteral("the database failed: ") + store.error());
        if (players->empty())
            print(stdout, QStringLiteral("no players"));
        for (const Player &p : *players)
            print(stdout, p.banned != 0 ? QStringLiteral("%1\t%2\tbanned").arg(p.id).arg(p.name)
                                        : QStringLiteral("%1\t%2").arg(p.id).arg(p.name));
        return 0;
    }
    return fail(QStringLiteral("admin commands: invite [USES], codes, revoke-code CODE, players, "
                               "rename-player ID NAME, ban-player ID, unban-player ID, remove-player ID, "
                               "runs [--player ID] [--since DATE], remove-run ID, backup FILE, "
                               "copy --to-postgres CONNINFO"));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quib-ranking"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quib's shared ranking server."));
    parser.addHelpOption();
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("The SQLite database file."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption pgOption(QStringLiteral("postgres"),
                                      QStringLiteral("A PostgreSQL connection: \"host=... dbname=... user=...\"."),
                                      QStringLiteral("CONNINFO"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address and port (default 127.0.0.1:8080)."),
                                          QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption inviteOption(QStringLiteral("invite-only"),
                                          QStringLiteral("New players need an invitation code."));
    const QCommandLineOption proxyOption(QStringLiteral("trust-proxy"),
                                         QStringLiteral("Take the client's address from X-Forwarded-For."));
    const QCommandLineOption rateOption(QStringLiteral("requests-per-minute"),
                                        QStringLiteral("Requests per address (0: no limit; default 300)."),
                                        QStringLiteral("N"), QStringLiteral("300"));
    const QCommandLineOption postsOption(QStringLiteral("posts-per-minute"),
                                         QStringLiteral("Runs posted per player (0: no limit; default 30)."),
                                         QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption joinsOption(QStringLiteral("joins-per-hour"),
                                         QStringLiteral("Registrations per address without a valid invitation code "
                                                        "(0: no limit; default 20)."),
                                         QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption perAddressOption(
        QStringLiteral("connections-per-address"),
        QStringLiteral("Connections open at once from one address, of the 1000 in all (0: no limit; default 50; "
                       "not applied with --trust-proxy)."),
        QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption fastestRunOption(
        QStringLiteral("fastest-run"),
        QStringLiteral("Runs faster than this are refused as no player's (default 1000 ms)."), QStringLiteral("MS"),
        QStringLiteral("1000"));
    const QCommandLineOption fastestFirstOption(
        QStringLiteral("fastest-first-lap"),
        QStringLiteral("Runs whose A comes sooner after GO! are refused (default 100 ms)."), QStringLiteral("MS"),
        QStringLiteral("100"));
    const QCommandLineOption titleOption(QStringLiteral("title"),
                                         QStringLiteral("The page's heading, such as the class's name "
                                                        "(default: Quib ランキング)."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption joinTextOption(QStringLiteral("how-to-join"),
                                            QStringLiteral("A short text on the page under the heading: how to "
                                                           "join, such as the address to type into the game."),
                                            QStringLiteral("TEXT"));
    parser.addOptions({dbOption, pgOption, listenOption, inviteOption, proxyOption, rateOption, postsOption,
                       joinsOption, perAddressOption, fastestRunOption, fastestFirstOption, titleOption,
                       joinTextOption});
    parser.addPositionalArgument(QStringLiteral("admin"), QStringLiteral("admin COMMAND: see quib-ranking(8)."));
    // What follows `admin` is the command's own: `runs --player 3`.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.process(app);

    StoreConfig config;
    if (parser.isSet(dbOption) == parser.isSet(pgOption))
        return fail(QStringLiteral("give one of --db FILE and --postgres CONNINFO"));
    if (parser.isSet(dbOption)) {
        config.path = parser.value(dbOption);
    } else {
        config.kind = StoreConfig::PostgreSQL;
        config.conninfo = parser.value(pgOption);
    }
    const QStringList positional = parser.positionalArguments();
    config.mustExist = !positional.isEmpty();
    const std::unique_ptr<Store> store = makeStore(config);
    if (!store->open())
        return fail(QStringLiteral("cannot open the database: ") + store->error());

    if (!positional.isEmpty()) {
        if (positional.first() != u"admin")
            return fail(QStringLiteral("unknown command %1").arg(positional.first()));
        return admin(*store, positional.mid(1));
    }

    ServiceOptions options;
    options.inviteOnly = parser.isSet(inviteOption);
    options.trustProxy = parser.isSet(proxyOption);
    options.title = parser.value(titleOption).trimmed();
    options.howToJoin = parser.value(joinTextOption).trimmed();
    bool ok1 = false, ok2 = false, ok3 = false;
    options.requestsPerMinute = parser.value(rateOption).toInt(&ok1);
    options.postsPerMinute = parser.value(postsOption).toInt(&ok2);
    options.joinsPerHour = parser.value(joinsOption).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || options.requestsPerMinute < 0 || options.postsPerMinute < 0 || options.joinsPerHour < 0)
        return fail(QStringLiteral("the limits are whole numbers from 0"));
    options.fastestRunMs = parser.value(fastestRunOption).toInt(&ok1);
    options.fastestFirstLapMs = parser.value(fastestFirstOption).toInt(&ok2);
    if (!ok1 || !ok2 || options.fastestRunMs < 0 || options.fastestFirstLapMs < 0)
        return fail(QStringLiteral("--fastest-run and --fastest-first-lap are milliseconds from 0"));

    HttpServer::Limits limits;
    limits.maxPerAddress = parser.value(perAddressOption).toInt(&ok1);
    if (!ok1 || limits.maxPerAddress < 0)
        return fail(QStringLiteral("--connections-per-address is a whole number from 0"));
    // Behind a proxy every connection is the proxy's.
    if (options.trustProxy)
        limits.maxPerAddress = 0;

    const QString listen = parser.value(listenOption);
    const qsizetype colon = listen.lastIndexOf(u':');
    bool portOk = false;
    const uint port = listen.mid(colon + 1).toUInt(&portOk);
    QString host = listen.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    const QHostAddress address(host);
    if (colon <= 0 || !portOk || port > 65535 || address.isNull())
        return fail(QStringLiteral("--listen takes ADDRESS:PORT, such as 127.0.0.1:8080 or [::1]:8080"));

    Service service(*store, options, [] { return QDateTime::currentMSecsSinceEpoch(); });
    HttpServer http(service, limits);
    if (!http.listen(address, static_cast<quint16>(port)))
        return fail(QStringLiteral("cannot listen on %1: %2").arg(listen, http.errorString()));

    // SIGTERM (systemd) and SIGINT end the loop, so the database is closed cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return fail(QStringLiteral("socketpair failed"));
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[%1]").arg(address.toString())
                              : address.toString();
    print(stdout, QStringLiteral("quib-ranking: serving http://%1:%2/").arg(shown).arg(http.port()));
    return app.exec();
}
