#include "URLLabel.h"

#include "Platform.h"
#include "Resources.h"

#include <QEnterEvent>
#include <QMouseEvent>

TURLLabel::TURLLabel(platform::Platform &platform, QWidget *owner)
    : controls::TLabel(QString(), 0, 0, QString(), owner), platform_(platform) {
    // Every label loads the cursor afresh; the table keeps the latest one.
    platform_.setCursor(crHandPoint, LoadHandPointCursor());
    FHotColor = QColor(0, 255, 255);  // clAqua
    FPushedColor = QColor(255, 0, 0); // clRed
    FHotTrack = true;
    setCursor(crHandPoint);
}

void TURLLabel::setHotTrack(bool value) {
    if (value == FHotTrack)
        return;
    FHotTrack = value;
    update();
}

void TURLLabel::setHotColor(const QColor &value) {
    if (value == FHotColor)
        return;
    FHotColor = value;
    update();
}

void TURLLabel::setPushedColor(const QColor &value) {
    if (value == FPushedColor)
        return;
    FPushedColor = value;
    update();
}

void TURLLabel::setCursor(int number) {
    FCursor = number;
    QWidget::setCursor(platform_.cursor(number));
}

QColor TURLLabel::fontColor() const {
    return palette().color(QPalette::WindowText);
}

void TURLLabel::setFontColor(const QColor &color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TURLLabel::enterEvent(QEnterEvent *event) {
    controls::TLabel::enterEvent(event);
    // The number is looked up as the mouse arrives, so every label shows the
    // cursor the table holds now.
    QWidget::setCursor(platform_.cursor(FCursor));
    if (!over_) // not seen already while a button was held
        MouseEnter();
}

void TURLLabel::leaveEvent(QEvent *event) {
    controls::TLabel::leaveEvent(event);
    if (over_)
        MouseLeave();
}

void TURLLabel::mouseMoveEvent(QMouseEvent *event) {
    controls::TLabel::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton)
        return;
    const QPointF p = event->position();
    const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
    if (inside && !over_)
        MouseEnter();
    else if (!inside && over_)
        MouseLeave();
}

void TURLLabel::MouseEnter() {
    over_ = true;
    if (!FHotTrack)
        return;
    SavedColor = fontColor();
    setFontColor(FHotColor);
    update();
}

void TURLLabel::MouseLeave() {
    over_ = false;
    if (!FHotTrack)
        return;
    setFontColor(SavedColor);
    update();
}

void TURLLabel::mousePressEvent(QMouseEvent *event) {
    controls::TLabel::mousePressEvent(event);
    event->accept(); // the label keeps the mouse until the release
    MouseDown();
}

void TURLLabel::mouseReleaseEvent(QMouseEvent *event) {
    controls::TLabel::mouseReleaseEvent(event);
    event->accept();
    MouseUp(event->globalPosition().toPoint());
}

void TURLLabel::MouseDown() {
    if (FHotTrack) {
        setFontColor(FPushedColor);
        update();
    }
    if (Executable)
        platform_.openLink(text()); // a target that cannot be opened is not reported
}

void TURLLabel::MouseUp(const QPoint &cursorPos) {
    if (!FHotTrack)
        return;
    // Where the mouse is now decides, not where the button went down.
    const QPoint p = mapFromGlobal(cursorPos);
    const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
    setFontColor(inside ? FHotColor : SavedColor);
    update();
}
