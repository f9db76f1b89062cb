#include "Resources.h"

#include "HandCursor.h"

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

QIcon ApplicationIcon(bool largerRenderings) {
    initResources();
    QIcon icon(QStringLiteral(":/quib/quib.png"));
    for (const int size : {64, 128, 256})
        if (size == 64 || largerRenderings)
            icon.addFile(QStringLiteral(":/quib/icons/quib-%1.png").arg(size));
    return icon;
}
