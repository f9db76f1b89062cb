#pragma once

#include <QPalette>

namespace controls {

// The colours every window is drawn in, whatever the desktop's own scheme: the
// light grey face (clBtnFace, also the menu colour clMenu) under black window
// text, white cells, and the usual shades for frames, disabled text and the
// selection. The windows set black, red and blue texts on that face, which a dark
// scheme would make unreadable.
QPalette designPalette();
// Makes designPalette() the application's palette, for tooltips too, so that no
// desktop palette or style's standard palette reaches a window.
void useDesignPalette();

} // namespace controls
