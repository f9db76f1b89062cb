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
    radio({KR2, KR3, KR4});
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
    connect(radio({KL2, KL3, KL4}), &QActionGroup::triggered, this, &TForm1::KL1Click);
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

LanguageChoice TForm1::languageChoice() const {
    return KL3->isChecked()   ? LanguageChoice::Japanese
           : KL4->isChecked() ? LanguageChoice::English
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
