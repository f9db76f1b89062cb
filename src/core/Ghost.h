#pragma once

#include <cstdint>

// The ghost replays the best run on the main window's timer; this is the
// arithmetic it needs, and the form the settings file keeps its factor in.
namespace ghost {

// A timer interval from a value that a damaged record or setting may put outside
// 0 .. 2^31-1 ms: below 0 is 0 (the timer then never ticks), above is the top.
uint32_t clampInterval(long double ms);

// The interval before every letter after the first: trunc(lap x factor) + 1.
uint32_t laterInterval(int32_t lap, double factor);

// The factor after a finish: factor x best time / ghost total, both rounded to
// double. Unchanged while the ghost never reached Z (total < 1), and when the result
// could not be stored: not a finite number, or x 10000 not rounding into 32 bits.
double calibrated(double factor, int32_t bestTime, int32_t ghostTotal);

// The factor as the settings file keeps it: x 10000, rounded half to even; false
// when that does not fit in 32 bits.
bool storedFactor(double factor, int32_t &stored);
// The factor a stored value stands for.
double factorFromStored(int32_t stored);

} // namespace ghost
