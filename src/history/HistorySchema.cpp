// The store's schema: its steps from an empty file on, the check that a file is a
// history at all, and the migration that brings an older one forward.
#include "HistoryStore.h"
#include "HistoryStoreParts.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <thread>

namespace historydb {

using history::LetterCount;

std::function<void()> MigrationHook;

namespace {

QString lapColumnDefinitions() {
    QStringList names;
    for (int k = 0; k < LetterCount; ++k)
        names << QStringLiteral("lap_%1 INTEGER NOT NULL").arg(QLatin1Char(static_cast<char>('a' + k)));
    return names.join(QStringLiteral(",\n  "));
}

// The columns of `runs` that this program reads and writes; a table without them
// is not a history.
const QStringList &runColumns() {
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("id"),        QStringLiteral("record"), QStringLiteral("moment"),
                      QStringLiteral("date_text"), QStringLiteral("time"),   QStringLiteral("miss")};
        for (int k = 0; k < LetterCount; ++k)
            c << QStringLiteral("lap_%1").arg(QLatin1Char(static_cast<char>('a' + k)));
        c << QStringLiteral("rank") << QStringLiteral("name") << QStringLiteral("ghost") << QStringLiteral("factor")
          << QStringLiteral("imported");
        return c;
    }();
    return columns;
}

Schema schemaIn(QSqlDatabase &db, const QString &schemaName, int version, QSqlError *error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool read = version == 0
                          ? q.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schemaName))
                          : q.exec(QStringLiteral("SELECT name FROM pragma_table_info('runs', '%1')").arg(schemaName));
    if (!read) {
        *error = q.lastError();
        return Schema::Unread;
    }
    QStringList have;
    int objects = 0;
    while (q.next()) {
        if (version == 0)
            objects = q.value(0).toInt();
        else
            have << q.value(0).toString();
    }
    if (q.lastError().isValid()) {
        *error = q.lastError();
        return Schema::Unread;
    }
    // A file to be made a history must be empty: any table in it is someone else's.
    if (version == 0)
        return objects == 0 ? Schema::Ours : Schema::Foreign;
    return std::all_of(runColumns().cbegin(), runColumns().cend(),
                       [&](const QString &column) { return have.contains(column); })
               ? Schema::Ours
               : Schema::Foreign;
}

// A run a data file can hold as a rank but no player made: the all-zero slot or
// the "未登録" entry of a new table.
bool isPlaceholder(const TRankRecord &r) {
    if (r.Time <= 0)
        return true;
    if (r.Time != DefaultTime || r.Miss != 0)
        return false;
    for (const int32_t lap : r.Lap)
        if (lap != DefaultLap)
            return false;
    return true;
}

} // namespace

QString lapColumns() {
    QStringList names;
    for (int k = 0; k < LetterCount; ++k)
        names << QStringLiteral("lap_%1").arg(QLatin1Char(static_cast<char>('a' + k)));
    return names.join(QStringLiteral(", "));
}

QString notAHistory() {
    return QCoreApplication::translate("history",
                                       "Quib の記録の履歴ではないデータベースです。このファイルは変更しません。");
}

Schema schemaOf(QSqlDatabase &db, const QString &schemaName, int *version, QSqlError *error) {
    const Schema found = schemaIn(db, schemaName, *version, error);
    if (found != Schema::Foreign || *version != 0)
        return found;
    const std::optional<int> now = userVersion(db, schemaName, error);
    if (!now)
        return Schema::Unread;
    if (*now == 0)
        return Schema::Foreign;
    *version = *now;
    return schemaIn(db, schemaName, *now, error);
}

std::optional<int> userVersion(QSqlDatabase &db, const QString &schemaName, QSqlError *error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA %1.user_version").arg(schemaName)) || !q.next()) {
        *error = q.lastError();
        return std::nullopt;
    }
    return q.value(0).toInt();
}

const std::vector<Migration> &migrations() {
    static const std::vector<Migration> steps{
        {1,
         {QStringLiteral("CREATE TABLE runs (\n"
                         "  id INTEGER PRIMARY KEY,\n"
                         "  record BLOB NOT NULL CHECK (length(record) = 160),\n"
                         "  moment TEXT,\n"
                         "  date_text TEXT NOT NULL,\n"
                         "  time INTEGER NOT NULL,\n"
                         "  miss INTEGER NOT NULL,\n"
                         "  %1,\n"
                         "  rank INTEGER,\n"
                         "  name TEXT,\n"
                         "  ghost INTEGER,\n"
                         "  factor REAL,\n"
                         "  imported INTEGER NOT NULL DEFAULT 0\n"
                         ")")
              .arg(lapColumnDefinitions())}},
        // Each miss of a run: which letter was due, the byte typed instead, when.
        {2,
         {QStringLiteral("CREATE TABLE misses (\n"
                         "  run INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,\n"
                         "  seq INTEGER NOT NULL,\n"
                         "  due INTEGER NOT NULL CHECK (due BETWEEN 1 AND 26),\n"
                         "  typed INTEGER NOT NULL CHECK (typed BETWEEN 0 AND 255),\n"
                         "  at_ms INTEGER NOT NULL,\n"
                         "  PRIMARY KEY (run, seq)\n"
                         ") WITHOUT ROWID"),
          // Counted per letter and key over every run by a walk along this index alone.
          QStringLiteral("CREATE INDEX misses_by_key ON misses (due, typed)")}},
        // Files of this step hold a summary of the runs that triggers kept in step;
        // step 5 drops it, so a file made now passes over it.
        {3, {}},
        // Runs for a ranking server: the body as it is sent, and whether the server
        // took it (1) or refused it (2) with its reason. Posted in the order queued.
        {4,
         {QStringLiteral("CREATE TABLE outbox (\n"
                         "  run INTEGER PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE,\n"
                         "  key TEXT NOT NULL UNIQUE,\n"
                         "  body BLOB NOT NULL,\n"
                         "  state INTEGER NOT NULL DEFAULT 0 CHECK (state BETWEEN 0 AND 2),\n"
                         "  reason TEXT\n"
                         ")"),
          QStringLiteral("CREATE INDEX outbox_waiting ON outbox (run) WHERE state = 0")}},
        // The runs are read as they are: step 3's summary, its triggers and its index go.
        {5,
         {QStringLiteral("DROP TRIGGER IF EXISTS runs_digest_insert"),
          QStringLiteral("DROP TRIGGER IF EXISTS runs_digest_update"),
          QStringLiteral("DROP TRIGGER IF EXISTS runs_digest_delete"),
          QStringLiteral("DROP INDEX IF EXISTS runs_ranked"), QStringLiteral("DROP TABLE IF EXISTS run_digest"),
          QStringLiteral("DROP TABLE IF EXISTS run_summary")}},
        // The few runs with a rank or a name, read for the progress window without a
        // walk through every run.
        {6,
         {QStringLiteral(
             "CREATE INDEX runs_rank_name ON runs (id, rank, name) WHERE rank IS NOT NULL OR name IS NOT NULL")}},
    };
    return steps;
}

bool HistoryStore::readVersion(QSqlDatabase &db) {
    // The first read checks the header: nothing is written to a file that is not
    // a database.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failOnError(whatOpen(), q.lastError());
    version_ = q.value(0).toInt();
    return true;
}

bool HistoryStore::checkSchema(QSqlDatabase &db) {
    // Before anything is changed: a file that is not ours is not made one.
    QSqlError error;
    switch (schemaOf(db, QStringLiteral("main"), &version_, &error)) {
    case Schema::Ours:
        return true;
    case Schema::Unread:
        return failOnError(whatOpen(), error);
    case Schema::Foreign:
        break;
    }
    damaged_ = true;
    fail(whatOpen(), notAHistory());
    return false;
}

bool HistoryStore::useWriteAheadLog(QSqlDatabase &db) {
    // WAL: a commit appends to the log and syncs it once, and a torn write is
    // never taken for a whole one; FULL syncs at every commit, so a power cut
    // loses at most the run being written.
    //
    // Switching a new file to WAL takes an exclusive lock without the busy
    // timeout's wait, so when a second program is making the file at the same
    // moment, the switch is tried again for as long as the timeout.
    QSqlQuery q(db);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
    while (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        if (primaryCode(q.lastError()) != SqliteBusy || std::chrono::steady_clock::now() >= deadline)
            return failOnError(whatOpen(), q.lastError());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return failOnError(whatOpen(), q.lastError());
    return true;
}

std::optional<int> HistoryStore::migrate(QSqlDatabase &db, const RankingTable &ranking,
                                         const std::vector<Migration> &steps) {
    // IMMEDIATE takes the write lock at once, so a second program opening at the
    // same moment waits here and then finds the schema made.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        failOnError(whatOpen(), q.lastError());
        return std::nullopt;
    }
    const auto rollBack = [&](const QSqlError &error) -> std::optional<int> {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        failOnError(whatOpen(), error);
        return std::nullopt;
    };
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return rollBack(q.lastError());
    const int found = q.value(0).toInt();
    q.finish();
    const int known = steps.empty() ? 0 : steps.back().to;
    if (found > known) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return found;
    }
    for (const Migration &step : steps) {
        if (step.to <= found)
            continue;
        for (const QString &statement : step.statements)
            if (!q.exec(statement))
                return rollBack(q.lastError());
    }
    if (found == 0)
        if (const std::optional<QSqlError> error = seedRanks(db, ranking))
            return rollBack(*error);
    if (MigrationHook && found > 0 && found < known)
        MigrationHook();
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(known)))
        return rollBack(q.lastError());
    if (!q.exec(QStringLiteral("COMMIT")))
        return rollBack(q.lastError());
    return known;
}

std::optional<QSqlError> HistoryStore::seedRanks(QSqlDatabase &db, const RankingTable &ranking) {
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO runs (record, date_text, time, miss, %1, rank, name, imported) "
                                  "VALUES (?, ?, ?, ?%2, ?, ?, 1)")
                       .arg(lapColumns(), QStringLiteral(", ?").repeated(LetterCount)));
    for (int rank = 1; rank <= RankCount; ++rank) {
        const TRankRecord &r = ranking[rank];
        if (isPlaceholder(r))
            continue;
        insert.addBindValue(r.toBytes());
        insert.addBindValue(r.dateText());
        insert.addBindValue(r.Time);
        insert.addBindValue(r.Miss);
        for (const int32_t lap : r.Lap)
            insert.addBindValue(lap);
        insert.addBindValue(rank);
        insert.addBindValue(r.name());
        if (!insert.exec())
            return insert.lastError();
    }
    return std::nullopt;
}

} // namespace historydb
