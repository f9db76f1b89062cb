// The victim of the kill test: saves the data file and the settings file in the
// current directory over and over, alternating two contents, until it is killed.
// It writes "ready" to stdout as it starts.
#include "SaveLoop.h"

#include <cstdio>
#include <unistd.h>

int main() {
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        return 1;
    for (unsigned n = 0;; ++n) {
        const int which = static_cast<int>(n % 2);
        if (!saveDataFile(DataFileName, saveloop::table(which), false).status.ok ||
            !saveSettings(SettingsFileName, saveloop::settings(which)).status.ok) {
            std::fputs("save failed\n", stderr);
            return 1;
        }
    }
}
