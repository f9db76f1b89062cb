#include "Settings.h"

#include "FileRead.h"
#include "FileReplace.h"
#include "Ghost.h"
#include "IniFile.h"
#include "ShiftJis.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

constexpr qint64 MaxSettingsFile = 64 * 1024 * 1024;

// Section and key names as the file holds them, in code page 932.
struct Names {
    QByteArray ghost = sjis::encode(QStringLiteral("ｺﾞｰｽﾄ"));
    QByteArray error = sjis::encode(QStringLiteral("誤差"));
    QByteArray show = sjis::encode(QStringLiteral("表示"));
    QByteArray sound = sjis::encode(QStringLiteral("ｽﾀｰﾄ音"));
    QByteArray output = sjis::encode(QStringLiteral("出力"));
    QByteArray extra = sjis::encode(QStringLiteral("拡張"));
    QByteArray split = sjis::encode(QStringLiteral("ﾍﾞｽﾄとの差"));
    QByteArray replay = sjis::encode(QStringLiteral("ｺﾞｰｽﾄの再生"));
    QByteArray replayedRun = sjis::encode(QStringLiteral("ｺﾞｰｽﾄのﾗﾝ"));
    QByteArray language = sjis::encode(QStringLiteral("言語"));
    QByteArray server = sjis::encode(QStringLiteral("ﾗﾝｷﾝｸﾞｻｰﾊﾞｰ"));
    QByteArray serverName = sjis::encode(QStringLiteral("ﾗﾝｷﾝｸﾞの名前"));
};

const Names &names() {
    static const Names n;
    return n;
}

} // namespace

Settings parseSettings(const QByteArray &fileBytes) {
    const IniText ini(fileBytes);
    const Names &n = names();
    Settings s;
    s.GhostFactor = ghost::factorFromStored(profileInteger(ini, n.ghost, n.error, 10000));
    s.Ghost = profileInteger(ini, n.ghost, n.show, 0) != 0;
    s.StartSound = profileInteger(ini, n.sound, n.output, 0) != 0;
    s.LiveSplit = profileInteger(ini, n.extra, n.split, 0) != 0;
    // ｺﾞｰｽﾄの再生: 1 the best laps, 2 the run ｺﾞｰｽﾄのﾗﾝ names; anything else is rank 1.
    const int32_t replay = profileInteger(ini, n.extra, n.replay, 0);
    s.SumOfBestGhost = replay == 1;
    if (replay == 2)
        s.GhostRun = std::max(profileInteger(ini, n.extra, n.replayedRun, 0), 0);
    switch (profileInteger(ini, n.extra, n.language, 0)) {
    case 1:
        s.Language = LanguageChoice::Japanese;
        break;
    case 2:
        s.Language = LanguageChoice::English;
        break;
    default: // any other value is the desktop's choice
        break;
    }
    s.RankingServer = sjis::decode(ini.value(n.extra, n.server).value_or(QByteArray())).trimmed();
    s.RankingName = sjis::decode(ini.value(n.extra, n.serverName).value_or(QByteArray()));
    return s;
}

Settings readSettings(const QString &path) {
    const QFileInfo info(path);
    return readSettings(fileio::Directory(info.absolutePath()), info.fileName());
}

Settings readSettings(const fileio::Directory &dir, const QString &name) {
    const fileio::ReadResult file = fileio::readFile(dir, name, MaxSettingsFile);
    if (file.kind != fileio::ReadResult::Read || file.truncated)
        return Settings{};
    return parseSettings(file.data);
}

bool settingsFileBytes(const QByteArray &existing, const Settings &settings, QByteArray &out) {
    int32_t factor = 0;
    if (!ghost::storedFactor(settings.GhostFactor, factor))
        return false;
    const Names &n = names();
    IniText ini(existing);
    ini.setValue(n.ghost, n.error, QByteArray::number(factor));
    ini.setValue(n.ghost, n.show, settings.Ghost ? "1" : "0");
    ini.setValue(n.sound, n.output, settings.StartSound ? "1" : "0");
    const bool runGhost = settings.GhostRun > 0 && settings.GhostRun <= INT32_MAX;
    const bool chosenLanguage =
        settings.Language != LanguageChoice::Automatic || ini.value(n.extra, n.language).has_value();
    const bool ranking = !settings.RankingServer.isEmpty() || !settings.RankingName.isEmpty() ||
                         ini.value(n.extra, n.server).has_value() || ini.value(n.extra, n.serverName).has_value();
    if (settings.LiveSplit || settings.SumOfBestGhost || runGhost || chosenLanguage || ranking ||
        ini.hasSection(n.extra)) {
        ini.setValue(n.extra, n.split, settings.LiveSplit ? "1" : "0");
        ini.setValue(n.extra, n.replay, runGhost ? "2" : settings.SumOfBestGhost ? "1" : "0");
        // The run is named once it is chosen, and kept as the last one chosen after.
        if (runGhost || ini.value(n.extra, n.replayedRun))
            ini.setValue(n.extra, n.replayedRun, QByteArray::number(runGhost ? settings.GhostRun : 0));
        if (chosenLanguage)
            ini.setValue(n.extra, n.language, QByteArray::number(static_cast<int32_t>(settings.Language)));
        if (ranking) {
            ini.setValue(n.extra, n.server, sjis::encode(settings.RankingServer));
            ini.setValue(n.extra, n.serverName, sjis::encode(settings.RankingName));
        }
    }
    out = ini.bytes();
    return true;
}

SettingsSave saveSettings(const QString &path, const Settings &settings, fileio::FileOps &ops) {
    const QFileInfo info(path);
    return saveSettings(fileio::Directory(info.absolutePath()), info.fileName(), settings, ops);
}

namespace {

// Writes what `settings` makes of the file as it is now (nullptr: it is missing).
template <typename Make>
SettingsSave saveOver(const fileio::Directory &dir, const QString &name, fileio::FileOps &ops, Make settings) {
    SettingsSave save;
    const fileio::ReadResult old = fileio::readFile(dir, name, MaxSettingsFile);
    if (old.kind == fileio::ReadResult::Failed || old.truncated) {
        // A file we cannot read whole would lose its other lines: leave it be.
        save.status = fileio::Status{false, old.truncated ? EFBIG : old.error};
        return save;
    }
    QByteArray bytes;
    if (!settingsFileBytes(old.data, settings(old.kind == fileio::ReadResult::Read ? &old.data : nullptr), bytes)) {
        save.outOfRange = true;
        save.status = fileio::Status{false, ERANGE};
        return save;
    }
    save.status = fileio::writeFile(dir, name, bytes, ops);
    return save;
}

} // namespace

SettingsSave saveSettings(const fileio::Directory &dir, const QString &name, const Settings &settings,
                          fileio::FileOps &ops) {
    return saveOver(dir, name, ops, [&](const QByteArray *) { return settings; });
}

Settings mergedSettings(const Settings &base, const Settings &mine, const Settings &onDisk) {
    Settings out = onDisk;
    const auto keep = [](bool changed, auto &to, const auto &from) {
        if (changed)
            to = from;
    };
    keep(mine.GhostFactor != base.GhostFactor, out.GhostFactor, mine.GhostFactor);
    keep(mine.Ghost != base.Ghost, out.Ghost, mine.Ghost);
    keep(mine.StartSound != base.StartSound, out.StartSound, mine.StartSound);
    keep(mine.LiveSplit != base.LiveSplit, out.LiveSplit, mine.LiveSplit);
    keep(mine.Language != base.Language, out.Language, mine.Language);
    if (mine.SumOfBestGhost != base.SumOfBestGhost || mine.GhostRun != base.GhostRun) {
        out.SumOfBestGhost = mine.SumOfBestGhost;
        out.GhostRun = mine.GhostRun;
    }
    if (mine.RankingServer != base.RankingServer || mine.RankingName != base.RankingName) {
        out.RankingServer = mine.RankingServer;
        out.RankingName = mine.RankingName;
    }
    return out;
}

SettingsSave saveSettingChanges(const fileio::Directory &dir, const QString &name, const Settings &base,
                                const Settings &mine, fileio::FileOps &ops) {
    return saveOver(dir, name, ops, [&](const QByteArray *now) {
        return now ? mergedSettings(base, mine, parseSettings(*now)) : mine;
    });
}
