#include "Resources.h"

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

} // namespace

QPixmap MainIcon() {
    initResources();
    return QPixmap(QStringLiteral(":/quib/quib.png"));
}

QIcon ApplicationIcon() {
    initResources();
    QIcon icon(QStringLiteral(":/quib/quib.png"));
    for (const int size : {64, 128, 256})
        icon.addFile(QStringLiteral(":/quib/icons/quib-%1.png").arg(size));
    return icon;
}

QCursor LoadHandPointCursor() {
    initResources();
    return QCursor(QPixmap(QStringLiteral(":/quib/handpoint.png")), HandPointHotX, HandPointHotY);
}
