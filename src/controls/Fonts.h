#pragma once

#include <QFont>

namespace controls {

// The faces the windows were laid out for first, then the free Japanese faces
// nearest to them.
QFont uiFont(int pixelSize, bool bold = false);    // proportional, "ＭＳ Ｐゴシック"
QFont fixedFont(int pixelSize, bool bold = false); // fixed pitch, "ＭＳ ゴシック"

} // namespace controls
