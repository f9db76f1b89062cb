/*
 * Paints a bordered rectangle as two overlaid fills, and asks for a repaint only when a colour
 * really changes.
 */
#include "Shape.h"

#include <QPainter>

namespace controls {

TShape::TShape(const QString &name, const QRect &geometry, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
}

void TShape::setPenColor(const QColor &color) {
    if (pen_ != color) {
        pen_ = color;
        update();
    }
}

void TShape::setBrushColor(const QColor &color) {
    if (brush_ != color) {
        brush_ = color;
        update();
    }
}

void TShape::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.fillRect(rect(), pen_);
    // The inset leaves the border showing: 10 by 6 gets an 8 by 4 fill, 2 by 6 none.
    if (width() > 2 && height() > 2)
        p.fillRect(rect().adjusted(1, 1, -1, -1), brush_);
}

} // namespace controls
