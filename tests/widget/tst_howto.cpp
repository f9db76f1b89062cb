// How to play: where the main window offers it, what it says (the online ranking
// and the language too), and that it closes.
#include "HowTo.h"
#include "Main.h"
#include "StartQuib.h"
#include "WidgetTest.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QtTest>

// Drives the how-to-play dialog the way a player does, from the main window's menu and by F1, then
// checks its words in Japanese and in English. The first two tests build a fresh main window and
// pass `whileModal` two callbacks: one opens the dialog, the other works on it while it is open.
// What the second callback learns comes back through captured locals. The English test needs no
// main window and builds the text and the dialog directly.
class TestHowTo : public WidgetTest {
    Q_OBJECT
  private slots:
    void helpMenuOffersItBeforeTheVersionBoxAndOnF1();
    void textCoversTheGameAndNamesTheFolder();
    void englishTextUnderEnglish();
};

void TestHowTo::helpMenuOffersItBeforeTheVersionBoxAndOnF1() {
    form = std::make_unique<TForm1>(*fake);
    // Only the two ends of the menu are pinned, so entries between them, such as the language
    // menu, can move freely.
    const QList<QAction *> items = form->Help1->actions();
    QCOMPARE(items.first(), form->HowToPlay);
    QCOMPARE(items.last(), form->About1);
    QCOMPARE(form->HowToPlay->text(), QStringLiteral("遊び方(&H)"));
    QCOMPARE(form->HowToPlay->shortcut(), QKeySequence(Qt::Key_F1));

    form->show();
    // A shortcut fires only in the active window, so F1 sent before this wait could be lost.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // A failed QCOMPARE in the callback leaves only the callback. This flag, set before those
    // checks, proves that F1 really brought up the dialog.
    bool shown = false;
    QVERIFY(whileModal<THowToDlg>([&] { QTest::keyClick(form.get(), Qt::Key_F1); },
                                  [&](THowToDlg &window) {
                                      shown = true;
                                      QCOMPARE(window.windowTitle(), QStringLiteral("遊び方"));
                                      QCOMPARE(window.parentWidget(), form.get());
                                      QCOMPARE(window.focusWidget(), window.OKButton);
                                      QTest::keyClick(window.OKButton, Qt::Key_Return);
                                      QVERIFY(!window.isVisible());
                                  }));
    QVERIFY(shown);
    // Closed, it is gone: the menu opens a new one each time.
    QVERIFY(form->findChildren<THowToDlg *>().isEmpty());
    QVERIFY(whileModal<THowToDlg>([&] { form->HowToPlay->trigger(); },
                                  [&](THowToDlg &window) { QTest::keyClick(&window, Qt::Key_Escape); }));
}

void TestHowTo::textCoversTheGameAndNamesTheFolder() {
    form = std::make_unique<TForm1>(*fake);
    QString text;
    // The text is copied out so that the checks run in the test function itself, where a failure
    // ends the test.
    QVERIFY(whileModal<THowToDlg>([&] { form->HowToPlay->trigger(); },
                                  [&](THowToDlg &window) { text = window.Memo1->toPlainText(); }));
    for (const char *part : {"タイムアタック", "準備ＯＫ？",
                             "ＧＯ！",         "大文字でも小文字でも",
                             "ミス",           "Esc",
                             "99.999秒",       "直前",
                             "名前の変更",     "ゴースト",
                             "調整",           "ベストラップの合計",
                             "スタート音",     "ﾍﾞｽﾄとの差を表示",
                             "グラフ表示",     "記録の推移",
                             "CSV保存",        "記録ﾌｧｲﾙ操作",
                             ".QBX",           "Quib.dat",
                             "Quib.INI",       "Quib.db"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    // What came later: the online ranking, its token and the language.
    for (const char *part : {"オンラインランキング", "登録", "ネットワークを使いません", "Quib.token", "言語", "自動"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    // The folder the game keeps its files in, as it is now, not a made-up one.
    QVERIFY2(text.contains(QDir::toNativeSeparators(QDir::currentPath())), qPrintable(text));
}

void TestHowTo::englishTextUnderEnglish() {
    useLanguage(Language::English);
    const QString text = THowToDlg::text(QStringLiteral("/home/player/quib"));
    THowToDlg window(QStringLiteral("/x"), nullptr);
    // Japanese comes back before the first check, because a failing check returns at once and
    // would leave English on for later tests. The dialog keeps the title it was built with.
    useLanguage(Language::Japanese);
    QCOMPARE(window.windowTitle(), QStringLiteral("How to play"));
    // The time is matched with a no-break space before its unit; an ordinary space there would
    // fail.
    for (const char *part : {"Time Attack", "Ready?", "GO!", "upper or lower case", "miss", "Escape", "99.999\u00a0s",
                             "Last", "Ghost Replays", "Start Sound", "Progress", ".QBX", "/home/player/quib",
                             "Online Ranking", "Register", "network", "Quib.token", "Language", "Automatic"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    QVERIFY2(!text.contains(QStringLiteral("遊び方")), qPrintable(text));
}

QTEST_MAIN(TestHowTo)
#include "tst_howto.moc"
