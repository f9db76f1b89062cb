#pragma once

#include <QString>

#include <cstdint>

// The stopwatch's reading, kept apart from any clock so that the arithmetic can be
// driven with any counter values.
struct StopWatchState {
    uint32_t StartTick = 0;
    int32_t HeldElapsed = 0;
    int32_t BaseElapsed = 0;
    bool Counting = false;

    void start(uint32_t now);
    // Modulo 2^32, so a wrap of the counter during a measurement does no harm.
    int32_t elapsed(uint32_t now) const;
    // The reading a running watch had at `tick`, a moment that may have passed; a
    // moment before the start reads as the start itself.
    int32_t elapsedAt(uint32_t tick) const;
    void stop(uint32_t now);
};

// "%d時間 %2d分 %2d秒%3.3d" of a reading; whole seconds are held in 16 bits.
QString elapsedText(int32_t ms);
