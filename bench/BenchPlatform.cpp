/*
 * Ends a benchmark at its first error box, and gives it an empty working directory.
 */
#include "BenchPlatform.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

void BenchPlatform::errorBox(QWidget *, const QString &text) {
    std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    std::exit(1);
}

void enterOffscreenScratch() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so the directory lasts until the program exits.
    static QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fputs("no scratch directory\n", stderr);
        std::exit(1);
    }
}
