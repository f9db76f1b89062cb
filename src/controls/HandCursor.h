#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>

// "HANDPOINT": the pointing hand, its hot spot at the fingertip; drawn at twice
// the size when a screen is that dense.
QCursor LoadHandPointCursor();

namespace controls {

// A PNG picture read with Qt's built-in reader, without the image format plugins.
QPixmap readPng(const QString &path);

// Above 1, the picture drawn at twice the size is sharper than the small one
// enlarged; it is shown at the small one's size in device-independent pixels.
QPixmap pictureFor(qreal devicePixelRatio, const QString &small, const QString &large);

} // namespace controls
