#pragma once

#include "Language.h"

#include <functional>

class TForm1;

namespace platform {
class Platform;
}

// Starts the game on a desktop once the application object exists: the
// application's name, title, language, fonts, colours and icon, then the main window,
// shown, then the message loop until the game ends, and the main window's end,
// which saves the files. `play`, when given, runs in place of the message loop
// (the benchmarks drive the game from it) and gives the exit code.
int startQuib(platform::Platform &platform, const std::function<int(TForm1 &)> &play = {});
