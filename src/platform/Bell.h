#pragma once

#include <QTimer>

#include <memory>

// The desktop's bell event sound, played without waiting; the toolkit beep where
// no sound theme or sound server can be reached.
namespace platform {

class Bell {
  public:
    // The sound library's name, loaded when the bell is first opened; tests name one that is missing.
    static const char *const Library;
    explicit Bell(const char *library = Library);
    ~Bell();
    Bell(const Bell &) = delete;
    Bell &operator=(const Bell &) = delete;
    void ring();
    // Whether rings are to come (the start sound's check mark): the sound
    // server is reached only then, a moment later, or at the first ring.
    void expect(bool rings);
    bool opening() const { return opener_.isActive(); } // the moment is still to come
    bool tried() const { return opened_; }              // the sound server was reached for
    bool sounding() const { return sound_ != nullptr; } // the bell sounds through the sound server

  private:
    void open();

    struct Sound;

    const char *library_;
    QTimer opener_;
    bool opened_ = false; // tried, whether or not a context came of it
    std::unique_ptr<Sound> sound_;
};

} // namespace platform
