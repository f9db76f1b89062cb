#include "Stopw.h"

#include "Platform.h"

#include <QLabel>

TStopWatch::TStopWatch(platform::Platform &platform, QObject *owner) : QObject(owner), platform_(platform) {
    setObjectName(QStringLiteral("StopWatch1"));
}

void TStopWatch::Start() {
    state_.HeldElapsed = 0;
    state_.BaseElapsed = 0;
    state_.Counting = true;
    state_.StartTick = platform_.tickCount(); // last, so nothing above is timed
}

int32_t TStopWatch::Elapsed() const {
    return state_.Counting ? state_.elapsed(platform_.tickCount()) : state_.HeldElapsed;
}

void TStopWatch::Stop() {
    state_.stop(state_.Counting ? platform_.tickCount() : 0);
    if (FDisplayLabel)
        FDisplayLabel->setText(ElapsedText());
}

QString TStopWatch::ElapsedText() const { return elapsedText(Elapsed()); }

void TStopWatch::setDisplayLabel(QLabel *label) {
    if (FDisplayLabel)
        disconnect(FDisplayLabel, &QObject::destroyed, this, nullptr);
    FDisplayLabel = label;
    if (label)
        connect(label, &QObject::destroyed, this, [this](QObject *removed) { Notification(removed); });
}

void TStopWatch::Notification(QObject *removed) {
    if (removed == FDisplayLabel)
        FDisplayLabel = nullptr;
}
