// The record file dialog on the fake desktop: its layout, export, import and
// apply with scripted file dialogs, and its opener in the main window.
#include "DataFile.h"
#include "FakePlatform.h"
#include "HistoryStore.h"
#include "Main.h"
#include "Mainte.h"
#include "Progress.h"
#include "RankingBuilder.h"
#include "ShiftJis.h"
#include "TestFiles.h"
#include "WidgetTest.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The description and its pattern are parted by a bar. The save dialog and the open dialog are
// both expected to be given this same text.
const QString Filter = QStringLiteral("QBXﾌｧｲﾙ(*.QBX)|*.QBX");
const QString Exported = QStringLiteral("データの書き出しが完了しました。");
// Expected when at least one record of an import enters the working table. It tells the user that
// nothing counts until the apply button is pressed.
const QString Reached = QStringLiteral("データ取り込みが完了しました。\n"
                                       "既存ランキングデータに反映させる場合は「反映」ボタンを押して下さい。\n"
                                       "取り消す場合は、そのまま「閉じる」を押して下さい。");
// Expected when a file was read to its end but none of its records ranked. An empty file gets this
// message too.
const QString NotReached = QStringLiteral("データ取り込みが完了しました。\n"
                                          "ただし、既存ランキングデータにはランクインしませんでした。");
const QString Applied = QStringLiteral("ランキングデータへ反映しました。");

// A last run unlike the default entries, so that it shows where it is kept.
const TRankRecord LastRun = makeRecord(QStringLiteral("直前"), 20000, 5);

// Copies the texts in row order, so comparing two results also catches a missing, extra or moved
// line, and a result kept from before an import can be held against the list after it.
QStringList lines(const QListWidget *list) {
    QStringList out;
    for (int row = 0; row < list->count(); ++row)
        out << list->item(row)->text();
    return out;
}

// Builds the expected list contents from a table with the same line formatter that the tests use
// for single lines. Ranks count from 1 while list rows count from 0, and the loop ends at
// RankCount, so the last run's slot never yields a line.
QStringList linesOf(const RankingTable &t) {
    QStringList out;
    for (int rank = 1; rank <= RankCount; ++rank)
        out << recordListLine(rank, t[rank], QLatin1Char('.'));
    return out;
}

// 20 480 records, R0 at 9000 ms down to R20479 at -11479 ms: an import of 20
// blocks, which ranks R20479 to R20470.
QByteArray twentyBlocks() {
    // With 160 bytes to a record this makes 3 276 800 bytes, which is 20 blocks of 1024 records.
    // Each record is one millisecond faster than the one before it, so the final winner is known
    // only when the last block has been read.
    QByteArray bytes;
    for (int i = 0; i < 20480; ++i)
        bytes += makeRecord(QStringLiteral("R%1").arg(i), 9000 - i).toBytes();
    return bytes;
}

// Takes rank numbers as shown in the list, so 1 means row 0. It adds to the present selection
// without clearing it, and the numbers must lie within the list because the item is used
// unchecked.
void select(QListWidget *list, std::initializer_list<int> lineNumbers) {
    for (int n : lineNumbers)
        list->item(n - 1)->setSelected(true);
}

} // namespace

// Tests come in two kinds. Those that call open() drive a dialog of their own over the table live,
// without a main window; those that call startGame() reach the dialog through the main window's
// action, where it works on the global Ranking. File dialogs and messages go to the fake platform,
// which answers from a script and records what it was asked.
class TestMainte : public WidgetTest {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void layoutMatchesTheDesign();
    void listShowsRanksOneToTenInFixedPitchLines();
    void exportWritesTheChosenLinesInRankOrder();
    void exportWithNothingSelectedShowsNoFileDialog();
    void cancelledFileDialogsSayNothing();
    void exportWritesWhatTheListShows();
    void failedExportNamesTheFileAndKeepsTheOldOne();
    void importThatReachesListsTheWorkingTableAndEnablesApply();
    void importThatReachesNothingChangesNoLineAndNoButton();
    void failedImportChangesNothing();
    void partialImportMergesItsWholeRecordsAndReportsTheRest();
    void longImportKeepsTheWindowServedAndOpen();
    void slowImportShowsItsProgressAndCanBeCancelled();
    void slowImportThatRunsToTheEndClosesItsProgress();
    void importApplyCloseShowsTheNewRanksInTheMainGrid();
    void importCloseReopenShowsTheLiveTable();
    void escapeKeepsTheDialogAndItsUnappliedImport();
    void dialogIsDestroyedWhenAnExceptionEndsItsShowing();
    void fileDialogsStartInTheGamesDirectoryAfterARename();
    void theHistorysFilesAreNeitherReadNorWritten();

  private:
    void open();
    void startGame();

    RankingTable live; // the table a dialog opened by open() lists and applies to
    // Declared after live, which the dialog applies to, so that the dialog is destroyed first even
    // if cleanup() has not run.
    std::unique_ptr<TMainteDlg> dlg;
};

// Refills live before each test, so that ranks applied by one test cannot show up in the next.
void TestMainte::init() {
    WidgetTest::init();
    live = spacedTable(LastRun);
}

// The dialog was built on *fake, so it is destroyed before the base class cleans up.
void TestMainte::cleanup() {
    dlg.reset();
    WidgetTest::cleanup();
}

// The list is filled while the dialog is built, so a test that wants other ranks must change live
// before calling this. There is no parent widget, which leaves dlg as the sole owner, and the
// dialog stays hidden until a test shows it.
void TestMainte::open() {
    dlg = std::make_unique<TMainteDlg>(*fake, live, nullptr);
}

// The data file has to be in place before the form is built, because the form takes its ranking
// from it at the start.
void TestMainte::startGame() {
    dir->write(DataFileName, dataFileBytes(spacedTable(LastRun)));
    form = std::make_unique<TForm1>(*fake);
}

void TestMainte::layoutMatchesTheDesign() {
    open();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("記録ﾌｧｲﾙ操作"));
    QCOMPARE(dlg->size(), QSize(329, 231));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog, which the fixed
    // positions below depend on.
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    QCOMPARE(dlg->font().pixelSize(), 12);
    // The widgets are looked up by object name, so renaming one fails here as much as moving it
    // does. The positions share one coordinate system: Button1 at 240,48 lies inside the frame
    // Bevel2 at 232,40.
    const struct {
        const char *name;
        QRect geometry;
    } placed[] = {
        {"Bevel1", {8, 24, 217, 161}},   {"ListBox1", {16, 48, 201, 129}}, {"Bevel2", {232, 40, 89, 41}},
        {"Button1", {240, 48, 73, 25}},  {"Bevel3", {232, 112, 89, 73}},   {"Button2", {240, 120, 73, 25}},
        {"Button3", {240, 152, 73, 25}}, {"OKBtn", {240, 200, 74, 24}},
    };
    for (const auto &p : placed) {
        auto *w = dlg->findChild<QWidget *>(QString::fromLatin1(p.name));
        // Stops the test with the widget's name in the report before the null pointer would be
        // used on the next line.
        QVERIFY2(w, p.name);
        QCOMPARE(w->geometry(), p.geometry);
    }
    // Labels are checked by position and caption only; their size follows from the font and is
    // left open.
    const struct {
        controls::TLabel *label;
        QPoint at;
        QString caption;
    } labels[] = {
        {dlg->Label1, {8, 8}, QStringLiteral("ランキングデータ")},
        {dlg->Label2, {24, 32}, QStringLiteral("順位 名前             記録")},
        {dlg->Label3, {232, 24}, QStringLiteral("書き出し処理")},
        {dlg->Label4, {232, 96}, QStringLiteral("取り込み処理")},
    };
    for (const auto &l : labels) {
        QCOMPARE(l.label->pos(), l.at);
        QCOMPARE(l.label->caption(), l.caption);
    }
    // In Shift-JIS a kanji takes two bytes, as wide as two columns: 4 for the first heading, 1
    // space, 4 for the second, 13 spaces and 4 for the third make 26. A lost space would shift the
    // headings off the columns of the list.
    QCOMPARE(sjis::encode(dlg->Label2->caption()).size(), 26);
    QCOMPARE(dlg->Button1->text(), QStringLiteral("書き出し"));
    QCOMPARE(dlg->Button2->text(), QStringLiteral("取り込み"));
    QCOMPARE(dlg->Button3->text(), QStringLiteral("反映"));
    QCOMPARE(dlg->OKBtn->text(), QStringLiteral("閉じる"));
    QCOMPARE(dlg->Button1->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
    QCOMPARE(dlg->Button2->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::red));
    QCOMPARE(dlg->ListBox1->toolTip(), QStringLiteral("書き出すデータを選択します"));
    QCOMPARE(dlg->Button1->toolTip(), QStringLiteral("選択されたデータをファイル(QBX)に出力します"));
    QCOMPARE(dlg->Button2->toolTip(), QStringLiteral("ファイル(QBX)を読み込みます"));
    QCOMPARE(dlg->Button3->toolTip(), QStringLiteral("ランキングに反映させます"));
    QVERIFY(!dlg->Button3->isEnabled());
    QVERIFY(dlg->OKBtn->isDefault());
    QCOMPARE(dlg->ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);

    // OKBtn has the focus at first; Tab goes on to the list and the three buttons.
    dlg->show();
    // Keyboard focus can be observed only in an active window, so the test activates the dialog
    // and waits before it looks at the focus.
    QApplication::setActiveWindow(dlg.get());
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QCOMPARE(QApplication::focusWidget(), dlg->OKBtn);
    for (QWidget *next : std::initializer_list<QWidget *>{dlg->ListBox1, dlg->Button1, dlg->Button2, dlg->OKBtn}) {
        // The key goes to whichever widget has the focus now, so each step starts where the
        // previous one ended and the loop walks the whole chain once round.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next); // Button3 is disabled
    }
    // Enabled by hand here, without an import, just to find the button's place in the tab order:
    // after Button2 and before OKBtn.
    dlg->Button3->setEnabled(true);
    dlg->Button2->setFocus();
    QTest::keyClick(dlg->Button2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg->Button3);
    QTest::keyClick(dlg->Button3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg->OKBtn);
    // Enter closes through the default button, with the modal result OK.
    QTest::keyClick(dlg->ListBox1, Qt::Key_Return);
    // Return was sent to the list, not to the button, so this also shows that the list lets the
    // key through to the dialog's default button.
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
}

void TestMainte::listShowsRanksOneToTenInFixedPitchLines() {
    // Set before open(), which fills the list. The name is three kanji, six columns wide, and
    // 99999 ms is shown as 99.999, so the line tests padding by width and not by number of
    // characters.
    live[1].setName(QStringLiteral("未登録"));
    live[1].Time = 99999;
    open();
    QCOMPARE(lines(dlg->ListBox1), linesOf(live));
    QCOMPARE(dlg->ListBox1->item(0)->text(), QStringLiteral("01位 未登録           99.999"));
    QCOMPARE(dlg->ListBox1->item(9)->text(), QStringLiteral("10位 P10              19.000"));
    // The header and the list in the fixed-pitch face, ten lines of 12 pixels in view.
    const QStringList fixedFaces{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                                 QStringLiteral("IPAGothic")};
    // QFontInfo reports the face that was really found, not the one asked for. A silent fallback
    // to a proportional font would break the columns and is caught here.
    QVERIFY2(fixedFaces.contains(QFontInfo(dlg->ListBox1->font()).family()),
             qPrintable(QFontInfo(dlg->ListBox1->font()).family()));
    QVERIFY(fixedFaces.contains(QFontInfo(dlg->Label2->font()).family()));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    for (int row = 0; row < 10; ++row)
        QCOMPARE(dlg->ListBox1->visualItemRect(dlg->ListBox1->item(row)).height(), 12);
    // Ten lines of 12 pixels need 120 and the list box is 129 high, so the tenth line must fit
    // inside the viewport without scrolling.
    QVERIFY(dlg->ListBox1->visualItemRect(dlg->ListBox1->item(9)).bottom() < dlg->ListBox1->viewport()->height());
    // Every time ends in the same column.
    const QFontMetrics fm(dlg->ListBox1->font());
    // A line is 28 columns: two digits, a kanji of two columns and a space make 5, the name field
    // has 16 and the time is right-aligned in 7. Its width must equal that of 28 zeros, whether
    // the name is in kanji or in Latin letters.
    for (int row = 0; row < 10; ++row)
        QCOMPARE(fm.horizontalAdvance(dlg->ListBox1->item(row)->text()),
                 fm.horizontalAdvance(QString(28, QLatin1Char('0'))));
}

void TestMainte::exportWritesTheChosenLinesInRankOrder() {
    open();
    // Chosen out of order on purpose: the file must hold ranks 2, 5 and 7 in that order, whatever
    // the order of selection.
    select(dlg->ListBox1, {7, 2, 5});
    // The answer has to be queued before the click, because the file dialog is asked for and
    // answered inside click(), which returns when the export is over.
    fake->answer(true, dir->path(QStringLiteral("three.QBX")));
    dlg->Button1->click();
    QCOMPARE(dir->read(QStringLiteral("three.QBX")), recordBytes({live[2], live[5], live[7]}));
    // One entry is the save dialog and the other the completion message; the fake records both
    // kinds in one list.
    QCOMPARE(fake->dialogs.size(), 2u);
    const FakePlatform::Dialog &save = fake->dialogs[0];
    QCOMPARE(save.kind, FakePlatform::Dialog::SaveFile);
    QCOMPARE(save.owner, dlg.get());
    QCOMPARE(save.file.title, QStringLiteral("書き出しﾌｧｲﾙ指示"));
    QCOMPARE(save.file.filter, Filter);
    QCOMPARE(save.file.defaultSuffix, QStringLiteral("QBX"));
    QCOMPARE(save.file.initialDirectory, QDir::currentPath());
    QVERIFY(save.file.confirmOverwrite);
    QCOMPARE(fake->messages(), std::vector<QString>{Exported});

    // The record of dialogs is emptied so that the check of messages below sees the second export
    // alone.
    fake->dialogs.clear();
    dlg->ListBox1->selectAll();
    fake->answer(true, dir->path(QStringLiteral("all.QBX")));
    dlg->Button1->click();
    // Ten records of 160 bytes. A size of 1760 would mean that the last run's slot had been
    // exported as well.
    QCOMPARE(dir->read(QStringLiteral("all.QBX")).size(), 1600);
    QCOMPARE(dir->read(QStringLiteral("all.QBX")), recordsToBytes(live.entries.data(), 10));
    QCOMPARE(fake->messages(), std::vector<QString>{Exported});
}

void TestMainte::exportWithNothingSelectedShowsNoFileDialog() {
    open();
    dlg->Button1->click();
    // The single dialog is the message asking for a selection, so no file name was asked for. A
    // newly opened dialog has no line selected.
    QCOMPARE(fake->dialogs.size(), 1u);
    QCOMPARE(fake->messages(), std::vector<QString>{QStringLiteral("書き出すデータを選択して下さい。")});
}

void TestMainte::cancelledFileDialogsSayNothing() {
    open();
    // A line must be selected, or the export would stop at its message and never reach the file
    // dialog that is to be cancelled.
    select(dlg->ListBox1, {1});
    fake->answer(false);
    dlg->Button1->click();
    fake->answer(false);
    dlg->Button2->click();
    // One save dialog and one open dialog account for both entries, which leaves no room for a
    // message after either cancel.
    QCOMPARE(fake->dialogs.size(), 2u);
    QCOMPARE(fake->dialogs[1].kind, FakePlatform::Dialog::OpenFile);
    QCOMPARE(fake->dialogs[1].file.title, QStringLiteral("取り込みﾌｧｲﾙ選択"));
    QCOMPARE(fake->dialogs[1].file.filter, Filter);
    QCOMPARE(fake->dialogs[1].file.defaultSuffix, QStringLiteral("QBX"));
    QCOMPARE(fake->dialogs[1].file.initialDirectory, QDir::currentPath());
    // Hidden files are included, so a temporary file created before the user had confirmed a name
    // would show up too.
    QCOMPARE(QDir(dir->path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(lines(dlg->ListBox1), linesOf(spacedTable(LastRun)));
    QVERIFY(!dlg->Button3->isEnabled());
}

void TestMainte::exportWritesWhatTheListShows() {
    const TRankRecord fast = makeRecord(QStringLiteral("fast"), 5000, 0);
    dir->write(QStringLiteral("in.QBX"), recordBytes({fast}));
    open();
    fake->answer(true, dir->path(QStringLiteral("in.QBX")));
    dlg->Button2->click(); // not applied: line 1 shows "fast", the live rank 1 is P1
    // Selected after the import, because an import that reaches the ranking clears the selection.
    select(dlg->ListBox1, {1, 2});
    fake->answer(true, dir->path(QStringLiteral("out.QBX")));
    dlg->Button1->click();
    // The record that was imported but not applied comes first and the live rank 1 second, so the
    // export must take its records from the working table behind the list. Taken from the live
    // table, the file would hold ranks 1 and 2 of live.
    QCOMPARE(dir->read(QStringLiteral("out.QBX")), recordBytes({fast, spacedTable(LastRun)[1]}));
    QCOMPARE(live, spacedTable(LastRun));
}

void TestMainte::failedExportNamesTheFileAndKeepsTheOldOne() {
    const QByteArray old("earlier export");
    dir->write(QStringLiteral("old.QBX"), old);
    ::chmod(dir->path(QStringLiteral("old.QBX")).toLocal8Bit().constData(), 0444);
    // The second target is a directory with the name of an export file. The two names fail for
    // different reasons, and both must end in one error that gives the path.
    QDir(dir->path(QString())).mkdir(QStringLiteral("folder.QBX"));
    open();
    select(dlg->ListBox1, {3});
    for (const QString &name : {QStringLiteral("old.QBX"), QStringLiteral("folder.QBX")}) {
        fake->dialogs.clear();
        fake->answer(true, dir->path(name));
        dlg->Button1->click();
        QCOMPARE(fake->errors().size(), 1u);
        QVERIFY2(fake->errors()[0].contains(dir->path(name)), qPrintable(fake->errors()[0]));
        // A failed export must not also announce that it has completed.
        QVERIFY(fake->messages().empty());
    }
    // The earlier export must survive byte for byte, so the old file may not be emptied before the
    // new one is known to be writable.
    QCOMPARE(dir->read(QStringLiteral("old.QBX")), old);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir->path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.QBX")});
}

void TestMainte::importThatReachesListsTheWorkingTableAndEnablesApply() {
    // Three records: only the first reaches the ranking. Its name length byte is
    // damaged and is clamped on the way in.
    TRankRecord first = makeRecord(QStringLiteral("ABCDEFGHIJKLMNOP"), 9000, 0);
    first.NameLength = 200;
    dir->write(QStringLiteral("three.QBX"), recordBytes({first, makeRecord(QStringLiteral("slow"), 50000),
                                                         makeRecord(QStringLiteral("slower"), 60000)}));
    open();
    // A selection made beforehand, so that the check for an empty selection after the import has
    // something to prove.
    select(dlg->ListBox1, {4});
    fake->answer(true, dir->path(QStringLiteral("three.QBX")));
    dlg->Button2->click();
    QCOMPARE(fake->messages(), std::vector<QString>{Reached});
    QVERIFY(dlg->Button3->isEnabled());
    QCOMPARE(dlg->ListBox1->item(0)->text(), QStringLiteral("01位 ABCDEFGHIJKLMNOP  9.000"));
    // The new record takes rank 1 and moves the others down by one: P1 is now second, P9 is tenth
    // and P10 has dropped out.
    QCOMPARE(dlg->ListBox1->item(1)->text(), recordListLine(2, spacedTable(LastRun)[1], QLatin1Char('.')));
    QCOMPARE(dlg->ListBox1->item(9)->text(), recordListLine(10, spacedTable(LastRun)[9], QLatin1Char('.')));
    QVERIFY(dlg->ListBox1->selectedItems().isEmpty());
    QCOMPARE(live, spacedTable(LastRun)); // nothing applied yet

    fake->dialogs.clear();
    dlg->Button3->click();
    QCOMPARE(fake->messages(), std::vector<QString>{Applied});
    // Once applied there is nothing left to apply, so the button goes back to disabled until
    // another import reaches the ranking.
    QVERIFY(!dlg->Button3->isEnabled());
    QCOMPARE(live[1].name(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    // The damaged length of 200 has become 16, the length of the name in full. The clamped value
    // is what gets stored, not just what gets displayed.
    QCOMPARE(live[1].NameLength, 16);
    QCOMPARE(live[10], spacedTable(LastRun)[9]);
    // Applying replaces ranks 1 to 10 only. The last run belongs to the player's own game and must
    // not be touched by imported records.
    QCOMPARE(live[LastRunSlot], spacedTable(LastRun)[LastRunSlot]);
    QCOMPARE(lines(dlg->ListBox1), linesOf(live));
    QCOMPARE(Ranking, RankingTable{}); // the game's own table is not the one handed in
}

void TestMainte::importThatReachesNothingChangesNoLineAndNoButton() {
    // Equal to rank 10 in time and misses: it goes below it, off the ranking.
    dir->write(QStringLiteral("equal.QBX"), recordBytes({makeRecord(QStringLiteral("eq"), 19000, 2)}));
    // Zero bytes are a whole number of records, namely none, so this counts as an import that
    // reached nothing and not as a damaged file.
    dir->write(QStringLiteral("empty.QBX"), QByteArray());
    dir->write(QStringLiteral("better.QBX"), recordBytes({makeRecord(QStringLiteral("better"), 18999, 2)}));
    open();
    for (const char *name : {"equal.QBX", "empty.QBX"}) {
        fake->dialogs.clear();
        fake->answer(true, dir->path(QString::fromLatin1(name)));
        dlg->Button2->click();
        QCOMPARE(fake->messages(), std::vector<QString>{NotReached});
        QCOMPARE(lines(dlg->ListBox1), linesOf(spacedTable(LastRun)));
        QVERIFY(!dlg->Button3->isEnabled());
    }
    // One millisecond less reaches rank 10; a later file that reaches nothing
    // leaves "反映" enabled and the list as it was.
    fake->answer(true, dir->path(QStringLiteral("better.QBX")));
    dlg->Button2->click();
    const QStringList working = lines(dlg->ListBox1);
    // Row 9 is rank 10. At 18 999 ms the record beats P10's 19 000 and pushes it out.
    QVERIFY(working[9].contains(QStringLiteral("better")));
    fake->dialogs.clear();
    fake->answer(true, dir->path(QStringLiteral("equal.QBX")));
    dlg->Button2->click();
    QCOMPARE(fake->messages(), std::vector<QString>{NotReached});
    QCOMPARE(lines(dlg->ListBox1), working);
    // The earlier import is still waiting to be applied; disabling the button here would leave the
    // user no way to apply it.
    QVERIFY(dlg->Button3->isEnabled());
}

void TestMainte::failedImportChangesNothing() {
    const TRankRecord fast = makeRecord(QStringLiteral("fast"), 100);
    dir->write(QStringLiteral("good.QBX"), recordBytes({makeRecord(QStringLiteral("good"), 9500)}));
    dir->write(QStringLiteral("long.QBX"), recordBytes({fast}) + QByteArray(10, 'x'));
    // 100 bytes are less than one record, so there is no whole record to keep and the import must
    // fail outright.
    dir->write(QStringLiteral("short.QBX"), recordBytes({fast}).left(100));
    open();
    fake->answer(true, dir->path(QStringLiteral("good.QBX")));
    // A good import comes first, so that the list differs from the live table and the button is
    // enabled. Only then can the test see that a failure leaves both as they were.
    dlg->Button2->click();
    const QStringList working = lines(dlg->ListBox1);
    QVERIFY(dlg->Button3->isEnabled());

    const struct {
        QString name;
        QString mentions;
    } bad[] = {
        {QStringLiteral("short.QBX"), QStringLiteral("100 バイト")},
        {QStringLiteral("gone.QBX"), QStringLiteral("見つかりません")},
    };
    for (const auto &b : bad) {
        fake->dialogs.clear();
        fake->answer(true, dir->path(b.name));
        dlg->Button2->click();
        QVERIFY(fake->messages().empty());
        QCOMPARE(fake->errors().size(), 1u);
        QVERIFY2(fake->errors()[0].contains(dir->path(b.name)), qPrintable(fake->errors()[0]));
        QVERIFY2(fake->errors()[0].contains(b.mentions), qPrintable(fake->errors()[0]));
        QCOMPARE(lines(dlg->ListBox1), working);
        QVERIFY(dlg->Button3->isEnabled());
    }
    // Apply copies the first import only: "fast" was never merged.
    dlg->Button3->click();
    // At 100 ms the record in the short file would have taken rank 1 had any of it been merged, so
    // finding the 9500 ms record there proves that it was not.
    QCOMPARE(live[1].name(), QStringLiteral("good"));
    QCOMPARE(live[2].name(), QStringLiteral("P1"));
}

void TestMainte::partialImportMergesItsWholeRecordsAndReportsTheRest() {
    const TRankRecord fast = makeRecord(QStringLiteral("fast"), 100);
    dir->write(QStringLiteral("good.QBX"), recordBytes({makeRecord(QStringLiteral("good"), 9500)}));
    // 160 bytes of one whole record and 10 stray bytes give the 170 that the error text reports.
    dir->write(QStringLiteral("long.QBX"), recordBytes({fast}) + QByteArray(10, 'x'));
    open();
    // Before any import: the report, and neither the list nor "反映" changes.
    const QStringList before = lines(dlg->ListBox1);
    fake->answer(true, dir->path(QStringLiteral("long.QBX")));
    dlg->Button2->click();
    QVERIFY(fake->messages().empty());
    QCOMPARE(fake->errors().size(), 1u);
    QCOMPARE(fake->errors()[0],
             dir->path(QStringLiteral("long.QBX")) +
                 QStringLiteral("\nこの記録ファイルの終わりを読めませんでした。"
                                "その前の記録 1 件は取り込みました。\n\n"
                                "ファイルの長さ 170 バイトが、記録の長さ 160 バイトの倍数ではありません。"));
    QCOMPARE(lines(dlg->ListBox1), before);
    QVERIFY(!dlg->Button3->isEnabled());
    // The record is in the working table although no line shows it and it cannot be applied yet.
    // It comes into view with the next import that reaches the ranking.
    QCOMPARE(WorkRanking[1], fast);

    // After one that offers "反映": the apply takes both files' records.
    fake->dialogs.clear();
    fake->answer(true, dir->path(QStringLiteral("good.QBX")));
    dlg->Button2->click();
    QCOMPARE(fake->messages(), std::vector<QString>{Reached});
    QVERIFY(dlg->Button3->isEnabled());
    fake->dialogs.clear();
    fake->answer(true, dir->path(QStringLiteral("long.QBX")));
    dlg->Button2->click();
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY(dlg->Button3->isEnabled());
    dlg->Button3->click();
    // The same file was imported twice, so its record stands at ranks 1 and 2: equal records are
    // not merged into one. The 9500 ms record follows at rank 3.
    QCOMPARE(live[1].name(), QStringLiteral("fast"));
    QCOMPARE(live[2].name(), QStringLiteral("fast"));
    QCOMPARE(live[3].name(), QStringLiteral("good"));
}

void TestMainte::longImportKeepsTheWindowServedAndOpen() {
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += makeRecord(QStringLiteral("R%1").arg(i), 9000 - i).toBytes();
    dir->write(QStringLiteral("big.QBX"), bytes);
    open();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    bool servedDuringImport = false;
    // Starts as true so that the test fails if the timer never fires, just as servedDuringImport
    // starts as false.
    bool closed = true;
    // A timer of zero length fires only when events are processed. click() does not return before
    // the import is over, so the timer can run in time only if the import itself lets events
    // through between blocks. 3000 records fill two blocks of 1024 and part of a third.
    QTimer::singleShot(0, [&] {
        // No message yet means that the import was still running at this moment, since it ends
        // with one.
        servedDuringImport = fake->messages().empty();
        closed = dlg->close(); // the close box waits for the import to end
    });
    fake->answer(true, dir->path(QStringLiteral("big.QBX")));
    dlg->Button2->click();
    QVERIFY(servedDuringImport);
    QVERIFY(!closed);
    QVERIFY(dlg->isVisible());
    QCOMPARE(fake->messages(), std::vector<QString>{Reached});
    // The last record has 9000 - 2999 = 6001 ms and is the fastest, so the attempt to close did
    // not cut the import short.
    QCOMPARE(dlg->ListBox1->item(0)->text(),
             recordListLine(1, makeRecord(QStringLiteral("R2999"), 6001), QLatin1Char('.')));
}

void TestMainte::slowImportShowsItsProgressAndCanBeCancelled() {
    dir->write(QStringLiteral("big.QBX"), twentyBlocks());
    open();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const QStringList before = lines(dlg->ListBox1);
    // A copy taken before the import, to be compared with the global working table after the
    // cancel. The list alone would not show a merge that had not been redrawn.
    const WorkRankingTable work = WorkRanking;
    // Between blocks the window gets a turn: 100 ms pass on the game's clock at each.
    struct Turn {
        // The clock as it stood when the turn began, before the turn itself moves it on.
        uint32_t at;
        bool boxShown;
    };
    std::vector<Turn> turns;
    QString label, title, cancelText;
    bool modal = false;
    // With an interval of 0 it fires whenever the import lets events through, so its turns stand
    // for the gaps between blocks.
    QTimer turn;
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, [&] {
        auto *box = dlg->findChild<QProgressDialog *>();
        // Recorded before the clock is advanced, so the readings run 0, 100, 200 and so on, and
        // each is paired with what was visible at that time.
        turns.push_back({fake->now, box && box->isVisible()});
        // Runs once, on the first turn that finds the box visible. Its texts must be copied here
        // because the box no longer exists when the import returns.
        if (box && box->isVisible() && label.isEmpty()) {
            label = box->labelText();
            title = box->windowTitle();
            modal = QApplication::activeModalWidget() == box;
            auto *cancel = box->findChild<QPushButton *>();
            cancelText = cancel->text();
            // Stopped before the click, so that no further turn is recorded after the cancel.
            turn.stop();
            QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
        fake->advance(100);
    });
    turn.start();
    fake->answer(true, dir->path(QStringLiteral("big.QBX")));
    dlg->Button2->click();
    turn.stop();

    // The readings 0 to 400 must find no box and the one at 500 must find it, which takes at least
    // six turns. With fewer, the loop below could pass without the box ever having appeared.
    QVERIFY(turns.size() >= 6);
    for (const Turn &t : turns)
        QCOMPARE(t.boxShown, t.at >= 500); // the box comes once the import has taken half a second
    QCOMPARE(label, QStringLiteral("記録ファイルを取り込んでいます。"));
    QCOMPARE(cancelText, QStringLiteral("キャンセル"));
    QCOMPARE(title, QStringLiteral("取り込み処理"));
    QVERIFY(modal);
    // Cancelled: nothing changed and nothing said, as after a failed import.
    QVERIFY(!dlg->findChild<QProgressDialog *>());
    QVERIFY(fake->messages().empty() && fake->errors().empty());
    QCOMPARE(lines(dlg->ListBox1), before);
    QVERIFY(!dlg->Button3->isEnabled());
    // Blocks had already been read when the cancel came, so this shows that records reach the
    // working table only when the import runs to its end.
    QCOMPARE(WorkRanking.entries, work.entries);
    QVERIFY(dlg->isVisible());
}

void TestMainte::slowImportThatRunsToTheEndClosesItsProgress() {
    dir->write(QStringLiteral("big.QBX"), twentyBlocks());
    open();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    int highest = 0;
    // Starts as true, so the test also fails if no message is shown and the hook below never runs.
    bool boxAtMessage = true;
    // Called while the fake shows a dialog, which is the one moment when a progress box left open
    // behind the completion message could be seen.
    fake->whileShown = [&](const FakePlatform::Dialog &) { boxAtMessage = dlg->findChild<QProgressDialog *>(); };
    QTimer turn;
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, [&] {
        // The box does not exist in the first turns, so its value is read only when it is found.
        // The highest value is kept because the box is gone after the import.
        if (auto *box = dlg->findChild<QProgressDialog *>())
            highest = std::max(highest, box->value());
        fake->advance(100);
    });
    turn.start();
    fake->answer(true, dir->path(QStringLiteral("big.QBX")));
    dlg->Button2->click();
    turn.stop();
    QVERIFY(highest > 500); // the box follows the bytes read
    QVERIFY(!boxAtMessage); // and is gone before the completion message
    QCOMPARE(fake->messages(), std::vector<QString>{Reached});
    // The winner is in the last block, and its time is negative: 9000 - 20479 = -11479. Such times
    // are ranked and shown like any other.
    QCOMPARE(dlg->ListBox1->item(0)->text(),
             recordListLine(1, makeRecord(QStringLiteral("R20479"), -11479), QLatin1Char('.')));
}

void TestMainte::importApplyCloseShowsTheNewRanksInTheMainGrid() {
    startGame();
    // 10 500 ms falls between P1 and P2, so the record must appear at rank 2 and both neighbours
    // can be checked.
    dir->write(QStringLiteral("in.QBX"), recordBytes({makeRecord(QStringLiteral("新人"), 10500, 1)}));
    const QString lastRunName = form->StringGrid1->cell(1, LastRunSlot);
    // Filled in while the dialog is open and checked afterwards. The dialog no longer exists by
    // then, and a failed check inside the lambda would return from the lambda alone, not from the
    // test.
    bool shown = false, owned = false;
    // The first function opens the dialog and blocks until it closes; the second is run on the
    // open dialog and has to close it, or the first would not return.
    QVERIFY(whileModal<TMainteDlg>([&] { form->KS1->trigger(); },
                                   [&](TMainteDlg &d) {
                                       QCOMPARE(MainteDlg, &d);
                                       shown = d.isVisible() && d.isModal();
                                       owned = d.parentWidget() == form.get();
                                       fake->answer(true, dir->path(QStringLiteral("in.QBX")));
                                       d.Button2->click();
                                       d.Button3->click();
                                       d.OKBtn->click();
                                   }));
    QVERIFY(shown);
    QVERIFY(owned);
    // The global pointer is set only while the dialog is open, so code that uses it must expect
    // null at other times.
    QCOMPARE(MainteDlg, nullptr);
    QVERIFY(form->findChildren<TMainteDlg *>().isEmpty()); // destroyed
    QCOMPARE(fake->messages(), (std::vector<QString>{Reached, Applied}));
    QCOMPARE(form->StringGrid1->cell(1, 1), QStringLiteral("P1"));
    QCOMPARE(form->StringGrid1->cell(1, 2), QStringLiteral("新人"));
    QCOMPARE(form->StringGrid1->cell(2, 2), QStringLiteral("10.500"));
    QCOMPARE(form->StringGrid1->cell(1, 3), QStringLiteral("P2"));
    // P10 has been pushed out of the grid by the new record, while the last run's row, checked
    // below, stays where it was.
    QCOMPARE(form->StringGrid1->cell(1, 10), QStringLiteral("P9"));
    QCOMPARE(form->StringGrid1->cell(1, LastRunSlot), lastRunName);
    QCOMPARE(Ranking[LastRunSlot], spacedTable(LastRun)[LastRunSlot]);
}

void TestMainte::importCloseReopenShowsTheLiveTable() {
    startGame();
    // At 500 ms the record would take rank 1, so any trace of it after closing shows up in the
    // first line.
    dir->write(QStringLiteral("in.QBX"), recordBytes({makeRecord(QStringLiteral("新人"), 500)}));
    QVERIFY(whileModal<TMainteDlg>([&] { form->KS1->trigger(); },
                                   [&](TMainteDlg &d) {
                                       fake->answer(true, dir->path(QStringLiteral("in.QBX")));
                                       d.Button2->click();
                                       d.close(); // the close box: modal result Cancel, the merge is dropped
                                   }));
    // Neither the ranking nor the grid may change, since closing without applying is how the user
    // discards an import.
    QCOMPARE(Ranking, spacedTable(LastRun));
    QCOMPARE(form->StringGrid1->cell(1, 1), QStringLiteral("P1"));

    QStringList reopened;
    bool applyEnabled = true;
    QVERIFY(whileModal<TMainteDlg>([&] { form->KS1->trigger(); },
                                   [&](TMainteDlg &d) {
                                       // The second dialog must start again from the live ranking.
                                       // The working table outlives a dialog, so a merge left in
                                       // it would be listed here.
                                       reopened = lines(d.ListBox1);
                                       applyEnabled = d.Button3->isEnabled();
                                       d.OKBtn->click();
                                   }));
    QCOMPARE(reopened, linesOf(spacedTable(LastRun)));
    QVERIFY(!applyEnabled);
}

void TestMainte::escapeKeepsTheDialogAndItsUnappliedImport() {
    dir->write(QStringLiteral("in.QBX"), recordBytes({makeRecord(QStringLiteral("新人"), 500)}));
    open();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    fake->answer(true, dir->path(QStringLiteral("in.QBX")));
    dlg->Button2->click();
    const QStringList working = lines(dlg->ListBox1);
    // The key goes first to the focused widget, so the dialog has to refuse it whether a button or
    // the list has the focus. Button3 can take the focus only because the import has enabled it.
    for (QWidget *focused : std::initializer_list<QWidget *>{dlg->OKBtn, dlg->ListBox1, dlg->Button3}) {
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Escape);
        QVERIFY2(dlg->isVisible(), qPrintable(focused->objectName()));
    }
    QCOMPARE(lines(dlg->ListBox1), working);
    QVERIFY(dlg->Button3->isEnabled());
    // The apply still works after three presses of Escape, so the unapplied import was really kept
    // and not just left on display.
    dlg->Button3->click();
    QCOMPARE(live[1].name(), QStringLiteral("新人"));
}

void TestMainte::dialogIsDestroyedWhenAnExceptionEndsItsShowing() {
    startGame();
    dir->write(QStringLiteral("in.QBX"), recordBytes({makeRecord(QStringLiteral("新人"), 500)}));
    // Becomes null by itself when the dialog is destroyed, so it can be checked afterwards without
    // touching a dead object.
    QPointer<TMainteDlg> shown;
    // Qt warns when an exception leaves an event handler. The warning is declared as expected, and
    // the test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("exception")));
    // The handler is called directly and not through the action, so the exception comes straight
    // out of it to the macro.
    QVERIFY(whileModal<TMainteDlg>([&] { QVERIFY_THROWS_EXCEPTION(std::runtime_error, form->KS1Click()); },
                                   [&](TMainteDlg &d) {
                                       shown = &d;
                                       fake->answer(true, dir->path(QStringLiteral("in.QBX")));
                                       d.Button2->click();
                                       d.Button3->click(); // applied, but the grid is not redrawn after a fault
                                       throw std::runtime_error("fault while shown");
                                   }));
    QVERIFY(shown.isNull());
    QCOMPARE(MainteDlg, nullptr);
    // A modal state left behind by the exception would keep blocking the main window.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The apply had been done before the fault and stays done: the ranking has the new record,
    // while the grid below still shows P1 at rank 1.
    QCOMPARE(Ranking[1].name(), QStringLiteral("新人"));
    QCOMPARE(form->StringGrid1->cell(1, 1), QStringLiteral("P1"));
}

void TestMainte::fileDialogsStartInTheGamesDirectoryAfterARename() {
    // The game starts in home, which is renamed while it runs; the current
    // directory is elsewhere by then.
    QVERIFY(QDir().mkdir(dir->path(QStringLiteral("home"))));
    // Must come before startGame(), because the directory is the one the game has at its start.
    QVERIFY(QDir::setCurrent(dir->path(QStringLiteral("home"))));
    startGame();
    QVERIFY(QDir().rename(dir->path(QStringLiteral("home")), dir->path(QStringLiteral("moved"))));
    QVERIFY(QDir::setCurrent(dir->path(QString())));
    // The canonical path has its symbolic links resolved, so the comparison also holds where the
    // temporary directory is itself reached through a link.
    const QString moved = QFileInfo(dir->path(QStringLiteral("moved"))).canonicalFilePath();

    QVERIFY(whileModal<TMainteDlg>([&] { form->KS1->trigger(); },
                                   [&](TMainteDlg &d) {
                                       // Without a selected line the export would stop at its
                                       // message and ask for no file.
                                       d.ListBox1->item(0)->setSelected(true);
                                       d.Button1->click(); // export
                                       d.Button2->click(); // import
                                       d.OKBtn->click();
                                   }));
    // The progress window's CSV export is the third file dialog, and it must follow the same
    // renamed directory.
    QVERIFY(whileModal<TProgressDlg>([&] { form->ShowProgress->trigger(); },
                                     [&](TProgressDlg &w) {
                                         w.CsvButtonClick();
                                         w.CloseButton->click();
                                     }));
    std::vector<FakePlatform::Dialog::Kind> kinds;
    for (const FakePlatform::Dialog &d : fake->dialogs)
        if (d.kind == FakePlatform::Dialog::SaveFile || d.kind == FakePlatform::Dialog::OpenFile) {
            kinds.push_back(d.kind);
            QCOMPARE(d.file.initialDirectory, moved);
        }
    // One export, one import and one CSV export. The count guards the loop above, which would pass
    // without checking anything if no file dialog had been asked for.
    QCOMPARE(kinds.size(), 3u);
}

QTEST_MAIN(TestMainte)
void TestMainte::theHistorysFilesAreNeitherReadNorWritten() {
    // The game's history, open: SQLite holds a lock on its index meanwhile, which a
    // descriptor of our own, closed, would drop; and a file written in the place of
    // one of them would replace the history or its log.
    historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
    QVERIFY(store.open(RankingTable{}));
    const QString index = dir->path(historydb::HistoryFileName + QStringLiteral("-shm"));
    // These locks belong to the whole process: closing any descriptor on the file drops them,
    // whichever descriptor took them. The count taken now is the least that must remain after each
    // attempt below.
    const int held = locksHeld(index);
    QVERIFY(held > 0);
    // A hard link is a second name for the same file. A check of names alone would let it through,
    // so the file itself has to be recognised.
    QVERIFY(::link(QFile::encodeName(dir->path(historydb::HistoryFileName)).constData(),
                   QFile::encodeName(dir->path(QStringLiteral("linked.QBX"))).constData()) == 0);
    // Gives the inode number, or 0 if there is no such file. A file replaced under the same name
    // gets a new number even if its contents are equal, and a missing file must go on giving 0.
    const auto identity = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    history::StoredRun run;
    // One run, so that the progress window has something to export as CSV.
    run.record = makeRecord(QStringLiteral("ランク外"), 2600, 0);
    TProgressDlg progress(*fake, std::vector<history::StoredRun>{run}, nullptr);
    open();
    select(dlg->ListBox1, {1});
    const QString names[] = {QStringLiteral("Quib.db"), QStringLiteral("Quib.db-wal"), QStringLiteral("Quib.db-shm"),
                             QStringLiteral("Quib.db-journal"), QStringLiteral("linked.QBX")};
    for (const QString &name : names) {
        const QString path = dir->path(name);
        const ino_t before = identity(path);
        // The test itself must not read the index file, since closing it afterwards would drop the
        // very lock being watched. The null array marks it as not compared below.
        const QByteArray bytes = name == QLatin1String("Quib.db-shm") ? QByteArray() : dir->read(name);
        // Two ways of writing and one of reading: the record export, the CSV export and the import
        // must each refuse the path.
        for (QPushButton *button : {dlg->Button1, progress.CsvButton, dlg->Button2}) {
            fake->dialogs.clear();
            fake->answer(true, path);
            button->click();
            // Not one dropped (a reader of the file in this process may hold one more meanwhile).
            QVERIFY(locksHeld(index) >= held);
            QCOMPARE(identity(path), before);
            if (!bytes.isNull())
                QCOMPARE(dir->read(name), bytes);
            // One error and nothing else. It starts with the chosen path on a line of its own,
            // then says that the history uses the file.
            QCOMPARE(fake->errors().size(), 1u);
            QVERIFY2(fake->errors()[0].startsWith(path + QLatin1Char('\n')), qPrintable(fake->errors()[0]));
            QVERIFY2(fake->errors()[0].contains(QStringLiteral("記録の履歴が使うファイルです。")),
                     qPrintable(fake->errors()[0]));
        }
    }
    QVERIFY(!dlg->Button3->isEnabled()); // nothing imported
    // This name had no file to begin with, so the refusal must also come before an export creates
    // one.
    QVERIFY(!QFileInfo::exists(dir->path(QStringLiteral("Quib.db-journal"))));
}

#include "tst_mainte.moc"
