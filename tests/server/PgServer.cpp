#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString Bin = QStringLiteral("/usr/lib/postgresql/15/bin");

} // namespace

std::unique_ptr<PgServer> PgServer::start(QString &whyNot) {
    if (!QFile::exists(Bin + QStringLiteral("/initdb")) || !QFile::exists(Bin + QStringLiteral("/pg_ctl"))) {
        whyNot = QStringLiteral("PostgreSQL 15 is not installed (Debian package postgresql-15)");
        return nullptr;
    }
    std::unique_ptr<PgServer> pg(new PgServer);
    pg->bin_ = Bin;
    if (!pg->dir_.isValid()) {
        whyNot = QStringLiteral("no scratch directory");
        return nullptr;
    }
    // PostgreSQL refuses to run as root.
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(QFile::encodeName(pg->dir_.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            whyNot = QStringLiteral("cannot hand the scratch directory to user nobody");
            return nullptr;
        }
        pg->asNobody_ = true;
    }
    QString out;
    if (!pg->run({QStringLiteral("initdb"), QStringLiteral("-D"), pg->dir_.filePath(QStringLiteral("data")),
                  QStringLiteral("-U"), QStringLiteral("quib"), QStringLiteral("--auth=trust"),
                  QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C")},
                 &out)) {
        whyNot = QStringLiteral("initdb failed: ") + out;
        return nullptr;
    }
    if (!pg->restart()) {
        whyNot = QStringLiteral("pg_ctl start failed: ") + QString::fromUtf8([&] {
                     QFile log(pg->dir_.filePath(QStringLiteral("log")));
                     return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
                 }());
        return nullptr;
    }
    if (!pg->run({QStringLiteral("createdb"), QStringLiteral("-h"), pg->dir_.path(), QStringLiteral("-U"),
                  QStringLiteral("quib"), QStringLiteral("ranking")},
                 &out)) {
        whyNot = QStringLiteral("createdb failed: ") + out;
        return nullptr;
    }
    return pg;
}

PgServer::~PgServer() {
    if (running_)
        stop();
}

bool PgServer::run(const QStringList &args, QString *output) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = args;
    command[0] = bin_ + u'/' + command[0];
    if (asNobody_)
        command = QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + command;
    p.setWorkingDirectory(dir_.path());
    p.start(asNobody_ ? QStringLiteral("runuser") : command.takeFirst(), command);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && p.state() != QProcess::NotRunning)
        p.kill();
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return ok;
}

QString PgServer::conninfo() const {
    return QStringLiteral("host=%1 port=5432 dbname=ranking user=quib").arg(dir_.path());
}

bool PgServer::stop() {
    running_ = !run({QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
                     QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !running_;
}

bool PgServer::restart() {
    if (running_ && !stop())
        return false;
    running_ =
        run({QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
             QStringLiteral("-l"), dir_.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-o"),
             QStringLiteral("-c listen_addresses='' -k %1 -p 5432 -c fsync=off").arg(dir_.path()),
             QStringLiteral("start")});
    return running_;
}

bool PgServer::reset() {
    return run({QStringLiteral("psql"), QStringLiteral("-h"), dir_.path(), QStringLiteral("-U"), QStringLiteral("quib"),
                QStringLiteral("-d"), QStringLiteral("ranking"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public;")});
}
