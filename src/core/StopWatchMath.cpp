/*
 * Measures time as unsigned tick differences added to a base, freezes the reading on stop, and
 * formats a reading as hours, minutes, seconds and milliseconds.
 */
#include "StopWatchMath.h"

#include <QCoreApplication>

void StopWatchState::start(uint32_t now) {
    HeldElapsed = 0;
    BaseElapsed = 0;
    Counting = true;
    StartTick = now;
}

int32_t StopWatchState::elapsed(uint32_t now) const {
    if (!Counting)
        return HeldElapsed;
    return static_cast<int32_t>(now - StartTick + static_cast<uint32_t>(BaseElapsed));
}

int32_t StopWatchState::elapsedAt(uint32_t tick) const {
    // The signed difference tells earlier from later even across a wrap: StartTick 5 and tick
    // 0xFFFFFFFE give -7, so the start's reading is returned.
    if (Counting && static_cast<int32_t>(tick - StartTick) < 0)
        return elapsed(StartTick);
    return elapsed(tick);
}

void StopWatchState::stop(uint32_t now) {
    const int32_t e = elapsed(now);
    HeldElapsed = e;
    BaseElapsed = e;
    Counting = false;
}

QString elapsedText(int32_t ms) {
    const unsigned whole = static_cast<uint16_t>(ms / 1000);
    return QCoreApplication::translate("TStopWatch", "%1時間 %2分 %3秒%4")
        .arg(whole / 3600)
        .arg((whole / 60) % 60, 2)
        .arg(whole % 60, 2)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}
