#include "Main.h"

#include "About.h"
#include "DataFile.h"
#include "DateText.h"
#include "FileBackup.h"
#include "FileErrorText.h"
#include "FileLock.h"
#include "FileReplace.h"
#include "Fonts.h"
#include "Graph.h"
#include "HistorySession.h"
#include "HistoryStore.h"
#include "HowTo.h"
#include "Mainte.h"
#include "Online.h"
#include "Platform.h"
#include "Progress.h"
#include "RunPost.h"
#include "Settings.h"
#include "StartQuib.h"
#include "TimeAttack.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QScopeGuard>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <map>
#include <optional>

TForm1 *Form1 = nullptr;
RankingTable Ranking;

void ResetGameState() {
    Ranking = RankingTable{};
}

namespace {

constexpr int ClientWidth = 424;
constexpr int ClientHeight = 358;
const QString Alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");

using fileio::fileProblem;

} // namespace

TForm1::TForm1(platform::Platform &platform, const Settings *settings) : QMainWindow(nullptr), platform_(platform) {
    setObjectName(QStringLiteral("Form1"));
    Form1 = this;
    setWindowTitle(tr("Ｑｕｉｂ"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Letters must arrive as plain characters while the window itself has the focus.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::NoFocus);

    setFont(controls::uiFont(12));
    createComponents();
    createGrid();
    createMenus(menuBar());
    setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    controls::centerOnScreen(this);

    FormCreate(settings);
}

TForm1::~TForm1() {
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createComponents() {
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    client->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(client);

    // Creation order is drawing order: later components are drawn over earlier ones.
    Bevel4 = new controls::TBevel(QStringLiteral("Bevel4"), QRect(8, 120, 409, 233), client);
    Bevel2 = new controls::TBevel(QStringLiteral("Bevel2"), QRect(8, 8, 409, 49), client);
    Bevel1 = new controls::TBevel(QStringLiteral("Bevel1"), QRect(8, 64, 289, 49), client);
    Label1 = new controls::TLabel(QStringLiteral("Label1"), 16, 88, Alphabet, client, controls::uiFont(15, true));
    controls::setTextColor(Label1, Qt::black);
    Label2 = new controls::TLabel(QStringLiteral("Label2"), 112, 24, QStringLiteral("Quib"), client,
                                  controls::uiFont(19, true));
    controls::setTextColor(Label2, Qt::red);
    splitBehind_ = Label2->palette();
    splitAhead_ = splitBehind_;
    splitAhead_.setColor(QPalette::WindowText, Qt::blue);
    Label3 = new controls::TLabel(QStringLiteral("Label3"), 16, 72, Alphabet, client, controls::uiFont(15, true));
    controls::setTextColor(Label3, Qt::blue);
    Bevel3 = new controls::TBevel(QStringLiteral("Bevel3"), QRect(304, 64, 113, 49), client);
    Label4 = new controls::TLabel(QStringLiteral("Label4"), 16, 120, tr("Best 10(ﾀﾞﾌﾞﾙｸﾘｯｸでｸﾞﾗﾌ表示)"), client,
                                  controls::uiFont(13));
    Button1 = new controls::TButton(QStringLiteral("Button1"), QRect(16, 16, 81, 33), tr("準備ＯＫ？"), client);
    Button1->setEnabled(false);
    Button2 = new controls::TButton(QStringLiteral("Button2"), QRect(312, 72, 97, 33), tr("タイムアタック"), client);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    Timer1 = std::make_unique<platform::TTimer>(platform_);
    Timer1->setInterval(1000);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    StopWatch1 = new TStopWatch(platform_, this);
}

void TForm1::createGrid() {
    StringGrid1 = new controls::TStringGrid(QStringLiteral("StringGrid1"), 5, 12, centralWidget());
    StringGrid1->setGeometry(16, 136, 393, 209);
    StringGrid1->setDefaultColWidth(30);
    StringGrid1->setDefaultRowHeight(16);
    StringGrid1->setToolTip(tr("右クリックでポップアップメニューが表示されます"));
    StringGrid1->setAccessibleName(tr("ランキング"));
    StringGrid1->setAccessibleDescription(StringGrid1->toolTip());
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &controls::TStringGrid::doubleClicked, this, &TForm1::StringGrid1DblClick);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(pos)); });

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, StringGrid1);
    controls::applyActivationFocusRule(this, {Button1, Button2, StringGrid1});
}

void TForm1::createMenus(QMenuBar *bar) {
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    File1 = bar->addMenu(tr("ﾌｧｲﾙ(&F)"));
    File1->setObjectName(QStringLiteral("File1"));
    KS1 = item(File1, "KS1", tr("記録ﾌｧｲﾙ操作(&M)"));
    connect(KS1, &QAction::triggered, this, &TForm1::KS1Click);
    // A checkable action flips its own check mark when chosen, and that is all
    // these two commands do: the mark is read where the run needs it.
    KG1 = item(File1, "KG1", tr("ゴースト(&G)"));
    KG1->setCheckable(true);
    KS2 = item(File1, "KS2", tr("スタート音(&S)"));
    KS2->setCheckable(true);
    connect(KS2, &QAction::toggled, this, [this](bool on) { platform_.expectBeeps(on); });
    // The extension items come before 終了, which stays last, after its separator.
    N4 = File1->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    KR1 = File1->addMenu(tr("ゴーストの再生(&R)"));
    KR1->setObjectName(QStringLiteral("KR1"));
    KR1->setToolTipsVisible(true);
    KR2 = item(KR1, "KR2", tr("1位の記録(&1)"));
    KR3 = item(KR1, "KR3", tr("ベストラップの合計(&B)"));
    KR4 = item(KR1, "KR4", tr("選んだラン(&C)"));
    auto *replay = new QActionGroup(this);
    for (QAction *a : {KR2, KR3, KR4}) {
        a->setCheckable(true);
        replay->addAction(a);
    }
    KR2->setChecked(true);
    N2 = File1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Exit1 = item(File1, "Exit1", tr("終了(&X)"));
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);

    Show1 = bar->addMenu(tr("ﾗﾝｷﾝｸﾞ(&R)"));
    Show1->setObjectName(QStringLiteral("Show1"));
    KG2 = item(Show1, "KG2", tr("グラフ表示(&G)"));
    connect(KG2, &QAction::triggered, this, &TForm1::StringGrid1DblClick);
    KN2 = item(Show1, "KN2", tr("名前の変更(&N)"));
    connect(KN2, &QAction::triggered, this, &TForm1::KN2Click);
    N3 = Show1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    KP1 = item(Show1, "KP1", tr("記録の推移(&P)"));
    connect(KP1, &QAction::triggered, this, &TForm1::KP1Click);
    KD1 = item(Show1, "KD1", tr("ﾍﾞｽﾄとの差を表示(&D)"));
    KD1->setCheckable(true);
    KD1->setToolTip(
        tr("キーを打つごとに、ランキング1位の記録との差を表示します\n（履歴のベストとの差ではありません）"));
    KO1 = item(Show1, "KO1", tr("オンラインランキング(&O)"));
    connect(KO1, &QAction::triggered, this, &TForm1::KO1Click);
    Show1->setToolTipsVisible(true);

    Help1 = bar->addMenu(tr("ﾍﾙﾌﾟ(&H)"));
    Help1->setObjectName(QStringLiteral("Help1"));
    KH1 = item(Help1, "KH1", tr("遊び方(&H)"));
    KH1->setShortcut(QKeySequence::HelpContents);
    connect(KH1, &QAction::triggered, this, &TForm1::KH1Click);
    KL1 = Help1->addMenu(tr("言語(&L)"));
    KL1->setObjectName(QStringLiteral("KL1"));
    KL2 = item(KL1, "KL2", tr("自動(&A)"));
    // Each language by its own name, whichever is in use.
    KL3 = item(KL1, "KL3", QStringLiteral("日本語(&J)"));
    KL4 = item(KL1, "KL4", QStringLiteral("English(&E)"));
    auto *languages = new QActionGroup(this);
    for (QAction *a : {KL2, KL3, KL4}) {
        a->setCheckable(true);
        languages->addAction(a);
    }
    KL2->setChecked(true);
    connect(languages, &QActionGroup::triggered, this, &TForm1::KL1Click);
    N5 = Help1->addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    About1 = item(Help1, "About1", tr("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    KG3 = item(PopupMenu1, "KG3", tr("グラフ表示(&G)"));
    connect(KG3, &QAction::triggered, this, &TForm1::StringGrid1DblClick);
    KN1 = item(PopupMenu1, "KN1", tr("名前の変更(&N)"));
    connect(KN1, &QAction::triggered, this, &TForm1::KN2Click);
}

QString TForm1::nowText() const {
    return dateTimeText(platform_.localNow(), platform_.locale());
}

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
    KD1->setChecked(settings.LiveSplit);
    run.ghostRunId = settings.GhostRun;
    (run.ghostRunId > 0 ? KR4 : settings.SumOfBestGhost ? KR3 : KR2)->setChecked(true);
    const LanguageChoice language = settings.Language;
    (language == LanguageChoice::Japanese ? KL3 : language == LanguageChoice::English ? KL4 : KL2)->setChecked(true);

    // Opened once the window is drawn (paintEvent).
    history_ =
        std::make_unique<HistorySession>(platform_, *this, home_.filePath(historydb::HistoryFileName), Ranking, run);
    history_->OnReplayChanged = [this] { updateReplayHint(); };
    history_->MayAsk = [this] { return Button2->isEnabled(); };
    updateReplayHint();
    online_ = std::make_unique<OnlineRanking>(home_, home_.filePath(historydb::HistoryFileName), settings);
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
                            .LiveSplit = KD1->isChecked(),
                            .SumOfBestGhost = KR3->isChecked(),
                            .Language = languageChoice(),
                            .GhostRun = KR4->isChecked() ? run.ghostRunId : 0,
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

void TForm1::setUpGrid() {
    for (int row = 1; row <= RankCount; ++row)
        StringGrid1->setCell(0, row, rankRowLabel(row));
    RefreshRankingGrid();
    StringGrid1->setCell(0, LastRunSlot, rankRowLabel(LastRunSlot));
    StringGrid1->setColWidth(1, 120);
    StringGrid1->setColWidth(2, 40);
    StringGrid1->setColWidth(3, 30);
    StringGrid1->setColWidth(4, 140);
    StringGrid1->setCell(0, 0, tr("順位"));
    StringGrid1->setCell(1, 0, tr("名前"));
    StringGrid1->setCell(2, 0, tr("タイム"));
    StringGrid1->setCell(3, 0, tr("ミス"));
    StringGrid1->setCell(4, 0, tr("日付時間"));
}

void TForm1::RefreshRankingGrid() {
    const QChar decimalPoint = platform_.locale().decimalPoint().front();
    for (int i = 1; i <= SlotCount; ++i) {
        const TRankRecord &r = Ranking[i];
        StringGrid1->setCell(1, i, r.name());
        StringGrid1->setCell(2, i, timeCellText(r.Time, decimalPoint));
        StringGrid1->setCell(3, i, QString::number(r.Miss));
        StringGrid1->setCell(4, i, r.dateText());
    }
}

void TForm1::RankIn() {
    const RunResult result{run.RunTime, run.MissCount, run.SplitTime};
    RankInDialogs dialogs;
    dialogs.now = [this] { return nowText(); };
    dialogs.askName = [this](const QString &caption, const QString &prompt) -> std::optional<QString> {
        if (platform_.terminating())
            return std::nullopt;
        return platform_.inputBox(this, caption, prompt, QString());
    };
    dialogs.tell = [this](const QString &message) { platform_.messageBox(this, message); };
    history_->rankIn(rankIn(Ranking, result, dialogs));
}

void TForm1::paintEvent(QPaintEvent *event) {
    QMainWindow::paintEvent(event);
    if (drawn_)
        return;
    drawn_ = true;
    emit firstFrameDrawn();
    // A paint comes once the window is on the screen; the queued open lets this
    // first frame reach it before the database is touched.
    QTimer::singleShot(0, history_.get(), &HistorySession::open);
    // With a server set, the online part loads and its poster starts after this frame too.
    // A module refused as possibly another user's is told at once: nothing is sent until it is mended.
    if (online_ && online_->on())
        QTimer::singleShot(0, this, [this] {
            if (!online_->part() && online_->unsafe())
                platform_.errorBox(this, onlineProblem());
        });
}

void TForm1::setGhostRun(const history::Run &chosen) {
    run.ghostRunId = chosen.id;
    run.ghostRun = chosen.record;
    KR4->setChecked(true);
    updateReplayHint();
}

void TForm1::updateReplayHint() {
    const QString hint =
        timeattack::allLapsKnown(run.bestLaps) ? QString() : tr("記録の履歴がまだないため、1位の記録を再生します。");
    KR3->setToolTip(hint);
    KR3->setStatusTip(hint);
    const QString chosen =
        run.ghostRun ? tr("%1　%2秒")
                           .arg(run.ghostRun->dateText(),
                                progress::secondsText(run.ghostRun->Time, platform_.locale().decimalPoint().front()))
        : run.ghostRunId > 0 ? tr("選んだランが記録の履歴にないため、1位の記録を再生します。")
                             : tr("記録の推移の「記録一覧」で選んだランを再生します。");
    KR4->setToolTip(chosen);
    KR4->setStatusTip(chosen);
}

void TForm1::KN2Click() {
    const int r = StringGrid1->currentGridRow();
    RenameDialogs dialogs;
    dialogs.askName = [this](const QString &caption, const QString &prompt, QString &value) {
        return !platform_.terminating() && platform_.inputQuery(this, caption, prompt, value);
    };
    dialogs.tell = [this](const QString &message) { platform_.messageBox(this, message); };
    if (!renameEntry(Ranking, r, dialogs) && r == LastRunSlot)
        return;
    StringGrid1->setCell(1, r, Ranking[r].name());
}

void TForm1::KS1Click() {
    {
        // The dialog goes however its modal showing ends; only after a normal end
        // does the grid show what it applied.
        const std::unique_ptr<TMainteDlg> dialog(MainteDlg = new TMainteDlg(platform_, Ranking, this));
        const auto forget = qScopeGuard([] { MainteDlg = nullptr; });
        dialog->Home = &home_;
        controls::showModal(*dialog);
    }
    RefreshRankingGrid();
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    // The character handler sees only keys that reach the window itself: a focused
    // button or the grid keeps its keys, even those it does not use.
    if (QApplication::focusWidget() != this) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Every character of the event shares its key's moment.
    keyEventTime_ = platform_.keyTime(*event);
    const controls::TypedBytes typed = controls::typedBytes(event);
    for (int i = 0; i < typed.count; ++i) {
        char key = typed.bytes[i];
        FormKeyPress(key);
    }
    keyEventTime_ = 0;
    event->accept();
}

void TForm1::Button2Click() {
    status_ = Status::Armed;
    showStatus();
    controls::setControlEnabled(Button2, false);
    controls::setControlEnabled(StringGrid1, false);
    Button1->setEnabled(true);
    Button1->setFocus();
}

void TForm1::Button1Click() {
    const QString caption = timeattack::startCountdown(run);
    StopWatch1->Ready();
    Label3->setCaption(QString());
    if (KG1->isChecked())
        Label1->setCaption(QString());
    Timer1->setInterval(timeattack::CountdownPeriod);
    status_ = Status::Countdown;
    Label2->setCaption(caption);
    Timer1->setEnabled(true);
}

void TForm1::Timer1Timer() {
    if (run.CountDown < 0) {
        ghostStep();
        return;
    }
    const timeattack::CountdownTick tick = timeattack::countdownTick(run, KS2->isChecked());
    if (!tick.go) {
        Label2->setCaption(tick.caption);
        if (tick.beep)
            platform_.beep();
        return;
    }
    const timeattack::RunChoice choice{KG1->isChecked(),
                                       KR3->isChecked()   ? timeattack::Replay::BestLaps
                                       : KR4->isChecked() ? timeattack::Replay::ChosenRun
                                                          : timeattack::Replay::RankOne,
                                       KD1->isChecked(), platform_.locale().decimalPoint().front()};
    Timer1->setInterval(timeattack::go(run, choice, Ranking[1]));
    if (run.split.on)
        run.split.width = Label2->fontMetrics().horizontalAdvance(QStringLiteral("±0000000") + run.split.point +
                                                                  QStringLiteral("000"));
    Label2->setCaption(tick.caption);
    Timer1->setEnabled(KG1->isChecked());
    controls::setControlEnabled(Button1, false); // the window itself takes the keys now
    if (tick.beep)
        platform_.beep();
    StopWatch1->Start();
}

void TForm1::ghostStep() {
    const int32_t shown = run.GhostPos;
    const timeattack::GhostStep step = timeattack::ghostStep(run, Ranking[1], StopWatch1->Elapsed());
    // Appended: with the ghost switched on only at GO the row still holds the
    // alphabet. Mostly the row is a prefix of it, and the next one is made already.
    const QString &next = timeattack::typedRow(run.GhostPos);
    if (next.size() == shown + 1 && Label1->caption() == timeattack::typedRow(shown))
        Label1->setCaption(next);
    else
        Label1->setCaption(Label1->caption() + step.letter);
    if (step.done)
        Timer1->setEnabled(false);
    else
        Timer1->setInterval(step.interval);
}

void TForm1::FormKeyPress(char &Key) {
    // First, so that a key without a believable time of its own is timed before
    // anything else is done.
    const std::optional<int32_t> pressed = StopWatch1->KeyElapsed(keyEventTime_);
    if (!pressed)
        return; // pressed before GO: ignored, as it would have been had it come then
    switch (timeattack::judgeKey(run, Key, *pressed)) {
    case timeattack::Key::Cancel:
        cancelRun();
        break;
    case timeattack::Key::Correct:
        Label3->setCaption(timeattack::typedRow(run.TypedCount));
        if (run.split.on)
            showSplit();
        break;
    case timeattack::Key::Finished:
        Label3->setCaption(timeattack::typedRow(run.TypedCount));
        finishRun();
        break;
    case timeattack::Key::Miss: // logged in the run; nothing on the screen, no sound
    case timeattack::Key::Ignored:
        break;
    }
}

void TForm1::showSplit() {
    const timeattack::Split split = timeattack::splitAtLastLetter(run);
    QChar text[timeattack::SplitTextCapacity];
    const int n = timeattack::splitText(split.gap, run.split.point, text);
    if (split.ahead != run.split.shownAhead) {
        Label2->setPalette(split.ahead ? splitAhead_ : splitBehind_);
        run.split.shownAhead = split.ahead;
    }
    // One width for every split: the label's own fitting would lay out each new text.
    Label2->setCaptionInWidth(QString(text, n), run.split.width);
    status_ = Status::Own; // figures alone
}

void TForm1::endSplit() {
    if (run.split.shownAhead)
        Label2->setPalette(splitBehind_);
    run.split.on = run.split.shownAhead = false;
}

void TForm1::showStatus() {
    switch (status_) {
    case Status::Own:
        break;
    case Status::Armed:
        Label2->setCaption(tr("タイムアタック"));
        break;
    case Status::Countdown:
        Label2->setCaption(timeattack::countdownCaption(run));
        break;
    case Status::Cancelled:
        Label2->setCaption(tr("記録：キャンセル"));
        break;
    case Status::Result:
        Label2->setCaption(timeattack::resultText(run, platform_.locale().decimalPoint().front()));
        break;
    }
}

void TForm1::cancelRun() {
    StopWatch1->Stop();
    endSplit();
    Timer1->setEnabled(false);
    Button2->setEnabled(true);
    StringGrid1->setEnabled(true);
    Label3->setCaption(QString());
    status_ = Status::Cancelled;
    showStatus();
    Label1->setCaption(Alphabet);
    Button2->setFocus();
}

void TForm1::finishRun() {
    StopWatch1->Stop();
    endSplit();
    Label2->setCaption(timeattack::finish(run, platform_.locale().decimalPoint().front()));
    status_ = Status::Result;
    Timer1->setEnabled(false);
    history_->recordFinish(); // before any dialog, so that a quit at the name prompt keeps it
    platform_.messageBox(this, QStringLiteral("Finish!!"));
    Label1->setCaption(Alphabet);
    timeattack::calibrate(run, Ranking[1]);
    RankIn();
    RefreshRankingGrid();
    Button2->setEnabled(true);
    StringGrid1->setEnabled(true);
    Button2->setFocus();
}

void TForm1::StringGrid1DblClick() {
    // The window draws the grid's current row; it is gone again whether its modal
    // showing ends normally or by an exception.
    const int r = StringGrid1->currentGridRow();
    const auto window = std::make_unique<TGraphDisp>(platform_, Ranking[r], r, this); // throws outside 1..11
    GraphDisp = window.get();
    const auto forget = qScopeGuard([] { GraphDisp = nullptr; });
    controls::showModal(*window);
}

void TForm1::KP1Click() {
    // The window gets what the history holds now; it shows what could be read.
    HistorySession::Read history = history_->read();
    const auto window = std::make_unique<TProgressDlg>(platform_, std::move(history.runs), this, history_->store());
    window->OnGhostChosen = [this](const history::Run &run) { setGhostRun(run); };
    window->Home = &home_;
    if (history.unread)
        window->historyUnreadable(); // says so only when it has no runs to show
    controls::showModal(*window);
}

QString TForm1::onlineProblem() const {
    return tr("オンラインランキングの部分を読み込めませんでした。ゲームはこのまま遊べます。"
              "ランは記録の履歴に残り、読み込めるようになってから送ります。") +
           QStringLiteral("\n\n") + online_->problem();
}

void TForm1::KO1Click() {
    openOnline(online::WindowAt::Ranking);
}

void TForm1::openOnline(online::WindowAt at) {
    if (!online_)
        return;
    online::Part *part = online_->part();
    if (!part) {
        platform_.errorBox(this, onlineProblem());
        return;
    }
    const std::unique_ptr<QDialog> window = part->window(this, at);
    controls::showModal(*window);
}

void TForm1::KH1Click() {
    THowToDlg window(QDir::toNativeSeparators(home_.path()), this);
    controls::showModal(window);
}

LanguageChoice TForm1::languageChoice() const {
    return KL3->isChecked()   ? LanguageChoice::Japanese
           : KL4->isChecked() ? LanguageChoice::English
                              : LanguageChoice::Automatic;
}

void TForm1::KL1Click(QAction *) {
    const Language language = languageFor(languageChoice(), platform_.uiLanguages());
    if (language == installedLanguage())
        return;
    useLanguage(language);
    // Once the menu that chose it has closed: the menus are made again.
    QMetaObject::invokeMethod(this, &TForm1::retranslate, Qt::QueuedConnection);
}

void TForm1::retranslate() {
    // The menus are made again in the language now installed; what the player
    // set in them (check marks, what is enabled) is kept, item by item.
    std::map<QString, std::pair<bool, bool>> kept;
    for (const QAction *a : findChildren<QAction *>())
        if (!a->objectName().isEmpty())
            kept[a->objectName()] = {a->isChecked(), a->isEnabled()};
    delete PopupMenu1;
    for (const QAction *a : menuBar()->actions())
        delete a->menu();
    menuBar()->clear();
    qDeleteAll(findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly));
    createMenus(menuBar());
    for (QAction *a : findChildren<QAction *>()) {
        const auto it = kept.find(a->objectName());
        if (it == kept.end())
            continue;
        if (a->isCheckable())
            a->setChecked(it->second.first);
        a->setEnabled(it->second.second);
    }
    updateReplayHint();

    setWindowTitle(tr("Ｑｕｉｂ"));
    Label4->setCaption(tr("Best 10(ﾀﾞﾌﾞﾙｸﾘｯｸでｸﾞﾗﾌ表示)"));
    Button1->setText(tr("準備ＯＫ？"));
    Button2->setText(tr("タイムアタック"));
    showStatus();
    StringGrid1->setToolTip(tr("右クリックでポップアップメニューが表示されます"));
    StringGrid1->setAccessibleName(tr("ランキング"));
    StringGrid1->setAccessibleDescription(StringGrid1->toolTip());
    setUpGrid();
    StringGrid1->setColWidth(0, 30); // back to the design's width where the new texts allow
}

QUrl TForm1::rankingPage() const {
    return online_ ? online::serverBase(online_->server()) : QUrl();
}

void TForm1::About1Click() {
    // The box is the main window's child; it goes however the modal showing ends.
    const std::unique_ptr<TAboutBox> box(AboutBox = new TAboutBox(platform_, this, rankingPage()));
    // The links lead to the online window; a server set there shows in them at once.
    box->OnOnlineWindow = [this, b = box.get()](online::WindowAt at) {
        openOnline(at);
        b->setRankingPage(rankingPage());
    };
    controls::showModal(*box);
}
