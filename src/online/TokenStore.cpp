#include "TokenStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace online {

namespace {

const QString Service = QStringLiteral("Quib ranking server");
constexpr qint64 MaxFile = 4096;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file holds the account on its first line and the token on its second.
QByteArray fileBytes(const QString &account, const QByteArray &token) {
    return account.toUtf8() + '\n' + token + '\n';
}

} // namespace

TokenStore::TokenStore(QString folder) : folder_(std::move(folder)) {}

QString TokenStore::filePath() const {
    return QDir(folder_).filePath(FileName);
}

bool TokenStore::secretStoreRuns() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const char *name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"})
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)))
            return true;
    return false;
}

QByteArray TokenStore::readFile(const QString &account, QString *problem) const {
    const QByteArray path = QFile::encodeName(filePath());
    // O_NOFOLLOW: a link planted in place of the file is not read through.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT && problem)
            *problem =
                QCoreApplication::translate("online", "トークンのファイル（%1）を読めませんでした。").arg(FileName) +
                QLatin1Char('\n') + errnoText(errno);
        return {};
    }
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
        st.st_size > MaxFile) {
        ::close(fd);
        if (problem)
            *problem =
                QCoreApplication::translate(
                    "online", "トークンのファイル（%1）は、ほかの人も読めるか、自分のものではないため使いません。")
                    .arg(FileName);
        return {};
    }
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2 || QString::fromUtf8(lines[0]) != account)
        return {};
    return lines[1].trimmed();
}

bool TokenStore::writeFile(const QString &account, const QByteArray &token, QString *problem) const {
    const auto fail = [&](int error) {
        if (problem)
            *problem =
                QCoreApplication::translate("online", "トークンのファイル（%1）を書けませんでした。").arg(FileName) +
                QLatin1Char('\n') + errnoText(error);
        return false;
    };
    // A new file of the player's alone (O_EXCL: never one made by someone else, never
    // through a link), then renamed over the old one, which replaces a link itself.
    QByteArray temp;
    int fd = -1;
    for (int i = 0; i < 8 && fd < 0; ++i) {
        temp = QFile::encodeName(filePath()) + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    const QByteArray bytes = fileBytes(account, token);
    qsizetype put = 0;
    int error = 0;
    while (put < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + put, static_cast<size_t>(bytes.size() - put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else
            put += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(filePath()).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return fail(error);
    }
    return true;
}

void TokenStore::removeFile(const QString &account) const {
    if (!readFile(account, nullptr).isEmpty())
        ::unlink(QFile::encodeName(filePath()).constData());
}

void TokenStore::read(const QString &account, ReadDone done) const {
    QString problem;
    const QByteArray fromFile = readFile(account, &problem);
    if (!fromFile.isEmpty() || !problem.isEmpty() || !secretStoreRuns()) {
        done(fromFile, problem);
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(account);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *j) {
        auto *read = static_cast<QKeychain::ReadPasswordJob *>(j);
        if (read->error() == QKeychain::NoError)
            done(read->binaryData(), QString());
        else if (read->error() == QKeychain::EntryNotFound)
            done({}, QString());
        else
            done({}, QCoreApplication::translate("online",
                                                 "デスクトップのパスワード保管庫からトークンを読めませんでした。") +
                         QLatin1Char('\n') + read->errorString());
    });
    job->start();
}

void TokenStore::write(const QString &account, const QByteArray &token, WriteDone done) const {
    if (!secretStoreRuns()) {
        QString problem;
        const bool ok = writeFile(account, token, &problem);
        done(ok, Where::File, problem);
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(Service);
    job->setKey(account);
    job->setBinaryData(token);
    job->setAutoDelete(true);
    const TokenStore self = *this;
    QObject::connect(job, &QKeychain::Job::finished, [self, account, token, done](QKeychain::Job *j) {
        if (j->error() == QKeychain::NoError) {
            self.removeFile(account);
            done(true, Where::SecretStore, QString());
            return;
        }
        // A store that is there but refuses (locked, dismissed): the file instead.
        QString problem;
        const bool ok = self.writeFile(account, token, &problem);
        done(ok, Where::File, problem);
    });
    job->start();
}

void TokenStore::remove(const QString &account) const {
    removeFile(account);
    if (!secretStoreRuns())
        return;
    auto *job = new QKeychain::DeletePasswordJob(Service);
    job->setKey(account);
    job->setAutoDelete(true);
    job->start();
}

} // namespace online
