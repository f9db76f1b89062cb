#include "TypedBytes.h"

#include "ShiftJis.h"

#include <QKeyEvent>

#include <algorithm>

namespace controls {
namespace {

// The character Ctrl with a key gives, as a terminal or the desktop's own text
// fields give it; -1 for a chord that types nothing.
int controlByte(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return '\n';
    case Qt::Key_Backspace:
        return 0x7f;
    case Qt::Key_Escape:
        return 0x1b;
    case Qt::Key_Space:
        return ' ';
    default:
        break;
    }
    // @, A to Z, [, \, ], ^ and _ lose their bit 64: Ctrl+A is 1, Ctrl+Z 26, Ctrl+[ 27.
    if (key >= Qt::Key_At && key <= Qt::Key_Underscore)
        return key - Qt::Key_At;
    return -1;
}

} // namespace

TypedBytes typedBytes(const QKeyEvent *event) {
    TypedBytes out;
    auto one = [&out](char c) {
        out.bytes[0] = c;
        out.count = 1;
        return out;
    };
    const QString text = event->text(); // shared with the event, not copied
    const Qt::KeyboardModifiers held = event->modifiers();
    const bool ctrl = held.testFlag(Qt::ControlModifier);
    const bool alt = held.testFlag(Qt::AltModifier);
    // AltGr reaches some desktops as Ctrl+Alt; a printable character with both
    // held is a composed one and types as it is.
    const bool composed =
        ctrl && alt && !text.isEmpty() && text.front().unicode() >= 0x20 && text.front() != QChar(0x7f);
    if (!composed) {
        // A chord with Alt or the logo key is the desktop's, never typing.
        if (alt || held.testFlag(Qt::MetaModifier))
            return out;
        if (ctrl) {
            const int c = controlByte(event->key());
            return c < 0 ? out : one(static_cast<char>(c));
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return one('\r');
    case Qt::Key_Backspace:
        return one('\b');
    case Qt::Key_Escape:
        return one('\x1b');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return out;
    default:
        break;
    }
    if (text.isEmpty() || text.front() == QChar(0x7f))
        return out;
    if (text.size() == 1 && text.front().unicode() < 0x80)
        return one(static_cast<char>(text.front().unicode()));
    const QByteArray encoded = sjis::encode(text);
    out.count = static_cast<int>(std::min<qsizetype>(encoded.size(), sizeof out.bytes));
    std::copy_n(encoded.constData(), out.count, out.bytes);
    return out;
}

} // namespace controls
