#include "Button.h"

#include <QKeyEvent>

namespace controls {

TButton::TButton(const QString &name, const QRect &geometry, const QString &caption, QWidget *parent)
    : QPushButton(caption, parent) {
    setObjectName(name);
    setGeometry(geometry);
    setAutoDefault(false);
}

void TButton::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace controls
