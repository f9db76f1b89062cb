// The game started as the program starts it, with the program's application
// object: exceptions that handlers let out, and the end asked for while a
// start-up box is shown.
#include "DataFile.h"
#include "FakePlatform.h"
#include "Graph.h"
#include "Main.h"
#include "QtPlatform.h"
#include "StartQuib.h"
#include "TestFiles.h"
#include "WidgetTest.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <stdexcept>

class TestFailures : public WidgetTest {
    Q_OBJECT
  private slots:
    void init();

    void exceptionFromAHandlerIsShownAndTheGameGoesOn_data();
    void exceptionFromAHandlerIsShownAndTheGameGoesOn();
    void exceptionWhileAWindowIsShownLeavesItOpen();
    void endAskedDuringTheStartUpBoxEndsTheGameInOrder();
    void signalDuringTheStartUpBoxEndsTheGameInOrder();
};

namespace {

using Provoke = std::function<void(TForm1 &, FakePlatform &)>;

// A run typed from GO to Z: the 26th key finishes it.
void playRun(TForm1 &form, FakePlatform &fake) {
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    fake.advance(3000);
    for (char c = 'a'; c <= 'z'; ++c) {
        fake.advance(200);
        QTest::keyClicks(static_cast<QWidget *>(nullptr), QString(QChar(c)));
    }
}

// A file the load reports: whole records and 40 bytes more.
QByteArray damagedDataFile() {
    QByteArray bytes;
    for (int i = 0; i < SlotCount; ++i)
        bytes += recordBytes({makeRecord(QStringLiteral("P%1").arg(i + 1), 5000 + i)});
    return bytes + QByteArray(40, 'x');
}

} // namespace

void TestFailures::init() {
    WidgetTest::init();
    fake->now = 50000;
}

void TestFailures::exceptionFromAHandlerIsShownAndTheGameGoesOn_data() {
    QTest::addColumn<Provoke>("provoke");
    QTest::addColumn<QString>("shown");

    // The finish's "Finish!!" box fails: the key handler ends there, what it did
    // before stays done (the result is shown), the rank-in after it never runs.
    QTest::newRow("key handler") << Provoke([](TForm1 &form, FakePlatform &fake) {
        fake.whileShown = [](const FakePlatform::Dialog &d) {
            if (d.kind == FakePlatform::Dialog::Message)
                throw std::runtime_error("the box could not be shown");
        };
        playRun(form, fake);
        QVERIFY(form.Label2->caption().startsWith(QStringLiteral("記録：5.200秒")));
        QCOMPARE(Ranking[LastRunSlot].Time, 99999);
    }) << QStringLiteral("the box could not be shown");
    QTest::newRow("menu command") << Provoke([](TForm1 &form, FakePlatform &fake) {
        fake.whileShown = [](const FakePlatform::Dialog &d) {
            if (d.kind == FakePlatform::Dialog::InputQuery)
                throw std::out_of_range("no such row");
        };
        QMetaObject::invokeMethod(form.KN2, &QAction::trigger, Qt::QueuedConnection);
        QTRY_VERIFY(!fake.errors().empty());
    }) << QStringLiteral("no such row");
    QTest::newRow("button click") << Provoke([](TForm1 &form, FakePlatform &) {
        QObject::connect(form.Button2, &QPushButton::clicked, &form,
                         [] { throw std::range_error("Range check error"); });
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(form.Button2, Qt::Key_Space);
        QVERIFY(!form.Button2->isEnabled()); // armed before the fault
    }) << QStringLiteral("Range check error");
    QTest::newRow("timer tick") << Provoke([](TForm1 &form, FakePlatform &fake) {
        QTimer::singleShot(0, &form, [] { throw std::bad_alloc(); });
        QTRY_VERIFY(!fake.errors().empty());
    }) << QStringLiteral("メモリが足りません。");
    QTest::newRow("not a standard exception") << Provoke([](TForm1 &form, FakePlatform &fake) {
        QTimer::singleShot(0, &form, [] { throw 42; });
        QTRY_VERIFY(!fake.errors().empty());
    }) << QStringLiteral("不明なエラーが発生しました。");
}

void TestFailures::exceptionFromAHandlerIsShownAndTheGameGoesOn() {
    QFETCH(Provoke, provoke);
    QFETCH(QString, shown);
    bool wentOn = false;
    const int rc = startQuib(*fake, [&](TForm1 &form) {
        provoke(form, *fake);
        if (QTest::currentTestFailed())
            return 1;
        const std::vector<QString> errors = fake->errors();
        if (errors.size() != 1 || errors.front() != shown || fake->dialogs.back().caption != QStringLiteral("Quib")) {
            qWarning() << "error boxes:" << errors;
            return 1;
        }
        // Events are still delivered after the fault.
        QTimer::singleShot(0, &form, [&wentOn] { wentOn = true; });
        QTest::qWait(20);
        return 0;
    });
    QCOMPARE(rc, 0);
    QVERIFY(wentOn);
    // The game ended in order: both files were saved.
    QCOMPARE(dir->read(QStringLiteral("Quib.dat")).size(), qsizetype(SlotCount * TRankRecord::Size));
    QVERIFY(QFile::exists(dir->path(QStringLiteral("Quib.INI"))));
}

void TestFailures::exceptionWhileAWindowIsShownLeavesItOpen() {
    bool shown = false, openAfterTheFault = false;
    startQuib(*fake, [&](TForm1 &form) {
        // StringGrid1DblClick returns once the window has been closed.
        shown = whileModal<TGraphDisp>([&] { form.StringGrid1DblClick(); },
                                       [&](TGraphDisp &) {
                                           QTimer::singleShot(0, [&] {
                                               openAfterTheFault = qobject_cast<TGraphDisp *>(
                                                                       QApplication::activeModalWidget()) != nullptr;
                                               GraphDisp->close();
                                           });
                                           throw std::runtime_error("fault while shown");
                                       });
        return 0;
    });
    QVERIFY(shown);
    QVERIFY(openAfterTheFault);
    QCOMPARE(GraphDisp, nullptr);
    QCOMPARE(fake->errors(), std::vector<QString>{QStringLiteral("fault while shown")});
}

// The desktop reports the end while the box about the damaged file is shown: the
// game ends as at any other moment, its loop never starts, and the files are kept
// and saved.
void TestFailures::endAskedDuringTheStartUpBoxEndsTheGameInOrder() {
    dir->write(QStringLiteral("Quib.dat"), damagedDataFile());
    fake->whileShown = [this](const FakePlatform::Dialog &d) {
        if (d.kind == FakePlatform::Dialog::Error)
            fake->ending = true;
    };
    bool loopRan = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&loopRan] {
        loopRan = true;
        QCoreApplication::exit(0);
    });
    guard.start(0);
    startQuib(*fake);
    QVERIFY(!loopRan);
    QCOMPARE(fake->errors().size(), size_t(1));
    QCOMPARE(dir->read(QStringLiteral("Quib.dat.bak")), damagedDataFile());
    QCOMPARE(dir->read(QStringLiteral("Quib.dat")), damagedDataFile().left(SlotCount * TRankRecord::Size));
    QVERIFY(QFile::exists(dir->path(QStringLiteral("Quib.INI"))));
}

// The same with the real desktop and a real SIGTERM while its box is shown.
void TestFailures::signalDuringTheStartUpBoxEndsTheGameInOrder() {
    fake.reset();
    dir->write(QStringLiteral("Quib.dat"), damagedDataFile());
    platform::QtPlatform desktop;
    desktop.handleTerminationSignals();
    bool boxShown = false;
    int loopsAfter = 0;
    QTimer signal;
    connect(&signal, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxShown = true;
            ::raise(SIGTERM);
        } else if (boxShown) {
            ++loopsAfter; // the box has gone, and a loop runs on
            QCoreApplication::exit(0);
        }
    });
    signal.start(10);
    startQuib(desktop);
    QVERIFY(boxShown);
    QCOMPARE(loopsAfter, 0);
    QCOMPARE(dir->read(QStringLiteral("Quib.dat.bak")), damagedDataFile());
    QCOMPARE(dir->read(QStringLiteral("Quib.dat")).size(), qsizetype(SlotCount * TRankRecord::Size));
    QVERIFY(QFile::exists(dir->path(QStringLiteral("Quib.INI"))));
}

int main(int argc, char *argv[]) {
    platform::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFailures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failures.moc"
