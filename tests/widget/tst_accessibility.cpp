// What assistive technology (AT-SPI through Qt's accessibility interfaces) is
// told: the ranking grid's cells, the name field, the record-file list, the
// graph's bars, the About box's icon, marquee and links, and the keys that reach
// them without a mouse.
#include "About.h"
#include "AboutLinks.h"
#include "FakePlatform.h"
#include "Graph.h"
#include "InputDialog.h"
#include "Main.h"
#include "Mainte.h"
#include "Progress.h"
#include "RankingBuilder.h"
#include "RecordBuilder.h"
#include "WidgetTest.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

namespace {

QAccessibleInterface *accessible(QObject *object) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

QString nameOf(QObject *object) {
    return accessible(object)->text(QAccessible::Name);
}

} // namespace

class TestAccessibility : public WidgetTest {
    Q_OBJECT
  private slots:
    void rankingGridIsATableOfNamedCells();
    void shiftF10OpensTheGridsMenuAtTheCurrentRow();
    void nameFieldIsNamedByItsPrompt();
    void recordFileListIsNamedAndSaysWhatItIsFor();
    void eachGraphBarSaysItsLetterAndFigure();
    void progressChartsAndRunsListAreNamedAndTellTheirFigures();
    void aboutBoxMarqueeAndLinks();
    void linksAreReachedWithTabAndOpenedWithEnterOrSpace();
};

void TestAccessibility::rankingGridIsATableOfNamedCells() {
    form = std::make_unique<TForm1>(*fake);
    QAccessibleInterface *grid = accessible(form->StringGrid1);
    QCOMPARE(grid->role(), QAccessible::Table);
    QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("ランキング"));
    QCOMPARE(grid->text(QAccessible::Description), QStringLiteral("右クリックでポップアップメニューが表示されます"));
    QAccessibleTableInterface *table = grid->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 11);
    QCOMPARE(table->columnCount(), 5);
    const struct {
        int row, column;
        const char *text;
    } cells[] = {{0, 0, "1位"}, {0, 1, "未登録"}, {0, 2, "99.999"}, {10, 0, "直前"}, {9, 3, "0"}};
    for (const auto &c : cells) {
        QAccessibleInterface *cell = table->cellAt(c.row, c.column);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QString::fromUtf8(c.text));
    }
    QStringList headers;
    for (int column = 0; column < 5; ++column) {
        // Made for the asker and not kept by Qt's cache: handed to it to be deleted.
        const QList<QAccessibleInterface *> header =
            table->cellAt(0, column)->tableCellInterface()->columnHeaderCells();
        QCOMPARE(header.size(), qsizetype(1));
        headers << header[0]->text(QAccessible::Name);
        for (QAccessibleInterface *cell : header)
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(cell));
    }
    QCOMPARE(headers, (QStringList{QStringLiteral("順位"), QStringLiteral("名前"), QStringLiteral("タイム"),
                                   QStringLiteral("ミス"), QStringLiteral("日付時間")}));
}

void TestAccessibility::shiftF10OpensTheGridsMenuAtTheCurrentRow() {
    form = std::make_unique<TForm1>(*fake);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    controls::TStringGrid *grid = form->StringGrid1;
    grid->setCurrentGridRow(4);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(form->PopupMenu1->isVisible());
    // Beside the current cell, where the Menu key puts it.
    const QRect cell = grid->visualRect(grid->currentIndex());
    QCOMPARE(form->PopupMenu1->pos(), grid->viewport()->mapToGlobal(cell.center()));
    form->PopupMenu1->close();
    QCOMPARE(grid->currentGridRow(), 4);
    // F10 alone is left to the window (the menu bar, where the desktop does that).
    QTest::keyClick(grid, Qt::Key_F10);
    QVERIFY(!form->PopupMenu1->isVisible());
}

void TestAccessibility::nameFieldIsNamedByItsPrompt() {
    const QString prompt = QStringLiteral("3位です。名前を入力して下さい。(全角８文字まで)");
    platform::InputDialog dialog(nullptr, QStringLiteral("ランクイン"), prompt, QString());
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Edit"));
    QVERIFY(edit);
    QAccessibleInterface *field = accessible(edit);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), prompt);
    QTest::keyClicks(edit, QStringLiteral("taro"));
    QCOMPARE(field->text(QAccessible::Value), QStringLiteral("taro"));
}

void TestAccessibility::recordFileListIsNamedAndSaysWhatItIsFor() {
    RankingTable ranking = spacedTable();
    TMainteDlg dialog(*fake, ranking, nullptr);
    QAccessibleInterface *list = accessible(dialog.ListBox1);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("ランキングデータ"));
    QCOMPARE(list->text(QAccessible::Description), QStringLiteral("書き出すデータを選択します"));
    QCOMPARE(list->childCount(), 10);
    QCOMPARE(list->child(0)->text(QAccessible::Name), dialog.ListBox1->item(0)->text());
}

void TestAccessibility::eachGraphBarSaysItsLetterAndFigure() {
    TRankRecord entry = makeRecord(QStringLiteral("走者"), 2600, 0, 100);
    entry.Lap[0] = 123; // A: neither quick nor slow
    entry.Lap[1] = 40;  // B: quick
    entry.Lap[2] = 400; // C: slow
    TGraphDisp window(*fake, entry, 1, nullptr);
    window.show(); // the bars are drawn as the window is shown
    QCOMPARE(nameOf(window.Bars[0]), QStringLiteral("A 0.123秒"));
    QCOMPARE(nameOf(window.Bars[1]), QStringLiteral("B 0.040秒"));
    QCOMPARE(nameOf(window.Bars[25]), QStringLiteral("Z 0.100秒"));
    QCOMPARE(accessible(window.Bars[1])->text(QAccessible::Description), QStringLiteral("得意なキー"));
    QCOMPARE(accessible(window.Bars[2])->text(QAccessible::Description), QStringLiteral("苦手なキー"));
    QCOMPARE(accessible(window.Bars[0])->text(QAccessible::Description), QStringLiteral("普通のキー"));
    // The total time: each bar is the time up to its letter.
    window.RadioButton2->click();
    QCOMPARE(nameOf(window.Bars[0]), QStringLiteral("A 0.123秒"));
    QCOMPARE(nameOf(window.Bars[2]), QStringLiteral("C 0.563秒"));
    QCOMPARE(nameOf(window.Bars[25]), QStringLiteral("Z 2.863秒"));
    QCOMPARE(accessible(window.Bars[2])->text(QAccessible::Description), QString());
}

void TestAccessibility::progressChartsAndRunsListAreNamedAndTellTheirFigures() {
    // Five runs of laps 100 ms but Q at 300 and a miss on C in the last.
    std::vector<history::StoredRun> runs(5);
    for (int r = 0; r < 5; ++r) {
        runs[static_cast<size_t>(r)].record = makeRecord(QStringLiteral("ランク外"), 2800 + r, r == 4 ? 1 : 0, 100);
        runs[static_cast<size_t>(r)].record.lap(17) = 300;
        runs[static_cast<size_t>(r)].moment = QDateTime(QDate(2026, 3, 1 + r), QTime(12, 0), Qt::UTC);
    }
    TProgressDlg window(*fake, runs, nullptr);
    window.show();
    QCOMPARE(nameOf(window.TimeChart), QStringLiteral("タイムの推移"));
    QCOMPARE(nameOf(window.LetterChart), QStringLiteral("キーごとのラップ"));
    QCOMPARE(nameOf(window.MissChart), QStringLiteral("キーごとのミス"));
    QAccessibleInterface *list = accessible(window.RunsList);
    QCOMPARE(list->role(), QAccessible::Table);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("記録一覧"));
    // The figures a sighted player reads off the charts: the runs' range, and each letter's.
    const QString times = accessible(window.TimeChart)->text(QAccessible::Description);
    QVERIFY2(times.startsWith(QStringLiteral("5回（2026/03/01 ～ 2026/03/05）")), qPrintable(times));
    QVERIFY2(times.contains(QStringLiteral("タイム 2.800秒 ～ 2.804秒")), qPrintable(times));
    const QStringList letters = accessible(window.LetterChart)->text(QAccessible::Description).split(QLatin1Char('\n'));
    QCOMPARE(letters.size(), 26);
    QVERIFY2(letters[1].startsWith(QStringLiteral("A→B　中央値 0.100秒")), qPrintable(letters[1]));
    QVERIFY2(letters[16].startsWith(QStringLiteral("P→Q　中央値 0.300秒")), qPrintable(letters[16]));
    QVERIFY2(letters[16].endsWith(QStringLiteral("遅いつなぎ（1番目）")), qPrintable(letters[16]));
    QVERIFY(!letters[15].contains(QStringLiteral("遅いつなぎ")));
    // It follows the last-N choice.
    window.AllRuns->click();
    QVERIFY(accessible(window.LetterChart)->text(QAccessible::Description).contains(QStringLiteral("5回の記録")));
    const QStringList misses = accessible(window.MissChart)->text(QAccessible::Description).split(QLatin1Char('\n'));
    QCOMPARE(misses.size(), 26);
    QVERIFY2(misses[0].startsWith(QStringLiteral("A：ミス 0回")), qPrintable(misses[0]));
}

void TestAccessibility::aboutBoxMarqueeAndLinks() {
    if (!QStringLiteral(QUIB_HOMEPAGE_URL).isEmpty() || !QStringLiteral(QUIB_ENTRY_MAILTO).isEmpty())
        QSKIP("the build gives the links addresses of their own");
    // The home page is the ranking server's page, which the desktop opens; the
    // entry is the online window's registration.
    const QString page = QStringLiteral("http://192.168.0.10:8080/");
    TAboutBox box(*fake, nullptr, QUrl(page));
    int windows = 0;
    box.OnOnlineWindow = [&](online::WindowAt) { ++windows; };
    QCOMPARE(accessible(box.ProgramIcon)->text(QAccessible::Name), QStringLiteral("Quibのアイコン"));
    QAccessibleInterface *marquee = accessible(box.MsgSCR1);
    QCOMPARE(marquee->role(), QAccessible::StaticText);
    const QString message = QStringLiteral("ホームページでランキングを行っています。是非、エントリーして下さい。");
    QCOMPARE(marquee->text(QAccessible::Name), message);
    QCOMPARE(marquee->text(QAccessible::Value), message);

    const struct {
        TURLLabel *label;
        const char *hint;
    } links[] = {{box.URLLabel1, "ホームページへひとっ飛び"}, {box.URLLabel2, "ランキングにエントリーしましょう。"}};
    for (const auto &l : links) {
        QAccessibleInterface *link = accessible(l.label);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), l.label->caption());
        QCOMPARE(link->text(QAccessible::Value), l.label->caption());
        QCOMPARE(link->text(QAccessible::Description), QString::fromUtf8(l.hint));
        QAccessibleActionInterface *actions = link->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    QCOMPARE(fake->openedLinks, std::vector<QString>{page});
    QTRY_COMPARE(windows, 1);
}

void TestAccessibility::linksAreReachedWithTabAndOpenedWithEnterOrSpace() {
    if (!QStringLiteral(QUIB_HOMEPAGE_URL).isEmpty() || !QStringLiteral(QUIB_ENTRY_MAILTO).isEmpty())
        QSKIP("the build gives the links addresses of their own");
    TAboutBox box(*fake, nullptr, QUrl(QStringLiteral("http://192.168.0.10:8080/")));
    int windows = 0;
    box.OnOnlineWindow = [&](online::WindowAt at) {
        QCOMPARE(at, online::WindowAt::Registration);
        ++windows;
    };
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(box.focusWidget(), box.OKButton);
    QWidget *order[] = {box.URLLabel1, box.URLLabel2, box.OKButton};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.URLLabel1);
    QTest::keyClick(box.URLLabel1, Qt::Key_Return);
    QTest::keyClick(box.URLLabel1, Qt::Key_Space);
    QTest::keyClick(box.URLLabel1, Qt::Key_Tab);
    QTest::keyClick(box.URLLabel2, Qt::Key_Enter, Qt::KeypadModifier);
    // Enter on a link opens it, not the default button: the box stays.
    QVERIFY(box.isVisible());
    QCOMPARE(box.result(), 0);
    QCOMPARE(fake->openedLinks, (std::vector<QString>{box.URLLabel1->caption(), box.URLLabel1->caption()}));
    QTRY_COMPARE(windows, 1);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
