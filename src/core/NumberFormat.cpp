#include "NumberFormat.h"

#include <cfenv>
#include <cmath>

namespace numfmt {

__extension__ typedef __int128 Wide; // room for any 64-bit numerator times a power of ten
__extension__ typedef unsigned __int128 UWide;

namespace {

// Decimal digits of a magnitude too wide for QString::number.
QString digits(UWide v) {
    char buffer[40];
    char *p = buffer + sizeof buffer;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    return QString::fromLatin1(p, buffer + sizeof buffer - p);
}

QString fixedText(bool negative, UWide magnitude, int decimals, int width, QChar decimalPoint) {
    UWide unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString text = digits(magnitude / unit);
    if (decimals > 0) {
        text += decimalPoint;
        text += digits(magnitude % unit).rightJustified(decimals, QLatin1Char('0'));
    }
    if (negative)
        text.prepend(QLatin1Char('-'));
    return text.rightJustified(width, QLatin1Char(' '));
}

} // namespace

QString fixedScaled(int64_t scaled, int decimals, int width, QChar decimalPoint) {
    const bool negative = scaled < 0;
    // unsigned so that the most negative value has a magnitude too
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    return fixedText(negative, magnitude, decimals, width, decimalPoint);
}

QString fixedQuotient(int64_t numerator, int64_t denominator, int decimals, int width, QChar decimalPoint) {
    Wide num = numerator;
    Wide den = denominator;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    for (int i = 0; i < decimals; ++i)
        num *= 10;
    const bool negative = num < 0;
    const Wide magnitude = negative ? -num : num;
    Wide q = magnitude / den;
    if ((magnitude % den) * 2 >= den)
        ++q;
    // The quotient can outgrow 64 bits (a large numerator over a small denominator).
    return fixedText(negative && q != 0, static_cast<UWide>(q), decimals, width, decimalPoint);
}

bool roundHalfEvenToInt32(long double value, int32_t &out) {
    if (!std::isfinite(value))
        return false;
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(value);
    std::fesetround(saved);
    if (r < -2147483648.0L || r > 2147483647.0L)
        return false;
    out = static_cast<int32_t>(r);
    return true;
}

} // namespace numfmt
