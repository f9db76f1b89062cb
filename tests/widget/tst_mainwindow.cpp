// The main window on the fake desktop: layout, grid, renaming, rank-in, the
// check marks and the files written at exit.
#include "DataFile.h"
#include "FakePlatform.h"
#include "FaultInjection.h"
#include "Main.h"
#include "Settings.h"
#include "ShiftJis.h"
#include "StartQuib.h"
#include "TestFiles.h"
#include "WidgetTest.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs a TForm1 against a fake platform and checks its widgets, its dialogs and the bytes it
// leaves on disk. A test first puts its files into the test directory, then start() builds the
// window, which loads them; menu actions or direct field changes do the work, and finish()
// destroys the window, which saves. Dialog answers are queued in the fake before the action that
// asks for them, and what was shown is read back from the fake afterwards. The ranking table
// Ranking is global to the process, so tests with two windows have to swap its contents by hand.
class TestMainWindow : public WidgetTest {
    Q_OBJECT
  private slots:
    void layoutMatchesTheDesign();
    void menusCarryTheirCaptionsAndNoShortcuts();
    void menuItemsAreFoundByTheirNames_data();
    void menuItemsAreFoundByTheirNames();
    void everyMenuItemHasANameOfItsOwn();
    void focusStartsOnTheTimeAttackButton();
    void gridShowsLabelsHeadingsWidthsAndCells();
    void gridCellsOfAZeroSlotAndAFullName();
    void rightClickKeepsTheCurrentRow();
    void renameActsOnTheCurrentRow();
    void renameRefusesTheLastRun();
    void rankInAsksUntilNamedAndCutsTheName();
    void namesTheFileCannotHoldAreRefusedAndAskedAgain();
    void checkMarksComeFromTheSettingsAndToggle();
    void exitSavesTheDataFileThenTheSettings();
    void failedDataSaveIsReportedAndSkipsTheSettings();
    void damagedDataFileIsReportedAndKeptAtExit();
    void aLinkAnotherUserPlantedIsNeitherReadNorWritten_data();
    void aLinkAnotherUserPlantedIsNeitherReadNorWritten();
    void aFileTheExitCannotSaveIsToldOnceAtStart_data();
    void aFileTheExitCannotSaveIsToldOnceAtStart();
    void twoSessionsInOneDirectoryKeepBothResults();
    void anotherSessionsSaveWithNothingNewIsMergedSilently();
    void aSaveWithoutEitherLockNamesTheRanksItMayHaveLost();
    void aRemovedDirectoryIsNamedAndNothingIsWrittenElsewhere();
    void japaneseTextUsesAJapaneseFace();
    void theStartedWindowsLabelsLookAsThoseOfAWindowMadeHere();

  private:
    void start();
    void finish();
};

// Loading happens inside the constructor, so data files, settings, locale and current directory
// must be set up before this call. Changes made later reach the window only through its own
// actions or the shared table.
void TestMainWindow::start() {
    form = std::make_unique<TForm1>(*fake);
}
// Destroying the form is what writes the files, not closing its window. A test that looks at saved
// bytes or at errors of the exit must call this first.
void TestMainWindow::finish() {
    form.reset();
}

void TestMainWindow::layoutMatchesTheDesign() {
    start();
    QCOMPARE(form->windowTitle(), QStringLiteral("Ｑｕｉｂ"));
    QCOMPARE(form->centralWidget()->size(), QSize(424, 358));
    QCOMPARE(form->minimumSize(), form->maximumSize()); // not resizable
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Widgets are looked up by object name, so this table pins the names as well as the positions.
    // Sizes are exact client pixels, as the window has one fixed size.
    const struct {
        const char *name;
        QRect geometry;
    } placed[] = {
        {"Bevel4", {8, 120, 409, 233}},       {"Bevel2", {8, 8, 409, 49}},   {"Bevel1", {8, 64, 289, 49}},
        {"Bevel3", {304, 64, 113, 49}},       {"Button1", {16, 16, 81, 33}}, {"Button2", {312, 72, 97, 33}},
        {"StringGrid1", {16, 136, 393, 209}},
    };
    // A failed QVERIFY2 leaves the test function, so a missing widget is reported by name and its
    // null pointer is never used for the geometry.
    for (const auto &p : placed) {
        auto *w = form->findChild<QWidget *>(QString::fromLatin1(p.name));
        QVERIFY2(w, p.name);
        QCOMPARE(w->geometry(), p.geometry);
    }
    // Labels keep their top-left corner and size themselves to their text.
    QCOMPARE(form->Label1->pos(), QPoint(16, 88));
    QCOMPARE(form->Label2->pos(), QPoint(112, 24));
    QCOMPARE(form->Label3->pos(), QPoint(16, 72));
    QCOMPARE(form->Label4->pos(), QPoint(16, 120));
    QCOMPARE(form->Label3->caption(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    QCOMPARE(form->Label4->caption(), QStringLiteral("Best 10(ﾀﾞﾌﾞﾙｸﾘｯｸでｸﾞﾗﾌ表示)"));
    // A longer caption must make the label grow to its new size hint while its corner stays at
    // (112, 24). A layout that centred or moved the label would fail the second comparison.
    form->Label2->setCaption(QStringLiteral("記録：12.345秒 (ﾐｽ:0)"));
    QCOMPARE(form->Label2->size(), form->Label2->sizeHint());
    QCOMPARE(form->Label2->pos(), QPoint(112, 24));
    // Fonts in pixels, colours of the three text rows.
    QCOMPARE(form->Label1->font().pixelSize(), 15);
    QVERIFY(form->Label1->font().bold());
    QCOMPARE(form->Label2->font().pixelSize(), 19);
    QCOMPARE(form->Label4->font().pixelSize(), 13);
    QCOMPARE(form->font().pixelSize(), 12);
    QCOMPARE(form->Label1->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(form->Label2->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form->Label3->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // Tab order Button1, Button2, grid; Button1 starts disabled; the grid's hint.
    QCOMPARE(form->Button1->nextInFocusChain(), form->Button2);
    QCOMPARE(form->Button2->nextInFocusChain(), form->StringGrid1);
    QVERIFY(!form->Button1->isEnabled());
    QCOMPARE(form->StringGrid1->toolTip(), QStringLiteral("右クリックでポップアップメニューが表示されます"));
    QVERIFY(!form->Timer1->enabled());
    QCOMPARE(form->Timer1->interval(), 1000u);
    // Without this attribute Qt sends key presses to the window as plain key events and does not
    // pass them through an input method's composition first.
    QVERIFY(!form->testAttribute(Qt::WA_InputMethodEnabled));
}

void TestMainWindow::menusCarryTheirCaptionsAndNoShortcuts() {
    start();
    QStringList titles;
    for (QAction *a : form->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles,
             (QStringList{QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("ﾗﾝｷﾝｸﾞ(&R)"), QStringLiteral("ﾍﾙﾌﾟ(&H)")}));
    // Flattens a menu into a list that one comparison can check for order, text and separators. An
    // item with a shortcut adds an extra entry behind its caption, so a shortcut that turns up on
    // an unexpected item makes the lists differ.
    auto captions = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!a->shortcut().isEmpty())
                out << QStringLiteral("SHORTCUT");
        }
        return out;
    };
    QCOMPARE(captions(form->File1),
             (QStringList{QStringLiteral("記録ﾌｧｲﾙ操作(&M)"), QStringLiteral("ゴースト(&G)"),
                          QStringLiteral("スタート音(&S)"), QStringLiteral("-"), QStringLiteral("ゴーストの再生(&R)"),
                          QStringLiteral("-"), QStringLiteral("終了(&X)")}));
    QCOMPARE(captions(form->ReplayMenu),
             (QStringList{QStringLiteral("1位の記録(&1)"), QStringLiteral("ベストラップの合計(&B)"),
                          QStringLiteral("選んだラン(&C)")}));
    QCOMPARE(captions(form->Show1),
             (QStringList{QStringLiteral("グラフ表示(&G)"), QStringLiteral("名前の変更(&N)"), QStringLiteral("-"),
                          QStringLiteral("記録の推移(&P)"), QStringLiteral("ﾍﾞｽﾄとの差を表示(&D)"),
                          QStringLiteral("オンラインランキング(&O)")}));
    // How to play is the one item with a shortcut (F1); it and the language come before the designed item.
    QCOMPARE(captions(form->Help1),
             (QStringList{QStringLiteral("遊び方(&H)"), QStringLiteral("SHORTCUT"), QStringLiteral("言語(&L)"),
                          QStringLiteral("-"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)")}));
    QCOMPARE(captions(form->LanguageMenu),
             (QStringList{QStringLiteral("自動(&A)"), QStringLiteral("日本語(&J)"), QStringLiteral("English(&E)")}));
    QCOMPARE(captions(form->PopupMenu1),
             (QStringList{QStringLiteral("グラフ表示(&G)"), QStringLiteral("名前の変更(&N)")}));
}

// Tests and accessibility tools find the items by name, and a language switch
// keeps each item's check mark and enablement by it.
void TestMainWindow::menuItemsAreFoundByTheirNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menu");    // where the item stands
    QTest::addColumn<QString>("caption"); // "-" for a separator
    // The item's name is also the tag of the test row, so a failure names the item. Captions go
    // through fromUtf8 because they hold Japanese text, while object names are plain ASCII.
    const auto row = [](const char *name, const char *menu, const char *caption) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(menu) << QString::fromUtf8(caption);
    };
    row("File1", "MainMenu1", "ﾌｧｲﾙ(&F)");
    row("KS1", "File1", "記録ﾌｧｲﾙ操作(&M)");
    row("KG1", "File1", "ゴースト(&G)");
    row("KS2", "File1", "スタート音(&S)");
    row("ReplaySeparator", "File1", "-");
    row("ReplayMenu", "File1", "ゴーストの再生(&R)");
    row("ReplayRankOne", "ReplayMenu", "1位の記録(&1)");
    row("ReplayBestLaps", "ReplayMenu", "ベストラップの合計(&B)");
    row("ReplayChosenRun", "ReplayMenu", "選んだラン(&C)");
    row("N2", "File1", "-");
    row("Exit1", "File1", "終了(&X)");
    row("Show1", "MainMenu1", "ﾗﾝｷﾝｸﾞ(&R)");
    row("KG2", "Show1", "グラフ表示(&G)");
    row("KN2", "Show1", "名前の変更(&N)");
    row("ProgressSeparator", "Show1", "-");
    row("ShowProgress", "Show1", "記録の推移(&P)");
    row("LiveSplit", "Show1", "ﾍﾞｽﾄとの差を表示(&D)");
    row("ShowOnlineRanking", "Show1", "オンラインランキング(&O)");
    row("Help1", "MainMenu1", "ﾍﾙﾌﾟ(&H)");
    row("HowToPlay", "Help1", "遊び方(&H)");
    row("LanguageMenu", "Help1", "言語(&L)");
    row("LanguageAutomatic", "LanguageMenu", "自動(&A)");
    row("LanguageJapanese", "LanguageMenu", "日本語(&J)");
    row("LanguageEnglish", "LanguageMenu", "English(&E)");
    row("AboutSeparator", "Help1", "-");
    row("About1", "Help1", "ﾊﾞｰｼﾞｮﾝ情報(&A)");
    row("KG3", "PopupMenu1", "グラフ表示(&G)");
    row("KN1", "PopupMenu1", "名前の変更(&N)");
}

void TestMainWindow::menuItemsAreFoundByTheirNames() {
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    start();
    QAction *item = form->findChild<QAction *>(name);
    // A submenu's name sits on the QMenu and not on the action that opens it. For \"LanguageMenu\"
    // the action search finds nothing, and the item is taken from menuAction(). Finding both would
    // make a lookup by name ambiguous, so that fails.
    if (auto *submenu = form->findChild<QMenu *>(name)) {
        QVERIFY2(!item, "an item and a menu of one name");
        item = submenu->menuAction();
    }
    QVERIFY2(item, qPrintable(name));
    QCOMPARE(item->isSeparator() ? QStringLiteral("-") : item->text(), caption);
    // The menu bar is a QMenuBar, which a search for QMenu cannot find, so it gets its own branch.
    // The check of objectName() below then proves that the bar really bears the name MainMenu1.
    const QWidget *in =
        menu == QLatin1String("MainMenu1") ? static_cast<QWidget *>(form->menuBar()) : form->findChild<QMenu *>(menu);
    QVERIFY2(in && in->objectName() == menu, qPrintable(menu));
    QVERIFY(in->actions().contains(item));
}

void TestMainWindow::everyMenuItemHasANameOfItsOwn() {
    start();
    QStringList names;
    // The lambda gets itself as its first argument because it has no name to call inside its own
    // body. The written return type is needed too, as the recursive call comes before a type could
    // be deduced.
    const auto gather = [&](auto &self, const QWidget *menu) -> void {
        for (QAction *a : menu->actions()) {
            // An action that opens a submenu counts under the menu's name, as in the lookup test
            // above; its own object name is not looked at.
            const QObject *named = a->menu() ? static_cast<const QObject *>(a->menu()) : a;
            names << named->objectName();
            if (a->menu())
                self(self, a->menu());
        }
    };
    gather(gather, form->menuBar());
    // The popup menu does not hang from the menu bar, so the walk over the bar does not reach it.
    gather(gather, form->PopupMenu1);
    // 26 items come from the bar and its submenus and 2 from the popup, matching the rows of the
    // lookup table above. A new item needs this number raised and a row added there.
    QCOMPARE(names.size(), 28);
    QVERIFY2(!names.contains(QString()), qPrintable(names.join(QLatin1Char(' '))));
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
}

void TestMainWindow::focusStartsOnTheTimeAttackButton() {
    start();
    form->show();
    // QApplication::focusWidget() returns null while none of the program's windows is active, so
    // the window must be active before the focus is compared. Button1 comes earlier in the tab
    // order but starts disabled and cannot take the focus.
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->Button2);
}

void TestMainWindow::gridShowsLabelsHeadingsWidthsAndCells() {
    start();
    controls::TStringGrid *g = form->StringGrid1;
    QCOMPARE(g->columnCount(), 5);
    // rowCount() leaves out the heading, while cell() counts it as row 0. Grid row r is therefore
    // model row r - 1, an offset that the row heights and the click tests also use.
    QCOMPARE(g->rowCount() + 1, 12); // row 0 is the heading row
    const QStringList headings{QStringLiteral("順位"), QStringLiteral("名前"), QStringLiteral("タイム"),
                               QStringLiteral("ミス"), QStringLiteral("日付時間")};
    // The designed widths add up to 360 in a grid 393 wide, which leaves 33 pixels, less the two
    // frame edges, for columns that a wider face makes grow.
    const int widths[] = {30, 120, 40, 30, 140};
    int total = 0;
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(g->cell(c, 0), headings[c]);
        // The design's widths, widened where the face in use needs it: no text is clipped.
        QVERIFY(g->colWidth(c) >= widths[c]);
        // Measures the heading and all eleven rows, with 4 pixels added to the text width. In a
        // column designed at 30, a text of 27 pixels gives 31 and widens it to 31, while one of 20
        // gives 24 and leaves it at 30.
        int widest = 0;
        for (int r = 0; r <= 11; ++r)
            widest = std::max(widest, g->fontMetrics().horizontalAdvance(g->cell(c, r)) + 4);
        QCOMPARE(g->colWidth(c), std::max(widths[c], widest));
        total += g->colWidth(c);
    }
    // Widened columns must still fit between the frame edges, or the grid would no longer show
    // them all at once.
    QVERIFY2(total <= g->width() - 2 * g->frameWidth(), qPrintable(QString::number(total)));
    for (int r = 1; r <= 11; ++r) {
        QCOMPARE(g->cell(0, r), r == 11 ? QStringLiteral("直前") : QStringLiteral("%1位").arg(r));
        // rowHeight() takes the model's row number, hence r - 1 where cell() takes r.
        QCOMPARE(g->rowHeight(r - 1), 16);
        QCOMPARE(g->cell(1, r), QStringLiteral("未登録")); // no data file: row 直前 too
        QCOMPARE(g->cell(2, r), QStringLiteral("99.999"));
        QCOMPARE(g->cell(3, r), QStringLiteral("0"));
        QCOMPARE(g->cell(4, r), QStringLiteral("1998/06/20 22時05分07秒"));
    }
    QCOMPARE(g->horizontalHeader()->height(), 16);
    QCOMPARE(g->currentGridRow(), 1);
}

void TestMainWindow::gridCellsOfAZeroSlotAndAFullName() {
    // Only rank 1 is given a record, with a name of eight full-width characters, the longest the
    // name prompt allows. The ranks below it stay zero.
    dir->write(DataFileName, recordBytes({makeRecord(QStringLiteral("あいうえおかきく"), 9876, 12)}));
    // Must come before start(), because the grid's times are already formatted when the
    // constructor returns.
    fake->userLocale = QLocale(QLocale::German, QLocale::Germany);
    start();
    controls::TStringGrid *g = form->StringGrid1;
    QCOMPARE(g->cell(1, 1), QStringLiteral("あいうえおかきく"));
    // Times are whole milliseconds shown as seconds with three decimals, so 9876 becomes 9,876
    // with the German decimal comma.
    QCOMPARE(g->cell(2, 1), QStringLiteral("9,876")); // the locale's separator
    QCOMPARE(g->cell(3, 1), QStringLiteral("12"));
    QCOMPARE(g->cell(1, 2), QString()); // all-zero slot
    QCOMPARE(g->cell(2, 2), QStringLiteral("0,000"));
    QCOMPARE(g->cell(3, 2), QStringLiteral("0"));
    QCOMPARE(g->cell(4, 2), QString());
    // With a data file present the last row reads 直前タイム here, while a start without any file shows
    // 未登録 in the same cell.
    QCOMPARE(g->cell(1, 11), QStringLiteral("直前タイム"));
    QCOMPARE(g->cell(0, 11), QStringLiteral("直前"));
}

void TestMainWindow::rightClickKeepsTheCurrentRow() {
    start();
    form->show();
    controls::TStringGrid *g = form->StringGrid1;
    // Model rows 3 and 6 are grid rows 4 and 7. Column 1 is used because a click on column 0 does
    // not move the current row, as the end of this test shows.
    const QPoint row4 = g->visualRect(g->model()->index(3, 1)).center();
    const QPoint row7 = g->visualRect(g->model()->index(6, 1)).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, row4);
    QCOMPARE(g->currentGridRow(), 4);
    // The popup's actions work on the current row, so opening it with a right click on another row
    // must not change which entry they touch.
    QTest::mouseClick(g->viewport(), Qt::RightButton, {}, row7);
    QCOMPARE(g->currentGridRow(), 4);
    // The heading column never becomes current.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(6, 0)).center());
    QCOMPARE(g->currentGridRow(), 4);
}

void TestMainWindow::renameActsOnTheCurrentRow() {
    start();
    form->StringGrid1->setCurrentGridRow(3);
    // Answers are used up in the order they are queued: the first is OK with an empty name, which
    // brings the message and a second question, and the second gives the name.
    fake->answer(true, QString());
    fake->answer(true, QStringLiteral("たろう"));
    form->KN1->trigger();
    // Two name prompts with one message between them make three dialogs.
    QCOMPARE(fake->dialogs.size(), 3u);
    QCOMPARE(fake->dialogs[0].kind, FakePlatform::Dialog::InputQuery);
    QCOMPARE(fake->dialogs[0].caption, QStringLiteral("名前の変更(未登録)"));
    QCOMPARE(fake->messages(), std::vector<QString>{QStringLiteral("未入力は、止めましょうよ。^^;")});
    QCOMPARE(Ranking[3].name(), QStringLiteral("たろう"));
    QCOMPARE(form->StringGrid1->cell(1, 3), QStringLiteral("たろう"));

    // Clearing the list makes index 0 the first dialog of the second rename. Its caption must show
    // the name just given, and text left in a cancelled prompt must not be taken over.
    fake->dialogs.clear();
    fake->answer(false, QStringLiteral("ignored"));
    form->KN2->trigger();
    QCOMPARE(fake->dialogs[0].caption, QStringLiteral("名前の変更(たろう)"));
    QCOMPARE(Ranking[3].name(), QStringLiteral("たろう"));
    QCOMPARE(form->StringGrid1->cell(1, 3), QStringLiteral("たろう"));
    QCOMPARE(fake->unanswered, 0);
}

void TestMainWindow::renameRefusesTheLastRun() {
    start();
    form->StringGrid1->setCurrentGridRow(11);
    // A full copy of the table, so that the comparison at the end covers every slot and not just
    // the last run.
    const RankingTable before = Ranking;
    form->KN2->trigger();
    QCOMPARE(fake->messages(), std::vector<QString>{QStringLiteral("直前タイムの名前は変更できません。")});
    // The message is the only dialog: the refusal comes before any name is asked for.
    QCOMPARE(fake->dialogs.size(), 1u);
    QCOMPARE(Ranking, before);
}

void TestMainWindow::rankInAsksUntilNamedAndCutsTheName() {
    start();
    // 30 seconds beats the 99.999 of the entries used when there is no data file, so the run takes
    // rank 1.
    form->run.RunTime = 30000;
    form->run.MissCount = 2;
    // The 26 splits rise in even steps from 1150 to 29900, so the last one lies just below the run
    // time of 30000.
    for (int k = 0; k < 26; ++k)
        form->run.SplitTime[static_cast<size_t>(k)] = (k + 1) * 1150;
    fake->answer(false);           // Cancel: counts as empty
    fake->answer(true, QString()); // empty OK
    fake->answer(true, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    form->RankIn();
    // Three prompts with a message after each of the first two make five dialogs. Unlike the
    // rename, cancelling does not end the questions: a ranked run has to get a name.
    QCOMPARE(fake->dialogs.size(), 5u);
    QCOMPARE(fake->dialogs[0].kind, FakePlatform::Dialog::InputBox);
    QCOMPARE(fake->dialogs[0].caption, QStringLiteral("ランクイン"));
    QCOMPARE(fake->dialogs[0].text, QStringLiteral("1位です。名前を入力して下さい。(全角８文字まで)"));
    QCOMPARE(fake->dialogs[0].initial, QString());
    QCOMPARE(fake->messages(), std::vector<QString>(2, QStringLiteral("名前を入力しましょうよ。")));
    QCOMPARE(fake->dialogs[1].caption, QStringLiteral("Quib"));
    form->RefreshRankingGrid();
    // The 20 letters are cut to 16. The limit counts room and not characters: eight full-width
    // characters take two bytes each in Shift_JIS, which is the room of 16 half-width letters.
    QCOMPARE(form->StringGrid1->cell(1, 1), QStringLiteral("ABCDEFGHIJKLMNOP"));
    QCOMPARE(form->StringGrid1->cell(2, 1), QStringLiteral("30.000"));
    // The last-run row shows the rank the run reached in place of the player's name.
    QCOMPARE(form->StringGrid1->cell(1, 11), QStringLiteral("1位"));
    QCOMPARE(form->StringGrid1->cell(1, 2), QStringLiteral("未登録"));
}

void TestMainWindow::namesTheFileCannotHoldAreRefusedAndAskedAgain() {
    start();
    form->run.RunTime = 30000;
    for (int k = 0; k < 26; ++k)
        form->run.SplitTime[static_cast<size_t>(k)] = (k + 1) * 1150;
    // 𠮷 lies outside the basic plane and takes two UTF-16 units in a QString. The message must
    // show it as the single code point U+20BB7, and must leave out 野, which can be stored.
    fake->answer(true, QStringLiteral("𠮷野♡"));
    fake->answer(true, QStringLiteral("吉野"));
    form->RankIn();
    QCOMPARE(fake->messages(),
             std::vector<QString>{QStringLiteral("名前の「𠮷」(U+20BB7)、「♡」(U+2661)は記録に残せない文字です。\n"
                                                 "別の文字で入力して下さい。")});
    QCOMPARE(Ranking[1].name(), QStringLiteral("吉野"));

    fake->dialogs.clear();
    form->StringGrid1->setCurrentGridRow(1);
    // Renaming applies the same check as the rank-in, but here Cancel ends the questions and the
    // old name stays in both the table and the grid.
    fake->answer(true, QStringLiteral("한"));
    fake->answer(false);
    form->KN2->trigger();
    QCOMPARE(fake->messages().size(), size_t(1));
    QVERIFY(fake->messages()[0].contains(QStringLiteral("「한」(U+D55C)")));
    QCOMPARE(Ranking[1].name(), QStringLiteral("吉野"));
    QCOMPARE(form->StringGrid1->cell(1, 1), QStringLiteral("吉野"));
    QCOMPARE(fake->unanswered, 0);
}

void TestMainWindow::checkMarksComeFromTheSettingsAndToggle() {
    // The comment line and the 誤差 value are there to show that saving changes only the two
    // switches and keeps the rest of the file byte for byte.
    const QByteArray ini =
        sjis::encode(QStringLiteral("; keep me\r\n[ｺﾞｰｽﾄ]\r\n誤差=5000\r\n表示=1\r\n[ｽﾀｰﾄ音]\r\n出力=0\r\n"));
    dir->write(SettingsFileName, ini);
    start();
    QVERIFY(form->KG1->isChecked());
    QVERIFY(!form->KS2->isChecked());
    // The setting counts in ten-thousandths: 5000 gives 0.5, and the default of 10000 stands for a
    // factor of 1.
    QCOMPARE(form->run.GhostFactor, 0.5);
    QVERIFY(fake->beepsExpected.empty()); // the sound off: nothing made ready to play
    form->KG1->trigger();
    form->KS2->trigger();
    QVERIFY(!form->KG1->isChecked());
    QVERIFY(form->KS2->isChecked());
    form->KS2->trigger();
    form->KS2->trigger();
    QVERIFY(form->KS2->isChecked());
    // KS2 is triggered three times, going on, off and on again, and each change is passed to the
    // platform. Switching KG1 adds no entry.
    QCOMPARE(fake->beepsExpected, std::vector<bool>({true, false, true}));
    finish();
    QCOMPARE(dir->read(SettingsFileName),
             sjis::encode(QStringLiteral("; keep me\r\n[ｺﾞｰｽﾄ]\r\n誤差=5000\r\n表示=0\r\n[ｽﾀｰﾄ音]\r\n出力=1\r\n")));
    // The sound on in the file: readied at the start.
    fake->beepsExpected.clear();
    // This second window reads the settings that finish() has just written, so it also checks that
    // the saved switch is understood when loaded again.
    start();
    QVERIFY(form->KS2->isChecked());
    QCOMPARE(fake->beepsExpected, std::vector<bool>({true}));
    finish();
}

void TestMainWindow::exitSavesTheDataFileThenTheSettings() {
    start();
    form->show();
    Ranking[5].setName(QStringLiteral("changed"));
    // Exit1 only takes the window off the screen. The form object lives on until finish(), and the
    // save belongs to its destruction.
    form->Exit1->trigger();
    QVERIFY(!form->isVisible());
    QVERIFY(!QFileInfo::exists(dir->path(DataFileName))); // nothing is written before the window goes
    finish();
    const QByteArray data = dir->read(DataFileName);
    // The file is eleven records of 160 bytes, ten ranks and the last run, with no header: 11 *
    // 160 = 1760.
    QCOMPARE(data.size(), 1760);
    // Rank n starts at byte (n - 1) * 160, so rank 5 is at 640 and the last run, the eleventh
    // slot, at 1600.
    QCOMPARE(TRankRecord::fromBytes(data.constData() + 4 * 160).name(), QStringLiteral("changed"));
    QCOMPARE(TRankRecord::fromBytes(data.constData() + 10 * 160),
             emptyRankEntry(QStringLiteral("1998/06/20 22時05分07秒")));
    // No settings file existed, so this is the whole default content as the exit creates it.
    QCOMPARE(dir->read(SettingsFileName),
             sjis::encode(QStringLiteral("[ｺﾞｰｽﾄ]\r\n誤差=10000\r\n表示=0\r\n[ｽﾀｰﾄ音]\r\n出力=0\r\n")));
    QVERIFY(fake->errors().empty());
}

void TestMainWindow::failedDataSaveIsReportedAndSkipsTheSettings() {
    const QByteArray old = recordBytes({makeRecord(QStringLiteral("old"), 5000)});
    dir->write(DataFileName, old);
    ::chmod(dir->path(DataFileName).toLocal8Bit().constData(), 0444);
    start();
    QCOMPARE(fake->errors().size(), 1u); // told at start already
    finish();
    // The exit adds its own error to the one from the start, and that second one must name the
    // data file and say that the settings were left unsaved as well.
    QCOMPARE(fake->errors().size(), 2u);
    QVERIFY(fake->errors()[1].contains(dir->path(DataFileName)));
    QVERIFY(fake->errors()[1].contains(QStringLiteral("設定ファイル（Quib.INI）も保存しませんでした")));
    QCOMPARE(dir->read(DataFileName), old);
    // The settings are written only after the data file was saved, so here they must not appear at
    // all.
    QVERIFY(!QFileInfo::exists(dir->path(SettingsFileName)));
}

void TestMainWindow::damagedDataFileIsReportedAndKeptAtExit() {
    // 250 bytes hold one whole record of 160 and 90 bytes of the second. The whole one is kept and
    // the broken one dropped, which is why rank 1 shows \"one\" and rank 2 is empty.
    const QByteArray damaged =
        recordBytes({makeRecord(QStringLiteral("one"), 5000), makeRecord(QStringLiteral("two"), 6000)}).left(250);
    dir->write(DataFileName, damaged);
    start();
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY(fake->errors()[0].contains(dir->path(DataFileName)));
    QVERIFY(fake->errors()[0].contains(QStringLiteral("Quib.dat.bak")));
    QCOMPARE(form->StringGrid1->cell(1, 1), QStringLiteral("one"));
    QCOMPARE(form->StringGrid1->cell(1, 2), QString());
    QCOMPARE(form->StringGrid1->cell(1, 11), QStringLiteral("直前タイム"));
    finish();
    // The damaged bytes must survive unchanged in the backup, since the exit puts a complete new
    // file of 1760 bytes under the original name.
    QCOMPARE(dir->read(QStringLiteral("Quib.dat.bak")), damaged);
    QCOMPARE(dir->read(DataFileName).size(), 1760);
    // The count is still one: with the backup made, the exit has nothing further to report.
    QCOMPARE(fake->errors().size(), 1u);
}

void TestMainWindow::aLinkAnotherUserPlantedIsNeitherReadNorWritten_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("data file") << DataFileName;
    QTest::newRow("settings file") << SettingsFileName;
}

void TestMainWindow::aLinkAnotherUserPlantedIsNeitherReadNorWritten() {
    QFETCH(QString, file);
    const QByteArray victim = "the player's own text\r\n";
    dir->write(QStringLiteral("victim.txt"), victim);
    const QByteArray link = QFile::encodeName(dir->path(file));
    QCOMPARE(::symlink(QFile::encodeName(dir->path(QStringLiteral("victim.txt"))).constData(), link.constData()), 0);
    // lchown changes the owner of the link itself, where chown would follow it and change
    // victim.txt. Giving a file away needs root, so the test is skipped for ordinary users.
    if (::lchown(link.constData(), 65534, 65534) != 0)
        QSKIP("a link of another user needs root");
    start();
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY2(fake->errors()[0].contains(dir->path(file)), qPrintable(fake->errors()[0]));
    QVERIFY2(fake->errors()[0].contains(QStringLiteral("シンボリックリンク")), qPrintable(fake->errors()[0]));
    finish();
    QCOMPARE(dir->read(QStringLiteral("victim.txt")), victim);
    // The link must still be a link: a save that replaced it with a regular file would leave
    // victim.txt alone but still have written at that name.
    QVERIFY(QFileInfo(dir->path(file)).isSymLink());
    // A refused settings file does not keep the ranking from being saved.
    if (file == SettingsFileName)
        QCOMPARE(dir->read(DataFileName).size(), 1760);
}

void TestMainWindow::aFileTheExitCannotSaveIsToldOnceAtStart_data() {
    QTest::addColumn<QString>("arrange"); // what stands in the directory
    QTest::addColumn<QString>("file");    // the file the box names; empty: no box
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("defaults"); // the grid shows the entries of a missing file
    QTest::newRow("both writable") << ""
                                   << ""
                                   << "" << false;
    QTest::newRow("read-only data file") << "ro-data" << DataFileName << "記録は保存されません" << false;
    QTest::newRow("read-only settings file") << "ro-settings" << SettingsFileName << "設定は保存されません" << false;
    // Opening a FIFO for reading normally waits until a writer appears, so a start that opened it
    // like a regular file could hang. The window must come up with the default entries.
    QTest::newRow("a FIFO as the data file") << "fifo" << DataFileName << "記録と設定は保存されません" << true;
    QTest::newRow("a device as the data file") << "device" << DataFileName << "記録と設定は保存されません" << true;
}

void TestMainWindow::aFileTheExitCannotSaveIsToldOnceAtStart() {
    QFETCH(QString, arrange);
    QFETCH(QString, file);
    QFETCH(QString, says);
    QFETCH(bool, defaults);
    const QByteArray data = recordBytes({makeRecord(QStringLiteral("kept"), 5000)});
    const QByteArray settings = sjis::encode(QStringLiteral("[ｺﾞｰｽﾄ]\r\n表示=1\r\n"));
    dir->write(DataFileName, data);
    dir->write(SettingsFileName, settings);
    const QByteArray dataName = QFile::encodeName(dir->path(DataFileName));
    if (arrange == QLatin1String("ro-data"))
        QCOMPARE(::chmod(dataName.constData(), 0444), 0);
    if (arrange == QLatin1String("ro-settings"))
        QCOMPARE(::chmod(QFile::encodeName(dir->path(SettingsFileName)).constData(), 0444), 0);
    if (arrange == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(dir->path(DataFileName)));
        QCOMPARE(::mkfifo(dataName.constData(), 0666), 0);
    }
    if (arrange == QLatin1String("device")) {
        QVERIFY(QFile::remove(dir->path(DataFileName)));
        // On Unix QFile::link makes a symbolic link, so the data file's name leads to a device
        // that delivers bytes without end. Reading it to its end would never finish.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir->path(DataFileName)));
    }
    start();
    QCOMPARE(form->KG1->isChecked(), true); // the settings load as ever
    // A read-only file is still loaded, so \"kept\" shows; a name that leads to no regular file is
    // treated as if there were no data file.
    QCOMPARE(form->StringGrid1->cell(1, 1), defaults ? QStringLiteral("未登録") : QStringLiteral("kept"));
    QCOMPARE(form->StringGrid1->cell(1, 11), defaults ? QStringLiteral("未登録") : QStringLiteral("直前タイム"));
    if (file.isEmpty()) {
        QVERIFY(fake->errors().empty());
    } else {
        QCOMPARE(fake->errors().size(), 1u);
        QVERIFY2(fake->errors()[0].contains(dir->path(file)), qPrintable(fake->errors()[0]));
        QVERIFY2(fake->errors()[0].contains(says), qPrintable(fake->errors()[0]));
    }
    // The game plays on; the exit tries again and tells what it could not do.
    finish();
    // Being read-only must protect the contents through the exit as well, so the bytes are
    // compared only after finish().
    if (arrange == QLatin1String("ro-data"))
        QCOMPARE(dir->read(DataFileName), data);
    if (arrange == QLatin1String("ro-settings"))
        QCOMPARE(dir->read(SettingsFileName), settings);
}

void TestMainWindow::twoSessionsInOneDirectoryKeepBothResults() {
    RankingTable table = defaultTable(QStringLiteral("2001/01/01"));
    // The ten ranks run from 21000 for r1 to 30000 for r10, so both later runs, 7000 and 8000,
    // beat them all.
    for (int i = 1; i <= RankCount; ++i)
        table[i] = makeRecord(QStringLiteral("r%1").arg(i), 20000 + 1000 * i);
    dir->write(DataFileName, dataFileBytes(table));
    // A run at rank 1, as the rank-in enters it.
    auto play = [](const QString &name, int32_t time) {
        // Goes from the bottom up so that each rank is copied before it is overwritten; from the
        // top down, rank 1 would spread over all of them. The old rank 10 drops out.
        for (int i = RankCount; i > 1; --i)
            Ranking[i] = Ranking[i - 1];
        Ranking[1] = makeRecord(name, time);
        Ranking[LastRunSlot] = makeRecord(name, time);
    };
    // The game's table is one for the process, so the two sessions take turns
    // with it: each window runs on its own table between its start and its exit.
    start();
    auto first = std::move(form);
    // Kept because building the second window loads the file into the same global table. It is put
    // back below, so that the first window's exit sees what that session had loaded.
    const RankingTable firstLoaded = Ranking;
    auto second = std::make_unique<TForm1>(*fake);
    play(QStringLiteral("second"), 7000);
    // From here the file on disk is no longer the one the first session loaded, which is the state
    // its save has to notice and merge.
    second.reset(); // the second session ends first and saves
    QCOMPARE(TRankRecord::fromBytes(dir->read(DataFileName).constData()).name(), QStringLiteral("second"));
    QVERIFY(fake->messages().empty());

    Ranking = firstLoaded;
    play(QStringLiteral("first"), 8000);
    first.reset();
    const QByteArray saved = dir->read(DataFileName);
    QCOMPARE(saved.size(), 1760);
    QStringList names;
    for (int i = 0; i < SlotCount; ++i)
        names << TRankRecord::fromBytes(saved.constData() + i * 160).name();
    // Both runs ranked, every older rank once, the last run this session's own.
    QCOMPARE(names, (QStringList{"second", "first", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "first"}));
    QCOMPARE(fake->messages().size(), 1u);
    QVERIFY2(fake->messages()[0].contains(dir->path(DataFileName)), qPrintable(fake->messages()[0]));
    QVERIFY2(fake->messages()[0].contains(QStringLiteral("別のＱｕｉｂ")), qPrintable(fake->messages()[0]));
    // Of the other session's records only its one new run entered the ranking, so the box counts
    // 1.
    QVERIFY2(fake->messages()[0].contains(QStringLiteral("1 件")), qPrintable(fake->messages()[0]));
    QVERIFY(fake->errors().empty());
}

void TestMainWindow::anotherSessionsSaveWithNothingNewIsMergedSilently() {
    RankingTable table = defaultTable(QStringLiteral("2001/01/01"));
    for (int i = 1; i <= RankCount; ++i)
        table[i] = makeRecord(QStringLiteral("r%1").arg(i), 20000 + 1000 * i);
    dir->write(DataFileName, dataFileBytes(table));
    start();
    auto first = std::move(form);
    const RankingTable firstLoaded = Ranking;
    // The second session's run does not rank, and it renames rank 2.
    auto second = std::make_unique<TForm1>(*fake);
    // 90000 is slower than the 30000 of rank 10, so this run belongs in the last-run slot alone.
    Ranking[LastRunSlot] = makeRecord(QStringLiteral("ランク外"), 90000);
    Ranking[2].setName(QStringLiteral("second"));
    second.reset();

    // Back to the first session's table, where rank 2 is still called r2; the new name exists only
    // in the file.
    Ranking = firstLoaded;
    for (int i = RankCount; i > 1; --i)
        Ranking[i] = Ranking[i - 1];
    Ranking[1] = Ranking[LastRunSlot] = makeRecord(QStringLiteral("first"), 8000);
    first.reset();
    QStringList names;
    const QByteArray saved = dir->read(DataFileName);
    for (int i = 0; i < SlotCount; ++i)
        names << TRankRecord::fromBytes(saved.constData() + i * 160).name();
    // The rename follows its record and not its rank: r2 was pushed from rank 2 to rank 3 by the
    // new run, and the name \"second\" appears there.
    QCOMPARE(names, (QStringList{"first", "r1", "second", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "first"}));
    // Nothing of the other's reached the ranking as a new run: no box about it.
    QVERIFY2(fake->messages().empty(), qPrintable(fake->messages().empty() ? QString() : fake->messages()[0]));
    QVERIFY(fake->errors().empty());
}

void TestMainWindow::aSaveWithoutEitherLockNamesTheRanksItMayHaveLost() {
    RankingTable table = defaultTable(QStringLiteral("2001/01/01"));
    for (int i = 1; i <= RankCount; ++i)
        table[i] = makeRecord(QStringLiteral("r%1").arg(i), 20000 + 1000 * i);
    dir->write(DataFileName, dataFileBytes(table));
    start();
    Ranking[3].setName(QStringLiteral("ZZZ"));
    // Another program holds the directory's lock and the file's all through the exit.
    const int folder = ::open(QFile::encodeName(dir->path(QString())).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = ::open(QFile::encodeName(dir->path(DataFileName)).constData(), O_RDONLY | O_CLOEXEC);
    QCOMPARE(::flock(folder, LOCK_EX), 0);
    QCOMPARE(::flock(file, LOCK_EX), 0);
    // Must run while both descriptors are open, since closing them releases the locks.
    finish();
    ::close(file);
    ::close(folder);
    // The save goes ahead without a lock, so the new name is in rank 3's record at byte 320.
    QCOMPARE(TRankRecord::fromBytes(dir->read(DataFileName).constData() + 2 * 160).name(), QStringLiteral("ZZZ"));
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY2(fake->errors()[0].contains(dir->path(DataFileName)), qPrintable(fake->errors()[0]));
    // 23.000 comes from 20000 + 1000 * 3. The line gives rank, name and time, so that the player
    // could enter the result again.
    QVERIFY2(fake->errors()[0].contains(QStringLiteral("3位　ZZZ　23.000")), qPrintable(fake->errors()[0]));
    // Rank 1 was not changed in this session, so it must not be listed among the ranks at risk.
    QVERIFY2(!fake->errors()[0].contains(QStringLiteral("r1")), qPrintable(fake->errors()[0]));
}

void TestMainWindow::aRemovedDirectoryIsNamedAndNothingIsWrittenElsewhere() {
    QVERIFY(QDir().mkdir(dir->path(QStringLiteral("home"))));
    QVERIFY(QDir::setCurrent(dir->path(QStringLiteral("home"))));
    // Read back from the system after the change, so that it is spelled as the window will see its
    // directory, with any links in the path resolved.
    const QString home = QDir::currentPath();
    start();
    // Moves to the parent before the removal, so the current directory is valid at exit. A save by
    // relative name would succeed there, and the last check would find the file.
    QVERIFY(QDir::setCurrent(dir->path(QString())));
    QVERIFY(QDir(home).removeRecursively());
    finish();
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY2(fake->errors()[0].contains(home), qPrintable(fake->errors()[0]));
    QVERIFY2(fake->errors()[0].contains(QStringLiteral("削除")), qPrintable(fake->errors()[0]));
    QVERIFY(directoryEntries(dir->path(QString())).isEmpty()); // not in the current directory either
}

void TestMainWindow::japaneseTextUsesAJapaneseFace() {
    start();
    const QStringList japaneseFaces{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                    QStringLiteral("IPAPGothic")};
    // QFontInfo tells the face that is actually used, while QFont::family() only repeats the one
    // asked for and would hide a fallback to a face without Japanese glyphs.
    QVERIFY2(japaneseFaces.contains(QFontInfo(form->Label3->font()).family()),
             qPrintable(QFontInfo(form->Label3->font()).family()));
    QVERIFY(japaneseFaces.contains(QFontInfo(form->font()).family()));
}

// Makes the main() that sets up the application and runs the tests. They are found through the
// class's meta-object, so the test defined below this line runs as well.
QTEST_MAIN(TestMainWindow)
void TestMainWindow::theStartedWindowsLabelsLookAsThoseOfAWindowMadeHere() {
    // The program's start sets the application's font and palette before it makes
    // the window; a window made here must draw its labels alike.
    struct Shown {
        QRect geometry;
        QImage image;
    };
    // grab() draws the label into an image without the window having to be shown, so both windows
    // can be captured in the same way.
    auto shownLabels = [](TForm1 &f) {
        std::vector<Shown> out;
        for (controls::TLabel *l : {f.Label1, f.Label2, f.Label3, f.Label4})
            out.push_back({l->geometry(), l->grab().toImage()});
        return out;
    };
    std::vector<Shown> later;
    // The labels are captured inside the callback, where startQuib hands over the window it made.
    // If the callback never ran, the list would stay empty and the size comparison below would
    // fail.
    startQuib(*fake, [&](TForm1 &f) {
        later = shownLabels(f);
        return 0;
    });
    resetGame();
    start();
    const std::vector<Shown> atOnce = shownLabels(*form);
    QCOMPARE(later.size(), atOnce.size());
    for (size_t i = 0; i < atOnce.size(); ++i) {
        // Guards against an empty success: two labels without any size would otherwise compare as
        // equal.
        QVERIFY(!atOnce[i].geometry.isEmpty());
        QCOMPARE(later[i].geometry, atOnce[i].geometry);
        // Compares pixels, so a different face, weight, colour or background shows up even where
        // the geometry agrees.
        QCOMPARE(later[i].image, atOnce[i].image);
    }
}

#include "tst_mainwindow.moc"
