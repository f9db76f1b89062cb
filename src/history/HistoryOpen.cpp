// Opening the store: the checks of the file, its journal files and its log
// before any connection touches them, the connection itself, and a file of a later
// schema, which is only read.
#include "HistoryStore.h"
#include "HistoryStoreParts.h"

#include "Directory.h"
#include "FileErrorText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace historydb {

std::mutex openFilesMutex;
std::map<QString, int> openFiles;
std::function<void()> LogCheckHook;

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
    state_ = State::Open;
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
    // four tell runs apart, and comparing them alone is the quicker walk.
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

} // namespace historydb
