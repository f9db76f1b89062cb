#include "WidgetTest.h"

#include "About.h"
#include "Graph.h"
#include "Mainte.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>

void WidgetTest::init() {
    resetGame();
    dir = std::make_unique<ScratchDirectory>();
    fake = std::make_unique<FakePlatform>();
}

void WidgetTest::cleanup() {
    form.reset();
    go = 0;
    fake.reset();
    dir.reset();
    resetGame();
}

void WidgetTest::resetGame() {
    ResetGameState();
    WorkRanking = WorkRankingTable{};
    Form1 = nullptr;
    GraphDisp = nullptr;
    MainteDlg = nullptr;
    AboutBox = nullptr;
}

void WidgetTest::showForm() {
    form = std::make_unique<TForm1>(*fake);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void WidgetTest::arm() {
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
    QCOMPARE(form->Label2->caption(), QStringLiteral("タイムアタック"));
}

void WidgetTest::countdown() {
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    fake->advance(3000);
    go = fake->now;
    QCOMPARE(form->Label2->caption(), QStringLiteral("ＧＯ！"));
}

void WidgetTest::type(const QString &keys, uint32_t gap) {
    for (QChar c : keys) {
        fake->advance(gap);
        QTest::keyClicks(static_cast<QWidget *>(nullptr), QString(c));
    }
}

bool whileModalWindow(const std::function<void()> &open, const std::function<bool(QWidget *)> &wanted,
                      const std::function<void(QWidget &)> &act) {
    bool ran = false;
    // Asked at every turn of the loops that run inside `open`, since the window
    // becomes the active modal one only once its own loop runs.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *shown = QApplication::activeModalWidget();
        if (!shown || !wanted(shown))
            return;
        poll.stop();
        ran = true;
        const QPointer<QWidget> window(shown);
        act(*shown);
        if (window && window->isVisible())
            window->close();
    });
    poll.start();
    open();
    return ran;
}
