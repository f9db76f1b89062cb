// The victim of the kill test: saves the data file and the settings file in the
// current directory over and over, alternating two contents, until it is killed.
// It writes "ready" to stdout once both files exist whole.
#include "SaveLoop.h"

#include <cstdio>
#include <unistd.h>

int main() {
    bool ready = false;
    for (unsigned n = 0;; ++n) {
        const int which = static_cast<int>(n % 2);
        if (!saveDataFile(DataFileName, saveloop::table(which), false).status.ok ||
            !saveSettings(SettingsFileName, saveloop::settings(which)).status.ok) {
            std::fputs("save failed\n", stderr);
            return 1;
        }
        if (!ready) {
            if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
                return 1;
            ready = true;
        }
    }
}
