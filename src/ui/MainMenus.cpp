// The main window's menus, and its texts made again when the player picks
// another language.
#include "Main.h"

#include "Platform.h"
#include "ProgressModel.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>
#include <map>

void TForm1::createMenus(QMenuBar *bar) {
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto separator = [](QMenu *menu, const char *name) {
        QAction *a = menu->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto submenu = [](auto *in, const char *name, const QString &title) {
        QMenu *menu = in->addMenu(title);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    // Radio items, the first of them chosen until the settings say otherwise.
    auto radio = [this](std::initializer_list<QAction *> items) {
        auto *group = new QActionGroup(this);
        for (QAction *a : items) {
            a->setCheckable(true);
            group->addAction(a);
        }
        (*items.begin())->setChecked(true);
        return group;
    };

    File1 = submenu(bar, "File1", tr("ﾌｧｲﾙ(&F)"));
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
    ReplaySeparator = separator(File1, "ReplaySeparator");
    ReplayMenu = submenu(File1, "ReplayMenu", tr("ゴーストの再生(&R)"));
    ReplayMenu->setToolTipsVisible(true);
    ReplayRankOne = item(ReplayMenu, "ReplayRankOne", tr("1位の記録(&1)"));
    ReplayBestLaps = item(ReplayMenu, "ReplayBestLaps", tr("ベストラップの合計(&B)"));
    ReplayChosenRun = item(ReplayMenu, "ReplayChosenRun", tr("選んだラン(&C)"));
    radio({ReplayRankOne, ReplayBestLaps, ReplayChosenRun});
    N2 = separator(File1, "N2");
    Exit1 = item(File1, "Exit1", tr("終了(&X)"));
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);

    Show1 = submenu(bar, "Show1", tr("ﾗﾝｷﾝｸﾞ(&R)"));
    KG2 = item(Show1, "KG2", tr("グラフ表示(&G)"));
    connect(KG2, &QAction::triggered, this, &TForm1::StringGrid1DblClick);
    KN2 = item(Show1, "KN2", tr("名前の変更(&N)"));
    connect(KN2, &QAction::triggered, this, &TForm1::KN2Click);
    ProgressSeparator = separator(Show1, "ProgressSeparator");
    ShowProgress = item(Show1, "ShowProgress", tr("記録の推移(&P)"));
    connect(ShowProgress, &QAction::triggered, this, &TForm1::openProgress);
    LiveSplit = item(Show1, "LiveSplit", tr("ﾍﾞｽﾄとの差を表示(&D)"));
    LiveSplit->setCheckable(true);
    LiveSplit->setToolTip(
        tr("キーを打つごとに、ランキング1位の記録との差を表示します\n（履歴のベストとの差ではありません）"));
    ShowOnlineRanking = item(Show1, "ShowOnlineRanking", tr("オンラインランキング(&O)"));
    connect(ShowOnlineRanking, &QAction::triggered, this, &TForm1::openOnlineRanking);
    Show1->setToolTipsVisible(true);

    Help1 = submenu(bar, "Help1", tr("ﾍﾙﾌﾟ(&H)"));
    HowToPlay = item(Help1, "HowToPlay", tr("遊び方(&H)"));
    HowToPlay->setShortcut(QKeySequence::HelpContents);
    connect(HowToPlay, &QAction::triggered, this, &TForm1::openHowToPlay);
    LanguageMenu = submenu(Help1, "LanguageMenu", tr("言語(&L)"));
    LanguageAutomatic = item(LanguageMenu, "LanguageAutomatic", tr("自動(&A)"));
    // Each language by its own name, whichever is in use.
    LanguageJapanese = item(LanguageMenu, "LanguageJapanese", QStringLiteral("日本語(&J)"));
    LanguageEnglish = item(LanguageMenu, "LanguageEnglish", QStringLiteral("English(&E)"));
    connect(radio({LanguageAutomatic, LanguageJapanese, LanguageEnglish}), &QActionGroup::triggered, this,
            &TForm1::languageChosen);
    AboutSeparator = separator(Help1, "AboutSeparator");
    About1 = item(Help1, "About1", tr("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    KG3 = item(PopupMenu1, "KG3", tr("グラフ表示(&G)"));
    connect(KG3, &QAction::triggered, this, &TForm1::StringGrid1DblClick);
    KN1 = item(PopupMenu1, "KN1", tr("名前の変更(&N)"));
    connect(KN1, &QAction::triggered, this, &TForm1::KN2Click);
}

void TForm1::updateReplayHint() {
    const QString hint =
        timeattack::allLapsKnown(run.bestLaps) ? QString() : tr("記録の履歴がまだないため、1位の記録を再生します。");
    ReplayBestLaps->setToolTip(hint);
    ReplayBestLaps->setStatusTip(hint);
    const QString chosen =
        run.ghostRun ? tr("%1　%2秒")
                           .arg(run.ghostRun->dateText(),
                                progress::secondsText(run.ghostRun->Time, platform_.locale().decimalPoint().front()))
        : run.ghostRunId > 0 ? tr("選んだランが記録の履歴にないため、1位の記録を再生します。")
                             : tr("記録の推移の「記録一覧」で選んだランを再生します。");
    ReplayChosenRun->setToolTip(chosen);
    ReplayChosenRun->setStatusTip(chosen);
}

LanguageChoice TForm1::languageChoice() const {
    return LanguageJapanese->isChecked()  ? LanguageChoice::Japanese
           : LanguageEnglish->isChecked() ? LanguageChoice::English
                                          : LanguageChoice::Automatic;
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
