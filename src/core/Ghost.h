#pragma once

#include <cstdint>

// The ghost replays the best run on the main window's timer; these are the two
// pieces of arithmetic it needs.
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

} // namespace ghost
