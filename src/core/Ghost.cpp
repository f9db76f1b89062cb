#include "Ghost.h"

#include "NumberFormat.h"

#include <cmath>

namespace ghost {

uint32_t clampInterval(long double ms) {
    if (!(ms > 0)) // NaN included
        return 0;
    if (ms >= 2147483647.0L)
        return 2147483647u;
    return static_cast<uint32_t>(ms);
}

uint32_t laterInterval(int32_t lap, double factor) {
    const long double product = static_cast<long double>(lap) * static_cast<long double>(factor);
    return clampInterval(std::trunc(product) + 1.0L);
}

double calibrated(double factor, int32_t bestTime, int32_t ghostTotal) {
    if (ghostTotal < 1)
        return factor;
    const double ratio = static_cast<double>(static_cast<long double>(bestTime) / static_cast<long double>(ghostTotal));
    const double result = static_cast<double>(static_cast<long double>(factor) * static_cast<long double>(ratio));
    // The settings file keeps the factor x 10000 as a 32-bit number; a factor it
    // cannot keep would cost the session its settings at exit.
    int32_t stored = 0;
    return storedFactor(result, stored) ? result : factor;
}

bool storedFactor(double factor, int32_t &stored) {
    return numfmt::roundHalfEvenToInt32(static_cast<long double>(factor) * 10000.0L, stored);
}

double factorFromStored(int32_t stored) {
    return static_cast<double>(static_cast<long double>(stored) * 0.0001L);
}

} // namespace ghost
