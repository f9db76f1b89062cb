#pragma once

#include <thread>

namespace platform {

// Loads the desktop's font configuration on a thread of its own while the
// application connects to the display: the configuration files are parsed once
// per process, and the first font the main window measures would otherwise wait
// for them. wait() before the first font is used; without fontconfig it does
// nothing.
class FontConfigLoad {
  public:
    FontConfigLoad();
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad &) = delete;
    FontConfigLoad &operator=(const FontConfigLoad &) = delete;
    void wait();

  private:
    std::thread loading_;
};

} // namespace platform
