#pragma once

#include <QString>

#include <cstdint>

namespace numfmt {

// Fixed-point text of the exact quotient numerator / denominator with `decimals`
// decimals, a half at the last decimal rounded away from zero, padded on the left
// with spaces to `width` characters ("%5.3f" is width 5, decimals 3).
// 99999 / 2000 = 49.9995 gives "50.000", never "49.999". denominator must not be 0,
// decimals at most 18.
QString fixedQuotient(int64_t numerator, int64_t denominator, int decimals, int width, QChar decimalPoint);

// The same text for a value already scaled to `decimals` decimals (12345 with 3 is
// 12.345); decimals at most 18.
QString fixedScaled(int64_t scaled, int decimals, int width, QChar decimalPoint);

// Round to nearest with an exact half going to the even neighbour; false when the
// value is not finite or leaves the 32-bit range.
bool roundHalfEvenToInt32(long double value, int32_t &out);

} // namespace numfmt
