// The stand-ins for the desktop: focus rules on real widgets, the timer's rules,
// the input dialog, the file dialogs.
#include "Bell.h"
#include "Controls.h"
#include "FakePlatform.h"
#include "Fonts.h"
#include "InputDialog.h"
#include "QtPlatform.h"
#include "TestFiles.h"
#include "Timer.h"
#include "WidgetTest.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <dlfcn.h>

// Derives from QObject rather than WidgetTest: these tests need no game form, and each makes the
// fake platform, the real one or the bare widgets it works on.
class TestPlatform : public QObject {
    Q_OBJECT
  private slots:
    void bellReachesForTheSoundServerOnlyWhenRingsAreExpected();
    void bellWithoutItsSoundLibraryBeeps();
    void disablingTheFocusedControlLeavesTheFocusWithTheWindow();
    void activationGivesTheFocusToTheFirstEnabledControl();
    void timerKeepsItsCadenceUnlessReprogrammed();
    void timerNeverTicksAtZeroOrFasterThanTheMinimum();
    void inputDialogLimitsTheEditAndEscapeCancels();
    void inputDialogSaysWhatToInstallForAnInputMethodQtCannotReach();
    void fileFiltersReadAsQtExpectsThem();
    void saveDialogStartsHereListsEitherCaseAndConfirmsOverwriting();
    void openDialogAddsTheDefaultSuffix();
    void messageBoxesShowEveryLineWhole();
    void questionIsYesOnlyByItsYesButton();
    void labelFitsEachCaptionThroughRepeatsAndFontChanges();
    void labelShowsEachCaptionAsAPlainLabelDoes();
    void keysTypeWhatTheDesktopTypes_data();
    void keysTypeWhatTheDesktopTypes();
};

namespace {
// Three buttons under the activation rule. The members are initialised before the constructor's
// body runs, so the buttons exist when the rule receives them, and being children of the window
// they are deleted with it.
struct Window : QWidget {
    controls::TButton *a = new controls::TButton(QStringLiteral("a"), QRect(0, 0, 50, 20), QStringLiteral("a"), this);
    controls::TButton *b = new controls::TButton(QStringLiteral("b"), QRect(0, 30, 50, 20), QStringLiteral("b"), this);
    controls::TButton *c = new controls::TButton(QStringLiteral("c"), QRect(0, 60, 50, 20), QStringLiteral("c"), this);
    Window() {
        resize(100, 100);
        // The order of this list decides which button counts as the first enabled one.
        controls::applyActivationFocusRule(this, {a, b, c});
    }
};
} // namespace

void TestPlatform::disablingTheFocusedControlLeavesTheFocusWithTheWindow() {
    Window w;
    w.show();
    w.activateWindow();
    // QApplication::focusWidget() reports a widget of the active window, so the focus checks mean
    // nothing until activation has arrived.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.b->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.b);
    controls::setControlEnabled(w.b, false);
    // Qt alone would move on to c; the window itself must take the focus.
    QCOMPARE(QApplication::focusWidget(), &w);
    // Disabling a control without the focus does not move it.
    w.a->setFocus();
    controls::setControlEnabled(w.c, false);
    QCOMPARE(QApplication::focusWidget(), w.a);
}

void TestPlatform::activationGivesTheFocusToTheFirstEnabledControl() {
    Window w;
    // Disabled before the window is shown, so the first activation already has to pass over a and
    // choose b.
    w.a->setEnabled(false);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.b);

    // The window holds the focus itself, a modal box comes and goes.
    controls::setControlEnabled(w.b, false);
    // b had the focus, so disabling it left the focus with the window; c is disabled as well so
    // that the next activation finds no candidate.
    controls::setControlEnabled(w.c, false);
    QCOMPARE(QApplication::focusWidget(), &w);
    // A second window stands in for the modal box: it takes the activation away, and giving it
    // back makes the rule run again.
    QWidget other;
    other.resize(50, 50);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), &w); // none enabled: it keeps it

    // Enabling c moves no focus by itself. It takes another round of activation, through the other
    // window and back, for the rule to pick it.
    w.c->setEnabled(true);
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.c);
}

void TestPlatform::timerKeepsItsCadenceUnlessReprogrammed() {
    FakePlatform fake;
    platform::TTimer t(fake);
    std::vector<uint32_t> ticks;
    // Records the fake clock at each tick, so the checks compare moments and not just counts.
    t.OnTimer = [&] { ticks.push_back(fake.now); };
    t.setInterval(1000);
    t.setEnabled(true);
    // Stops in the middle of the third period, 500 ms before its tick, so that a wrongly restarted
    // period would show in the next check.
    fake.advance(2500);
    QCOMPARE(ticks, (std::vector<uint32_t>{1000, 2000}));
    t.setInterval(1000); // the same value: no new period
    t.setEnabled(true);
    fake.advance(500);
    // A period restarted at 2500 would end at 3500 and the last tick would still be 2000.
    QCOMPARE(ticks.back(), 3000u);
    t.setInterval(300); // a new interval starts a new period now
    fake.advance(700);
    // The clock stood at 3000 when the interval changed, so the ticks fall at 3300 and 3600, and
    // 100 ms of the next period have passed when the timer is disabled at 3700.
    QCOMPARE(ticks, (std::vector<uint32_t>{1000, 2000, 3000, 3300, 3600}));
    t.setEnabled(false);
    fake.advance(1000);
    t.setEnabled(true); // enabling starts a new period too
    fake.advance(300);
    QCOMPARE(ticks.back(), 5000u); // disabled at 3700, enabled at 4700
}

void TestPlatform::timerNeverTicksAtZeroOrFasterThanTheMinimum() {
    FakePlatform fake;
    platform::TTimer t(fake);
    int n = 0;
    t.OnTimer = [&] { ++n; };
    // An interval of 0 keeps even an enabled timer silent, here for 100 seconds.
    t.setInterval(0);
    t.setEnabled(true);
    fake.advance(100000);
    QCOMPARE(n, 0);
    // The timer is still enabled, so leaving 0 is enough to start it, without another
    // setEnabled().
    t.setInterval(1);
    fake.advance(100);
    QCOMPARE(n, 10); // every 10 ms, not every 1
}

void TestPlatform::inputDialogLimitsTheEditAndEscapeCancels() {
    QString value = QStringLiteral("start");
    bool accepted = true;
    // value goes in as the starting text and comes back changed only if the dialog is accepted;
    // both outer variables are captured by reference so that the checks can follow the call.
    const auto ask = [&] {
        accepted = platform::InputDialog::ask(nullptr, QStringLiteral("c"), QStringLiteral("p"), value);
    };
    QVERIFY(whileModal<platform::InputDialog>(ask, [](platform::InputDialog &d) {
        auto *edit = d.findChild<QLineEdit *>(QStringLiteral("Edit"));
        QCOMPARE(edit->text(), QStringLiteral("start"));
        QCOMPARE(edit->maxLength(), 255);
        QVERIFY(d.findChild<QPushButton *>(QStringLiteral("OK"))->isDefault());
        // QLineEdit cuts text set by the program to maxLength as well. Escape follows a change
        // here, so the unchanged value below shows that the edit is dropped.
        edit->setText(QString(300, QLatin1Char('x')));
        QTest::keyClick(&d, Qt::Key_Escape);
    }));
    QVERIFY(!accepted);
    QCOMPARE(value, QStringLiteral("start"));

    QVERIFY(whileModal<platform::InputDialog>(ask, [](platform::InputDialog &d) {
        auto *edit = d.findChild<QLineEdit *>(QStringLiteral("Edit"));
        edit->setText(QString(300, QLatin1Char('y')));
        QTest::keyClick(edit, Qt::Key_Return); // OK is the default button
    }));
    QVERIFY(accepted);
    // 300 characters were set, and the 255 that fit come back.
    QCOMPARE(value, QString(255, QLatin1Char('y')));
}

void TestPlatform::inputDialogSaysWhatToInstallForAnInputMethodQtCannotReach() {
    const char *const names[] = {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"};
    // The value and whether it was set are kept apart, because qgetenv() gives an empty array both
    // for an unset variable and for an empty one.
    QByteArray saved[std::size(names)];
    bool had[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        had[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
    }
    // The guard puts the variables back even when a failed check returns early, so later tests see
    // the environment they started with.
    const auto restore = qScopeGuard([&] {
        for (size_t i = 0; i < std::size(names); ++i)
            had[i] ? qputenv(names[i], saved[i]) : qunsetenv(names[i]);
    });
    // An empty argument removes the variable instead of setting it to nothing. The dialog is made
    // after the environment is in place, and the advice is read from the edit's tooltip without
    // showing the dialog.
    const auto tipWith = [&](const char *qt, const char *x, const char *gtk) {
        const char *const values[] = {qt, x, gtk};
        for (size_t i = 0; i < std::size(names); ++i)
            *values[i] ? qputenv(names[i], values[i]) : qunsetenv(names[i]);
        const platform::InputDialog d(nullptr, QStringLiteral("ランクイン"), QStringLiteral("p"), QString());
        return d.findChild<QLineEdit *>(QStringLiteral("Edit"))->toolTip();
    };
    const QString uim = tipWith("uim", "@im=uim", "uim"); // as im-config sets uim up
    // The tip has to name both the input method that was found and a package to install.
    QVERIFY2(uim.contains(QLatin1String("uim")) && uim.contains(QLatin1String("fcitx5-frontend-qt6")), qPrintable(uim));
    // With QT_IM_MODULE unset, the other two variables still point to the same method and must
    // lead to the same advice.
    QCOMPARE(tipWith("", "@im=uim", "uim"), uim);
    // With no input method configured there is nothing to advise, so the tip stays empty.
    QCOMPARE(tipWith("", "", ""), QString());
    // Qt's own ibus module is found among the modules it can load.
    QCOMPARE(tipWith("ibus", "@im=ibus", "ibus"), QString());
}

void TestPlatform::questionIsYesOnlyByItsYesButton() {
    // The real platform is used here, so the answers go to real QMessageBox widgets.
    platform::QtPlatform desktop;
    desktop.setApplicationTitle(QStringLiteral("Quib"));
    // Enter takes the default, No; so do Esc and the close box; only Yes is yes.
    const std::function<void(QMessageBox *)> answers[] = {
        [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); },
        [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QMessageBox *box) { box->close(); },
        [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); },
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        // question() blocks in the box's own event loop, so the answer is queued beforehand and
        // runs from that loop. i is copied into the lambda; the rest is captured by reference and
        // still alive, as the call returns within the same pass.
        QTimer::singleShot(0, [&, i] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Quib"));
            QCOMPARE(box->text(), QStringLiteral("<b>move?</b>"));
            // As plain text the tags are shown to the player literally; rich text would turn them
            // into bold type.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            answers[i](box);
        });
        // Index 3 is the click on Yes; the other three answers must come back as false.
        QCOMPARE(desktop.question(nullptr, QStringLiteral("<b>move?</b>")), i == 3);
    }
}

void TestPlatform::fileFiltersReadAsQtExpectsThem() {
    // A description that already names its pattern is shown as it stands.
    QCOMPARE(platform::qtNameFilters(QStringLiteral("QBXﾌｧｲﾙ(*.QBX)|*.QBX")), QStringLiteral("QBXﾌｧｲﾙ(*.QBX)"));
    // Descriptions and patterns alternate between the bars. Semicolons within a pattern become
    // spaces, and the pairs are joined by two semicolons, as QFileDialog wants them.
    QCOMPARE(platform::qtNameFilters(QStringLiteral("A|*.a;*.b|B|*.c")), QStringLiteral("A (*.a *.b);;B (*.c)"));
    // The description names a pattern, but not the one that applies, so the real pattern is still
    // appended.
    QCOMPARE(platform::qtNameFilters(QStringLiteral("All(*.*)|*.QBX")), QStringLiteral("All(*.*) (*.QBX)"));
}

namespace {

// The options that the save and open tests share; the title and the starting directory are what
// differs.
const platform::FileDialogOptions RecordFileOptions(const QString &title, const QString &start) {
    return {title, QStringLiteral("QBXﾌｧｲﾙ(*.QBX)|*.QBX"), QStringLiteral("QBX"), start, true};
}

// The names the dialog lists, once its model has read the directory.
QStringList listedNames(QFileDialog *d, int expected) {
    // listView and fileNameEdit are the object names inside Qt's own file dialog, so these helpers
    // work on that one and not on a native dialog.
    auto *view = d->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    if (!view)
        return names;
    // The file model reads the directory in the background, so its rows turn up late. Running out
    // of time is not reported here: the caller's comparison of the names then fails.
    [[maybe_unused]] const bool all =
        QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= expected; }, 5000);
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
        names << view->model()->index(r, 0, view->rootIndex()).data().toString();
    // Sorting frees the comparison from the order in which the view happens to show the files.
    names.sort();
    return names;
}

// Types a file name and presses Enter, as a player does.
void typeName(QFileDialog *d, const QString &name) {
    auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

void TestPlatform::saveDialogStartsHereListsEitherCaseAndConfirmsOverwriting() {
    ScratchDirectory dir;
    // Read after the scratch directory is made, so it names the directory in which the files below
    // are written.
    const QString here = QDir::currentPath();
    // Three spellings of the suffix that the filter must list, and one other file that it must
    // leave out.
    for (const char *name : {"a.qbx", "b.QBX", "c.Qbx", "d.txt"})
        dir.write(QString::fromLatin1(name), QByteArray("x"));
    platform::QtPlatform desktop;
    const auto options = RecordFileOptions(QStringLiteral("書き出しﾌｧｲﾙ指示"), here);

    QStringList listed;
    QString chosen;
    const auto save = [&] { chosen = desktop.saveFileName(nullptr, options); };
    QVERIFY(whileModal<QFileDialog>(save, [&](QFileDialog &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("書き出しﾌｧｲﾙ指示"));
        QCOMPARE(d.nameFilters(), QStringList{QStringLiteral("QBXﾌｧｲﾙ(*.QBX)")});
        QCOMPARE(d.directory().absolutePath(), here);
        QCOMPARE(d.defaultSuffix(), QStringLiteral("QBX"));
        QCOMPARE(d.acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(!d.testOption(QFileDialog::DontConfirmOverwrite));
        listed = listedNames(&d, 3);
        // Whatever a dialog does to the current directory, the game's files stay put.
        QDir::setCurrent(QDir::tempPath());
        typeName(&d, QStringLiteral("out"));
    }));
    // Only "out" was typed; the default suffix completes it.
    QCOMPARE(chosen, dir.path(QStringLiteral("out.QBX")));
    QCOMPARE(listed, (QStringList{QStringLiteral("a.qbx"), QStringLiteral("b.QBX"), QStringLiteral("c.Qbx")}));
    // The handler moved to the temporary directory while the dialog was open, so the call must
    // have gone back to where it started.
    QCOMPARE(QDir::currentPath(), here);

    // An existing file: the player is asked, and No keeps the dialog open.
    dir.write(QStringLiteral("out.QBX"), QByteArray("old"));
    QString question;
    bool stayedOpen = false;
    QVERIFY(whileModal<QFileDialog>(save, [&](QFileDialog &d) {
        // Enter on an existing name opens the question inside the dialog's own handling of the
        // key, so the typing blocks until the box is answered. That is why a second whileModal is
        // nested in the first.
        QVERIFY(whileModal<QMessageBox>([&] { typeName(&d, QStringLiteral("out")); },
                                        [&](QMessageBox &box) {
                                            question = box.text();
                                            box.button(QMessageBox::No)->click();
                                        }));
        // Read before reject(), which closes the dialog in any case.
        stayedOpen = d.isVisible();
        // Needed to let saveFileName() return, as No left the dialog running.
        d.reject(); // Cancel
    }));
    QCOMPARE(chosen, QString());
    // The question names the completed file, so the suffix is added before the check for an
    // existing one.
    QVERIFY(question.contains(QStringLiteral("out.QBX")));
    QVERIFY(stayedOpen);
}

void TestPlatform::openDialogAddsTheDefaultSuffix() {
    ScratchDirectory dir;
    dir.write(QStringLiteral("b.QBX"), QByteArray("x"));
    platform::QtPlatform desktop;
    QString chosen;
    QVERIFY(whileModal<QFileDialog>(
        [&] {
            // An empty start directory must fall back to the current one, as the check inside the
            // dialog confirms.
            chosen = desktop.openFileName(nullptr, RecordFileOptions(QStringLiteral("取り込みﾌｧｲﾙ選択"), QString()));
        },
        [&](QFileDialog &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("取り込みﾌｧｲﾙ選択"));
            QCOMPARE(d.acceptMode(), QFileDialog::AcceptOpen);
            QCOMPARE(d.fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(d.directory().absolutePath(), QDir::currentPath());
            typeName(&d, QStringLiteral("b"));
        }));
    // b was typed and b.QBX exists; without the suffix there would be no file to accept, as the
    // dialog takes existing files only.
    QCOMPARE(chosen, dir.path(QStringLiteral("b.QBX")));
}

void TestPlatform::messageBoxesShowEveryLineWhole() {
    QApplication::setFont(controls::uiFont(12)); // as the program sets it
    platform::QtPlatform desktop;
    desktop.setApplicationTitle(QStringLiteral("Quib"));
    const QString lines[] = {
        QStringLiteral("データ取り込みが完了しました。"),
        QStringLiteral("既存ランキングデータに反映させる場合は「反映」ボタンを押して下さい。"),
        QStringLiteral("取り消す場合は、そのまま「閉じる」を押して下さい。"),
    };
    // One long text of three lines and one very short one: the first tries the width needed, the
    // second the minimum width.
    for (const QString &text :
         {lines[0] + QLatin1Char('\n') + lines[1] + QLatin1Char('\n') + lines[2], QStringLiteral("OK")}) {
        // The measurements are copied out of the handler because the box is gone once messageBox()
        // returns.
        int labelWidth = 0, boxRight = 0, labelRight = 0, needed = 0;
        QVERIFY(whileModal<QMessageBox>([&] { desktop.messageBox(nullptr, text); },
                                        [&](QMessageBox &box) {
                                            auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                                            QVERIFY(label);
                                            labelWidth = label->width();
                                            labelRight = label->geometry().right();
                                            boxRight = box.rect().right();
                                            // The widest line decides, measured with the label's
                                            // own font, so the result holds for whichever font the
                                            // box really uses.
                                            for (const QString &line : text.split(QLatin1Char('\n')))
                                                needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
                                            box.accept();
                                        }));
        // A label narrower than its widest line would have to wrap or cut that line.
        QVERIFY2(labelWidth >= needed, qPrintable(QStringLiteral("%1 < %2").arg(labelWidth).arg(needed)));
        QVERIFY(labelWidth >= 160); // room for the caption above a short message
        QVERIFY(labelRight <= boxRight);
    }
}

void TestPlatform::labelFitsEachCaptionThroughRepeatsAndFontChanges() {
    // Captions come back (the rows start over at every run), and a font may change
    // under a label, on it or on its window.
    QWidget window;
    controls::TLabel row(QStringLiteral("row"), 16, 72, QStringLiteral("Quib"), &window);
    // "A" and the empty caption come twice, with longer ones in between, so a size remembered from
    // an earlier caption or left over from the last one would show.
    const QString captions[] = {QString(),
                                QStringLiteral("A"),
                                QStringLiteral("ABCDEFGHIJKLM"),
                                QStringLiteral("記録：12.345秒 (ﾐｽ:0)"),
                                QStringLiteral("A"),
                                QString()};
    // The reference: a plain QLabel with the same font, format and alignment, whose size hint is
    // the size the row must take.
    auto fitting = [](const QFont &font, const QString &caption) {
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        plain.setFont(font);
        plain.setText(QStringLiteral("Quib")); // a label that has had text, as every row has
        plain.setText(caption);
        return plain.sizeHint();
    };
    auto check = [&] {
        for (const QString &caption : captions) {
            row.setCaption(caption);
            QCOMPARE(row.size(), fitting(row.font(), caption));
            QCOMPARE(row.pos(), QPoint(16, 72));
        }
    };
    // The row has no font of its own yet, so it follows the window's.
    window.setFont(controls::uiFont(12));
    check();
    row.setCaption(QStringLiteral("A"));
    const int before = row.width();
    window.setFont(controls::uiFont(24));
    QCOMPARE(row.size(), fitting(row.font(), QStringLiteral("A"))); // fitted anew, no caption set
    check();
    // From here on the row has its own font, and the captions seen before must be measured again
    // in it.
    row.setFont(controls::uiFont(15, true));
    check();
    row.setCaption(QStringLiteral("A"));
    // The window's font changes first and the row's own font after it. The result must match the
    // row's 30 and nothing remembered from 12, 15 or 24.
    window.setFont(controls::uiFont(12));
    row.setFont(controls::uiFont(30, true));
    row.setCaption(QStringLiteral("A"));
    QCOMPARE(row.size(), fitting(controls::uiFont(30, true), QStringLiteral("A")));
    QVERIFY(row.width() > before);
}

void TestPlatform::labelShowsEachCaptionAsAPlainLabelDoes() {
    // A caption shown before is drawn by the label itself; it must look, pixel for
    // pixel, like QLabel's own drawing, and read back as the caption.
    QWidget window;
    window.setFont(controls::uiFont(12));
    window.resize(400, 100);
    controls::TLabel row(QStringLiteral("row"), 16, 8, QString(), &window);
    controls::TLabel right(QStringLiteral("right"), 0, 40, QString(), &window);
    // The right-aligned label has to keep its right edge while its width changes, so its drawing
    // is compared as well.
    right.setRightJustified(380);
    QPalette blue = row.palette();
    // A colour other than the default shows whether the label's own drawing follows the palette.
    blue.setColor(QPalette::WindowText, Qt::blue);
    row.setPalette(blue);
    row.setFont(controls::uiFont(15, true));
    const QString captions[] = {QStringLiteral("A"), QStringLiteral("ABCDEFGHIJKLM"), QString(),
                                QStringLiteral("記録：12.345秒 (ﾐｽ:0)"), QStringLiteral("ﾀｲﾑ\tｱﾀｯｸ")};
    // Copies from the label whatever affects its look onto a plain QLabel, then takes its picture.
    // The geometry is set last, after the text, so both pictures have the same size. The copy
    // shares the parent and is destroyed on return, so it does not stay in the window.
    auto plainGrab = [](const controls::TLabel &label) {
        QLabel plain(label.parentWidget());
        plain.setTextFormat(Qt::PlainText);
        plain.setAlignment(label.alignment());
        plain.setFont(label.font());
        plain.setPalette(label.palette());
        plain.setEnabled(label.isEnabled());
        plain.setText(label.caption());
        plain.setGeometry(label.geometry());
        return plain.grab().toImage();
    };
    auto check = [&](controls::TLabel &label, const QString &caption) {
        label.setCaption(caption);
        QCOMPARE(label.caption(), caption);
        // Asked twice on purpose: reading the caption must not change what the next reading
        // returns.
        QCOMPARE(label.caption(), caption);
        QCOMPARE(label.grab().toImage(), plainGrab(label));
    };
    for (int pass = 0; pass < 2; ++pass) { // the second pass draws known captions
        for (const QString &caption : captions) {
            check(row, caption);
            check(right, caption);
        }
    }
    // Disabled text is drawn differently, so a caption already known must not be shown as it
    // looked when enabled.
    row.setEnabled(false);
    check(row, captions[1]);
    row.setEnabled(true);
    // Text set through QLabel itself, as a word-wrapped label's is, is what shows.
    row.setCaption(captions[1]);
    // The qualified call goes past setCaption(), so the label cannot rely on the caption it last
    // received.
    row.QLabel::setText(QStringLiteral("Quib"));
    QCOMPARE(row.caption(), QStringLiteral("Quib"));
    // The text was set without setCaption(), so the label is fitted to it here before the pictures
    // are compared.
    row.resize(row.sizeHint());
    QCOMPARE(row.grab().toImage(), plainGrab(row));
    // Going back to a known caption must replace the text set directly.
    check(row, captions[1]);
}

void TestPlatform::keysTypeWhatTheDesktopTypes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("held");
    QTest::addColumn<QString>("text"); // as the X11 and Wayland platforms fill it in
    QTest::addColumn<QByteArray>("typed");
    // The flags are held as int so that they fit the int column and can be combined with a plain
    // bitwise or; the test turns them back into modifiers.
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const auto row = [](const char *name, int key, int held, const QString &text, const QByteArray &typed) {
        QTest::newRow(name) << key << held << text << typed;
    };
    row("a", Qt::Key_A, none, QStringLiteral("a"), "a");
    row("Shift+A", Qt::Key_A, shift, QStringLiteral("A"), "A");
    row("Enter", Qt::Key_Return, none, QStringLiteral("\r"), "\r");
    row("Backspace", Qt::Key_Backspace, none, QStringLiteral("\b"), "\b");
    row("Escape", Qt::Key_Escape, none, QStringLiteral("\x1b"), "\x1b");
    row("Tab", Qt::Key_Tab, none, QStringLiteral("\t"), "");
    row("Delete", Qt::Key_Delete, none, QStringLiteral("\x7f"), "");
    row("Left", Qt::Key_Left, none, QString(), "");
    // Text from an input method arrives without a key, and one character may become two bytes: the
    // expected bytes are its Shift_JIS form.
    row("input method text", 0, none, QStringLiteral("あ"), "\x82\xa0");
    // Alt and the logo key make chords of the desktop's, whatever the text says.
    row("Alt+A", Qt::Key_A, alt, QStringLiteral("a"), "");
    row("Alt+Shift+C", Qt::Key_C, alt | shift, QStringLiteral("C"), "");
    row("Alt+Enter", Qt::Key_Return, alt, QStringLiteral("\r"), "");
    row("Alt+Backspace", Qt::Key_Backspace, alt, QStringLiteral("\b"), "");
    row("Meta+A", Qt::Key_A, Qt::MetaModifier, QStringLiteral("a"), "");
    // The text is a control character, so this is a chord and types nothing. The AltGr rows
    // further down hold the same modifiers with a printable character and do type.
    row("Ctrl+Alt+A", Qt::Key_A, ctrl | alt, QStringLiteral("\x01"), "");
    // Ctrl gives a control character, from the key rather than the text, which
    // some platforms leave as the plain letter.
    row("Ctrl+A", Qt::Key_A, ctrl, QStringLiteral("\x01"), "\x01");
    // The control character is the low five bits of the key's code: A is 0x41, which gives 0x01,
    // and Z is 0x5A, which gives 0x1A.
    row("Ctrl+A, plain text", Qt::Key_A, ctrl, QStringLiteral("a"), "\x01");
    row("Ctrl+Shift+Z", Qt::Key_Z, ctrl | shift, QStringLiteral("\x1a"), "\x1a");
    // The byte is zero, so the expected array is built with its length; a string literal would
    // come out empty.
    row("Ctrl+@", Qt::Key_At, ctrl, QString(QChar(0)), QByteArray(1, '\0'));
    row("Ctrl+[", Qt::Key_BracketLeft, ctrl, QStringLiteral("\x1b"), "\x1b");
    row("Ctrl+_", Qt::Key_Underscore, ctrl | shift, QStringLiteral("\x1f"), "\x1f");
    // Backspace and Enter have their own results with Ctrl, 0x7f and a line feed, which differ
    // from the text in the event.
    row("Ctrl+Backspace", Qt::Key_Backspace, ctrl, QStringLiteral("\b"), "\x7f");
    row("Ctrl+Enter", Qt::Key_Return, ctrl, QStringLiteral("\r"), "\n");
    row("Ctrl+Space", Qt::Key_Space, ctrl, QStringLiteral(" "), " ");
    row("Ctrl+1", Qt::Key_1, ctrl, QStringLiteral("1"), "");
    row("Ctrl+`", Qt::Key_QuoteLeft, ctrl, QStringLiteral("`"), "");
    row("Ctrl+Tab", Qt::Key_Tab, ctrl, QStringLiteral("\t"), "");
    // AltGr: a level of the layout on X11 and Wayland, Ctrl+Alt where the
    // desktop reports it so; either way the composed character types.
    row("AltGr+7", Qt::Key_BraceLeft, Qt::GroupSwitchModifier, QStringLiteral("{"), "{");
    // The key is Q but the text is another printable character, which marks it as composed by the
    // layout rather than a shortcut.
    row("AltGr+Q as Ctrl+Alt", Qt::Key_Q, ctrl | alt, QStringLiteral("@"), "@");
    row("composed kana as Ctrl+Alt", Qt::Key_E, ctrl | alt | shift, QStringLiteral("あ"), "\x82\xa0");
}

void TestPlatform::keysTypeWhatTheDesktopTypes() {
    QFETCH(int, key);
    QFETCH(int, held);
    QFETCH(QString, text);
    QFETCH(QByteArray, typed);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(held), text);
    const controls::TypedBytes got = controls::typedBytes(&event);
    // The count bounds the array, so a typed zero byte is compared as one byte and no typing as an
    // empty array.
    QCOMPARE(QByteArray(got.bytes, got.count), typed);
}

namespace {
bool soundLibraryLoaded() {
    // RTLD_NOLOAD returns a handle only if the library is already in the process and does not
    // bring it in, so asking does not change the answer. A handle found this way adds a reference,
    // which dlclose() gives back.
    void *handle = dlopen(platform::Bell::Library, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
} // namespace

void TestPlatform::bellReachesForTheSoundServerOnlyWhenRingsAreExpected() {
    platform::Bell bell;
    QVERIFY(!bell.opening());
    // Expecting no rings must not begin an opening.
    bell.expect(false);
    QVERIFY(!bell.opening());
    bell.expect(true);
    // expect(true) only schedules the opening: opening() is true while it is pending, and tried()
    // stays false until it has been attempted.
    QVERIFY(bell.opening());
    bell.expect(false); // switched off again before the moment came
    QVERIFY(!bell.opening());
    QVERIFY(!bell.tried());
    // Nothing links the sound library: it comes in with the bell's first opening.
    QVERIFY(!soundLibraryLoaded());
    bell.expect(true);
    // No event loop has run since expect(true), so the scheduled opening cannot have happened yet;
    // ring() has to do it on the spot and clear the pending one.
    bell.ring(); // a ring does not wait for the moment
    QVERIFY(bell.tried());
    QVERIFY(soundLibraryLoaded());
    QVERIFY(!bell.opening());
    bell.expect(true); // reached once: not again
    QVERIFY(!bell.opening());
}
void TestPlatform::bellWithoutItsSoundLibraryBeeps() {
    // A library name that cannot be found makes the opening fail, so the bell has to fall back.
    platform::Bell bell("libquib-no-such-sound.so.0");
    bell.expect(true);
    bell.ring();
    // The attempt counts as made even though it failed, and sounding() stays false to tell the two
    // apart.
    QVERIFY(bell.tried());
    QVERIFY(!bell.sounding());
    bell.ring(); // and keeps beeping
    QVERIFY(!bell.sounding());
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
