#include "InputMethodHint.h"

#include <QCoreApplication>

namespace inputmethod {
namespace {

// Names that mean "no input method": nothing is missing then.
bool noInputMethod(const QString &name) {
    return name.isEmpty() || name == QLatin1String("none") || name == QLatin1String("compose") ||
           name == QLatin1String("simple") || name == QLatin1String("gtk-im-context-simple");
}

bool loadable(const Desktop &d, const QString &name) {
    return d.qtModules.contains(name, Qt::CaseInsensitive);
}

// Whether the module Qt uses can compose text. Without QT_IM_MODULE a Wayland
// session uses the compositor's text input, X11 the dead-key module; a named
// module that cannot be loaded leaves X11 with the dead-key module too.
bool qtComposes(const Desktop &d) {
    const QString named = d.qtModule.trimmed().toLower();
    const bool wayland = d.platform.startsWith(QLatin1String("wayland"));
    if (named.isEmpty() || named == QLatin1String("wayland"))
        return wayland;
    return named != QLatin1String("compose") && loadable(d, named);
}

} // namespace

QString desktopInputMethod(const Desktop &d) {
    QString name = d.qtModule.trimmed();
    if (name.isEmpty()) {
        const QString x = d.xModifiers.trimmed();
        const qsizetype at = x.indexOf(QLatin1String("@im="));
        if (at >= 0)
            name = x.mid(at + 4).section(QLatin1Char('@'), 0, 0).trimmed();
    }
    if (name.isEmpty())
        name = d.gtkModule.trimmed();
    return name.toLower();
}

QString hint(const Desktop &d) {
    const QString desktop = desktopInputMethod(d);
    if (noInputMethod(desktop) || loadable(d, desktop) || qtComposes(d))
        return QString();
    return QCoreApplication::translate(
               "InputMethodHint", "この環境のインプットメソッド（%1）は Qt 6 のアプリに日本語を渡せません。\n"
                                  "日本語で入力するには、fcitx5 と fcitx5-frontend-qt6、または ibus を入れてください。")
        .arg(desktop);
}

} // namespace inputmethod
