/*
 * Decides where the keyboard focus rests when a control is disabled or a window becomes active.
 * The two rules work together: setControlEnabled parks the focus on the window, and at the next
 * activation the event filter treats that as no focus and looks for the first usable control in
 * the given order.
 */
#include "Focus.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace controls {

void setControlEnabled(QWidget *control, bool enabled) {
    if (!enabled) {
        QWidget *window = control->window();
        QWidget *focus = window->focusWidget();
        if (focus && (focus == control || control->isAncestorOf(focus)))
            window->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(enabled);
}

namespace {

class ActivationFocus : public QObject {
  public:
    ActivationFocus(QWidget *window, QList<QWidget *> order) : QObject(window), window_(window) {
        for (QWidget *w : order)
            order_.append(w);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate) {
            QWidget *focus = window_->focusWidget();
            // Focus on the window itself counts as none, which is the state setControlEnabled
            // leaves behind.
            if (!focus || focus == window_ || !focus->isEnabled() || !focus->isVisible()) {
                QWidget *first = nullptr;
                // The first match wins: with the first control disabled and the second hidden, the
                // third gets the focus.
                for (const QPointer<QWidget> &w : order_)
                    if (w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                        first = w;
                        break;
                    }
                if (first)
                    first->setFocus(Qt::ActiveWindowFocusReason);
                else
                    window_->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
        return false;
    }

  private:
    QWidget *window_;
    QList<QPointer<QWidget>> order_;
};

} // namespace

void applyActivationFocusRule(QWidget *window, QList<QWidget *> tabOrder) {
    window->installEventFilter(new ActivationFocus(window, std::move(tabOrder)));
}

} // namespace controls
