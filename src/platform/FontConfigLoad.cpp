#include "FontConfigLoad.h"

#if QUIB_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace platform {

FontConfigLoad::FontConfigLoad() {
#if QUIB_HAVE_FONTCONFIG
    // Qt makes the same call when it builds its font database; fontconfig keeps
    // the configuration loaded here as the current one.
    loading_ = std::thread([] { FcInit(); });
#endif
}

FontConfigLoad::~FontConfigLoad() {
    wait();
}

void FontConfigLoad::wait() {
    if (loading_.joinable())
        loading_.join();
}

} // namespace platform
