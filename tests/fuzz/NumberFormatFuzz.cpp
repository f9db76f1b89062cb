// Fixed-point texts of exact quotients and of scaled values, and the rounding of a floating-point
// value to a 32-bit integer, checked against the arithmetic they stand for.
//
// Input: numerator, denominator (int64), decimals, width and separator bytes,
// then a long double for the rounding.
#include "FuzzTarget.h"
#include "NumberFormat.h"

#include <QString>

namespace {

__extension__ typedef __int128 Wide;

Wide power10(int n) {
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The scaled value a text stands for, the text checked for its form on the way.
Wide parseFixed(const QString &text, int decimals, int width, QChar point) {
    FUZZ_CHECK(text.size() >= width);
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    FUZZ_CHECK(i == 0 || text.size() == width); // padding only up to the width
    const bool negative = i < text.size() && text[i] == QLatin1Char('-');
    if (negative)
        ++i;
    const qsizetype firstDigit = i;
    Wide value = 0;
    int intDigits = 0, fracDigits = 0;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        if (text[i] == point && !inFraction && decimals > 0) {
            inFraction = true;
            continue;
        }
        FUZZ_CHECK(text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'));
        FUZZ_CHECK(!__builtin_mul_overflow(value, 10, &value));
        value += text[i].unicode() - '0';
        (inFraction ? fracDigits : intDigits)++;
    }
    FUZZ_CHECK(intDigits >= 1 && fracDigits == decimals && inFraction == (decimals > 0));
    FUZZ_CHECK(intDigits == 1 || text[firstDigit] != QLatin1Char('0')); // no leading zeros
    return negative ? -value : value;
}

void checkQuotient(int64_t numerator, int64_t denominator, int decimals, int width, QChar point) {
    const QString text = numfmt::fixedQuotient(numerator, denominator, decimals, width, point);
    const Wide shown = parseFixed(text, decimals, width, point);
    // |shown - n / d| <= 1/2 in units of the last decimal, a half going away from zero.
    Wide n = numerator * power10(decimals), d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Wide product;
    FUZZ_CHECK(!__builtin_mul_overflow(shown, d, &product));
    const Wide error = product - n; // shown * d - n
    const Wide twice = error * 2;
    FUZZ_CHECK(twice <= d && twice >= -d);
    if (twice == d || twice == -d)
        FUZZ_CHECK((shown > 0) == (n > 0) && shown != 0);
    if (shown == 0)
        FUZZ_CHECK(!text.contains(QLatin1Char('-')));
}

// A value already scaled reads as the quotient by the power of ten it is scaled by.
void checkScaled(int64_t scaled, int decimals, int width, QChar point) {
    const auto unit = static_cast<int64_t>(power10(decimals));
    FUZZ_CHECK(numfmt::fixedScaled(scaled, decimals, width, point) ==
               numfmt::fixedQuotient(scaled, unit, decimals, width, point));
}

void checkRounding(long double value) {
    int32_t out = 12345;
    const bool ok = numfmt::roundHalfEvenToInt32(value, out);
    // NaN, infinities and invalid encodings fail every comparison.
    const bool inRange = value >= -2147483648.5L && value < 2147483647.5L;
    FUZZ_CHECK(ok == inRange);
    if (!ok)
        return;
    const long double diff = static_cast<long double>(out) - value;
    FUZZ_CHECK(diff <= 0.5L && diff >= -0.5L);
    if (diff == 0.5L || diff == -0.5L)
        FUZZ_CHECK(out % 2 == 0);
}

} // namespace

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    const auto seed = [&](int64_t num, int64_t den, uint8_t decimals, uint8_t width, uint8_t point, long double v) {
        seeds.inputs.push_back(fuzzBytes(num) + fuzzBytes(den) + fuzzBytes(decimals) + fuzzBytes(width) +
                               fuzzBytes(point) + fuzzBytes(v));
    };
    seed(99999, 1000, 3, 5, 0, 10000.0L); // a time cell
    seed(99999, 2000, 3, 6, 1, 2.5L);     // 49.9995 shows as 50.000
    seed(-5, 1000, 2, 5, 0, -2.5L);       // -0.005 shows as -0.01
    seed(-4, 1000, 2, 5, 0, -0.5L);       // -0.004 shows as 0.00, without a sign
    seed(INT64_MIN, -1, 0, 0, 0, 2147483647.5L);
    seed(INT64_MAX, 7, 18, 30, 1, -2147483648.5L);
    seed(1, 3, 2, 5, 0, 0.5000000000000000001L);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const auto numerator = in.take<int64_t>();
    const auto denominator = in.take<int64_t>();
    const int decimals = in.take<uint8_t>() % 19;
    const int width = in.take<uint8_t>() % 48;
    const QChar point = (in.take<uint8_t>() & 1) ? QLatin1Char(',') : QLatin1Char('.');
    const auto value = in.take<long double>();
    if (denominator != 0)
        checkQuotient(numerator, denominator, decimals, width, point);
    checkScaled(numerator, decimals, width, point);
    checkRounding(value);
    return 0;
}
