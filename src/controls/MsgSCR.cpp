#include "MsgSCR.h"

#include "Platform.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QExposeEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace {

const QString DefaultCredit = QStringLiteral("TMsgSCR - the Quib developers' scrolling message panel");

constexpr int DefaultWidth = 185;
constexpr int DefaultHeight = 41;

// The font's size in whole points, rounded half up: the size the panel's metrics
// are reckoned in.
int sizeInPoints(const QFont &font, int dpi) {
    if (font.pixelSize() > 0)
        return (font.pixelSize() * 72 + dpi / 2) / dpi;
    return std::max(0, qRound(font.pointSizeF()));
}

// To assistive technology the marquee is its message, read whole and still.
class AccessibleMarquee : public QAccessibleWidget {
  public:
    explicit AccessibleMarquee(TMsgSCR *panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto *panel = static_cast<const TMsgSCR *>(widget());
        if (t == QAccessible::Name || t == QAccessible::Value)
            return panel->accessibleName().isEmpty() ? panel->Msg() : panel->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *marqueeFactory(const QString &, QObject *object) {
    if (auto *panel = qobject_cast<TMsgSCR *>(object))
        return new AccessibleMarquee(panel);
    return nullptr;
}

} // namespace

TMsgSCR::TMsgSCR(platform::Platform &platform, QWidget *owner) : QWidget(owner), platform_(platform) {
    static const bool factory = (QAccessible::installFactory(marqueeFactory), true);
    Q_UNUSED(factory);
    resize(DefaultWidth, DefaultHeight);
    setMsg(DefaultCredit);
    ScrollTimer = std::make_unique<platform::TTimer>(platform_);
    ScrollTimer->setInterval(100);
    ScrollTimer->OnTimer = [this] { ScrollStep(); };
    FShow = false;
    // A change in the installed fonts may change how the message looks.
    connect(qApp, &QGuiApplication::fontDatabaseChanged, this, &TMsgSCR::FontChange);
}

TMsgSCR::~TMsgSCR() = default;

void TMsgSCR::setMsg(const QString &value) {
    FMsg = value;
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    BuildImage();
    // A running scroll goes on at the same place with the new image; a still
    // panel shows the new caption.
    if (!scrolling())
        update();
}

int TMsgSCR::Interval() const {
    return static_cast<int>(ScrollTimer->interval());
}

void TMsgSCR::setInterval(int value) {
    if (value < 0)
        throw std::range_error("Range check error");
    ScrollTimer->setInterval(static_cast<uint32_t>(value));
}

void TMsgSCR::setShow(bool value) {
    FShow = value;
    // Setting true again restarts the message from the right edge.
    if (value)
        StartScroll();
    else
        StopScroll();
}

QColor TMsgSCR::Color() const {
    if (!FParentColor)
        return FColor;
    const QWidget *parent = parentWidget();
    return (parent ? parent->palette() : QApplication::palette()).color(QPalette::Window);
}

void TMsgSCR::setColor(const QColor &value) {
    FParentColor = false;
    if (value == FColor)
        return;
    FColor = value;
    update();
}

QImage TMsgSCR::newImage(int width, int height) const {
    const qreal ratio = devicePixelRatioF();
    QImage image(QSize(width, height) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

void TMsgSCR::BuildImage() {
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(FMsg);
    ImageWidth = std::max(textWidth, width()) + sizeInPoints(font(), logicalDpiY()) / 2;
    MsgBitmap = newImage(ImageWidth, height());
    MsgBitmap.fill(Color());
    QPainter p(&MsgBitmap);
    p.setFont(font());
    p.setPen(fontColor());
    const int top = (height() - metrics.height()) / 2;
    p.drawText(QPoint(0, top + metrics.ascent()), FMsg);
}

void TMsgSCR::StartScroll() {
    ensureScreen();
    screen_.fill(Color());
    ScrollX = width();
    ScrollTimer->setEnabled(true);
    flush();
}

void TMsgSCR::StopScroll() {
    ScrollTimer->setEnabled(false);
}

void TMsgSCR::ScrollStep() {
    ScrollX -= 2;
    if (ScrollX + ImageWidth <= 0)
        ScrollX = width();
    // Only the image is copied: its background-coloured right end covers what
    // the previous frame leaves behind.
    ensureScreen();
    QPainter p(&screen_);
    p.drawImage(ScrollX, 0, MsgBitmap);
    p.end();
    flush();
}

void TMsgSCR::Paint() {
    ensureScreen();
    {
        QPainter p(&screen_);
        p.fillRect(rect(), Color());
        p.setFont(font());
        p.setPen(fontColor());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FMsg);
    }
    // While scrolling, a repaint renders the message afresh from the current
    // font, colour and size, and starts it again at the right edge.
    if (parentWidget() && scrolling()) {
        StopScroll();
        BuildImage();
        StartScroll();
    }
}

void TMsgSCR::FontChange() {
    painting_ = true; // one flush for the whole repaint
    Paint();
    painting_ = false;
    flush();
}

void TMsgSCR::flush() {
    if (painting_ || !isVisible())
        return;
    flushing_ = true;
    repaint();
    flushing_ = false;
}

void TMsgSCR::paintEvent(QPaintEvent *) {
    // Qt paints only here: a paint that is not one of our own flushes is a real
    // repaint of the panel.
    painting_ = true;
    if (!flushing_)
        Paint();
    painting_ = false;
    ensureScreen();
    QPainter p(this);
    p.drawImage(0, 0, screen_);
}

void TMsgSCR::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    watchWindow();
}

void TMsgSCR::watchWindow() {
    QWindow *w = window()->windowHandle();
    if (w == watched_)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = w;
    if (w)
        w->installEventFilter(this);
}

bool TMsgSCR::eventFilter(QObject *watched, QEvent *event) {
    // A window that was covered and is uncovered again is put back on the screen
    // from Qt's own copy, without a repaint of the panel. Where the desktop
    // reports the uncovering with an expose of the window's part (X11 without a
    // compositor), the panel repaints as if it had been covered itself.
    if (watched == watched_ && event->type() == QEvent::Expose && isVisible()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QRegion exposed = static_cast<QExposeEvent *>(event)->region();
        QT_WARNING_POP
        if (exposed.intersects(QRect(mapTo(window(), QPoint(0, 0)), size())))
            update();
    }
    return false;
}

void TMsgSCR::ensureScreen() {
    if (screen_.deviceIndependentSize().toSize() == size() && screen_.devicePixelRatio() == devicePixelRatioF())
        return;
    screen_ = newImage(width(), height());
    screen_.fill(Color());
}
