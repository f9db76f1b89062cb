#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures built into the program.

// The 32 x 32, 16-colour program icon; on a screen denser than 1 device pixel
// per pixel, its 64 x 64 rendering with a device pixel ratio of 2.
QPixmap MainIcon(qreal devicePixelRatio = 1);
// The program icon with its larger renderings, for windows and the task bar;
// with `largerRenderings` false only the 32 x 32 picture and its 64 x 64
// rendering, which a window's title bar shows at up to twice the density (the
// larger ones serve task switchers and docks).
QIcon ApplicationIcon(bool largerRenderings = true);
