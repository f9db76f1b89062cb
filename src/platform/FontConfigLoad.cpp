#include "FontConfigLoad.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#if QUIB_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace platform {
namespace {

FontConfigLoad *running = nullptr;

#if QUIB_HAVE_FONTCONFIG
void addAll(FcStrList *list, QStringList &out) {
    if (!list)
        return;
    while (const FcChar8 *path = FcStrListNext(list))
        out << QFile::decodeName(reinterpret_cast<const char *>(path));
    FcStrListDone(list);
}
#endif

} // namespace

FontConfigLoad::FontConfigLoad() {
#if QUIB_HAVE_FONTCONFIG
    // Qt makes the same call when it builds its font database; fontconfig keeps
    // the configuration loaded here as the current one.
    loading_ = std::thread([] { FcInit(); });
    running = this;
#endif
}

FontConfigLoad::~FontConfigLoad() {
    wait();
    if (running == this)
        running = nullptr;
}

void FontConfigLoad::wait() {
    if (loading_.joinable())
        loading_.join();
}

void waitForFontConfig() {
    if (running)
        running->wait();
}

QStringList fontSources() {
    QStringList sources;
#if QUIB_HAVE_FONTCONFIG
    waitForFontConfig();
    if (!FcInit())
        return sources;
    addAll(FcConfigGetConfigFiles(nullptr), sources);
    addAll(FcConfigGetFontDirs(nullptr), sources);
    // The player's own configuration counts once it is made, too; the font folders
    // are listed whether or not they exist.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString &own :
         {config + QStringLiteral("/fontconfig/fonts.conf"), config + QStringLiteral("/fontconfig/conf.d"),
          QDir::homePath() + QStringLiteral("/.fonts.conf")})
        if (!sources.contains(own))
            sources << own;
#endif
    return sources;
}

} // namespace platform
