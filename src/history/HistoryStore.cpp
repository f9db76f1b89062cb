#include "HistoryStore.h"

#include "Directory.h"
#include "FileErrorText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace historydb {

// What the history holds, as the core defines it.
using history::LetterCount;
using history::Miss;
using history::MissTally;
using history::NoMoment;
using history::Run;
using history::RunBook;
using history::RunLine;
using history::RunMiss;
using history::RunReader;
using history::SumOfBest;

namespace {

QString lapColumns() {
    QStringList names;
    for (int k = 0; k < LetterCount; ++k)
        names << QStringLiteral("lap_%1").arg(QLatin1Char(static_cast<char>('a' + k)));
    return names.join(QStringLiteral(", "));
}

QString lapColumnDefinitions() {
    QStringList names;
    for (int k = 0; k < LetterCount; ++k)
        names << QStringLiteral("lap_%1 INTEGER NOT NULL").arg(QLatin1Char(static_cast<char>('a' + k)));
    return names.join(QStringLiteral(",\n  "));
}

// SQLite's primary result code of an error (the driver reports extended ones).
int primaryCode(const QSqlError &error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

constexpr int SqliteBusy = 5, SqliteLocked = 6, SqliteReadOnly = 8, SqliteIoError = 10, SqliteCorrupt = 11,
              SqliteFull = 13, SqliteCantOpen = 14, SqlitePermission = 3, SqliteAuth = 23, SqliteNotADatabase = 26;

bool isLock(const QSqlError &error) {
    const int code = primaryCode(error);
    return code == SqliteBusy || code == SqliteLocked;
}

bool isDamage(const QSqlError &error) {
    const int code = primaryCode(error);
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

QString reasonFor(const QSqlError &error);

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

QString momentText(const QDateTime &moment) {
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

// Moves `from` to `to` unless `to` exists; never replaces a file.
int renameNoReplace(const QString &from, const QString &to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a new link fails on an existing name just as well.
    if (::link(f.constData(), t.constData()) != 0)
        return errno;
    ::unlink(f.constData());
    return 0;
}

std::atomic<unsigned> connectionCount{0};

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

QString notAHistory() {
    return QCoreApplication::translate("history",
                                       "Quib の記録の履歴ではないデータベースです。このファイルは変更しません。");
}

// Whether a table `runs` with our columns is there (version > 0), or nothing at
// all (version 0); the error of the read otherwise.
enum class Schema { Ours, Foreign, Unread };
std::optional<int> userVersion(QSqlDatabase &db, const QString &schemaName, QSqlError *error);

// `version` is the version read before; a file found with tables at version 0 is
// read again, since another program may have made the history in between (the
// version and the table come in one transaction).
Schema schemaOf(QSqlDatabase &db, const QString &schemaName, int *version, QSqlError *error);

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

// The stores of this program that have a file open, by the file's identity.
// The stores of this program that are opening or have open a file, by its path.
std::mutex openFilesMutex;
std::map<QString, int> openFiles;

// Milliseconds since 1970 of a moment as momentText() writes it,
// "2026-12-20T12:02:08.045Z"; nothing for any other text, which SQLite reads.
std::optional<int64_t> momentMs(const unsigned char *text, int size) {
    if (size != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    bool digits = true;
    const auto number = [&](int at, int width) {
        int value = 0;
        for (int i = at; i < at + width; ++i) {
            digits = digits && text[i] >= '0' && text[i] <= '9';
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), ms = number(20, 3);
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!digits || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Days from 1970-01-01 in the proleptic Gregorian calendar, as SQLite counts them.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = int64_t{era} * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * int64_t{60000} + second * 1000 + ms;
}

// The SQLite connection under a Qt one, or null when the driver is not SQLite's.
sqlite3 *nativeHandle(const QString &connection) {
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The digest of the runs: each run's id, moment (ms since 1970, or the least
// value for none), time and misses as 48 hex digits, 256 runs a row, so that the
// whole history is read in a row per 256 runs; and the best lap of each letter.
// An insert adds to both; any other change to those columns marks them stale,
// and the next open that may write makes them again.
constexpr int DigestRunChars = 48;
constexpr int DigestBlockShift = 8;

QString digestEntry(const QString &row) {
    // Put together by hand: QString::arg would take "%016x" for a place of its own.
    return QStringLiteral("printf('%016x%016x%08x%08x', ") + row +
           QStringLiteral("id, coalesce(CAST(round((julianday(") + row +
           QStringLiteral("moment) - 2440587.5) * 86400000) AS INTEGER), -9223372036854775808), ") + row +
           QStringLiteral("time & 4294967295, ") + row + QStringLiteral("miss & 4294967295)");
}

// The statement that makes the summary whole again from the runs, once the
// digest is (HistoryStore::rebuildDigest): every letter in one walk through them.
QString summaryRebuild() {
    QStringList bests, minimums;
    for (int k = 0; k < LetterCount; ++k) {
        const QChar letter(u'a' + k);
        bests << QStringLiteral("best_%1").arg(letter);
        minimums << QStringLiteral("MIN(CASE WHEN lap_%1 >= 1 THEN lap_%1 END)").arg(letter);
    }
    return QStringLiteral("UPDATE run_summary SET whole = 1, (%1) = (SELECT %2 FROM runs WHERE length(record) = 160)")
        .arg(bests.join(QStringLiteral(", ")), minimums.join(QStringLiteral(", ")));
}

std::vector<QString> digestStatements() {
    QStringList bestColumns, lapColumnNames, lapChanged, better;
    for (int k = 0; k < LetterCount; ++k) {
        const QChar letter = QLatin1Char(static_cast<char>('a' + k));
        bestColumns << QStringLiteral("best_%1 INTEGER").arg(letter);
        lapColumnNames << QStringLiteral("lap_%1").arg(letter);
        lapChanged << QStringLiteral("OLD.lap_%1 IS NOT NEW.lap_%1").arg(letter);
        better << QStringLiteral("best_%1 = CASE WHEN NEW.lap_%1 >= 1 AND (best_%1 IS NULL OR NEW.lap_%1 < best_%1) "
                                 "THEN NEW.lap_%1 ELSE best_%1 END")
                      .arg(letter);
    }
    const QString stale = QStringLiteral("BEGIN UPDATE run_summary SET whole = 0; DELETE FROM run_digest; END");
    std::vector<QString> statements{
        QStringLiteral("CREATE TABLE run_digest (\n"
                       "  block INTEGER PRIMARY KEY,\n"
                       "  runs TEXT NOT NULL\n"
                       ")"),
        QStringLiteral("CREATE TABLE run_summary (\n"
                       "  one INTEGER PRIMARY KEY CHECK (one = 1),\n"
                       "  whole INTEGER NOT NULL,\n"
                       "  %1\n"
                       ")")
            .arg(bestColumns.join(QStringLiteral(",\n  "))),
        QStringLiteral("INSERT INTO run_summary (one, whole) VALUES (1, 0)"),
        QStringLiteral("CREATE TRIGGER runs_digest_insert AFTER INSERT ON runs\n"
                       "WHEN length(NEW.record) = 160 AND (SELECT whole FROM run_summary) = 1\n"
                       "BEGIN\n"
                       "  INSERT INTO run_digest (block, runs) VALUES (NEW.id >> %1, %2)\n"
                       "    ON CONFLICT (block) DO UPDATE SET runs = runs || excluded.runs;\n"
                       "  UPDATE run_summary SET %3;\n"
                       "END")
            .arg(DigestBlockShift)
            .arg(digestEntry(QStringLiteral("NEW.")), better.join(QStringLiteral(", "))),
        QStringLiteral("CREATE TRIGGER runs_digest_update AFTER UPDATE OF id, record, moment, time, miss, %1 ON runs\n"
                       "WHEN OLD.id IS NOT NEW.id OR length(OLD.record) IS NOT length(NEW.record) OR "
                       "OLD.moment IS NOT NEW.moment OR OLD.time IS NOT NEW.time OR OLD.miss IS NOT NEW.miss OR %2\n")
                .arg(lapColumnNames.join(QStringLiteral(", ")), lapChanged.join(QStringLiteral(" OR "))) +
            stale,
        QStringLiteral("CREATE TRIGGER runs_digest_delete AFTER DELETE ON runs ") + stale,
        // The few runs with a rank or a name, found without a walk through every run.
        QStringLiteral("CREATE INDEX runs_ranked ON runs (id) WHERE rank IS NOT NULL OR name IS NOT NULL"),
    };
    return statements; // made whole by rebuildDigest, in the same transaction
}

} // namespace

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
        // What the progress window reads of every run, kept in step by triggers
        // whoever writes the runs.
        {3, digestStatements()},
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
    };
    return steps;
}

HistoryStore::HistoryStore(QString path, int busyTimeoutMs)
    : path_(std::move(path)), connection_(QStringLiteral("quib-history-%1").arg(connectionCount++)),
      busyTimeoutMs_(busyTimeoutMs) {}

HistoryStore::~HistoryStore() {
    close();
}

void HistoryStore::close() {
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    // Only once the connection is gone: a store that then finds itself alone
    // looks at the index through a descriptor of its own.
    if (claimed_) {
        const std::lock_guard lock(openFilesMutex);
        if (const auto it = openFiles.find(claimKey()); it != openFiles.end() && --it->second == 0)
            openFiles.erase(it);
        claimed_ = false;
    }
}

void HistoryStore::fail(const QString &what, const QString &reason, const QString &file) {
    if (problem_.isEmpty() && !told_)
        problem_ = fileio::fileProblem(file.isEmpty() ? path_ : file, what, reason);
}

std::optional<QSqlQuery> HistoryStore::select(const QString &sql) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        failOnError(whatRead(), q.lastError());
        return std::nullopt;
    }
    return q;
}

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

bool HistoryStore::open(const RankingTable &ranking) {
    return open(ranking, migrations());
}

bool HistoryStore::open(const RankingTable &ranking, const std::vector<Migration> &steps) {
    if (state_ == State::Failed && locked_) {
        // The other program may be done with it by now; the old message would be stale.
        state_ = State::Closed;
        forgetProblem();
    }
    locked_ = false;
    if (state_ == State::Closed && !openWith(ranking, steps)) {
        close();
        state_ = State::Failed;
    }
    return state_ == State::Open || state_ == State::ReadOnly;
}

bool HistoryStore::openWith(const RankingTable &ranking, const std::vector<Migration> &steps) {
    const bool alone = claim();
    const std::optional<FileAccess> access = checkFiles();
    if (!access)
        return false;
    const int known = steps.empty() ? 0 : steps.back().to;
    if (access->exists && !access->readOnly) {
        // A log that another store or program has open is live, and was checked
        // (by this program) when it opened the file. While a store of this program
        // has it open, no descriptor of our own may touch the file or its index:
        // closing one drops every lock this process holds on it.
        std::optional<int> seen;
        if (alone) {
            if (!openByAnotherProgram() && !logBelongsHere(&seen))
                return false;
            if (!seen)
                seen = headerVersion();
        }
        // A later program's file is not opened for writing at all: the last
        // connection to close folds the log in.
        if (seen.value_or(0) > known)
            return openLaterSchema();
    }
    if (!connect(access->readOnly ? readOnlyKind() : Connection::ReadWrite))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!readVersion(db) || !checkSchema(db))
        return false;
    if (version_ > known)
        return openLaterSchema();
    if (access->readOnly) {
        fail(QCoreApplication::translate("history", "この履歴ファイルには書き込めません。読み取り専用で開きました。"),
             access->readOnlyWhy, access->readOnlyPath);
        state_ = State::ReadOnly;
        return true; // an older schema is read as far as it goes; version 0 has no runs
    }
    if (!useWriteAheadLog(db))
        return false;
    if (version_ < known) {
        const std::optional<int> found = migrate(db, ranking, steps);
        if (!found)
            return false;
        if (*found > known) { // made by a later program since the first look
            version_ = *found;
            return openLaterSchema();
        }
        version_ = known;
    }
    if (!refreshDigest(db))
        return false;
    state_ = State::Open;
    return true;
}

bool HistoryStore::hasDigest() {
    // A file of a later schema that went without it is read as one before it.
    if (version_ < 3)
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    return q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'run_summary'")) &&
           q.next();
}

bool HistoryStore::refreshDigest(QSqlDatabase &db) {
    if (!hasDigest())
        return true;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT whole FROM run_summary")))
        return failOnError(whatOpen(), q.lastError());
    if (q.next() && q.value(0).toInt() == 1)
        return true;
    q.finish();
    // Made stale by a change to the runs that this program does not make: made
    // again from them, once, by whichever program opens the file first.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failOnError(whatOpen(), q.lastError());
    const auto rollBack = [&](const QSqlError &error) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return failOnError(whatOpen(), error);
    };
    if (!q.exec(QStringLiteral("SELECT whole FROM run_summary")))
        return rollBack(q.lastError());
    const bool whole = q.next() && q.value(0).toInt() == 1;
    q.finish();
    if (!whole) {
        if (!q.exec(QStringLiteral("INSERT OR IGNORE INTO run_summary (one, whole) VALUES (1, 0)")))
            return rollBack(q.lastError());
        if (const std::optional<QSqlError> error = rebuildDigest(db))
            return rollBack(*error);
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return rollBack(q.lastError());
    return true;
}

std::optional<HistoryStore::FileAccess> HistoryStore::checkFiles() {
    const QFileInfo info(path_);
    const QByteArray name = QFile::encodeName(path_);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    FileAccess access;
    if (const fileio::Status link = fileio::linkFollowable(path_); !link.ok) {
        fail(whatOpen(), fileio::describeError(link.error));
        return std::nullopt;
    }
    // SQLite opens the journal files without following a link, whoever made it,
    // and a FIFO there would hang the look at the index's locks: the message
    // names the file in the way.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString journal = path_ + QLatin1String(suffix);
        struct stat js {};
        if (::lstat(QFile::encodeName(journal).constData(), &js) != 0 || S_ISREG(js.st_mode))
            continue;
        fail(whatOpen(),
             S_ISLNK(js.st_mode)
                 ? QCoreApplication::translate("history",
                                               "「%1」はシンボリックリンクです。安全のため、このリンクはたどりません。")
                       .arg(QFileInfo(journal).fileName())
                 : QCoreApplication::translate("history", "「%1」は通常のファイルではありません。")
                       .arg(QFileInfo(journal).fileName()),
             journal);
        return std::nullopt;
    }
    struct stat st {};
    access.exists = ::stat(name.constData(), &st) == 0;
    if (!access.exists) {
        if (errno != ENOENT) {
            fail(whatOpen(), fileio::describeError(errno));
            return std::nullopt;
        }
        if (::access(folder.constData(), W_OK) != 0) {
            fail(QCoreApplication::translate("history",
                                             "この履歴ファイルを作れませんでした。記録の履歴なしで続けます。"),
                 fileio::describeError(errno));
            return std::nullopt;
        }
        return access;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(whatOpen(), fileio::describeError(EISDIR));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(whatOpen(), QCoreApplication::translate("history", "通常のファイルではありません。"));
        return std::nullopt;
    }
    // A file nobody may write is left unwritten, even by a user (root) whom
    // the system would let write it, as the data file is.
    const auto unwritable = [](const QByteArray &file, const struct stat &s) {
        return (s.st_mode & 0222) == 0 || ::access(file.constData(), W_OK) != 0;
    };
    if (unwritable(name, st)) {
        access.readOnly = true;
        access.readOnlyWhy =
            errno == EROFS && (st.st_mode & 0222) != 0
                ? QCoreApplication::translate("history",
                                              "読み取り専用のファイルシステムにあるため、記録を追加できません。")
                : QCoreApplication::translate("history", "ファイルが読み取り専用のため、記録を追加できません。");
        return access;
    }
    if (::access(folder.constData(), W_OK) != 0) {
        // The journal lives beside the file, so a folder that cannot be written
        // leaves the file to be read only.
        access.readOnly = true;
        access.readOnlyWhy =
            QCoreApplication::translate("history", "フォルダーに書き込めないため、記録を追加できません。");
        return access;
    }
    // The journal files are written as much as the file itself; the message names
    // the one that cannot be.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString journal = path_ + QLatin1String(suffix);
        const QByteArray journalName = QFile::encodeName(journal);
        struct stat js {};
        if (::lstat(journalName.constData(), &js) == 0 && S_ISREG(js.st_mode) && unwritable(journalName, js)) {
            access.readOnly = true;
            access.readOnlyPath = journal;
            access.readOnlyWhy =
                QCoreApplication::translate("history", "「%1」が読み取り専用のため、記録を追加できません。")
                    .arg(QFileInfo(journal).fileName());
            return access;
        }
    }
    return access;
}

bool HistoryStore::connect(Connection kind) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid()) {
        fail(whatOpen(), QCoreApplication::translate("history", "SQLite のドライバーがありません。"));
        return false;
    }
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_);
    frozen_ = kind == Connection::Frozen;
    if (kind == Connection::ReadWrite) {
        db.setDatabaseName(path_);
    } else {
        db.setDatabaseName(fileUri(kind));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    }
    db.setConnectOptions(options);
    if (!db.open())
        return failOnError(whatOpen(), db.lastError());
    return true;
}

QString HistoryStore::fileUri(Connection kind) const {
    const QString file = QUrl::fromLocalFile(QFileInfo(path_).absoluteFilePath()).toString(QUrl::FullyEncoded);
    switch (kind) {
    case Connection::Frozen:
        // Immutable: no lock or journal files beside it, which a read-only folder
        // could not take and a read-only file should not leave behind. A log
        // beside it is not read.
        return file + QStringLiteral("?immutable=1");
    case Connection::Reader:
        // Reads the log too, and never folds it into the file; with an index there,
        // not even the index is written.
        return file + (QFileInfo::exists(path_ + QStringLiteral("-shm")) ? QStringLiteral("?mode=ro&readonly_shm=1")
                                                                         : QStringLiteral("?mode=ro"));
    case Connection::ReadWrite:
        break;
    }
    return file;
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

HistoryStore::Connection HistoryStore::readOnlyKind() const {
    // A log with runs in it, and an index beside it, can be read without writing
    // anything. Otherwise a reader would make the missing file (an empty log, an
    // index) and leave it behind, so the file is read as it is.
    // A log of its header alone holds none, and its index may be older than it.
    return logBeside(path_) && QFileInfo::exists(path_ + QStringLiteral("-shm")) ? Connection::Reader
                                                                                 : Connection::Frozen;
}

QString HistoryStore::claimKey() const {
    return QFileInfo(path_).absoluteFilePath();
}

bool HistoryStore::claim() {
    // Taken before the connection is made and kept while it is open, so that a
    // store opening at the same moment on another thread counts it.
    const std::lock_guard lock(openFilesMutex);
    int &count = openFiles[claimKey()];
    claimed_ = true;
    return count++ == 0;
}

bool HistoryStore::openByAnotherProgram() const {
    // Every SQLite connection to a file in WAL mode holds a read lock on byte 128 of
    // its index (the unix VFS's "dead man switch") for as long as it is open. Only
    // asked when no store of this program has the file open: closing the descriptor
    // drops every lock this process holds on the index.
    const int fd =
        ::open(QFile::encodeName(path_ + QStringLiteral("-shm")).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 128;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool HistoryStore::logBelongsHere(std::optional<int> *version) {
    // A log left by a program that ended without closing the file is applied when
    // the file is next opened, and SQLite cannot tell whose log it is: one copied
    // from another database would replace this one's pages, and the next close
    // would fold it in for good. So the file is read as it is and with the log, by
    // a connection that only reads: the log is this file's when every run of the
    // file is still there with it, as appends and ranks leave them. The file alone
    // may be torn (a program killed while folding a log in); then the log is what
    // makes it whole, and it is taken as long as it holds a history.
    //
    // A log without a single frame changes nothing: it is this file's. A kill in
    // the sync of a new log's header leaves one, beside an index older than it.
    if (!logBeside(path_))
        return true;
    const QString log = path_ + QStringLiteral("-wal");
    if (LogCheckHook)
        LogCheckHook();
    const QString index = path_ + QStringLiteral("-shm");
    const bool hadIndex = QFileInfo::exists(index);
    const QString name = connection_ + QStringLiteral("-log");
    bool ours = false;
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // No program has the file open, so this reader is its first connection and
        // builds the index anew from the log, as any first connection does; being
        // read only, it never folds the log in. An index only read could be older
        // than the log, and SQLite then retries for ten seconds and gives up.
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path_).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=ro"));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI").arg(busyTimeoutMs_));
        ours = db.open() && logMatches(db, version, &error);
        if (!db.isOpen())
            error = db.lastError();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!hadIndex) // made by the reader, and no program had the file open: nothing is left behind
        ::unlink(QFile::encodeName(index).constData());
    if (ours)
        return true;
    if (error.isValid() && !isDamage(error)) // could not look (a lock, say): not the log's fault
        return failOnError(whatOpen(), error);
    damaged_ = true;
    fail(whatOpen(), QCoreApplication::translate("history", "そばにある「%1」は、このファイルのものではありません。"
                                                            "このファイルも「%1」も変更しません。")
                         .arg(QFileInfo(log).fileName()));
    return false;
}

bool HistoryStore::logMatches(QSqlDatabase &db, std::optional<int> *seen, QSqlError *error) {
    const QString main = QStringLiteral("main"), alone = QStringLiteral("alone");
    std::optional<int> version = userVersion(db, main, error);
    if (!version || schemaOf(db, main, &*version, error) != Schema::Ours)
        return false;
    *seen = version;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS alone"));
    q.addBindValue(fileUri(Connection::Frozen));
    if (!q.exec())
        return true; // the file alone cannot be read at all: the log is what there is
    QSqlError ignored;
    std::optional<int> aloneVersion = userVersion(db, alone, &ignored);
    if (!aloneVersion || *aloneVersion == 0 || schemaOf(db, alone, &*aloneVersion, &ignored) != Schema::Ours ||
        !q.exec(QStringLiteral("SELECT count(*) FROM alone.runs")) || !q.next())
        return true; // torn, or not made yet: nothing to compare
    q.finish();
    if (*version == 0)
        return false; // the log would empty a history
    // A run keeps its id, time, misses and moment (to the millisecond) for good;
    // only its rank, name, record and date text change, at the rank-in. Those
    // four tell runs apart at half the cost of every column (0.45 s against 1.1 s
    // for 524,288 runs).
    if (!q.exec(
            QStringLiteral("SELECT count(*) FROM alone.runs AS a WHERE NOT EXISTS (SELECT 1 FROM main.runs AS w "
                           "WHERE w.id = a.id AND w.time IS a.time AND w.miss IS a.miss AND w.moment IS a.moment)")) ||
        !q.next()) {
        *error = q.lastError();
        return false;
    }
    return q.value(0).toLongLong() == 0;
}

int HistoryStore::headerVersion() const {
    return headerSchemaVersion(path_);
}

std::function<void()> MigrationHook;
std::function<void()> LogCheckHook;

bool logBeside(const QString &path) {
    // Less than its header and one frame of the smallest page: no frame at all.
    constexpr off_t LogHeader = 32, FrameHeader = 24, SmallestPage = 512;
    struct stat st {};
    return ::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &st) == 0 &&
           st.st_size >= LogHeader + FrameHeader + SmallestPage;
}

int headerSchemaVersion(const QString &path) {
    // The schema's version as the file's first page holds it, for a file that is a
    // database; 0 otherwise. Read by SQLite, which keeps the descriptor open while
    // another connection of this process holds a lock on the file: closing one of
    // our own would drop every lock the process holds on it. The file alone, as
    // it is (immutable), takes no lock and makes no log.
    static std::atomic<int> count{0};
    const QString name = QStringLiteral("quib-header-%1").arg(count++);
    int version = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return version;
}

bool HistoryStore::openLaterSchema() {
    // A later program's file is read as far as this one understands it, never
    // changed: a connection that only reads, which leaves the log to that program.
    close();
    claim();
    if (!connect(readOnlyKind()))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!readVersion(db) || !checkSchema(db))
        return false;
    fail(QCoreApplication::translate("history", "この履歴ファイルは、新しい版の Quib で作られています。"),
         QCoreApplication::translate("history", "読み取り専用で開きました。この版では記録を追加しません。"));
    state_ = State::ReadOnly;
    return true;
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
    // The digest is made from the runs there are; the ranks seeded next go in through its triggers.
    if (found < 3 && known >= 3)
        if (const std::optional<QSqlError> error = rebuildDigest(db))
            return rollBack(*error);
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

std::optional<qint64> HistoryStore::append(const FinishedRun &run, const RankingTable &ranking) {
    open(ranking);
    // Nothing goes into a file known to be damaged: it would be lost with the file.
    if (state_ != State::Open || damaged_)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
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
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        failOnError(whatWrite(), error);
        return std::nullopt;
    };
    QSqlQuery begin(db);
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
    if (run.posting) {
        QSqlQuery p(db);
        p.prepare(QStringLiteral("INSERT INTO outbox (run, key, body) VALUES (?, ?, ?)"));
        p.addBindValue(id);
        p.addBindValue(run.posting->key);
        p.addBindValue(run.posting->body);
        if (!p.exec())
            return rollBack(p.lastError());
    }
    if (!begin.exec(QStringLiteral("COMMIT")))
        return rollBack(begin.lastError());
    return id;
}

bool HistoryStore::setRank(qint64 id, int rank, const TRankRecord &entry) {
    locked_ = false;
    if (state_ != State::Open || damaged_)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE runs SET rank = ?, name = ?, record = ?, date_text = ? WHERE id = ?"));
    q.addBindValue(rank);
    q.addBindValue(entry.name());
    q.addBindValue(entry.toBytes());
    q.addBindValue(entry.dateText());
    q.addBindValue(id);
    if (!q.exec())
        return failOnError(whatWrite(), q.lastError());
    return q.numRowsAffected() == 1;
}

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

Statement prepared(sqlite3 *handle, const char *sql, int *code) {
    sqlite3_stmt *raw = nullptr;
    *code = sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr);
    return Statement(raw, sqlite3_finalize);
}

// The columns of a run as readRun takes them.
constexpr const char *RunSelect = "SELECT id, record, moment, rank, name, ghost, factor, imported FROM runs";

// A moment in any other form than the one written here, as SQLite's date
// functions read it.
constexpr const char *OtherMoment = "SELECT CAST(round((julianday(?) - 2440587.5) * 86400000) AS INTEGER)";

// The run on the row `row` of RunSelect; false for a row the schema forbids (a
// file edited by hand may hold one).
bool readRun(sqlite3_stmt *row, sqlite3_stmt *otherMoment, Run &run) {
    if (sqlite3_column_bytes(row, 1) != TRankRecord::Size)
        return false;
    run.id = sqlite3_column_int64(row, 0);
    run.record = TRankRecord::fromBytes(static_cast<const char *>(sqlite3_column_blob(row, 1)));
    if (sqlite3_column_type(row, 2) != SQLITE_NULL) {
        const unsigned char *text = sqlite3_column_text(row, 2);
        const int size = sqlite3_column_bytes(row, 2);
        std::optional<int64_t> ms = momentMs(text, size);
        if (!ms) {
            sqlite3_reset(otherMoment);
            sqlite3_bind_text(otherMoment, 1, reinterpret_cast<const char *>(text), size, SQLITE_TRANSIENT);
            if (sqlite3_step(otherMoment) == SQLITE_ROW && sqlite3_column_type(otherMoment, 0) != SQLITE_NULL)
                ms = sqlite3_column_int64(otherMoment, 0);
        }
        if (ms)
            run.moment = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    }
    if (sqlite3_column_type(row, 3) != SQLITE_NULL)
        run.rank = sqlite3_column_int(row, 3);
    if (sqlite3_column_type(row, 4) != SQLITE_NULL) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, 4));
        run.name = QString::fromUtf8(text, sqlite3_column_bytes(row, 4));
    }
    if (sqlite3_column_type(row, 5) != SQLITE_NULL)
        run.ghost = sqlite3_column_int(row, 5) != 0;
    if (sqlite3_column_type(row, 6) != SQLITE_NULL)
        run.factor = sqlite3_column_double(row, 6);
    run.imported = sqlite3_column_int(row, 7) != 0;
    return true;
}

// Eight hex digits, most significant first, as printf writes them.
uint32_t hex8(const char *text) {
    if constexpr (std::endian::native == std::endian::little) {
        // All eight at once: each byte's digit value, then the nibbles packed in pairs.
        uint64_t w = 0;
        std::memcpy(&w, text, 8);
        const uint64_t letters = (w >> 6) & 0x0101010101010101ULL; // a-f and A-F have bit 6
        uint64_t v = __builtin_bswap64((w & 0x0F0F0F0F0F0F0F0FULL) + letters * 9);
        v = (v | (v >> 4)) & 0x00FF00FF00FF00FFULL;
        v = (v | (v >> 8)) & 0x0000FFFF0000FFFFULL;
        v = (v | (v >> 16)) & 0x00000000FFFFFFFFULL;
        return static_cast<uint32_t>(v);
    } else {
        uint32_t value = 0;
        for (int i = 0; i < 8; ++i) {
            const char c = text[i];
            value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return value;
    }
}

uint64_t hex16(const char *text) {
    return uint64_t{hex8(text)} << 32 | hex8(text + 8);
}

} // namespace

std::optional<QSqlError> HistoryStore::rebuildDigest(QSqlDatabase &db) {
    // Written here rather than by SQL's printf and group_concat, which take four
    // times as long (2.2 s for 1,000,000 runs); the text is the triggers' own.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DELETE FROM run_digest")))
        return q.lastError();
    sqlite3 *handle = nativeHandle(connection_);
    if (!handle)
        return QSqlError(QString(), QCoreApplication::translate("history", "SQLite のドライバーがありません。"),
                         QSqlError::ConnectionError);
    const auto error = [handle](int code) {
        return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                         QString::number(code));
    };
    int code = SQLITE_OK;
    const Statement rows =
        prepared(handle, "SELECT id, moment, time, miss FROM runs WHERE length(record) = 160 ORDER BY id", &code);
    if (code != SQLITE_OK)
        return error(code);
    const Statement otherMoment = prepared(handle, OtherMoment, &code);
    if (code != SQLITE_OK)
        return error(code);
    const Statement insert = prepared(handle, "INSERT INTO run_digest (block, runs) VALUES (?, ?)", &code);
    if (code != SQLITE_OK)
        return error(code);
    std::string text;
    int64_t block = 0;
    const auto flush = [&]() -> int {
        if (text.empty())
            return SQLITE_DONE;
        sqlite3_reset(insert.get());
        sqlite3_bind_int64(insert.get(), 1, block);
        sqlite3_bind_text(insert.get(), 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        const int done = sqlite3_step(insert.get());
        text.clear();
        return done;
    };
    while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(rows.get(), 0);
        int64_t ms = NoMoment;
        if (sqlite3_column_type(rows.get(), 1) != SQLITE_NULL) {
            const unsigned char *moment = sqlite3_column_text(rows.get(), 1);
            const int size = sqlite3_column_bytes(rows.get(), 1);
            std::optional<int64_t> parsed = momentMs(moment, size);
            if (!parsed) {
                sqlite3_reset(otherMoment.get());
                sqlite3_bind_text(otherMoment.get(), 1, reinterpret_cast<const char *>(moment), size, SQLITE_TRANSIENT);
                if (sqlite3_step(otherMoment.get()) == SQLITE_ROW &&
                    sqlite3_column_type(otherMoment.get(), 0) != SQLITE_NULL)
                    parsed = sqlite3_column_int64(otherMoment.get(), 0);
            }
            ms = parsed.value_or(NoMoment);
        }
        if (const int64_t of = id >> DigestBlockShift; of != block || text.empty()) {
            if (const int done = flush(); done != SQLITE_DONE)
                return error(done);
            block = of;
        }
        char entry[DigestRunChars + 1];
        std::snprintf(entry, sizeof entry, "%016llx%016llx%08x%08x", static_cast<unsigned long long>(id),
                      static_cast<unsigned long long>(ms),
                      static_cast<unsigned>(sqlite3_column_int64(rows.get(), 2) & 0xffffffff),
                      static_cast<unsigned>(sqlite3_column_int64(rows.get(), 3) & 0xffffffff));
        text.append(entry, DigestRunChars);
    }
    if (code != SQLITE_DONE)
        return error(code);
    if (const int done = flush(); done != SQLITE_DONE)
        return error(done);
    if (!q.exec(summaryRebuild()))
        return q.lastError();
    return std::nullopt;
}

sqlite3 *HistoryStore::readHandle() {
    // Runs are read through SQLite itself, on the connection's own handle: Qt's
    // driver makes a QVariant of each value, three quarters of the time of a row.
    sqlite3 *handle = nativeHandle(connection_);
    if (!handle)
        fail(whatRead(), QCoreApplication::translate("history", "SQLite のドライバーがありません。"));
    return handle;
}

void HistoryStore::failRead(sqlite3 *handle, int code) {
    failOnError(whatRead(), QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                                      QString::number(code)));
}

std::optional<std::vector<Run>> HistoryStore::runs() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    std::vector<Run> out;
    if (version_ == 0)
        return out;
    if (!readRuns(nullptr, out))
        return std::nullopt;
    sortByMoment(out);
    return out;
}

bool HistoryStore::readRuns(const std::vector<qint64> *ids, std::vector<Run> &out) {
    sqlite3 *handle = readHandle();
    if (!handle)
        return false;
    int code = SQLITE_OK;
    // A few runs are looked up one by one; more, in one walk through the table.
    const bool byId = ids && ids->size() <= 8192;
    if (!byId) {
        // As many runs as there are rows, so that the vector is made once: growing it
        // would move every run and, for a moment, hold them twice.
        const Statement count = prepared(handle, "SELECT count(*) FROM runs", &code);
        if (code != SQLITE_OK || (code = sqlite3_step(count.get())) != SQLITE_ROW) {
            failRead(handle, code);
            return false;
        }
        const auto rows = static_cast<size_t>(std::max<sqlite3_int64>(sqlite3_column_int64(count.get(), 0), 0));
        out.reserve(ids ? std::min(rows, ids->size()) : rows);
    }
    const std::string select = std::string(RunSelect) + (byId ? " WHERE id = ?" : "");
    const Statement statement = prepared(handle, select.c_str(), &code);
    if (code != SQLITE_OK) {
        failRead(handle, code);
        return false;
    }
    const Statement otherMoment = prepared(handle, OtherMoment, &code);
    if (code != SQLITE_OK) {
        failRead(handle, code);
        return false;
    }
    sqlite3_stmt *row = statement.get();
    if (byId) {
        for (const qint64 id : *ids) {
            sqlite3_reset(row);
            sqlite3_bind_int64(row, 1, id);
            if ((code = sqlite3_step(row)) == SQLITE_ROW) {
                Run &run = out.emplace_back();
                if (!readRun(row, otherMoment.get(), run))
                    out.pop_back();
            } else if (code != SQLITE_DONE) {
                failRead(handle, code);
                return false;
            }
        }
        return true;
    }
    std::vector<qint64> wanted;
    if (ids) {
        wanted = *ids;
        std::sort(wanted.begin(), wanted.end());
    }
    while ((code = sqlite3_step(row)) == SQLITE_ROW) {
        if (ids && !std::binary_search(wanted.begin(), wanted.end(), qint64{sqlite3_column_int64(row, 0)}))
            continue;
        Run &run = out.emplace_back();
        if (!readRun(row, otherMoment.get(), run))
            out.pop_back();
    }
    if (code != SQLITE_DONE) {
        failRead(handle, code);
        return false;
    }
    return true;
}

std::optional<std::vector<Run>> HistoryStore::runs(const std::vector<qint64> &ids) {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    std::vector<Run> out;
    if (version_ == 0 || ids.empty())
        return out;
    if (!readRuns(&ids, out))
        return std::nullopt;
    return out;
}

bool HistoryStore::laps(qint64 upToId, std::array<std::vector<int32_t>, LetterCount> &laps) {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return false;
    if (version_ == 0)
        return true;
    sqlite3 *handle = readHandle();
    if (!handle)
        return false;
    int code = SQLITE_OK;
    // The laps as runs() reads them: from the record, not the lap columns.
    const Statement statement = prepared(handle, "SELECT record FROM runs WHERE id <= ?", &code);
    if (code != SQLITE_OK) {
        failRead(handle, code);
        return false;
    }
    sqlite3_bind_int64(statement.get(), 1, upToId);
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (sqlite3_column_bytes(statement.get(), 0) != TRankRecord::Size)
            continue;
        const TRankRecord r =
            TRankRecord::fromBytes(static_cast<const char *>(sqlite3_column_blob(statement.get(), 0)));
        for (size_t k = 0; k < LetterCount; ++k)
            laps[k].push_back(r.Lap[k]);
    }
    if (code != SQLITE_DONE) {
        failRead(handle, code);
        return false;
    }
    return true;
}

std::optional<RunBook> HistoryStore::book() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    RunReader reader;
    reader.runs = [this](const std::vector<qint64> &ids) { return runs(ids); };
    reader.laps = [this](qint64 upTo, std::array<std::vector<int32_t>, LetterCount> &laps) {
        return this->laps(upTo, laps);
    };
    if (version_ == 0)
        return RunBook({}, {}, {}, std::move(reader));
    std::vector<RunLine> lines;
    std::vector<QString> names;
    std::array<int32_t, LetterCount> best{};
    const std::optional<bool> digested = readDigest(lines, names, best);
    if (!digested)
        return std::nullopt;
    if (!*digested) {
        // An older schema read as it is, or a digest gone stale in a file this
        // program may not write: every run read whole, only its line kept.
        const std::optional<std::vector<Run>> all = runs();
        if (!all)
            return std::nullopt;
        return RunBook::linesOf(*all, std::move(reader));
    }
    return RunBook(std::move(lines), std::move(names), best, std::move(reader));
}

std::optional<bool> HistoryStore::readDigest(std::vector<RunLine> &lines, std::vector<QString> &names,
                                             std::array<int32_t, LetterCount> &best) {
    if (!hasDigest())
        return false;
    sqlite3 *handle = readHandle();
    if (!handle)
        return std::nullopt;
    // One read transaction: the digest, the ranks and the best laps of the same runs.
    int code = sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        failRead(handle, code);
        return std::nullopt;
    }
    const auto end = [handle](std::optional<bool> result) {
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        return result;
    };
    const auto failed = [&](int error) {
        failRead(handle, error);
        return end(std::nullopt);
    };
    {
        QString columns = QStringLiteral("whole");
        for (int k = 0; k < LetterCount; ++k)
            columns += QStringLiteral(", best_%1").arg(QLatin1Char(static_cast<char>('a' + k)));
        const QByteArray sql = QStringLiteral("SELECT %1 FROM run_summary").arg(columns).toUtf8();
        const Statement summary = prepared(handle, sql.constData(), &code);
        if (code != SQLITE_OK)
            return failed(code);
        code = sqlite3_step(summary.get());
        if (code == SQLITE_DONE || (code == SQLITE_ROW && sqlite3_column_int(summary.get(), 0) != 1))
            return end(false);
        if (code != SQLITE_ROW)
            return failed(code);
        for (int k = 0; k < LetterCount; ++k)
            best[static_cast<size_t>(k)] = sqlite3_column_int(summary.get(), k + 1); // NULL reads as 0
    }
    {
        // Room for full rows of runs, made once: growing would move every line.
        const Statement blocks = prepared(handle, "SELECT count(*) FROM run_digest", &code);
        if (code != SQLITE_OK || (code = sqlite3_step(blocks.get())) != SQLITE_ROW)
            return failed(code);
        lines.reserve(static_cast<size_t>(std::max<sqlite3_int64>(sqlite3_column_int64(blocks.get(), 0), 0))
                      << DigestBlockShift);
    }
    {
        const Statement digest = prepared(handle, "SELECT runs FROM run_digest", &code);
        if (code != SQLITE_OK)
            return failed(code);
        while ((code = sqlite3_step(digest.get())) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(digest.get(), 0));
            const int size = sqlite3_column_bytes(digest.get(), 0);
            if (size % DigestRunChars != 0)
                return end(false); // not as this program writes it: read the runs themselves
            for (const char *at = text; at < text + size; at += DigestRunChars) {
                RunLine &line = lines.emplace_back();
                line.id = static_cast<qint64>(hex16(at));
                line.momentMs = static_cast<int64_t>(hex16(at + 16));
                line.time = static_cast<int32_t>(hex8(at + 32));
                line.miss = static_cast<int32_t>(hex8(at + 40));
            }
        }
        if (code != SQLITE_DONE)
            return failed(code);
    }
    if (lines.capacity() > 2 * lines.size() + 1024)
        lines.shrink_to_fit(); // ids far apart, as only a hand could leave them
    {
        const auto byId = [](const RunLine &a, const RunLine &b) { return a.id < b.id; };
        if (!std::is_sorted(lines.begin(), lines.end(), byId))
            std::sort(lines.begin(), lines.end(), byId);
        const Statement ranked =
            prepared(handle, "SELECT id, rank, name FROM runs WHERE rank IS NOT NULL OR name IS NOT NULL", &code);
        if (code != SQLITE_OK)
            return failed(code);
        while ((code = sqlite3_step(ranked.get())) == SQLITE_ROW) {
            RunLine key;
            key.id = sqlite3_column_int64(ranked.get(), 0);
            const auto at = std::lower_bound(lines.begin(), lines.end(), key, byId);
            if (at == lines.end() || at->id != key.id)
                continue; // a row the digest leaves out, as runs() does
            if (sqlite3_column_type(ranked.get(), 1) != SQLITE_NULL)
                at->rank = static_cast<int16_t>(sqlite3_column_int(ranked.get(), 1));
            if (sqlite3_column_type(ranked.get(), 2) != SQLITE_NULL) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(ranked.get(), 2));
                at->name = static_cast<int32_t>(names.size());
                names.push_back(QString::fromUtf8(text, sqlite3_column_bytes(ranked.get(), 2)));
            }
        }
        if (code != SQLITE_DONE)
            return failed(code);
    }
    return end(true);
}

void sortByMoment(std::vector<Run> &runs) {
    const auto earlier = [](const Run &a, const Run &b) {
        if (a.moment.isValid() != b.moment.isValid())
            return !a.moment.isValid();
        return a.moment < b.moment;
    };
    // Rows come in the order they were written, which is the order of their
    // moments unless the clock was set back; only then is there sorting to do.
    if (!std::is_sorted(runs.begin(), runs.end(), earlier))
        std::stable_sort(runs.begin(), runs.end(), earlier);
}

std::optional<std::array<int32_t, LetterCount>> HistoryStore::bestLaps() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    std::array<int32_t, LetterCount> best{};
    if (version_ == 0)
        return best;
    {
        // The digest's, when it is whole: no walk through every run.
        if (hasDigest()) {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            QStringList columns;
            for (int k = 0; k < LetterCount; ++k)
                columns << QStringLiteral("best_%1").arg(QChar(u'a' + k));
            if (!q.exec(QStringLiteral("SELECT whole, %1 FROM run_summary").arg(columns.join(QStringLiteral(", "))))) {
                failOnError(whatRead(), q.lastError());
                return std::nullopt;
            }
            if (q.next() && q.value(0).toInt() == 1) {
                for (int k = 0; k < LetterCount; ++k)
                    best[static_cast<size_t>(k)] = q.value(k + 1).isNull() ? 0 : q.value(k + 1).toInt();
                return best;
            }
        }
    }
    QStringList mins;
    for (int k = 0; k < LetterCount; ++k)
        mins << QStringLiteral("MIN(CASE WHEN lap_%1 >= 1 THEN lap_%1 END)")
                    .arg(QLatin1Char(static_cast<char>('a' + k)));
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The same rows as runs() reads.
    if (!q.exec(QStringLiteral("SELECT %1 FROM runs WHERE length(record) = %2")
                    .arg(mins.join(QStringLiteral(", ")))
                    .arg(TRankRecord::Size)) ||
        !q.next()) {
        failOnError(whatRead(), q.lastError());
        return std::nullopt;
    }
    for (int k = 0; k < LetterCount; ++k)
        best[static_cast<size_t>(k)] = q.value(k).isNull() ? 0 : q.value(k).toInt();
    return best;
}

std::optional<std::vector<MissTally>> HistoryStore::missTally(const std::vector<qint64> *runIds) {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    std::vector<MissTally> out;
    if (version_ < 2 || (runIds && runIds->empty()))
        return out;
    QString where;
    if (runIds) {
        QStringList ids;
        for (const qint64 id : *runIds)
            ids << QString::number(id);
        where = QStringLiteral(" WHERE run IN (%1)").arg(ids.join(QLatin1Char(',')));
    }
    std::optional<QSqlQuery> q =
        select(QStringLiteral("SELECT due, typed, count(*) FROM misses%1 GROUP BY due, typed").arg(where));
    if (!q)
        return std::nullopt;
    while (q->next())
        out.push_back({q->value(0).toInt(), q->value(1).toInt(), q->value(2).toInt()});
    return out;
}

std::optional<TRankRecord> HistoryStore::record(qint64 id) {
    if ((state_ != State::Open && state_ != State::ReadOnly) || version_ == 0)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT record FROM runs WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        failOnError(whatRead(), q.lastError());
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    const QByteArray bytes = q.value(0).toByteArray();
    if (bytes.size() != TRankRecord::Size)
        return std::nullopt;
    return TRankRecord::fromBytes(bytes.constData());
}

std::optional<std::vector<RunMiss>> HistoryStore::misses() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    std::vector<RunMiss> out;
    if (version_ < 2)
        return out;
    std::optional<QSqlQuery> q = select(QStringLiteral("SELECT run, due, typed, at_ms FROM misses ORDER BY run, seq"));
    if (!q)
        return std::nullopt;
    while (q->next())
        out.push_back({q->value(0).toLongLong(),
                       {static_cast<int8_t>(q->value(1).toInt()), static_cast<uint8_t>(q->value(2).toInt()),
                        q->value(3).toInt()}});
    return out;
}

std::optional<QString> HistoryStore::moveAside(const RankingTable &ranking) {
    close();
    // The journal belongs to the moved file and follows it under the matching
    // names, so a name is taken only when it is free for all three.
    const auto taken = [](const QString &name) {
        struct stat st {};
        return ::lstat(QFile::encodeName(name).constData(), &st) == 0;
    };
    QString aside = path_ + QStringLiteral(".bak");
    for (int n = 2; taken(aside) || taken(aside + QStringLiteral("-wal")) || taken(aside + QStringLiteral("-shm")); ++n)
        aside = path_ + QStringLiteral(".bak%1").arg(n);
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
    state_ = State::Closed;
    damaged_ = false;
    told_ = false;
    problem_.clear();
    version_ = 0;
    open(ranking);
    return aside;
}

} // namespace historydb
