// The store itself: its connection's life, the one message about a failure, the
// writes of a run and its rank, and moving a damaged file aside.
#include "HistoryStore.h"
#include "HistoryStoreParts.h"

#include "Directory.h"
#include "FileErrorText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace historydb {

using history::LetterCount;
using history::Miss;

// SQLite's extended codes keep the primary code in their low byte, so 517 & 0xff gives 5. An error
// with no numeric code gives -1, which is no SQLite code and so falls to the default reason.
int primaryCode(const QSqlError &error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

bool isLock(const QSqlError &error) {
    const int code = primaryCode(error);
    return code == SqliteBusy || code == SqliteLocked;
}

bool isDamage(const QSqlError &error) {
    const int code = primaryCode(error);
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

// Wraps a bare code in a QSqlError so that both overloads share one switch; its texts are empty,
// so only the number would show in the default message.
QString reasonFor(int code) {
    return reasonFor(QSqlError(QString(), QString(), QSqlError::StatementError, QString::number(code)));
}

QString reasonFor(const QSqlError &error) {
    switch (primaryCode(error)) {
    case SqliteBusy:
    case SqliteLocked:
        return QCoreApplication::translate(
            "history", "ほかのプログラム（別に起動した Quib など）が使用中で、待っても書き込めませんでした。");
    case SqliteReadOnly:
        return QCoreApplication::translate("history", "読み取り専用のため、書き込めません。");
    case SqliteIoError:
        return fileio::describeError(EIO);
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return QCoreApplication::translate("history", "データベースのファイルではないか、壊れています。");
    case SqliteFull:
        return fileio::describeError(ENOSPC);
    case SqliteCantOpen:
        return QCoreApplication::translate("history", "ファイルを開けません。");
    case SqlitePermission:
    case SqliteAuth:
        return fileio::describeError(EACCES);
    default:
        // Shows the full native code, not the primary one used for the switch, as it says more
        // about a failure with no text of its own.
        return QCoreApplication::translate("history", "データベースのエラー %1（%2）")
            .arg(error.nativeErrorCode(), error.databaseText());
    }
}

QString whatOpen() {
    return QCoreApplication::translate("history", "この履歴ファイルを開けませんでした。記録の履歴なしで続けます。");
}
QString whatWrite() {
    return QCoreApplication::translate("history", "この履歴ファイルに記録を残せませんでした。");
}
QString whatRead() {
    return QCoreApplication::translate("history", "この履歴ファイルを読み込めませんでした。");
}

namespace {

// UTC in a fixed-width form, so that comparing the texts compares the times, whatever zone each
// run was made in.
QString momentText(const QDateTime &moment) {
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

// Moves `from` to `to` unless `to` exists; never replaces a file.
int renameNoReplace(const QString &from, const QString &to) {
    // The encoded names are held in locals because the pointers passed to the system calls are
    // valid only as long as these arrays live.
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors lead to the second way. Any other, such as EEXIST for a taken name, is
    // the answer itself and goes back to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a new link fails on an existing name just as well.
    if (::link(f.constData(), t.constData()) != 0)
        return errno;
    ::unlink(f.constData());
    return 0;
}

// Qt keeps connections by name for the whole program, so each store needs a name of its own;
// atomic because stores may be made on different threads.
std::atomic<unsigned> connectionCount{0};

} // namespace

HistoryStore::HistoryStore(QString path, int busyTimeoutMs)
    : path_(std::move(path)), connection_(QStringLiteral("quib-history-%1").arg(connectionCount++)),
      busyTimeoutMs_(busyTimeoutMs) {}

HistoryStore::~HistoryStore() {
    close();
}

// Does nothing the second time, so the destructor may follow an earlier close. It leaves state_
// alone: failWith() and moveAside() set it themselves.
void HistoryStore::close() {
    if (QSqlDatabase::contains(connection_)) {
        {
            // The handle must be gone before removeDatabase(), which otherwise finds the
            // connection still in use; hence the inner scope. The false keeps database() from
            // opening a closed connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    // Only once the connection is gone: a store that then finds itself alone
    // looks at the index through a descriptor of its own.
    if (claimed_) {
        // openFiles counts the stores per file and is shared between them, so it is touched only
        // under the mutex. With two stores on a file the first close takes the count from 2 to 1,
        // and the second removes the entry.
        const std::lock_guard lock(openFilesMutex);
        if (const auto it = openFiles.find(claimKey()); it != openFiles.end() && --it->second == 0)
            openFiles.erase(it);
        claimed_ = false;
    }
}

// Keeps the first failure only: a later one is dropped while a message waits or once one has been
// told. An empty `file` means the database itself.
void HistoryStore::fail(const QString &what, const QString &reason, const QString &file) {
    if (problem_.isEmpty() && !told_)
        problem_ = fileio::fileProblem(file.isEmpty() ? path_ : file, what, reason);
}

std::optional<QSqlQuery> HistoryStore::select(const QString &sql) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Must be set before the query runs; rows are then not cached, which matters when every run is
    // read.
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        failOnError(whatRead(), q.lastError());
        return std::nullopt;
    }
    return q;
}

// Returns false so that a caller can return it directly. damaged_ stays set once found, while
// locked_ describes just the latest failure.
bool HistoryStore::failOnError(const QString &what, const QSqlError &error) {
    if (isDamage(error))
        damaged_ = true;
    locked_ = isLock(error);
    fail(what, reasonFor(error));
    return false;
}

void HistoryStore::markDamaged(const QString &detail) {
    if (damaged_)
        return;
    damaged_ = true;
    // The damage is news even when an earlier problem was told.
    told_ = false;
    // Cleared along with told_, since fail() would otherwise keep the earlier message and drop
    // this one.
    problem_.clear();
    fail(QCoreApplication::translate("history", "この履歴ファイルは壊れています。"),
         reasonFor(SqliteCorrupt) + (detail.isEmpty() ? QString() : QStringLiteral("\n") + detail));
}

void HistoryStore::forgetProblem() {
    if (!told_)
        problem_.clear();
}

QString HistoryStore::takeProblem() {
    if (told_)
        return QString();
    // Stays false when there was nothing to tell, so that the next failure is still reported. The
    // text is kept after being taken, for problem().
    told_ = !problem_.isEmpty();
    return problem_;
}

void HistoryStore::failWith(const QString &problem, bool damaged) {
    close();
    state_ = State::Failed;
    locked_ = false;
    damaged_ = damaged;
    problem_ = problem;
    told_ = false;
}

std::optional<qint64> HistoryStore::append(const FinishedRun &run, const RankingTable &ranking) {
    // The result is not used: open() is also true for a store that can only be read, so the state
    // is checked instead.
    open(ranking);
    // Nothing goes into a file known to be damaged: it would be lost with the file.
    if (state_ != State::Open || damaged_)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // Five values, then one per letter, then ghost and factor; the binds below must follow this
    // order. rank and name stay NULL until setRank(), and imported takes its default of 0.
    q.prepare(QStringLiteral("INSERT INTO runs (record, moment, date_text, time, miss, %1, ghost, factor) "
                             "VALUES (?, ?, ?, ?, ?%2, ?, ?)")
                  .arg(lapColumns(), QStringLiteral(", ?").repeated(LetterCount)));
    const TRankRecord &r = run.record;
    q.addBindValue(r.toBytes());
    q.addBindValue(momentText(run.moment));
    q.addBindValue(r.dateText());
    q.addBindValue(r.Time);
    q.addBindValue(r.Miss);
    for (const int32_t lap : r.Lap)
        q.addBindValue(lap);
    q.addBindValue(run.ghost ? 1 : 0);
    q.addBindValue(run.factor);
    // One transaction: the run and its misses are in whole or not at all.
    const auto rollBack = [&](const QSqlError &error) {
        // Run on a query of its own with its result ignored: SQLite may already have rolled back
        // by itself, and the error worth telling is the one that led here.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        failOnError(whatWrite(), error);
        return std::nullopt;
    };
    QSqlQuery begin(db);
    // Takes the write lock now, so any wait for another program happens before the first insert. A
    // failure here leaves no transaction to roll back.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        failOnError(whatWrite(), begin.lastError());
        return std::nullopt;
    }
    if (!q.exec())
        return rollBack(q.lastError());
    const qint64 id = q.lastInsertId().toLongLong();
    if (!run.misses.empty()) {
        QSqlQuery m(db);
        m.prepare(QStringLiteral("INSERT INTO misses (run, seq, due, typed, at_ms) VALUES (?, ?, ?, ?, ?)"));
        // seq is the place in the typed order, from 0: three misses get 0, 1 and 2. With the run's
        // id it forms the primary key.
        for (size_t i = 0; i < run.misses.size(); ++i) {
            const Miss &miss = run.misses[i];
            m.addBindValue(id);
            m.addBindValue(static_cast<qint64>(i));
            m.addBindValue(int{miss.due});
            m.addBindValue(int{miss.typed});
            m.addBindValue(miss.at);
            if (!m.exec())
                return rollBack(m.lastError());
        }
    }
    // The row starts in state 0, waiting. The key is unique in the table, so a repeated one fails
    // here and takes the run back out too.
    if (run.posting) {
        QSqlQuery p(db);
        p.prepare(QStringLiteral("INSERT INTO outbox (run, key, body) VALUES (?, ?, ?)"));
        p.addBindValue(id);
        p.addBindValue(run.posting->key);
        p.addBindValue(run.posting->body);
        if (!p.exec())
            return rollBack(p.lastError());
    }
    // A COMMIT that fails can leave the transaction open, so it is rolled back like any other
    // step.
    if (!begin.exec(QStringLiteral("COMMIT")))
        return rollBack(begin.lastError());
    return id;
}

bool HistoryStore::setRank(qint64 id, int rank, const TRankRecord &entry) {
    // Cleared first, so that a refusal because of the store's state is not taken for a lock left
    // from an earlier call.
    locked_ = false;
    if (state_ != State::Open || damaged_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // Time, miss and lap columns keep what append() wrote. A single statement is its own
    // transaction, so no BEGIN is needed.
    q.prepare(QStringLiteral("UPDATE runs SET rank = ?, name = ?, record = ?, date_text = ? WHERE id = ?"));
    q.addBindValue(rank);
    q.addBindValue(entry.name());
    q.addBindValue(entry.toBytes());
    q.addBindValue(entry.dateText());
    q.addBindValue(id);
    if (!q.exec())
        return failOnError(whatWrite(), q.lastError());
    // An id not in the file changes no row: the result is false, but no problem is kept.
    return q.numRowsAffected() == 1;
}

std::optional<QString> HistoryStore::moveAside(const RankingTable &ranking) {
    close();
    // The journal belongs to the moved file and follows it under the matching
    // names, so a name is taken only when it is free for all three.
    const auto taken = [](const QString &name) {
        // lstat does not follow links, so a link that points nowhere still counts as a taken name.
        struct stat st {};
        return ::lstat(QFile::encodeName(name).constData(), &st) == 0;
    };
    QString aside = path_ + QStringLiteral(".bak");
    // If .bak is taken, .bak2 is tried; if only .bak2-wal exists, that rules out .bak2 as well and
    // .bak3 is next.
    for (int n = 2; taken(aside) || taken(aside + QStringLiteral("-wal")) || taken(aside + QStringLiteral("-shm")); ++n)
        aside = path_ + QStringLiteral(".bak%1").arg(n);
    // A name found free may be taken by now; the move then fails with an error and replaces
    // nothing.
    if (const int error = renameNoReplace(path_, aside); error != 0) {
        told_ = false;
        problem_.clear();
        fail(QCoreApplication::translate("history", "この履歴ファイルを「%1」に移せませんでした。")
                 .arg(QFileInfo(aside).fileName()),
             fileio::describeError(error));
        state_ = State::Failed;
        return std::nullopt;
    }
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString from = path_ + QLatin1String(suffix);
        if (taken(from))
            renameNoReplace(from, aside + QLatin1String(suffix));
    }
    // Back to a store never opened: open() leaves a failed one alone, append() refuses a damaged
    // one, and a version of 0 stands for an empty file.
    state_ = State::Closed;
    damaged_ = false;
    told_ = false;
    problem_.clear();
    version_ = 0;
    open(ranking);
    // Given even if the new database could not be made, since the old file has moved by then;
    // state() tells how the open went.
    return aside;
}

} // namespace historydb
