#pragma once

#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>

// The pictures built into the program.

// The 32 x 32, 16-colour program icon; on a screen denser than 1 device pixel
// per pixel, its 64 x 64 rendering with a device pixel ratio of 2.
QPixmap MainIcon(qreal devicePixelRatio = 1);
// The program icon with its larger renderings, for windows, the task bar, task
// switchers and docks.
QIcon ApplicationIcon();

// Qt's Fusion style, with the menu bar's extension arrow read by the built-in PNG
// reader: Fusion's own read of it loads every image format plugin, and their
// libraries, into a program that shows only PNG pictures.
class PictureStyle : public QProxyStyle {
  public:
    PictureStyle();
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Puts PictureStyle in place of the application's style where that is Qt's own
// Fusion; any other style the desktop chose stays as it is.
void usePictureStyle();
