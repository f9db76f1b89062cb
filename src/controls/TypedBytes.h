#pragma once

class QKeyEvent;

namespace controls {

// The bytes a key press types, as the window's character handler receives them:
// code page 932 bytes of the produced text, Enter as 13, Backspace 8, Escape 27.
// Keys that produce no character (modifiers, arrows, function keys, Tab,
// Delete) give nothing, and so does any chord with Alt or the logo key. Ctrl
// with a key gives a control character: Ctrl+A to Ctrl+Z 1 to 26, Ctrl+@ and
// Ctrl+[ \ ] ^ _ 0 and 27 to 31, Ctrl+Enter 10, Ctrl+Backspace 127, Ctrl+Space
// 32, Ctrl+Escape 27; other Ctrl chords give nothing. A character composed with
// AltGr types, even where AltGr arrives as Ctrl+Alt. A plain ASCII key
// allocates nothing.
struct TypedBytes {
    char bytes[8] = {};
    int count = 0;
};
TypedBytes typedBytes(const QKeyEvent *event);

} // namespace controls
