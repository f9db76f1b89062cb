#pragma once

#include "HistoryAnalysis.h"
#include "PostQueue.h"
#include "Ranking.h"
#include "RunBook.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// The database that keeps the history (Quib.db): its store, its writer thread and
// its page check. What a run is, and every figure of the runs, is the core's
// (namespace history), so that these files only store and read.
namespace historydb {

inline const QString HistoryFileName = QStringLiteral("Quib.db");

// The schema this program writes. A database of a later one is only read.
constexpr int SchemaVersion = 6;

// A run's post to a ranking server: the request body, made once when the run
// finished, and the key by which the server stores it once however often it is sent.
struct Posting {
    QString key;
    QByteArray body;
};

// A finished run as it is recorded, before any rank-in.
struct FinishedRun {
    TRankRecord record; // the last-run slot as the run left it
    QDateTime moment;   // when it finished
    bool ghost = false;
    double factor = 1.0;
    std::vector<history::Miss> misses; // as typed; the record's Miss counts any beyond them
    // Set when the run goes to a ranking server too: queued in the run's own
    // transaction, so that a run is either in the file and queued, or neither.
    std::optional<Posting> posting;
};

// The queue's answers are the online module's types, so that both sides read them alike.
using online::NextPost;
using online::QueueCounts;
using online::QueuedPost;

// How one schema version becomes the next, statement by statement.
struct Migration {
    int to = 0;
    std::vector<QString> statements;
};

// Every step from an empty file (version 0) to SchemaVersion.
const std::vector<Migration> &migrations();

// The schema version in the file's header, without opening it: 0 for no file or
// one that is not a database. A log beside it may hold a later one.
int headerSchemaVersion(const QString &path);

// Called inside the transaction that brings a file forward, before it commits;
// for tests that need the step to take a while.
extern std::function<void()> MigrationHook;

// Whether a log with frames in it is beside the file: one a program left, or one a
// program has open. Opening the file then checks that the log is its own.
bool logBeside(const QString &path);
// Called as that check reads the log; for tests that ask where it runs.
extern std::function<void()> LogCheckHook;

// Runs in the order the store gives them: by moment, those without one first,
// the order written among equals.
void sortByMoment(std::vector<history::StoredRun> &runs);

// The run history in an SQLite database. Every failure leaves the file as it was,
// is kept as one message for the player (problem()), and leaves the game to go on
// without the history; nothing here throws. A store is used by one thread; two
// stores, in one program or two, may share a file.
class HistoryStore {
  public:
    enum class State {
        Closed,   // not opened yet
        Open,     // runs are read and written
        ReadOnly, // runs are read only: a later schema, or a file or folder that cannot be written
        Failed,   // no history this time
    };

    // `path` is where the database is (or is to be made); `busyTimeoutMs` is how
    // long a write waits for another program's write to end.
    explicit HistoryStore(QString path, int busyTimeoutMs = 3000);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Opens the database, making it when there is none; a new database takes the
    // ranks 1 to 10 of `ranking` as imported runs. Cheap: reads no run. An open
    // store, or one that failed, is left as it is, except that one that failed
    // because another program held the file is tried again. True when runs can be read.
    bool open(const RankingTable &ranking);
    // The same with the steps given, for tests of the migration.
    bool open(const RankingTable &ranking, const std::vector<Migration> &steps);

    State state() const { return state_; }
    const QString &path() const { return path_; }
    // Whether the file seemed damaged or not a database: the player may move it aside.
    // Nothing is written to a damaged file.
    bool damaged() const { return damaged_; }
    // The file was found damaged by a check of its own (IntegrityCheck); `detail` is
    // what the check said. The problem is told anew.
    void markDamaged(const QString &detail);
    // Whether the file is read as it is, without its log and without locks (a file
    // or folder that cannot be written, with no index of the log beside it).
    bool frozen() const { return frozen_; }
    // Whether the last failure came from another program holding the file, so
    // that the same call may work later.
    bool locked() const { return locked_; }

    // Records a finished run in one transaction; its row id, or nothing on failure.
    // Opens the store first if it is not open yet.
    std::optional<qint64> append(const FinishedRun &run, const RankingTable &ranking);
    // After the rank-in: the place taken and the ranked entry (with its name and
    // date text) in place of the last-run record.
    bool setRank(qint64 id, int rank, const TRankRecord &entry);
    // Every run, oldest first; entries taken over from the ranking come first.
    std::optional<std::vector<history::StoredRun>> runs();
    // The runs with these ids, in no set order; those not in the file are left out.
    std::optional<std::vector<history::StoredRun>> runs(const std::vector<qint64> &ids);
    // Every run as the progress window keeps it, in the order runs() gives; the
    // book reads the rest through this store, which must outlive it.
    std::optional<history::RunBook> book();
    // Each letter's laps of every run up to the id given, added to `laps`.
    bool laps(qint64 upToId, std::array<std::vector<int32_t>, history::LetterCount> &laps);
    // Each letter's best lap over the runs (A first), as sumOfBest(runs()) finds
    // it, 0 for a letter without a lap; no run is kept.
    std::optional<std::array<int32_t, history::LetterCount>> bestLaps();
    // The misses of the runs with the ids given (every run's when null), counted per
    // due letter and typed byte.
    std::optional<std::vector<history::MissTally>> missTally(const std::vector<qint64> *runIds = nullptr);
    // The record of the run with this id, if the history has it.
    std::optional<TRankRecord> record(qint64 id);
    // Every kept miss, by run id and then in the order typed.
    std::optional<std::vector<history::RunMiss>> misses();

    // The queue of posts to a ranking server (none before schema 4).
    // The oldest post still waiting.
    NextPost nextPost();
    // A post the server stored (or had stored): it is not sent again.
    bool markPosted(const QString &key);
    // A post the server refused, with its reason: it is kept, and not sent again.
    bool markRejected(const QString &key, const QString &reason);
    std::optional<QueueCounts> queueCounts();

    // The message about the first failure, for one error box: the file's path,
    // what did not work and why. Returns it once; empty when there is nothing new.
    QString takeProblem();
    // The same without taking it.
    const QString &problem() const { return problem_; }
    // Forgets the message not yet taken, for a failure the caller deals with
    // itself (a lock it waits out); the next failure is kept in its place.
    void forgetProblem();
    // Takes a failure another store met opening the same file (an open made on
    // another thread): this store stays out of the file, with that message.
    // A file found damaged there is damaged here too.
    void failWith(const QString &problem, bool damaged = false);

    // Closes the database and renames it (and its journal files) to a free name
    // beside it, then makes a new one. Only when the player agreed. The new name,
    // or nothing when the file could not be moved (it stays where it was).
    std::optional<QString> moveAside(const RankingTable &ranking);

  private:
    // How a connection reaches the file.
    enum class Connection {
        ReadWrite,
        Reader, // reads the file and its log, writes neither
        Frozen, // reads the file alone, takes no lock and makes no journal file
    };
    struct FileAccess {
        bool exists = false;
        bool readOnly = false;
        QString readOnlyWhy;
        QString readOnlyPath; // the file that cannot be written, when not the database
    };

    // The steps of an open, each false (or empty) with the problem kept
    // (HistoryOpen.cpp).
    bool openWith(const RankingTable &ranking, const std::vector<Migration> &steps);
    std::optional<FileAccess> checkFiles();
    bool logBelongsHere(std::optional<int> *version);
    bool logMatches(QSqlDatabase &db, std::optional<int> *version, QSqlError *error);
    int headerVersion() const;
    bool connect(Connection kind);
    Connection readOnlyKind() const;
    QString fileUri(Connection kind) const;
    bool openLaterSchema();
    bool claim(); // counts this store in; true when no other store of this program has the file
    QString claimKey() const;
    bool openByAnotherProgram() const; // only asked when no store of this program has it open

    // The schema and its migration (HistorySchema.cpp).
    bool readVersion(QSqlDatabase &db);
    bool checkSchema(QSqlDatabase &db);
    bool useWriteAheadLog(QSqlDatabase &db);
    std::optional<int> migrate(QSqlDatabase &db, const RankingTable &ranking, const std::vector<Migration> &steps);
    std::optional<QSqlError> seedRanks(QSqlDatabase &db, const RankingTable &ranking);

    // Reading (HistoryRead.cpp).
    bool readable() const; // open, or only read
    bool readRuns(const std::vector<qint64> *ids, std::vector<history::StoredRun> &out);
    // Every record of a run (of the rows `where` picks), whole, to `take`.
    bool eachRecord(const QString &where, const std::function<void(const TRankRecord &)> &take);

    void close();
    void fail(const QString &what, const QString &reason, const QString &file = QString());
    bool failOnError(const QString &what, const QSqlError &error);
    // A forward-only read on this store's connection; none, with the store failed, when it fails.
    std::optional<QSqlQuery> select(const QString &sql);

    QString path_;
    QString connection_;
    int busyTimeoutMs_;
    int version_ = 0; // the schema of the open file
    State state_ = State::Closed;
    bool damaged_ = false;
    bool locked_ = false;
    QString problem_;
    bool told_ = false;
    bool frozen_ = false;
    bool claimed_ = false;
};

} // namespace historydb
