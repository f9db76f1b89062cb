#include "Module.h"
#include "OnlineWindow.h"

namespace {

online::Module *create(online::Host &host) {
    return new online::NetworkSide(host);
}

constexpr online::Entry entry{online::BoundaryVersion, QUIB_ONLINE_BUILD, &create};

} // namespace

extern "C" __attribute__((visibility("default"))) const online::Entry *quib_online_entry() {
    return &entry;
}
