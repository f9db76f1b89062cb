#include "HistoryStore.h"

#include "AtomicFile.h"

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
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace history {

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
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

void HistoryStore::fail(const QString &what, const QString &reason) {
    if (problem_.isEmpty() && !told_)
        problem_ = QStringLiteral("%1\n%2\n\n%3").arg(path_, what, reason);
}

bool HistoryStore::failOnError(const QString &what, const QSqlError &error) {
    if (isDamage(error))
        damaged_ = true;
    locked_ = isLock(error);
    fail(what, reasonFor(error));
    return false;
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
    const QFileInfo info(path_);
    const QByteArray name = QFile::encodeName(path_);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    bool readOnly = false;
    QString readOnlyWhy;
    struct stat st {};
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            fail(whatOpen(), fileio::describeError(EISDIR));
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            fail(whatOpen(), QCoreApplication::translate("history", "通常のファイルではありません。"));
            return false;
        }
        // A file nobody may write is left unwritten, even by a user (root) whom
        // the system would let write it, as the data file is.
        if ((st.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0) {
            readOnly = true;
            readOnlyWhy =
                errno == EROFS && (st.st_mode & 0222) != 0
                    ? QCoreApplication::translate("history",
                                                  "読み取り専用のファイルシステムにあるため、記録を追加できません。")
                    : QCoreApplication::translate("history", "ファイルが読み取り専用のため、記録を追加できません。");
        } else if (::access(folder.constData(), W_OK) != 0) {
            // The journal lives beside the file, so a folder that cannot be written
            // leaves the file to be read only.
            readOnly = true;
            readOnlyWhy =
                QCoreApplication::translate("history", "フォルダーに書き込めないため、記録を追加できません。");
        }
    } else if (errno != ENOENT) {
        fail(whatOpen(), fileio::describeError(errno));
        return false;
    } else if (::access(folder.constData(), W_OK) != 0) {
        fail(QCoreApplication::translate("history", "この履歴ファイルを作れませんでした。記録の履歴なしで続けます。"),
             fileio::describeError(errno));
        return false;
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid()) {
        fail(whatOpen(), QCoreApplication::translate("history", "SQLite のドライバーがありません。"));
        return false;
    }
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_);
    if (readOnly) {
        // Immutable: no lock or journal files beside it, which a read-only folder
        // could not take and a read-only file should not leave behind.
        db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    } else {
        db.setDatabaseName(path_);
    }
    db.setConnectOptions(options);
    if (!db.open())
        return failOnError(whatOpen(), db.lastError());

    // The first read checks the header: nothing is written to a file that is not
    // a database.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failOnError(whatOpen(), q.lastError());
    version_ = q.value(0).toInt();
    // Done with the read: a statement left open keeps its read transaction, and a
    // write lock asked for on top of that fails at once instead of waiting.
    q.finish();
    const int known = steps.empty() ? 0 : steps.back().to;

    // A later program's file is read as far as this one understands it, never changed.
    const auto onlyRead = [&] {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA query_only = 1"));
        fail(QCoreApplication::translate("history", "この履歴ファイルは、新しい版の Quib で作られています。"),
             QCoreApplication::translate("history", "読み取り専用で開きました。この版では記録を追加しません。"));
        state_ = State::ReadOnly;
        return true;
    };
    if (version_ > known)
        return onlyRead();
    if (readOnly) {
        fail(QCoreApplication::translate("history", "この履歴ファイルには書き込めません。読み取り専用で開きました。"),
             readOnlyWhy);
        state_ = State::ReadOnly;
        return true; // an older schema is read as far as it goes; version 0 has no runs
    }

    // WAL: a commit appends to the log and syncs it once, and a torn write is
    // never taken for a whole one; FULL syncs at every commit, so a power cut
    // loses at most the run being written.
    //
    // Switching a new file to WAL takes an exclusive lock without the busy
    // timeout's wait, so when a second program is making the file at the same
    // moment, the switch is tried again for as long as the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
    while (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        if (primaryCode(q.lastError()) != SqliteBusy || std::chrono::steady_clock::now() >= deadline)
            return failOnError(whatOpen(), q.lastError());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return failOnError(whatOpen(), q.lastError());

    if (version_ < known) {
        // IMMEDIATE takes the write lock at once, so a second program opening at the
        // same moment waits here and then finds the schema made.
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return failOnError(whatOpen(), q.lastError());
        auto rollBack = [&](const QSqlError &error) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return failOnError(whatOpen(), error);
        };
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return rollBack(q.lastError());
        const int found = q.value(0).toInt();
        q.finish();
        if (found > known) { // made by a later program since the first look
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            version_ = found;
            return onlyRead();
        }
        for (const Migration &step : steps) {
            if (step.to <= found)
                continue;
            for (const QString &statement : step.statements)
                if (!q.exec(statement))
                    return rollBack(q.lastError());
        }
        if (found == 0) {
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
                    return rollBack(insert.lastError());
            }
        }
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(known)))
            return rollBack(q.lastError());
        if (!q.exec(QStringLiteral("COMMIT")))
            return rollBack(q.lastError());
        version_ = known;
    }
    state_ = State::Open;
    return true;
}

std::optional<qint64> HistoryStore::append(const FinishedRun &run, const RankingTable &ranking) {
    open(ranking);
    if (state_ != State::Open)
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
    // A single statement is its own transaction: the run is in whole or not at all.
    if (!q.exec()) {
        failOnError(whatWrite(), q.lastError());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

bool HistoryStore::setRank(qint64 id, int rank, const TRankRecord &entry) {
    locked_ = false;
    if (state_ != State::Open)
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

std::optional<std::vector<Run>> HistoryStore::runs() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    std::vector<Run> out;
    if (version_ == 0)
        return out;
    // Every run is read through SQLite itself, on the connection's own handle: Qt's
    // driver makes a QVariant of each value, three quarters of the time of a row.
    sqlite3 *handle = nativeHandle(connection_);
    if (!handle) {
        fail(whatRead(), QCoreApplication::translate("history", "SQLite のドライバーがありません。"));
        return std::nullopt;
    }
    const auto readError = [&](int code) {
        failOnError(whatRead(), QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(handle)),
                                          QSqlError::StatementError, QString::number(code)));
        return std::nullopt;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;
    sqlite3_stmt *raw = nullptr;
    // As many runs as there are rows, so that the vector is made once: growing it
    // would move every run and, for a moment, hold them twice.
    if (const int code = sqlite3_prepare_v2(handle, "SELECT count(*) FROM runs", -1, &raw, nullptr); code != SQLITE_OK)
        return readError(code);
    {
        const Statement count(raw, sqlite3_finalize);
        if (const int code = sqlite3_step(raw); code != SQLITE_ROW)
            return readError(code);
        out.reserve(static_cast<size_t>(std::max<sqlite3_int64>(sqlite3_column_int64(raw, 0), 0)));
    }
    const char *const select = "SELECT id, record, moment, rank, name, ghost, factor, imported FROM runs";
    if (const int code = sqlite3_prepare_v2(handle, select, -1, &raw, nullptr); code != SQLITE_OK)
        return readError(code);
    const Statement statement(raw, sqlite3_finalize);
    // A moment in any other form than the one written here, as SQLite's date
    // functions read it.
    sqlite3_stmt *rawOther = nullptr;
    const char *const other = "SELECT CAST(round((julianday(?) - 2440587.5) * 86400000) AS INTEGER)";
    if (const int code = sqlite3_prepare_v2(handle, other, -1, &rawOther, nullptr); code != SQLITE_OK)
        return readError(code);
    const Statement otherMoment(rawOther, sqlite3_finalize);
    int code = SQLITE_OK;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        if (sqlite3_column_bytes(raw, 1) != TRankRecord::Size)
            continue; // the schema forbids it; a file edited by hand may not
        Run &run = out.emplace_back();
        run.id = sqlite3_column_int64(raw, 0);
        run.record = TRankRecord::fromBytes(static_cast<const char *>(sqlite3_column_blob(raw, 1)));
        if (sqlite3_column_type(raw, 2) != SQLITE_NULL) {
            const unsigned char *text = sqlite3_column_text(raw, 2);
            const int size = sqlite3_column_bytes(raw, 2);
            std::optional<int64_t> ms = momentMs(text, size);
            if (!ms) {
                sqlite3_reset(rawOther);
                sqlite3_bind_text(rawOther, 1, reinterpret_cast<const char *>(text), size, SQLITE_TRANSIENT);
                if (sqlite3_step(rawOther) == SQLITE_ROW && sqlite3_column_type(rawOther, 0) != SQLITE_NULL)
                    ms = sqlite3_column_int64(rawOther, 0);
            }
            if (ms)
                run.moment = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
        }
        if (sqlite3_column_type(raw, 3) != SQLITE_NULL)
            run.rank = sqlite3_column_int(raw, 3);
        if (sqlite3_column_type(raw, 4) != SQLITE_NULL) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(raw, 4));
            run.name = QString::fromUtf8(text, sqlite3_column_bytes(raw, 4));
        }
        if (sqlite3_column_type(raw, 5) != SQLITE_NULL)
            run.ghost = sqlite3_column_int(raw, 5) != 0;
        if (sqlite3_column_type(raw, 6) != SQLITE_NULL)
            run.factor = sqlite3_column_double(raw, 6);
        run.imported = sqlite3_column_int(raw, 7) != 0;
    }
    if (code != SQLITE_DONE)
        return readError(code);
    // Rows come in the order they were written, which is the order of their
    // moments unless the clock was set back; only then is there sorting to do.
    const auto earlier = [](const Run &a, const Run &b) {
        if (a.moment.isValid() != b.moment.isValid())
            return !a.moment.isValid();
        return a.moment < b.moment;
    };
    if (!std::is_sorted(out.begin(), out.end(), earlier))
        std::stable_sort(out.begin(), out.end(), earlier);
    return out;
}

std::optional<std::array<int32_t, LetterCount>> HistoryStore::bestLaps() {
    if (state_ != State::Open && state_ != State::ReadOnly)
        return std::nullopt;
    std::array<int32_t, LetterCount> best{};
    if (version_ == 0)
        return best;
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

std::optional<QString> HistoryStore::moveAside(const RankingTable &ranking) {
    close();
    const QString aside = fileio::freeBackupName(path_);
    if (const int error = renameNoReplace(path_, aside); error != 0) {
        told_ = false;
        problem_.clear();
        fail(QCoreApplication::translate("history", "この履歴ファイルを「%1」に移せませんでした。")
                 .arg(QFileInfo(aside).fileName()),
             fileio::describeError(error));
        state_ = State::Failed;
        return std::nullopt;
    }
    // The journal belongs to the moved file; it follows under the matching name.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString from = path_ + QLatin1String(suffix);
        if (QFileInfo::exists(from))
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

} // namespace history
