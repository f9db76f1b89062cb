/*
 * Turns the backend's ticks into OnTimer calls, and restarts or stops the backend through update()
 * whenever the interval or the enabled state really changes.
 */
#include "Timer.h"

#include "Platform.h"

#include <algorithm>

namespace platform {

TTimer::TTimer(Platform &platform) : backend_(platform.createTimerBackend()) {
    backend_->fire = [this] {
        if (enabled_ && interval_ != 0 && OnTimer)
            OnTimer();
    };
}

TTimer::~TTimer() { backend_->stop(); }

void TTimer::setInterval(uint32_t ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    update();
}

void TTimer::setEnabled(bool on) {
    if (on == enabled_)
        return;
    enabled_ = on;
    update();
}

void TTimer::update() {
    backend_->stop();
    // An interval of 3 runs at 10 ms, while 0 leaves the backend stopped.
    if (enabled_ && interval_ != 0)
        backend_->start(std::max(interval_, MinimumPeriod));
}

} // namespace platform
