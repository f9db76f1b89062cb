#include "Bell.h"

#include <QApplication>

#ifdef QUIB_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace platform {

namespace {
// Connecting to the sound server takes a millisecond or more; it waits until the
// first window is up, and is done long before a countdown can first ring.
constexpr int OpenDelay = 250;
} // namespace

Bell::Bell() {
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
    ca_context *c = nullptr;
    if (ca_context_create(&c) == CA_SUCCESS) {
        if (ca_context_open(c) == CA_SUCCESS)
            context_ = c;
        else
            ca_context_destroy(c);
    }
#endif
}

Bell::~Bell() {
#ifdef QUIB_HAVE_CANBERRA
    if (context_)
        ca_context_destroy(static_cast<ca_context *>(context_));
#endif
}

void Bell::ring() {
    open();
#ifdef QUIB_HAVE_CANBERRA
    // ca_context_play queues the sound and returns at once.
    if (context_ && ca_context_play(static_cast<ca_context *>(context_), 0, CA_PROP_EVENT_ID, "bell",
                                    CA_PROP_EVENT_DESCRIPTION, "Countdown", nullptr) == CA_SUCCESS)
        return;
#endif
    QApplication::beep();
}

} // namespace platform
