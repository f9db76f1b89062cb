#pragma once

// What the store's units share and nothing outside them uses: the player's texts
// about the file, SQLite's error codes, and the columns and checks of the schema.
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>

class QSqlDatabase;

namespace historydb {

QString whatOpen();
QString whatRead();
QString whatWrite();
QString notAHistory();

// SQLite's primary result code of an error (the driver reports extended ones).
int primaryCode(const QSqlError &error);
constexpr int SqliteBusy = 5, SqliteLocked = 6, SqliteReadOnly = 8, SqliteIoError = 10, SqliteCorrupt = 11,
              SqliteFull = 13, SqliteCantOpen = 14, SqlitePermission = 3, SqliteAuth = 23, SqliteNotADatabase = 26;
bool isLock(const QSqlError &error);
bool isDamage(const QSqlError &error);
// Why, in the player's words.
QString reasonFor(const QSqlError &error);
QString reasonFor(int code);

// "lap_a, lap_b, …, lap_z"
QString lapColumns();

// Whether a table `runs` with our columns is there (version > 0), or nothing at
// all (version 0); the error of the read otherwise.
enum class Schema { Ours, Foreign, Unread };
std::optional<int> userVersion(QSqlDatabase &db, const QString &schemaName, QSqlError *error);
// `version` is the version read before; a file found with tables at version 0 is
// read again, since another program may have made the history in between (the
// version and the table come in one transaction).
Schema schemaOf(QSqlDatabase &db, const QString &schemaName, int *version, QSqlError *error);

// The stores of this program that are opening or have open a file, by its path.
extern std::mutex openFilesMutex;
extern std::map<QString, int> openFiles;

} // namespace historydb
