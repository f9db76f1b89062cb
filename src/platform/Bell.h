#pragma once

// The desktop's bell event sound, played without waiting; the toolkit beep where
// no sound theme or sound server can be reached.
namespace platform {

class Bell {
  public:
    Bell();
    ~Bell();
    Bell(const Bell &) = delete;
    Bell &operator=(const Bell &) = delete;
    void ring();

  private:
    void *context_ = nullptr;
};

} // namespace platform
