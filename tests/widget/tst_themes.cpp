// The windows under a dark desktop: started as the program starts them, they
// paint exactly as under the light default, with their black, red and blue texts
// on the light face.
#include "About.h"
#include "Controls.h"
#include "FakePlatform.h"
#include "Graph.h"
#include "InputDialog.h"
#include "Main.h"
#include "Mainte.h"
#include "Resources.h"
#include "StartQuib.h"
#include "TestFiles.h"
#include "WidgetTest.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <map>

class TestThemes : public WidgetTest {
    Q_OBJECT
  private slots:
    void cleanup();

    void windowsPaintTheSameUnderADarkDesktop_data();
    void windowsPaintTheSameUnderADarkDesktop();
    void designedTextsStandOnTheLightFace();
    void menuBarArrowIsFusionsOwn_data();
    void menuBarArrowIsFusionsOwn();
    void aStyleOtherThanFusionIsKept();

  private:
    std::map<QString, QImage> shots();
};

namespace {

QPalette darkPalette() {
    QPalette p(QColor(0x32, 0x32, 0x32), QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    p.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    p.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    p.setColor(QPalette::ToolTipBase, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::ToolTipText, QColor(0xf0, 0xf0, 0xf0));
    return p;
}

// A desktop style that brings its own dark colours and darkens the palette it is
// given, as some styles of a dark colour scheme do.
class DarkStyle : public QProxyStyle {
  public:
    DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QPalette standardPalette() const override { return darkPalette(); }
    void polish(QPalette &palette) override { palette = darkPalette(); }
    using QProxyStyle::polish;
};

enum class Desktop { Light, DarkStyle, DarkPalette, DarkClassPalettes };

// Sets the desktop's scheme as the platform's theme and style hand it to Qt.
void useDesktop(Desktop desktop) {
    QApplication::setPalette(QPalette()); // nothing set by a window or a test
    QToolTip::setPalette(QPalette());
    if (desktop == Desktop::DarkStyle)
        QApplication::setStyle(new DarkStyle);
    else
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (desktop == Desktop::DarkPalette) {
        QApplication::setPalette(darkPalette());
        QToolTip::setPalette(darkPalette());
    }
    if (desktop == Desktop::DarkClassPalettes)
        for (const char *cls : {"QLabel", "QAbstractButton", "QAbstractItemView", "QHeaderView", "QMenuBar", "QMenu",
                                "QLineEdit", "QListWidget"})
            QApplication::setPalette(darkPalette(), cls);
}

// What a modal window shows once it is open; it is closed again right after.
QImage grabWhileOpen(const std::function<void()> &open) {
    QImage shown;
    if (!whileModal<QDialog>(open, [&shown](QDialog &dialog) { shown = dialog.grab().toImage(); }))
        qWarning("no modal window opened"); // and the picture stays null, which the comparison reports
    return shown;
}

QColor at(const QImage &image, int x, int y) {
    return image.pixelColor(x, y);
}

// Pixels of this colour or close to it, as the edges of a glyph come out.
int pixelsOf(const QImage &image, const QColor &color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - color.red()) < 0x40 && std::abs(c.green() - color.green()) < 0x40 &&
                 std::abs(c.blue() - color.blue()) < 0x40;
        }
    return n;
}

const QColor Face(0xef, 0xef, 0xef);

} // namespace

Q_DECLARE_METATYPE(Desktop)

void TestThemes::cleanup() {
    WidgetTest::cleanup();
    useDesktop(Desktop::Light);
}

// Every window of the game as the program starts it, in one session.
std::map<QString, QImage> TestThemes::shots() {
    std::map<QString, QImage> taken;
    startQuib(*fake, [&](TForm1 &form) {
        taken[QStringLiteral("main window")] = form.grab().toImage();
        form.Button2->click(); // armed: Button1 enabled, Button2 and the grid disabled
        taken[QStringLiteral("main window armed")] = form.grab().toImage();
        taken[QStringLiteral("graph window")] = grabWhileOpen([&] { form.StringGrid1DblClick(); });
        taken[QStringLiteral("maintenance dialog")] = grabWhileOpen([&] { form.KS1Click(); });
        taken[QStringLiteral("about box")] = grabWhileOpen([&] { form.About1Click(); });
        platform::InputDialog input(&form, QStringLiteral("ランクイン"),
                                    QStringLiteral("1位です。名前を入力して下さい。(全角８文字まで)"), QString());
        taken[QStringLiteral("input dialog")] = input.grab().toImage();
        QLabel tip(QStringLiteral("右クリックでポップアップメニューが表示されます"));
        tip.setPalette(QToolTip::palette());
        tip.setAutoFillBackground(true);
        taken[QStringLiteral("tooltip colors")] = tip.grab().toImage();
        return 0;
    });
    return taken;
}

void TestThemes::windowsPaintTheSameUnderADarkDesktop_data() {
    QTest::addColumn<Desktop>("desktop");
    QTest::newRow("dark style") << Desktop::DarkStyle;
    QTest::newRow("dark desktop palette") << Desktop::DarkPalette;
    QTest::newRow("dark palettes of single classes") << Desktop::DarkClassPalettes;
}

void TestThemes::windowsPaintTheSameUnderADarkDesktop() {
    QFETCH(Desktop, desktop);
    useDesktop(Desktop::Light);
    const std::map<QString, QImage> light = shots();
    resetGame();
    useDesktop(desktop);
    // The desktop really is dark: a window that keeps its colours paints dark.
    QLabel plain;
    plain.setAutoFillBackground(true);
    plain.resize(20, 20);
    QVERIFY(qGray(plain.grab().toImage().pixel(10, 10)) < 0x40);
    const std::map<QString, QImage> dark = shots();

    QCOMPARE(dark.size(), light.size());
    for (const auto &[name, image] : light) {
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY2(dark.at(name) == image, qPrintable(name + QStringLiteral(" differs")));
    }
}

// Under the dark desktop, each designed text colour is really painted, on the face.
void TestThemes::designedTextsStandOnTheLightFace() {
    useDesktop(Desktop::DarkPalette);
    startQuib(*fake, [&](TForm1 &form) {
        const struct {
            QWidget *label;
            QColor text;
        } labels[] = {
            {form.Label1, Qt::black}, {form.Label2, Qt::red}, {form.Label3, Qt::blue}, {form.Label4, Qt::black}};
        for (const auto &l : labels) {
            const QImage image = l.label->grab().toImage();
            [&] {
                QCOMPARE(at(image, 0, 0), Face);
                QVERIFY2(pixelsOf(image, l.text) > 20, qPrintable(l.label->objectName()));
            }();
        }
        const QImage grid = form.StringGrid1->grab().toImage();
        [&] {
            QVERIFY(pixelsOf(grid, Qt::white) > 20000); // the cells' ground
            QVERIFY(pixelsOf(grid, Qt::black) > 500);
        }();

        QImage window, letter;
        const bool shown = whileModal<TGraphDisp>([&] { form.StringGrid1DblClick(); },
                                                  [&](TGraphDisp &graph) {
                                                      window = graph.grab().toImage();
                                                      letter = graph.LetterLabels[0]->grab().toImage();
                                                  });
        [&] {
            QVERIFY(shown);
            QVERIFY(!window.isNull());
            QCOMPARE(at(window, 490, 312), Face); // clMenu
            QCOMPARE(at(letter, 0, 0), Face);
            QVERIFY(pixelsOf(letter, Qt::black) > 10);
        }();
        return 0;
    });
}

void TestThemes::menuBarArrowIsFusionsOwn_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

// The arrow read without the image plugins is Fusion's own, picture for picture.
void TestThemes::menuBarArrowIsFusionsOwn() {
    QFETCH(Qt::LayoutDirection, direction);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    PictureStyle style;
    QStyleOption option;
    option.direction = direction;
    for (const QStyleOption *asked :
         {static_cast<const QStyleOption *>(&option), static_cast<const QStyleOption *>(nullptr)}) {
        if (!asked)
            QApplication::setLayoutDirection(direction);
        const QIcon own = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, asked);
        const QIcon fusions = fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, asked);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QVERIFY(!fusions.availableSizes().isEmpty());
        QCOMPARE(own.availableSizes(), fusions.availableSizes());
        for (const QSize &size : fusions.availableSizes())
            QVERIFY2(own.pixmap(size).toImage() == fusions.pixmap(size).toImage(),
                     qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }
    // Other pictures are the style's.
    QVERIFY(style.standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage() ==
            fusion->standardIcon(QStyle::SP_ArrowUp).pixmap(16).toImage());
}

// The game takes the place only of Qt's plain Fusion; a desktop's own style stays.
void TestThemes::aStyleOtherThanFusionIsKept() {
    useDesktop(Desktop::DarkStyle);
    QStyle *desktops = QApplication::style();
    usePictureStyle();
    QCOMPARE(QApplication::style(), desktops);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
    desktops = QApplication::style();
    usePictureStyle();
    QCOMPARE(QApplication::style(), desktops);
    useDesktop(Desktop::Light);
    usePictureStyle();
    QVERIFY(dynamic_cast<PictureStyle *>(QApplication::style()));
}

QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
