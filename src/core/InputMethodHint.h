#pragma once

#include <QString>
#include <QStringList>

// Whether a player can type Japanese into a name prompt: a desktop may be set up
// with an input method that no Qt 6 module reaches (uim has none in Debian 12),
// and then the prompt silently takes only what the keyboard gives.
namespace inputmethod {

struct Desktop {
    QString qtModule;      // QT_IM_MODULE
    QString xModifiers;    // XMODIFIERS, "@im=NAME"
    QString gtkModule;     // GTK_IM_MODULE
    QString platform;      // the Qt platform: "xcb", "wayland", "offscreen", ...
    QStringList qtModules; // the input method modules Qt can load here, by their keys
};

// The input method the desktop is set up with: QT_IM_MODULE, else XMODIFIERS'
// "@im=" name, else GTK_IM_MODULE, in lower case; empty for none.
QString desktopInputMethod(const Desktop &d);

// What to install, said once in the name prompt's tooltip; empty when there is
// nothing to say. Something is said only when the desktop names an input method
// that no Qt module here reaches, and what Qt uses instead cannot compose text:
// its dead-key "compose" module, or no module at all.
QString hint(const Desktop &d);

} // namespace inputmethod
