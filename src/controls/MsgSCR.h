#pragma once

#include "Timer.h"
#include "Window.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace platform {
class Platform;
}

// A marquee: a borderless panel across which a one-line message scrolls from
// right to left, two pixels per tick, starting again at the right edge once it
// has passed the left edge. The message is rendered once into an image; a tick
// only copies that image to the panel at the new position.
class TMsgSCR : public QWidget {
    Q_OBJECT
  public:
    TMsgSCR(platform::Platform &platform, QWidget *owner);
    ~TMsgSCR() override;

    QString Msg() const { return FMsg; }
    void setMsg(const QString &value);
    // Milliseconds per step; a negative value is refused with std::range_error.
    int Interval() const;
    void setInterval(int value);
    bool Show() const { return FShow; }
    void setShow(bool value);
    // The background: the parent's face colour until set.
    QColor Color() const;
    void setColor(const QColor &value);
    QColor fontColor() const { return controls::textColor(this); }
    void setFontColor(const QColor &color) { controls::setTextColor(this, color); }

    // What the panel holds, for tests and the curious.
    int32_t scrollX() const { return ScrollX; }
    int32_t imageWidth() const { return ImageWidth; }
    const QImage &msgBitmap() const { return MsgBitmap; }
    bool scrolling() const { return ScrollTimer && ScrollTimer->enabled(); }
    // The picture on the panel as last drawn.
    const QImage &shown() const { return screen_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Paint();
    void BuildImage();
    void StartScroll();
    void StopScroll();
    void ScrollStep();
    void FontChange();
    // Puts what was drawn on the panel onto the screen now, without a repaint.
    void flush();
    QImage newImage(int width, int height) const;
    // The panel's face follows the panel's size.
    void ensureScreen();
    // Follows the exposes of the window the panel is on.
    void watchWindow();

    platform::Platform &platform_;
    QString FMsg;
    QImage MsgBitmap;
    int32_t ScrollX = 0;
    int32_t ImageWidth = 0;
    bool FShow = false;
    std::unique_ptr<platform::TTimer> ScrollTimer;
    bool FParentColor = true;
    QColor FColor;

    // The panel's face: everything drawn on the panel is drawn here first.
    QImage screen_;
    bool flushing_ = false;
    bool painting_ = false;
    QPointer<QWindow> watched_;
};
