// At a desktop scale of 200 % (this test runs with QT_SCALE_FACTOR=2): the
// windows keep their sizes in device-independent pixels, so they cover twice as
// many device pixels, and the pictures are the ones drawn at twice the size, not
// the small ones enlarged.
#include "About.h"
#include "FakePlatform.h"
#include "Main.h"
#include "Resources.h"
#include "TestFiles.h"
#include "URLLabel.h"
#include "WidgetTest.h"

#include <QGuiApplication>
#include <QtTest>

class TestHiDpi : public WidgetTest {
    Q_OBJECT
  private slots:
    void theScreenIsAtTwiceTheDensity();
    void windowsCoverTwiceTheDevicePixels();
    void aboutBoxShowsTheIconDrawnAtTwiceTheSize();
    void handCursorIsDrawnAtTwiceTheSizeWithTheSameHotSpot();
};

void TestHiDpi::theScreenIsAtTwiceTheDensity() {
    QCOMPARE(qGuiApp->devicePixelRatio(), 2.0);
}

void TestHiDpi::windowsCoverTwiceTheDevicePixels() {
    TForm1 form(*fake);
    TAboutBox box(*fake, &form);
    for (QWidget *window : {static_cast<QWidget *>(&form), static_cast<QWidget *>(&box)}) {
        const QSize designed = window->size();
        const QPixmap shot = window->grab();
        QCOMPARE(shot.devicePixelRatio(), 2.0);
        QCOMPARE(shot.size(), designed * 2);
    }
    QCOMPARE(box.size(), QSize(330, 207));
}

void TestHiDpi::aboutBoxShowsTheIconDrawnAtTwiceTheSize() {
    TAboutBox box(*fake, nullptr);
    const QPixmap icon = box.ProgramIcon->pixmap();
    QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 8, 32, 32));
    QCOMPARE(icon.devicePixelRatio(), 2.0);
    QCOMPARE(icon.size(), QSize(64, 64));
    // Drawn, not enlarged: the 32 x 32 picture doubled pixel for pixel differs.
    const QImage large = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage doubled = MainIcon(1).toImage().convertToFormat(QImage::Format_ARGB32).scaled(64, 64);
    QVERIFY(large != doubled);
    QCOMPARE(MainIcon(1).size(), QSize(32, 32));
}

void TestHiDpi::handCursorIsDrawnAtTwiceTheSizeWithTheSameHotSpot() {
    TURLLabel label(*fake, nullptr);
    const QCursor cursor = fake->cursor(TURLLabel::crHandPoint);
    const QPixmap hand = cursor.pixmap();
    QCOMPARE(hand.devicePixelRatio(), 2.0);
    QCOMPARE(hand.size(), QSize(64, 64));
    QCOMPARE(cursor.hotSpot(), QPoint(7, 1));
    // The fingertip is under the hot spot in device pixels too.
    const QImage image = hand.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.pixel(14, 2), qRgb(0, 0, 0));
    QCOMPARE(qAlpha(image.pixel(14, 1)), 0);
}

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
