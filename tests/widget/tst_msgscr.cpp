// The marquee on the fake desktop: the image and its width, the step and the
// wrap, repaints that start the message again, the still caption.
#include "FakePlatform.h"
#include "Fonts.h"
#include "MsgSCR.h"
#include "WidgetTest.h"

#include <QApplication>
#include <QExposeEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

const QString Short = QStringLiteral("短い");
const QString Long = QStringLiteral("ホームページでランキングを行っています。是非、エントリーして下さい。");
constexpr int Width = 257;
constexpr int Height = 17;

QImage expectedFrame(const TMsgSCR &panel) {
    QImage frame(panel.size() * panel.devicePixelRatioF(), QImage::Format_RGB32);
    frame.setDevicePixelRatio(panel.devicePixelRatioF());
    frame.fill(panel.Color());
    QPainter p(&frame);
    p.drawImage(panel.scrollX(), 0, panel.msgBitmap());
    return frame;
}

QImage stillCaption(const TMsgSCR &panel) {
    QImage frame(panel.size() * panel.devicePixelRatioF(), QImage::Format_RGB32);
    frame.setDevicePixelRatio(panel.devicePixelRatioF());
    frame.fill(panel.Color());
    QPainter p(&frame);
    p.setFont(panel.font());
    p.setPen(panel.fontColor());
    p.drawText(panel.rect(), Qt::AlignCenter | Qt::TextSingleLine, panel.Msg());
    return frame;
}

// Whether a column of the image holds anything but the background.
bool inked(const QImage &image, int x, const QColor &background) {
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != background.rgb())
            return true;
    return false;
}

} // namespace

class TestMsgSCR : public WidgetTest {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void newPanelIsStillWithItsDefaults();
    void imageIsTheTextThenAMargin_data();
    void imageIsTheTextThenAMargin();
    void stepsTwoPixelsPerTickAndWrapsOnceThePictureHasPassed();
    void eachFrameCopiesThePreparedImage();
    void newMessageWhileScrollingKeepsThePlace();
    void repaintWhileScrollingRebuildsAndStartsAtTheRightEdge();
    void uncoveringThePanelStartsTheMessageAgain();
    void fontChangesStartTheMessageAgain();
    void showFalseShowsTheStillCentredCaption();
    void showTrueAgainRestartsAtTheRightEdge();
    void negativeIntervalIsRefused();
    void zeroIntervalStandsStill();

  private:
    void showScrolling(const QString &msg);
    void repaintNow();

    std::unique_ptr<QWidget> host;
    TMsgSCR *panel = nullptr;
};

void TestMsgSCR::init() {
    WidgetTest::init();
    host = std::make_unique<QWidget>();
    host->resize(300, 60);
    panel = new TMsgSCR(*fake, host.get());
    panel->setGeometry(20, 20, Width, Height);
    panel->setFont(controls::uiFont(12));
    panel->setFontColor(QColor(255, 0, 255));
}

void TestMsgSCR::cleanup() {
    host.reset();
    WidgetTest::cleanup();
}

void TestMsgSCR::showScrolling(const QString &msg) {
    panel->setMsg(msg);
    panel->setInterval(1);
    panel->setShow(true);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    repaintNow();
}

// Lets Qt deliver the repaints it has queued.
void TestMsgSCR::repaintNow() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void TestMsgSCR::newPanelIsStillWithItsDefaults() {
    TMsgSCR fresh(*fake, host.get());
    QVERIFY(!fresh.Msg().isEmpty()); // a credit line
    QCOMPARE(fresh.Interval(), 100);
    QCOMPARE(fresh.Show(), false);
    QCOMPARE(fresh.scrolling(), false);
    QCOMPARE(fresh.Color(), host->palette().color(QPalette::Window));
    QCOMPARE(fresh.msgBitmap().deviceIndependentSize().toSize(), QSize(fresh.imageWidth(), fresh.height()));
}

void TestMsgSCR::imageIsTheTextThenAMargin_data() {
    // The margin is half the font's size in points: 12 px at 96 dpi is 9 pt
    // (margin 4), 15 px is 11.25 pt, so 11 (margin 5), 20 px is 15 pt (margin 7).
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("margin");
    QTest::newRow("short, 12 px") << Short << 12 << 4;
    QTest::newRow("long, 12 px") << Long << 12 << 4;
    QTest::newRow("long, 15 px") << Long << 15 << 5;
    QTest::newRow("short, 20 px") << Short << 20 << 7;
}

void TestMsgSCR::imageIsTheTextThenAMargin() {
    QFETCH(QString, msg);
    QFETCH(int, pixels);
    QFETCH(int, margin);
    QCOMPARE(panel->logicalDpiY(), 96);
    panel->setFont(controls::uiFont(pixels));
    panel->setMsg(msg);
    const int textWidth = QFontMetrics(panel->font()).horizontalAdvance(msg);
    const bool wide = textWidth > Width;
    QCOMPARE(wide, msg == Long);
    QCOMPARE(panel->imageWidth(), (wide ? textWidth : Width) + margin);
    const QImage image = panel->msgBitmap();
    QCOMPARE(image.deviceIndependentSize().toSize(), QSize(panel->imageWidth(), Height));
    // The text starts at the left end; everything past it is background.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (inked(image, x, panel->Color())) {
            last = x;
            if (first < 0)
                first = x;
        }
    QVERIFY(first >= 0 && first <= 2);
    QVERIFY2(last < textWidth, qPrintable(QStringLiteral("ink at %1 of %2").arg(last).arg(textWidth)));
}

void TestMsgSCR::stepsTwoPixelsPerTickAndWrapsOnceThePictureHasPassed() {
    showScrolling(Short);
    QCOMPARE(panel->scrollX(), Width);
    // Interval 1 runs at the timer's 10 ms minimum.
    fake->advance(9);
    QCOMPARE(panel->scrollX(), Width);
    fake->advance(1);
    QCOMPARE(panel->scrollX(), Width - 2);
    // The first tick that would leave ScrollX + ImageWidth <= 0 puts the image
    // back at the right edge: for 257 + 261 pixels of travel that is tick 259.
    const int imageWidth = panel->imageWidth();
    const int wrapTick = (Width + imageWidth + 1) / 2;
    fake->advance(10 * (wrapTick - 2));
    QCOMPARE(panel->scrollX(), Width - 2 * (wrapTick - 1));
    QVERIFY(panel->scrollX() + imageWidth > 0);
    fake->advance(10);
    QCOMPARE(panel->scrollX(), Width);
    fake->advance(10);
    QCOMPARE(panel->scrollX(), Width - 2);
}

void TestMsgSCR::eachFrameCopiesThePreparedImage() {
    showScrolling(Long);
    const qint64 image = panel->msgBitmap().cacheKey();
    for (const int ticks : {1, 30, 100}) {
        fake->advance(10 * ticks);
        QCOMPARE(panel->shown(), expectedFrame(*panel));
    }
    // Ticks render no text: the image is the one made when the scroll began.
    QCOMPARE(panel->msgBitmap().cacheKey(), image);
    // The text has reached the panel.
    const QImage shown = panel->shown();
    QVERIFY(inked(shown, Width / 2, panel->Color()) || inked(shown, Width / 2 + 6, panel->Color()));
}

void TestMsgSCR::newMessageWhileScrollingKeepsThePlace() {
    showScrolling(Long);
    fake->advance(10 * 40);
    const int x = panel->scrollX();
    const int oldWidth = panel->imageWidth();
    panel->setMsg(Short);
    repaintNow();
    QCOMPARE(panel->scrollX(), x);
    QCOMPARE(panel->imageWidth(), Width + 4);
    QVERIFY(panel->imageWidth() != oldWidth);
    fake->advance(10);
    QCOMPARE(panel->scrollX(), x - 2);
    QCOMPARE(panel->shown(), expectedFrame(*panel));
}

void TestMsgSCR::repaintWhileScrollingRebuildsAndStartsAtTheRightEdge() {
    showScrolling(Long);
    fake->advance(10 * 25);
    QCOMPARE(panel->scrollX(), Width - 50);
    const qint64 image = panel->msgBitmap().cacheKey();
    panel->update();
    repaintNow();
    QCOMPARE(panel->scrollX(), Width);
    QVERIFY(panel->msgBitmap().cacheKey() != image);
    QVERIFY(panel->scrolling());
    // The static caption the repaint drew first is erased at once.
    QImage blank(panel->shown().size(), QImage::Format_RGB32);
    blank.setDevicePixelRatio(panel->shown().devicePixelRatio());
    blank.fill(panel->Color());
    QCOMPARE(panel->shown(), blank);
    // The timer started a new period with the restart.
    fake->advance(10);
    QCOMPARE(panel->scrollX(), Width - 2);
}

void TestMsgSCR::uncoveringThePanelStartsTheMessageAgain() {
    showScrolling(Long);
    // The desktop puts an uncovered window back from Qt's copy and reports it only
    // as an expose of the window's uncovered part, as X11 does.
    auto expose = [this](const QRect &part) {
        QExposeEvent e{QRegion(part)};
        QCoreApplication::sendEvent(host->windowHandle(), &e);
        repaintNow();
    };
    fake->advance(10 * 25);
    expose(QRect(0, 0, 15, 60)); // beside the panel, which lies at 20, 20
    QCOMPARE(panel->scrollX(), Width - 50);
    expose(QRect(270, 30, 100, 100)); // over its right end
    QCOMPARE(panel->scrollX(), Width);
    fake->advance(10 * 5);
    QCOMPARE(panel->scrollX(), Width - 10);
    // A panel that does not scroll stays as it is.
    panel->setShow(false);
    fake->advance(10 * 5);
    expose(host->rect());
    QVERIFY(!panel->scrolling());
    QCOMPARE(panel->shown(), stillCaption(*panel));
}

void TestMsgSCR::fontChangesStartTheMessageAgain() {
    showScrolling(Long);
    fake->advance(10 * 25);
    const int oldWidth = panel->imageWidth();
    panel->setFont(controls::uiFont(15));
    repaintNow();
    QCOMPARE(panel->scrollX(), Width);
    QCOMPARE(panel->imageWidth(), QFontMetrics(controls::uiFont(15)).horizontalAdvance(Long) + 5);
    QVERIFY(panel->imageWidth() > oldWidth);
    // A change in the installed fonts repaints the panel at once.
    fake->advance(10 * 25);
    emit qApp->fontDatabaseChanged();
    QCOMPARE(panel->scrollX(), Width);
}

void TestMsgSCR::showFalseShowsTheStillCentredCaption() {
    panel->setMsg(Short);
    panel->setInterval(1);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    repaintNow();
    QCOMPARE(panel->shown(), stillCaption(*panel));
    // Stopping a scroll leaves the last frame until the next repaint.
    panel->setShow(true);
    fake->advance(10 * 20);
    panel->setShow(false);
    const int x = panel->scrollX();
    fake->advance(10 * 20);
    QCOMPARE(panel->scrollX(), x);
    QCOMPARE(panel->shown(), expectedFrame(*panel));
    panel->update();
    repaintNow();
    QCOMPARE(panel->shown(), stillCaption(*panel));
    QCOMPARE(panel->scrollX(), x);
}

void TestMsgSCR::showTrueAgainRestartsAtTheRightEdge() {
    showScrolling(Long);
    fake->advance(10 * 25);
    panel->setShow(true);
    QCOMPARE(panel->scrollX(), Width);
}

void TestMsgSCR::negativeIntervalIsRefused() {
    panel->setInterval(40);
    QVERIFY_THROWS_EXCEPTION(std::range_error, panel->setInterval(-1));
    QCOMPARE(panel->Interval(), 40);
}

void TestMsgSCR::zeroIntervalStandsStill() {
    showScrolling(Long);
    panel->setInterval(0);
    QVERIFY(panel->scrolling());
    fake->advance(1000);
    QCOMPARE(panel->scrollX(), Width);
}

QTEST_MAIN(TestMsgSCR)
#include "tst_msgscr.moc"
