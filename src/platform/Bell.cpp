#include "Bell.h"

#include <QApplication>

#ifdef QUIB_HAVE_CANBERRA
#include <canberra.h>
#include <dlfcn.h>
#endif

namespace platform {

namespace {
// Connecting to the sound server takes a millisecond or more; it waits until the
// first window is up, and is done long before a countdown can first ring.
constexpr int OpenDelay = 250;

} // namespace

#ifdef QUIB_HAVE_CANBERRA
// libcanberra and its Vorbis, TDB and ltdl libraries are loaded only when the
// bell first needs them: linked, their relocations and pages came before the
// first window, for a player who may never turn the sound on.
struct Bell::Sound {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_play) play = nullptr;
    ca_context *context = nullptr;
};
#else
struct Bell::Sound {};
#endif

const char *const Bell::Library = "libcanberra.so.0";

Bell::Bell(const char *library) : library_(library) {
    opener_.setSingleShot(true);
    QObject::connect(&opener_, &QTimer::timeout, [this] { open(); });
}

void Bell::expect(bool rings) {
    // A player who keeps the sound off never loads the sound stack.
    if (!rings)
        opener_.stop();
    else if (!opened_ && !opener_.isActive())
        opener_.start(OpenDelay);
}

void Bell::open() {
    if (opened_)
        return;
    opened_ = true;
    opener_.stop();
#ifdef QUIB_HAVE_CANBERRA
    // Never unloaded: libcanberra's backends start threads of their own.
    void *handle = dlopen(library_, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    auto ca = std::make_unique<Sound>();
    ca->create = reinterpret_cast<decltype(ca->create)>(dlsym(handle, "ca_context_create"));
    ca->open = reinterpret_cast<decltype(ca->open)>(dlsym(handle, "ca_context_open"));
    ca->destroy = reinterpret_cast<decltype(ca->destroy)>(dlsym(handle, "ca_context_destroy"));
    ca->play = reinterpret_cast<decltype(ca->play)>(dlsym(handle, "ca_context_play"));
    if (!ca->create || !ca->open || !ca->destroy || !ca->play || ca->create(&ca->context) != CA_SUCCESS)
        return;
    if (ca->open(ca->context) != CA_SUCCESS) {
        ca->destroy(ca->context);
        return;
    }
    sound_ = std::move(ca);
#endif
}

Bell::~Bell() {
#ifdef QUIB_HAVE_CANBERRA
    if (sound_)
        sound_->destroy(sound_->context);
#endif
}

void Bell::ring() {
    open();
#ifdef QUIB_HAVE_CANBERRA
    // ca_context_play queues the sound and returns at once.
    if (sound_ && sound_->play(sound_->context, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Countdown",
                               nullptr) == CA_SUCCESS)
        return;
#endif
    QApplication::beep();
}

} // namespace platform
