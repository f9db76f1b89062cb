#include "WidgetTest.h"

#include "About.h"
#include "Graph.h"
#include "Mainte.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

void WidgetTest::init() {
    resetGame();
    dir = std::make_unique<ScratchDirectory>();
    fake = std::make_unique<FakePlatform>();
}

void WidgetTest::cleanup() {
    form.reset();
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
