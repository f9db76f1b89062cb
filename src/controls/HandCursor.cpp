#include "HandCursor.h"

#include <QGuiApplication>
#include <QImageReader>

// The pictures live in a static library; naming them here keeps the linker
// from dropping them. (The macro must not be used inside a namespace.)
static void initResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(controls);
        return true;
    }();
    (void)done;
}

namespace {

constexpr int HandPointHotX = 7;
constexpr int HandPointHotY = 1;

} // namespace

namespace controls {

QPixmap readPng(const QString &path) {
    // Asked without a format, or with detection on, Qt's reader loads every image
    // format plugin (and their libraries) to ask each whether it reads the file;
    // named and without detection, it reads only the plugins' descriptions.
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QPixmap pictureFor(qreal devicePixelRatio, const QString &small, const QString &large) {
    if (devicePixelRatio <= 1)
        return readPng(small);
    QPixmap pixmap = readPng(large);
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

} // namespace controls

QCursor LoadHandPointCursor() {
    initResources();
    // A cursor is shared by every screen; the densest one decides.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    const QPixmap hand =
        controls::pictureFor(ratio, QStringLiteral(":/quib/handpoint.png"), QStringLiteral(":/quib/handpoint-2x.png"));
    // Qt's X11 plugin hands the picture and the hot spot to the server as they
    // are, in device pixels; the others take the hot spot in the picture's own
    // pixels and scale it with the picture.
    const int scale = QGuiApplication::platformName() == QLatin1String("xcb") ? qRound(hand.devicePixelRatio()) : 1;
    return QCursor(hand, HandPointHotX * scale, HandPointHotY * scale);
}
