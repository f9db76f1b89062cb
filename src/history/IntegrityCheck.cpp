#include "IntegrityCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace historydb {

namespace {

int stopRequested(void *stop) {
    return static_cast<const std::atomic<bool> *>(stop)->load() ? 1 : 0;
}

} // namespace

IntegrityCheck::IntegrityCheck(QString path, bool frozen, Done done) {
    thread_ = std::thread([this, path = std::move(path), frozen, done = std::move(done)] {
        QString finding;
        const Result result = check(path, frozen, &finding, &stop_);
        done(result, finding);
    });
}

IntegrityCheck::~IntegrityCheck() {
    stop_ = true;
    thread_.join();
}

IntegrityCheck::Result IntegrityCheck::check(const QString &path, bool frozen, QString *finding,
                                             const std::atomic<bool> *stop) {
    // A connection that only reads never folds the log into the file, and with an
    // index beside it writes not even that; the game's own connection stays open
    // meanwhile, so the last to close is still the game's.
    QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const bool journal =
        QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm"));
    if (frozen && journal)
        return Result::Unknown; // another program may be writing it: a read of the file alone could catch it halfway
    if (frozen)
        uri += QStringLiteral("?immutable=1");
    else if (QFileInfo::exists(path + QStringLiteral("-shm")))
        uri += QStringLiteral("?mode=ro&readonly_shm=1");
    else
        return Result::Unknown; // no index: the file is not open as a history now
    sqlite3 *db = nullptr;
    const QByteArray name = uri.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Result::Unknown;
    }
    sqlite3_busy_timeout(db, 3000);
    // Each page is read once, so a cache only adds to the program's peak memory:
    // SQLite's default of 2 MB fills on a long history.
    // What the statement meets (a lock, damage) the check meets again below.
    sqlite3_exec(db, "PRAGMA cache_size = 64", nullptr, nullptr, nullptr);
    if (stop)
        sqlite3_progress_handler(db, 1000, stopRequested, const_cast<std::atomic<bool> *>(stop));
    Result result = Result::Unknown;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            const QString answer = QString::fromUtf8(text ? text : "");
            result = answer == QLatin1String("ok") ? Result::Whole : Result::Damaged;
            if (result == Result::Damaged)
                *finding = answer;
        } else if ((step & 0xff) == SQLITE_CORRUPT || (step & 0xff) == SQLITE_NOTADB) {
            result = Result::Damaged;
            *finding = QString::fromUtf8(sqlite3_errmsg(db));
        }
    } else {
        const int code = sqlite3_errcode(db) & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
            result = Result::Damaged;
            *finding = QString::fromUtf8(sqlite3_errmsg(db));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

} // namespace historydb
