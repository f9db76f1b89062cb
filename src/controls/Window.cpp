/*
 * Builds labels and shapes for a window and adjusts the window itself: its position, background,
 * text colors and Escape key. The helpers share no state; each works on the widget it is handed,
 * and the labels and shapes belong to the given parent. Palette changes copy the widget's palette,
 * alter one role and set it back, so the other roles survive.
 */
#include "Window.h"

#include "Palette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

namespace controls {

void centerOnScreen(QWidget *window) {
    // Uses the size the window has now, so size it first: 400x300 in a 1920x1040 area at (0, 0)
    // goes to (959 - 200, 519 - 150) = (759, 369).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
}

TLabel *label(QWidget *parent, QAnyStringView name, int left, int top, const QString &caption) {
    return new TLabel(name.toString(), left, top, caption, parent);
}

TLabel *rightLabel(QWidget *parent, QAnyStringView name, int right, int top, const QString &caption) {
    auto *l = new TLabel(name.toString(), 0, top, caption, parent);
    l->setRightJustified(right);
    return l;
}

TShape *shape(QWidget *parent, QAnyStringView name, const QRect &geometry, const QColor &pen, const QColor &brush) {
    auto *s = new TShape(name.toString(), geometry, parent);
    s->setPenColor(pen);
    s->setBrushColor(brush);
    return s;
}

void useDesignFace(QWidget *window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, designPalette().color(QPalette::Window));
    window->setPalette(palette);
}

namespace {

// Sees the keys the window's controls leave to it, as its own key handler would.
class EscapeIgnored : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // Returning true keeps the key from the window's own handler; accepting it keeps Qt from
        // offering it to a parent widget.
        key->accept();
        return true;
    }
};

} // namespace

void ignoreEscape(QWidget *window) {
    // The window is the filter's parent, so the two are destroyed together.
    window->installEventFilter(new EscapeIgnored(window));
}

void setTextColor(QWidget *widget, const QColor &color, QPalette::ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    widget->setPalette(palette);
}

QColor textColor(const QWidget *widget, QPalette::ColorRole role) {
    return widget->palette().color(role);
}

} // namespace controls
