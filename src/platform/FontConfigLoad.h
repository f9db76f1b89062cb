#pragma once

#include <QStringList>

#include <thread>

namespace platform {

// Loads the desktop's font configuration on a thread of its own while the
// application connects to the display: the configuration files are parsed once
// per process, and the first font the main window measures would otherwise wait
// for them. waitForFontConfig() before the first font is used; without
// fontconfig it does nothing.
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

// Waits for the load under way, if one is.
void waitForFontConfig();

// The files and folders whose change can change which faces are found: the font
// configuration's files and every font folder it scans. Loads the configuration
// when it is not loaded yet; empty without fontconfig.
QStringList fontSources();

} // namespace platform
