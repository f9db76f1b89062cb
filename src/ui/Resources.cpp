#include "Resources.h"

#include <QGuiApplication>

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

constexpr int HandPointHotX = 7;
constexpr int HandPointHotY = 1;

// Above 1, the picture drawn at twice the size is sharper than the small one
// enlarged; it is shown at the small one's size in device-independent pixels.
QPixmap pictureFor(qreal devicePixelRatio, const QString &small, const QString &large) {
    initResources();
    if (devicePixelRatio <= 1)
        return QPixmap(small);
    QPixmap pixmap(large);
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

} // namespace

QPixmap MainIcon(qreal devicePixelRatio) {
    return pictureFor(devicePixelRatio, QStringLiteral(":/quib/quib.png"), QStringLiteral(":/quib/icons/quib-64.png"));
}

QIcon ApplicationIcon(bool largerRenderings) {
    initResources();
    QIcon icon(QStringLiteral(":/quib/quib.png"));
    for (const int size : {64, 128, 256})
        if (size == 64 || largerRenderings)
            icon.addFile(QStringLiteral(":/quib/icons/quib-%1.png").arg(size));
    return icon;
}

QCursor LoadHandPointCursor() {
    // A cursor is shared by every screen; the densest one decides.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    const QPixmap hand =
        pictureFor(ratio, QStringLiteral(":/quib/handpoint.png"), QStringLiteral(":/quib/handpoint-2x.png"));
    // Qt's X11 plugin hands the picture and the hot spot to the server as they
    // are, in device pixels; the others take the hot spot in the picture's own
    // pixels and scale it with the picture.
    const int scale = QGuiApplication::platformName() == QLatin1String("xcb") ? qRound(hand.devicePixelRatio()) : 1;
    return QCursor(hand, HandPointHotX * scale, HandPointHotY * scale);
}
