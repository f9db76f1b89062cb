#include "Bell.h"

#include <QApplication>

#ifdef QUIB_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace platform {

Bell::Bell() {
#ifdef QUIB_HAVE_CANBERRA
    // Connected now, so that the first ring at a countdown costs no set-up.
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
#ifdef QUIB_HAVE_CANBERRA
    // ca_context_play queues the sound and returns at once.
    if (context_ && ca_context_play(static_cast<ca_context *>(context_), 0, CA_PROP_EVENT_ID, "bell",
                                    CA_PROP_EVENT_DESCRIPTION, "Countdown", nullptr) == CA_SUCCESS)
        return;
#endif
    QApplication::beep();
}

} // namespace platform
