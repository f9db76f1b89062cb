// The store's queue of posts to a ranking server (the table outbox).
#include "HistoryStore.h"
#include "HistoryStoreParts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace historydb {

namespace {

constexpr int QueueSchema = 4;

enum PostState { Waiting = 0, Posted = 1, Rejected = 2 };

} // namespace

NextPost HistoryStore::nextPost() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return {};
    if (version_ < QueueSchema)
        return {NextPost::Found::NoneWaits, {}};
    std::optional<QSqlQuery> q =
        select(QStringLiteral("SELECT run, key, body FROM outbox WHERE state = 0 ORDER BY run LIMIT 1"));
    if (!q)
        return {};
    if (!q->next())
        return {NextPost::Found::NoneWaits, {}};
    return {NextPost::Found::Post, {q->value(0).toLongLong(), q->value(1).toString(), q->value(2).toByteArray()}};
}

namespace {

bool setState(QSqlDatabase &db, const QString &key, PostState state, const QString &reason, QSqlError *error) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE outbox SET state = ?, reason = ? WHERE key = ? AND state = 0"));
    q.addBindValue(int{state});
    q.addBindValue(reason.isEmpty() ? QVariant() : QVariant(reason));
    q.addBindValue(key);
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

} // namespace

bool HistoryStore::markPosted(const QString &key) {
    if (state_ != State::Open || damaged_ || version_ < QueueSchema)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlError error;
    return setState(db, key, Posted, QString(), &error) || failOnError(whatWrite(), error);
}

bool HistoryStore::markRejected(const QString &key, const QString &reason) {
    if (state_ != State::Open || damaged_ || version_ < QueueSchema)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlError error;
    return setState(db, key, Rejected, reason, &error) || failOnError(whatWrite(), error);
}

std::optional<QueueCounts> HistoryStore::queueCounts() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    QueueCounts counts;
    if (version_ < QueueSchema)
        return counts;
    std::optional<QSqlQuery> q = select(QStringLiteral("SELECT state, count(*) FROM outbox GROUP BY state"));
    if (!q)
        return std::nullopt;
    while (q->next()) {
        const int n = q->value(1).toInt();
        switch (q->value(0).toInt()) {
        case Waiting:
            counts.waiting = n;
            break;
        case Posted:
            counts.posted = n;
            break;
        case Rejected:
            counts.rejected = n;
            break;
        default:
            break;
        }
    }
    q->finish();
    if (counts.rejected > 0) {
        if (!q->exec(QStringLiteral("SELECT reason FROM outbox WHERE state = 2 ORDER BY run DESC LIMIT 1")) ||
            !q->next()) {
            failOnError(whatRead(), q->lastError());
            return std::nullopt;
        }
        counts.lastRejection = q->value(0).toString();
    }
    return counts;
}

} // namespace historydb
