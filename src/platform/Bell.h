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
    // Whether rings are to come (the start sound's check mark): the sound
    // server is reached only then, a moment later, or at the first ring.
    void expect(bool rings);
    bool opening() const { return opener_.isActive(); } // the moment is still to come
    bool tried() const { return opened_; }              // the sound server was reached for

  private:
    void open();

    QTimer opener_;
    bool opened_ = false; // tried, whether or not a context came of it
    void *context_ = nullptr;
};

} // namespace platform
