#include "Main.h"

#include "About.h"
#include "DateText.h"
#include "Fonts.h"
#include "GameSide.h"
#include "Graph.h"
#include "HistorySession.h"
#include "HowTo.h"
#include "Language.h"
#include "Mainte.h"
#include "Platform.h"
#include "Progress.h"
#include "RunPost.h"
#include "TimeAttack.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTimer>

#include <optional>

TForm1 *Form1 = nullptr;
RankingTable Ranking;

// The table is global and outlives any one window, so it needs a reset of its own. The grid is not
// touched; it shows the change only after RefreshRankingGrid().
void ResetGameState() {
    Ranking = RankingTable{};
}

namespace {

constexpr int ClientWidth = 424;
constexpr int ClientHeight = 358;
const QString Alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");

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

// The exit save happens here, while the controls it reads still exist. Form1 is cleared only if it
// still points at this window, so a newer window's pointer survives.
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

QString TForm1::nowText() const {
    return dateTimeText(platform_.localNow(), platform_.locale());
}

// Also called by retranslate(), so it writes each text of the grid that depends on the language.
// With the 30 of column 0, the widths come to 30 + 120 + 40 + 30 + 140 = 360 of the grid's 393.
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

// Runs to SlotCount, not RankCount, so the row of the last run is refreshed too. Column 0 belongs
// to setUpGrid().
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

// The ranking rules reach the window only through these callbacks. While the platform is
// terminating, askName gives no answer instead of opening a prompt. The place that rankIn()
// returns goes on to the history session, with 0 for a run that took none.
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
    // With a server set, the online module loads and its poster starts after this frame too.
    // A module refused as possibly another user's is told at once: nothing is sent until it is mended.
    if (online_ && online_->on())
        QTimer::singleShot(0, this, [this] {
            if (!online_->module() && online_->unsafe())
                platform_.errorBox(this, onlineProblem());
        });
}

void TForm1::setGhostRun(const history::StoredRun &chosen) {
    run.ghostRunId = chosen.id;
    run.ghostRun = chosen.record;
    ReplayChosenRun->setChecked(true);
    updateReplayHint();
}

void TForm1::KN2Click() {
    const int r = StringGrid1->currentGridRow();
    RenameDialogs dialogs;
    dialogs.askName = [this](const QString &caption, const QString &prompt, QString &value) {
        return !platform_.terminating() && platform_.inputQuery(this, caption, prompt, value);
    };
    dialogs.tell = [this](const QString &message) { platform_.messageBox(this, message); };
    // An unsuccessful rename of the last-run row leaves the grid alone. In every other case the
    // cell is written again from the table, so the two agree.
    if (!renameEntry(Ranking, r, dialogs) && r == LastRunSlot)
        return;
    StringGrid1->setCell(1, r, Ranking[r].name());
}

void TForm1::KS1Click() {
    {
        // The dialog goes however its modal showing ends; only after a normal end
        // does the grid show what it applied.
        const std::unique_ptr<TMainteDlg> dialog(MainteDlg = new TMainteDlg(platform_, Ranking, this));
        // Declared after the dialog, so it runs first: the global pointer is cleared before the
        // dialog is deleted, also when showModal() throws.
        const auto forget = qScopeGuard([] { MainteDlg = nullptr; });
        dialog->Home = &home_;
        controls::showModal(*dialog);
    }
    RefreshRankingGrid();
}

void TForm1::Exit1Click() {
    close();
}

// One key event can carry several bytes, and each goes through FormKeyPress() in turn. The key's
// time is handed over in keyEventTime_ and set back to 0 afterwards, so that a later call cannot
// use an old moment.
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
                                       ReplayBestLaps->isChecked()    ? timeattack::Replay::BestLaps
                                       : ReplayChosenRun->isChecked() ? timeattack::Replay::ChosenRun
                                                                      : timeattack::Replay::RankOne,
                                       LiveSplit->isChecked(), platform_.locale().decimalPoint().front()};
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

// The position is noted before timeattack::ghostStep() runs, to tell whether the row only grew by
// one letter. With 2 shown and the row at AB, the ready-made ABC is set; a row that still holds
// the whole alphabet gets the letter appended. The step also returns the wait until the next
// letter, so the timer's interval changes from letter to letter.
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

// judgeKey() updates the run and returns what the key meant; this method only shows the result. A
// wrong key changes nothing on the screen.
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
        // The last letter is shown before finishRun(), which opens a modal box; otherwise the row
        // behind that box would lack it.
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

// Called on both ways out of a run, so that the result or the cancel text appears in red and the
// next run starts from the state in which shownAhead is false.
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
    // Set only after the constructor has succeeded, so an exception from it leaves the global
    // pointer as it was.
    GraphDisp = window.get();
    const auto forget = qScopeGuard([] { GraphDisp = nullptr; });
    controls::showModal(*window);
}

void TForm1::openProgress() {
    // The window gets what the history holds now; it shows what could be read.
    HistorySession::Read history = history_->read();
    const auto window = std::make_unique<TProgressDlg>(platform_, std::move(history.runs), this, history_->store());
    window->OnGhostChosen = [this](const history::StoredRun &run) { setGhostRun(run); };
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

void TForm1::openOnlineRanking() {
    openOnline(online::WindowAt::Ranking);
}

void TForm1::openOnline(online::WindowAt at) {
    if (!online_)
        return;
    online::Module *module = online_->module();
    if (!module) {
        platform_.errorBox(this, onlineProblem());
        return;
    }
    const std::unique_ptr<QDialog> window = module->window(this, at);
    controls::showModal(*window);
}

void TForm1::openHowToPlay() {
    THowToDlg window(QDir::toNativeSeparators(home_.path()), this);
    controls::showModal(window);
}

void TForm1::languageChosen(QAction *) {
    const Language language = languageFor(languageChoice(), platform_.uiLanguages());
    if (language == installedLanguage())
        return;
    useLanguage(language);
    // Once the menu that chose it has closed: the menus are made again.
    QMetaObject::invokeMethod(this, &TForm1::retranslate, Qt::QueuedConnection);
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
