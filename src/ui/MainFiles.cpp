// The main window's files: Quib.dat and Quib.INI read as it is made, another
// session's save merged in and both written as it ends, and the run history
// opened and closed with them, all within the exit's bound.
#include "Main.h"

#include "DataFile.h"
#include "FileBackup.h"
#include "FileErrorText.h"
#include "FileLock.h"
#include "FileReplace.h"
#include "HistorySession.h"
#include "HistoryStore.h"
#include "GameSide.h"
#include "Platform.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <exception>
#include <optional>

using fileio::fileProblem;

QString TForm1::dataFilePath() const {
    return home_.filePath(DataFileName);
}
QString TForm1::settingsFilePath() const {
    return home_.filePath(SettingsFileName);
}

void TForm1::FormCreate(const Settings *read) {
    // Both files are read and written in this directory, wherever the current
    // directory or the directory's path leads later.
    home_ = fileio::Directory(QDir::currentPath());
    const DataLoad load = loadDataFile(home_, DataFileName, Ranking, nowText());
    dataLoadFailed_ = load.kind == DataLoad::Failed || load.kind == DataLoad::Unreadable;
    loadedData_ = load.bytes;
    loadedTable_ = Ranking;
    if (StringGrid1)
        setUpGrid();

    const Settings settings = read ? *read : readSettings(home_, SettingsFileName);
    loadedSettings_ = settings;
    run.GhostFactor = settings.GhostFactor;
    KG1->setChecked(settings.Ghost);
    KS2->setChecked(settings.StartSound);
    LiveSplit->setChecked(settings.LiveSplit);
    run.ghostRunId = settings.GhostRun;
    (run.ghostRunId > 0 ? ReplayChosenRun : settings.SumOfBestGhost ? ReplayBestLaps : ReplayRankOne)->setChecked(true);
    const LanguageChoice language = settings.Language;
    (language == LanguageChoice::Japanese  ? LanguageJapanese
     : language == LanguageChoice::English ? LanguageEnglish
                                           : LanguageAutomatic)
        ->setChecked(true);

    // Opened once the window is drawn (paintEvent).
    history_ =
        std::make_unique<HistorySession>(platform_, *this, home_.filePath(historydb::HistoryFileName), Ranking, run);
    history_->OnReplayChanged = [this] { updateReplayHint(); };
    history_->MayAsk = [this] { return Button2->isEnabled(); };
    updateReplayHint();
    online_ = std::make_unique<online::GameSide>(home_, home_.filePath(historydb::HistoryFileName), settings);
    history_->PostingFor = [this](const TRankRecord &record, const QDateTime &moment) {
        return online_ ? online_->posting(record, moment) : std::nullopt;
    };
    history_->OnWritten = [this] { // after the writer's commit, never from the run's finish
        if (online_)
            online_->runWritten();
    };

    const QString problem = startupProblem(load);
    if (!problem.isEmpty())
        platform_.errorBox(nullptr, problem);
}

QString TForm1::startupProblem(const DataLoad &load) const {
    // One box for all that is wrong, so the player is told once and plays on.
    const QString path = dataFilePath();
    const fileio::Status data = fileio::checkWritable(home_, DataFileName, dataLoadFailed_);
    const fileio::Status settings = fileio::checkWritable(home_, SettingsFileName);
    QStringList parts;
    if (dataLoadFailed_) {
        const QString start =
            load.kind == DataLoad::Unreadable ? tr("初期の記録で始めます。") : tr("読み込めた記録だけで始めます。");
        const QString why = load.error ? fileio::describeError(load.error) : load.problem;
        const QString unwritable = fileio::describeError(data.error);
        const QString keep = data.ok
                                 ? tr("元のファイルは、終了時の保存の前に「%1」として残します。")
                                       .arg(fileio::freeBackupName(home_, DataFileName))
                                 : tr("このファイルには書き込めないため、このゲームの記録と設定は保存されません。\n%1")
                                       .arg(unwritable == why ? QString() : unwritable) // told above
                                       .trimmed();
        parts << fileProblem(path, tr("このデータファイルを読み込めませんでした。"),
                             why + QStringLiteral("\n\n") +
                                 tr("%1%2", "two sentences, one after the other").arg(start, keep));
    } else if (!data.ok) {
        parts << fileProblem(path, tr("このデータファイルには書き込めません。"),
                             fileio::describeError(data.error) + QStringLiteral("\n\n") +
                                 tr("このまま遊べますが、記録は保存されません。"
                                    "設定も保存されません。"));
    }
    if (data.ok && !settings.ok) {
        parts << fileProblem(settingsFilePath(), tr("この設定ファイルには書き込めません。"),
                             fileio::describeError(settings.error) + QStringLiteral("\n\n") +
                                 tr("このまま遊べますが、設定は保存されません。"));
    }
    return parts.join(QStringLiteral("\n\n"));
}

void TForm1::FormDestroy() {
    // Nothing that goes wrong here may end the program before the rest of the
    // exit: every failure becomes a box, shown once the lock is let go. Only the
    // bound ends it, when the disk does not answer in time.
    const QString historyPath = home_.filePath(historydb::HistoryFileName);
    exitBound_.pending(dataFilePath());
    exitBound_.pending(settingsFilePath());
    if (!history_->waitIdle(0))
        exitBound_.pending(historyPath); // runs still to be written
    exitBound_.start(ExitBoundMs);
    QStringList errors;
    QString note;
    QString saving = dataFilePath(); // the file whose save was under way
    const QString settingsNote =
        QStringLiteral("\n\n") + tr("設定ファイル（%1）も保存しませんでした。").arg(SettingsFileName);
    try {
        saveAtExit(errors, note, saving);
    } catch (const std::exception &e) {
        errors << fileProblem(saving, tr("保存中にエラーが発生しました。"),
                              platform::exceptionText(e) + (saving == dataFilePath() ? settingsNote : QString()));
    } catch (...) {
        errors << fileProblem(saving, tr("保存中にエラーが発生しました。"),
                              saving == dataFilePath() ? settingsNote : QString());
    }
    exitBound_.done(dataFilePath());
    exitBound_.done(settingsFilePath()); // a failed save is in a box
    try {
        if (const QString history = history_->finish(); !history.isEmpty())
            errors << history;
        else
            exitBound_.done(historyPath); // every run written
    } catch (...) {
        // Only the box about the runs not yet written is lost.
    }
    try {
        // A box waits for the player, outside the bound; once the game has been
        // told to end (a logout), nobody may be there: the bound goes on, and what
        // the box says is on stderr too.
        const auto show = [this](const QString &text, bool error) {
            std::optional<ExitBound::Pause> player;
            if (!platform_.terminating())
                player.emplace(exitBound_);
            else if (error)
                std::fprintf(stderr, "quib: %s\n", text.toLocal8Bit().constData());
            error ? platform_.errorBox(nullptr, text) : platform_.messageBox(nullptr, text);
        };
        if (!note.isEmpty())
            show(note, false);
        for (const QString &error : errors)
            show(error, true);
    } catch (...) {
        // The window is going: a box that cannot be shown is all that is lost.
    }
    history_.reset(); // closing the file can sync it too
    exitBound_.done(historyPath);
}

bool WaitForHistoryWrites(int ms) {
    // A new or older file is made ready on a thread of its own first; the writer
    // takes the runs once it is.
    const QDeadlineTimer deadline(ms);
    while (Form1 && Form1->history_ && Form1->history_->migrating()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return !Form1 || !Form1->history_ || Form1->history_->waitIdle(int(deadline.remainingTime()));
}

void TForm1::saveAtExit(QStringList &errors, QString &note, QString &saving) {
    const QString path = dataFilePath();
    if (home_.removed()) {
        errors << fileProblem(path, tr("ゲームを始めたフォルダーが削除されたため、記録も設定も保存できませんでした。"),
                              home_.path());
        return;
    }
    // Other sessions in this directory save one at a time; what one of them saved
    // since this one loaded is merged in, not overwritten.
    const fileio::DirectoryLock lock(home_, 5000);
    if (lock.held())
        fileio::removeLeftoverTemporaries(home_, {DataFileName, SettingsFileName});
    const ExitSave exit = saveDataAtExit(home_, DataFileName, Ranking,
                                         DataAtStart{loadedData_, dataLoadFailed_, loadedTable_}, lock.held());
    exitBound_.done(path);
    if (exit.merged > 0)
        note = fileProblem(
            path, tr("このゲームの起動後に、別のＱｕｉｂがこのデータファイルに記録を保存していました。"),
            tr("その記録をこのランキングに合わせて保存します（新たにランクインした記録：%1 件）。").arg(exit.merged));
    const DataSave &save = exit.save;
    if (!save.status.ok) {
        const QString what = save.backupFailed
                                 ? tr("元のデータファイルを「%1」として残せなかったため、記録を保存しませんでした。")
                                       .arg(QFileInfo(save.backup).fileName())
                                 : tr("このデータファイルに記録を保存できませんでした。");
        // The settings are not written after a failed data save.
        errors << fileProblem(path, what,
                              fileio::describeError(save.status.error) + QStringLiteral("\n\n") +
                                  tr("設定ファイル（%1）も保存しませんでした。").arg(SettingsFileName));
        return;
    }
    if (!exit.unsure.isEmpty()) {
        const QChar point = platform_.locale().decimalPoint().front();
        QStringList ranks;
        for (int rank : exit.unsure)
            ranks << QStringLiteral("%1　%2　%3")
                         .arg(rankRowLabel(rank), Ranking[rank].name(), timeCellText(Ranking[rank].Time, point));
        errors << fileProblem(path,
                              tr("フォルダーのロックもデータファイルのロックも得られないまま、記録を保存しました。"),
                              tr("同じときに別のＱｕｉｂも保存していた場合、次の記録は残っていないかもしれません。") +
                                  QStringLiteral("\n") + ranks.join(QLatin1Char('\n')));
    }
    dataLoadFailed_ = false;
    loadedData_ = dataFileBytes(Ranking);

    saving = settingsFilePath();
    const Settings settings{.GhostFactor = run.GhostFactor,
                            .Ghost = KG1->isChecked(),
                            .StartSound = KS2->isChecked(),
                            .LiveSplit = LiveSplit->isChecked(),
                            .SumOfBestGhost = ReplayBestLaps->isChecked(),
                            .Language = languageChoice(),
                            .GhostRun = ReplayChosenRun->isChecked() ? run.ghostRunId : 0,
                            .RankingServer = online_ ? online_->server() : QString(),
                            .RankingName = online_ ? online_->name() : QString()};
    // The ranking's setting is kept at once on registration: changed only since then.
    Settings loaded = loadedSettings_;
    if (online_) {
        loaded.RankingServer = online_->keptServer();
        loaded.RankingName = online_->keptName();
    }
    const SettingsSave saved = saveSettingChanges(home_, SettingsFileName, loaded, settings);
    if (!saved.status.ok) {
        const QString reason =
            saved.outOfRange ? tr("ゴーストの誤差の値が範囲外です。") : fileio::describeError(saved.status.error);
        errors << fileProblem(settingsFilePath(), tr("設定ファイルに書き込めませんでした。"), reason);
    }
}
