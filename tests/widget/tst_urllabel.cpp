// The link label on the fake desktop: its three looks, opening on the press with
// any button, and the shared hand cursor.
#include "FakePlatform.h"
#include "Resources.h"
#include "URLLabel.h"
#include "WidgetTest.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QtTest>

#include <memory>

namespace {

const QColor Normal(0, 0, 255);
const QColor Aqua(0, 255, 255);
const QColor Red(255, 0, 0);
const QString Target = QStringLiteral("https://example.org/quib/");

// The mouse as Qt reports it to the label. A double click arrives as press,
// release, double-click, release.
struct Mouse {
    TURLLabel *label;
    void enter() {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), label->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(label, &e);
    }
    void leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(label, &e);
    }
    void send(QEvent::Type type, Qt::MouseButton button, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), label->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    }
    void press(Qt::MouseButton button = Qt::LeftButton) { send(QEvent::MouseButtonPress, button, {2, 2}); }
    void release(QPoint at = {2, 2}) { send(QEvent::MouseButtonRelease, Qt::LeftButton, at); }
    // A move with the left button held: the label keeps the mouse, so it gets
    // the move wherever the pointer is.
    void drag(QPoint to) { send(QEvent::MouseMove, Qt::LeftButton, to); }
    void doubleClick() {
        press();
        release();
        send(QEvent::MouseButtonDblClick, Qt::LeftButton, {2, 2});
        release();
    }
};

} // namespace

class TestURLLabel : public WidgetTest {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void newLabelHasItsDefaults();
    void colorFollowsTheMouse_data();
    void colorFollowsTheMouse();
    void opensOnEveryPressWithAnyButton_data();
    void opensOnEveryPressWithAnyButton();
    void newHotColorWaitsForTheNextEnterOrRelease();
    void draggingOffOnTheDesktopRestoresTheNormalColor();
    void labelsShareTheOneRegisteredHandCursor();

  private:
    TURLLabel *makeLabel();

    std::unique_ptr<QWidget> host;
    TURLLabel *label = nullptr;
    Mouse mouse{nullptr};
};

void TestURLLabel::init() {
    WidgetTest::init();
    host = std::make_unique<QWidget>();
    host->resize(300, 100);
    label = makeLabel();
    mouse = Mouse{label};
}

void TestURLLabel::cleanup() {
    host.reset();
    WidgetTest::cleanup();
}

TURLLabel *TestURLLabel::makeLabel() {
    auto *l = new TURLLabel(*fake, host.get());
    l->move(10, 10);
    l->setFontColor(Normal);
    l->Executable = true;
    l->setCaption(Target);
    return l;
}

void TestURLLabel::newLabelHasItsDefaults() {
    TURLLabel fresh(*fake, host.get());
    QCOMPARE(fresh.HotTrack(), true);
    QCOMPARE(fresh.HotColor(), Aqua);
    QCOMPARE(fresh.PushedColor(), Red);
    QCOMPARE(fresh.Executable, false);
    QCOMPARE(fresh.Cursor(), TURLLabel::crHandPoint);
    QCOMPARE(TURLLabel::crHandPoint, 32761);
}

void TestURLLabel::colorFollowsTheMouse_data() {
    // Steps: E enter, P press, I release inside, O release outside, B release on
    // the bottom-right corner (outside: the right and bottom edges are not part
    // of the label), L leave; with the button held, D drag off the label, R drag
    // back onto it, W drag within it. The colours are those after each step.
    QTest::addColumn<bool>("hotTrack");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<QColor>>("colors");
    QTest::newRow("press and release inside") << true << "EPIL" << QList<QColor>{Aqua, Red, Aqua, Normal};
    QTest::newRow("press, move off, release") << true << "EPOL" << QList<QColor>{Aqua, Red, Normal, Normal};
    QTest::newRow("release on the far corner") << true << "EPB" << QList<QColor>{Aqua, Red, Normal};
    QTest::newRow("leave while pressed") << true << "EPLO" << QList<QColor>{Aqua, Red, Normal, Normal};
    QTest::newRow("drag off while held") << true << "EPDO" << QList<QColor>{Aqua, Red, Normal, Normal};
    // The leave that Qt sends once the button is up changes nothing more.
    QTest::newRow("drag off, release, leave") << true << "EPDOL" << QList<QColor>{Aqua, Red, Normal, Normal, Normal};
    QTest::newRow("drag off and back") << true << "EPDRIL" << QList<QColor>{Aqua, Red, Normal, Aqua, Aqua, Normal};
    QTest::newRow("drag within") << true << "EPWI" << QList<QColor>{Aqua, Red, Red, Aqua};
    QTest::newRow("drag off without hot tracking") << false << "EPDRO" << QList<QColor>(5, Normal);
    QTest::newRow("two clicks in a row") << true << "EPIPIL" << QList<QColor>{Aqua, Red, Aqua, Red, Aqua, Normal};
    QTest::newRow("without hot tracking") << false << "EPIL" << QList<QColor>{Normal, Normal, Normal, Normal};
}

void TestURLLabel::colorFollowsTheMouse() {
    QFETCH(bool, hotTrack);
    QFETCH(QString, steps);
    QFETCH(QList<QColor>, colors);
    label->setHotTrack(hotTrack);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        switch (steps[i].toLatin1()) {
        case 'E':
            mouse.enter();
            break;
        case 'P':
            mouse.press();
            break;
        case 'I':
            mouse.release({label->width() - 1, label->height() - 1});
            break;
        case 'O':
            mouse.release({label->width() + 20, 2});
            break;
        case 'B':
            mouse.release({label->width(), label->height()});
            break;
        case 'L':
            mouse.leave();
            break;
        case 'D':
            mouse.drag({label->width(), 2});
            break;
        case 'R':
            mouse.drag({label->width() - 1, label->height() - 1});
            break;
        case 'W':
            mouse.drag({0, 0});
            break;
        }
        QCOMPARE(label->fontColor(), colors[i]);
    }
    // Hot tracking or not, every press opened the link.
    QCOMPARE(qsizetype(fake->openedLinks.size()), steps.count(QLatin1Char('P')));
}

void TestURLLabel::opensOnEveryPressWithAnyButton_data() {
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("opens");
    QTest::newRow("left press") << true << "left" << 1;
    QTest::newRow("right press") << true << "right" << 1;
    QTest::newRow("middle press") << true << "middle" << 1;
    QTest::newRow("double click") << true << "double" << 2;
    QTest::newRow("not executable") << false << "double" << 0;
}

void TestURLLabel::opensOnEveryPressWithAnyButton() {
    QFETCH(bool, executable);
    QFETCH(QString, action);
    QFETCH(int, opens);
    label->Executable = executable;
    mouse.enter();
    if (action == QLatin1String("double")) {
        mouse.doubleClick();
    } else {
        mouse.press(action == QLatin1String("left")    ? Qt::LeftButton
                    : action == QLatin1String("right") ? Qt::RightButton
                                                       : Qt::MiddleButton);
        // The link opens on the press, before any release.
        QCOMPARE(int(fake->openedLinks.size()), opens);
        mouse.release();
    }
    QCOMPARE(int(fake->openedLinks.size()), opens);
    for (const QString &link : fake->openedLinks)
        QCOMPARE(link, Target);
}

void TestURLLabel::draggingOffOnTheDesktopRestoresTheNormalColor() {
    // Through Qt's own delivery from the window, which gives the label the mouse
    // while the button is held and holds back the leave until the release.
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QWindow *window = host->windowHandle();
    const QPoint on = label->mapTo(host.get(), QPoint(2, 2));
    const QPoint off = label->mapTo(host.get(), QPoint(label->width() + 20, 2));
    QTest::mouseMove(window, on);
    QTRY_COMPARE(label->fontColor(), Aqua);
    QTest::mousePress(window, Qt::LeftButton, {}, on);
    QCOMPARE(label->fontColor(), Red);
    QTest::mouseMove(window, off);
    QCOMPARE(label->fontColor(), Normal);
    QTest::mouseMove(window, on);
    QCOMPARE(label->fontColor(), Aqua);
    QTest::mouseMove(window, off);
    QTest::mouseRelease(window, Qt::LeftButton, {}, off);
    QCOMPARE(label->fontColor(), Normal);
    QTest::mouseMove(window, on);
    QTRY_COMPARE(label->fontColor(), Aqua);
    QCOMPARE(fake->openedLinks.size(), 1u);
}

void TestURLLabel::newHotColorWaitsForTheNextEnterOrRelease() {
    const QColor Lime(0, 255, 0);
    const QColor Fuchsia(255, 0, 255);
    mouse.enter();
    label->setHotColor(Lime);
    label->setPushedColor(Fuchsia);
    QCOMPARE(label->fontColor(), Aqua); // the setters only repaint
    mouse.press();
    QCOMPARE(label->fontColor(), Fuchsia);
    mouse.release();
    QCOMPARE(label->fontColor(), Lime);
    mouse.leave();
    QCOMPARE(label->fontColor(), Normal);
    // Switching hot tracking off while hot leaves the hot colour in place.
    mouse.enter();
    label->setHotTrack(false);
    mouse.leave();
    QCOMPARE(label->fontColor(), Lime);
}

void TestURLLabel::labelsShareTheOneRegisteredHandCursor() {
    TURLLabel *second = makeLabel();
    QVERIFY(fake->hasCursor(TURLLabel::crHandPoint));
    const QCursor table = fake->cursor(TURLLabel::crHandPoint);
    // Each label loaded the cursor again; the table holds the latest, and both
    // labels show that one when the mouse arrives.
    for (TURLLabel *l : {label, second}) {
        Mouse{l}.enter();
        QCOMPARE(l->cursor().pixmap().cacheKey(), table.pixmap().cacheKey());
        QCOMPARE(l->cursor().hotSpot(), QPoint(7, 1));
    }
    // The picture: 32 x 32, black and white on a transparent ground, the hot spot
    // on the outline of the fingertip with nothing above it.
    const QImage hand = table.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(hand.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = hand.pixel(x, y);
            QVERIFY2(qAlpha(p) == 0 || p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    QCOMPARE(hand.pixel(7, 1), qRgb(0, 0, 0));
    QCOMPARE(qAlpha(hand.pixel(7, 0)), 0);
}

QTEST_MAIN(TestURLLabel)
#include "tst_urllabel.moc"
