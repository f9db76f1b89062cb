#pragma once

#include <QTimer>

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
    void open();

    QTimer opener_;
    bool opened_ = false; // tried, whether or not a context came of it
    void *context_ = nullptr;
};

} // namespace platform
