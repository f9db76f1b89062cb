/*
 * Feeds tabled desktop settings to inputmethod::hint() and checks whether a hint comes back. Each
 * row becomes a Desktop, and the test expects either an empty text or one that names the input
 * method Qt cannot reach. Two module lists let the same fcitx settings run with and without a
 * matching Qt module.
 */
#include "InputMethodHint.h"

#include <gtest/gtest.h>

namespace {

struct HintCase {
    const char *what;
    const char *qtModule;
    const char *xModifiers;
    const char *gtkModule;
    const char *platform;
    QStringList qtModules;
    const char *missing; // the input method the hint names; empty: no hint
};

// gtest finds this by argument-dependent lookup, so it has to stay in HintCase's namespace.
void PrintTo(const HintCase &c, std::ostream *os) {
    *os << c.what;
}

class InputMethodHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(InputMethodHint, SpeaksOnlyWhenTheDesktopsInputMethodIsOutOfQtsReach) {
    const HintCase &c = GetParam();
    // Filled by position: the first four values are all QString, so swapping two would still
    // compile and test the wrong setting.
    const inputmethod::Desktop d{QString::fromLatin1(c.qtModule), QString::fromLatin1(c.xModifiers),
                                 QString::fromLatin1(c.gtkModule), QString::fromLatin1(c.platform), c.qtModules};
    const QString hint = inputmethod::hint(d);
    if (*c.missing == '\0') {
        EXPECT_TRUE(hint.isEmpty()) << hint.toStdString();
        return;
    }
    // The full-width brackets pin down the named method. A hint must also contain
    // fcitx5-frontend-qt6, so a bare search for "fcitx" would succeed even if the hint named uim.
    EXPECT_TRUE(hint.contains(QStringLiteral("（%1）").arg(QLatin1String(c.missing)))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QLatin1String("fcitx5-frontend-qt6")) && hint.contains(QLatin1String("ibus")));
}

const QStringList Stock{QStringLiteral("compose"), QStringLiteral("ibus")}; // what qt6-base brings
const QStringList WithFcitx{QStringLiteral("compose"), QStringLiteral("ibus"), QStringLiteral("fcitx"),
                            QStringLiteral("fcitx5")};

// A method named for Qt decides: with ibus there, uim for X and GTK brings no hint. With nothing
// named for Qt, X and GTK count on xcb but not on wayland. GTK's "xim" names no method itself, so
// that row expects kinput2 from "@im=".
INSTANTIATE_TEST_SUITE_P(
    Desktops, InputMethodHint,
    ::testing::Values(HintCase{"no input method set up", "", "", "", "xcb", Stock, ""},
                      HintCase{"uim named for Qt", "uim", "@im=uim", "uim", "xcb", Stock, "uim"},
                      HintCase{"uim through X and GTK only", "", "@im=uim", "uim", "xcb", Stock, "uim"},
                      HintCase{"uim through GTK only", "", "", "uim", "xcb", Stock, "uim"},
                      HintCase{"the name in another case", "UIM", "", "", "xcb", Stock, "uim"},
                      HintCase{"an XIM server Qt 6 has no module for", "", "@im=kinput2", "xim", "xcb", Stock,
                               "kinput2"},
                      HintCase{"ibus, set up as im-config does", "ibus", "@im=ibus", "ibus", "xcb", Stock, ""},
                      HintCase{"fcitx with its Qt 6 frontend", "fcitx", "@im=fcitx", "fcitx", "xcb", WithFcitx, ""},
                      HintCase{"fcitx without its Qt 6 frontend", "fcitx", "@im=fcitx", "fcitx", "xcb", Stock, "fcitx"},
                      HintCase{"ibus reachable though Qt is not told", "", "@im=ibus", "ibus", "xcb", Stock, ""},
                      HintCase{"uim for GTK, ibus for Qt", "ibus", "@im=uim", "uim", "xcb", Stock, ""},
                      HintCase{"no input method, said outright", "none", "@im=none", "", "xcb", Stock, ""},
                      HintCase{"GTK's own simple one", "", "", "gtk-im-context-simple", "xcb", Stock, ""},
                      HintCase{"Wayland: the compositor's text input", "", "@im=uim", "uim", "wayland", Stock, ""},
                      HintCase{"Wayland with uim named for Qt", "uim", "@im=uim", "uim", "wayland", Stock, "uim"},
                      HintCase{"the dead-key module named for Qt", "compose", "@im=uim", "uim", "xcb", Stock, ""}));

} // namespace
