#pragma once

#include "Directory.h"

#include <QString>

inline const QString SettingsFileName = QStringLiteral("Quib.INI");

// The interface language the player chose; Automatic follows the desktop.
enum class LanguageChoice : int32_t { Automatic = 0, Japanese = 1, English = 2 };

struct Settings {
    double GhostFactor = 1.0;
    bool Ghost = false;      // the ghost menu item's check mark
    bool StartSound = false; // the start-sound menu item's check mark
    // Section [拡張]: written only once a value differs from its default, so that
    // a player who never touches them keeps the file as it was.
    bool LiveSplit = false;      // Label2 shows the gap to rank 1 at every letter
    bool SumOfBestGhost = false; // the ghost replays each letter's best lap of the history
    // Its key is written only once it is not Automatic, or when the file has it.
    LanguageChoice Language = LanguageChoice::Automatic;
    qint64 GhostRun = 0; // the history's run the ghost replays instead (its id), 0 for none
    // A ranking server the runs are posted to, and the player's name there: the
    // online ranking is on only with an address. Written once set, or when the file has them.
    QString RankingServer = {};
    QString RankingName = {};
    bool operator==(const Settings &) const = default;
};

// Defaults for whatever is missing; reading never fails.
Settings readSettings(const fileio::Directory &dir, const QString &name);
Settings readSettings(const QString &path);
Settings parseSettings(const QByteArray &fileBytes);

// The file with the values written into `existing` (the old file's bytes,
// empty for a new file). Fails when the ghost factor has no 32-bit integer form.
bool settingsFileBytes(const QByteArray &existing, const Settings &settings, QByteArray &out);

struct SettingsSave {
    fileio::Status status;
    bool outOfRange = false; // the ghost factor could not be written as an integer
};

// Updates the settings file in place, every other line kept.
SettingsSave saveSettings(const fileio::Directory &dir, const QString &name, const Settings &settings,
                          fileio::FileOps &ops = fileio::systemOps());
SettingsSave saveSettings(const QString &path, const Settings &settings, fileio::FileOps &ops = fileio::systemOps());

// What a game that read or last wrote `base` and now holds `mine` leaves in a file
// that holds `onDisk`: each setting it changed, and every other one as the file
// has it (another game in the folder may have saved it since). A setting is one
// choice as the player makes it: the ghost's replay with its run, the server with its name.
Settings mergedSettings(const Settings &base, const Settings &mine, const Settings &onDisk);

// The exit's save: the file as it is now with this game's changes since `base`
// written over it (mergedSettings); a missing file gets all of `mine`.
SettingsSave saveSettingChanges(const fileio::Directory &dir, const QString &name, const Settings &base,
                                const Settings &mine, fileio::FileOps &ops = fileio::systemOps());
