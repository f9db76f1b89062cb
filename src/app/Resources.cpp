#include "Resources.h"

#include "HandCursor.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

// The resources live in a static library; naming them here keeps the linker
// from dropping them. (The macro must not be used inside a namespace.)
static void initResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(quib);
        return true;
    }();
    (void)done;
}

namespace {

QPixmap pictureFor(qreal devicePixelRatio, const QString &small, const QString &large) {
    initResources();
    return controls::pictureFor(devicePixelRatio, small, large);
}

} // namespace

QPixmap MainIcon(qreal devicePixelRatio) {
    return pictureFor(devicePixelRatio, QStringLiteral(":/quib/quib.png"), QStringLiteral(":/quib/icons/quib-64.png"));
}

QIcon ApplicationIcon() {
    initResources();
    QIcon icon(controls::readPng(QStringLiteral(":/quib/quib.png")));
    for (const int size : {64, 128, 256})
        icon.addPixmap(controls::readPng(QStringLiteral(":/quib/icons/quib-%1.png").arg(size)));
    return icon;
}

PictureStyle::PictureStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}

QIcon PictureStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const {
    if (which != SP_ToolBarHorizontalExtensionButton)
        return QProxyStyle::standardIcon(which, option, widget);
    const bool rightToLeft =
        option ? option->direction == Qt::RightToLeft : QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const QString name = rightToLeft
                             ? QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-rtl-%1.png")
                             : QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1.png");
    QIcon icon;
    for (const int size : {8, 16, 32})
        icon.addPixmap(controls::readPng(name.arg(size)));
    return icon;
}

void usePictureStyle() {
    // A proxy's name is empty: a style set by the desktop or a test is left alone.
    if (QApplication::style()->name() == QLatin1String("fusion"))
        QApplication::setStyle(new PictureStyle);
}
