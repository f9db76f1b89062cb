#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Platform;
class TimerBackend;

// A periodic timer with the rules the run is built on: setting a value it already
// has changes nothing; a new interval or enabling starts a new period from that
// moment; an interval of 0 never ticks; no period is shorter than the desktop's
// minimum.
class TTimer {
  public:
    static constexpr uint32_t MinimumPeriod = 10;

    explicit TTimer(Platform &platform);
    ~TTimer();
    TTimer(const TTimer &) = delete;
    TTimer &operator=(const TTimer &) = delete;

    uint32_t interval() const { return interval_; }
    void setInterval(uint32_t ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);

    std::function<void()> OnTimer;

  private:
    void update();

    std::unique_ptr<TimerBackend> backend_;
    uint32_t interval_ = 1000;
    bool enabled_ = false; // a new timer waits to be enabled
};

} // namespace platform
