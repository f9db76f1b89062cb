#include "Fonts.h"

#include <QStringList>

namespace controls {
namespace {

QFont make(const QStringList &families, int pixelSize, bool bold, QFont::StyleHint hint) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

QFont uiFont(int pixelSize, bool bold) {
    static const QStringList families{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                      QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")};
    return make(families, pixelSize, bold, QFont::SansSerif);
}

QFont fixedFont(int pixelSize, bool bold) {
    static const QStringList families{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                                      QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")};
    return make(families, pixelSize, bold, QFont::Monospace);
}

} // namespace controls
