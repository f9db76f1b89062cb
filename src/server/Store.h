#pragma once

#include "RunCheck.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace server {

struct Player {
    qint64 id = 0;
    QString name;
    qint64 joined = 0; // ms since the epoch, UTC
    qint64 banned = 0; // when the admin banned them; 0 for never
};

struct Run {
    qint64 id = 0;
    qint64 player = 0;
    QString name; // the player's, when read with a ranking
    int32_t time = 0;
    int32_t miss = 0;
    runcheck::Laps laps{};
    qint64 played = 0;   // the game's moment, ms since the epoch
    qint64 received = 0; // the server's
    QString version;
    QString key; // the game's idempotency key
};

struct Invite {
    QString hint; // empty for a code made before hints were kept
    int usesLeft = 0;
    qint64 created = 0;
};

enum class Outcome {
    Ok,
    Repeated, // a run already stored under this key: the first one is returned
    Conflict, // a name already taken, or a run's key already used for another run
    NotFound,
    Refused, // an invitation code that is unknown or used up
    Failed,  // the database: try again later
};

// The server's storage. Every method is one transaction; Failed leaves the
// data as it was, and the next call reconnects when the connection was lost.
class Store {
  public:
    virtual ~Store() = default;

    // Connects and brings the schema to the latest version.
    virtual bool open() = 0;
    virtual QString error() const = 0;
    virtual int schemaVersion() = 0;

    // `inviteHash` empty: open registration; otherwise one use of that code.
    virtual Outcome addPlayer(const QString &name, const QByteArray &tokenHash, const QByteArray &inviteHash,
                              qint64 now, Player &out) = 0;
    // Ok with `out` set, NotFound, or Failed when the database could not say.
    virtual Outcome playerByToken(const QByteArray &tokenHash, Player &out) = 0;
    virtual Outcome player(qint64 id, Player &out) = 0;
    virtual std::optional<std::vector<Player>> players() = 0;
    virtual Outcome renamePlayer(qint64 id, const QString &name) = 0;
    virtual Outcome removePlayer(qint64 id) = 0;
    // A banned player's token is refused and their runs are off the ranking,
    // kept so that lifting the ban brings them back.
    virtual Outcome banPlayer(qint64 id, qint64 now) = 0;
    virtual Outcome unbanPlayer(qint64 id) = 0;

    // `run.id` is set to the stored run's id, a repeated key's first run included;
    // Repeated only when the stored run is the same, else Conflict.
    virtual Outcome addRun(Run &run) = 0;
    virtual Outcome removeRun(qint64 id) = 0;
    // Each player's best run (time, then misses, then the earlier) played at or
    // after `since` (AllTime: every run), best first.
    virtual std::optional<std::vector<Run>> ranking(qint64 since, int limit) = 0;
    // A player's runs, latest first; with `before` a run's id, the ones after
    // that run in this order (the next page), through the index on the player.
    virtual std::optional<std::vector<Run>> runsOf(qint64 player, int limit, qint64 before = 0) = 0;
    virtual qint64 runCount() = 0;
    // Every run played at or after `since` (of one player, or of all for 0), by id.
    virtual std::optional<std::vector<Run>> allRuns(qint64 player, qint64 since) = 0;

    // A consistent copy of the whole database in the new file `path`, taken
    // while the server runs (SQLite only; PostgreSQL has pg_dump).
    virtual Outcome backup(const QString &path) = 0;
    // Every player (their token hashes with them), run and code into `target`,
    // a PostgreSQL database with no ranking yet, in one transaction there.
    // Conflict when it holds one; `counts` gets the players, runs and codes copied.
    virtual Outcome copyTo(Store &target, std::array<qint64, 3> &counts) = 0;

    // `hint`: the code's first characters, all that is kept of it to list it by.
    virtual Outcome addInvite(const QByteArray &codeHash, int uses, qint64 now, const QString &hint = {}) = 0;
    virtual std::optional<std::vector<Invite>> invites() = 0;
    // No more players with the code: by its hash, or by its hint when one code has it.
    virtual Outcome revokeInvite(const QByteArray &codeHash, const QString &hint) = 0;
};

// The moment before every run: the ranking of all time.
constexpr qint64 AllTime = std::numeric_limits<qint64>::min();

// The SQL of the reads the pages and the API make, for the tests that look at
// their query plans.
enum class Read { RankingOfAllTime, RankingSince, RunsOf, RunsOfBefore };
QString readSql(Read read);

struct StoreConfig {
    enum Kind { SQLite, PostgreSQL } kind = SQLite;
    QString path;     // SQLite: the file
    QString conninfo; // PostgreSQL: libpq's "host=... dbname=... user=..."
    // Only a database the server has made before: nothing is created (for the
    // admin commands, which a mistyped path must not send to a new empty file).
    bool mustExist = false;
};

std::unique_ptr<Store> makeStore(const StoreConfig &config);

} // namespace server
