#include "Platform.h"

#include <stdexcept>

namespace platform {
namespace {
Platform *installed = nullptr;
} // namespace

Platform &current() {
    if (!installed)
        throw std::logic_error("no platform installed");
    return *installed;
}

void install(Platform *platform) { installed = platform; }

} // namespace platform
