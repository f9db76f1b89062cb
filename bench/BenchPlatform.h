#pragma once

#include "QtPlatform.h"

// The real desktop (clock, timers) with its questions answered at once, so that a
// benchmark can play whole runs without a person.
class BenchPlatform : public platform::QtPlatform {
  public:
    void messageBox(QWidget *, const QString &) override {}
    void errorBox(QWidget *owner, const QString &text) override;
    QString inputBox(QWidget *, const QString &, const QString &, const QString &) override {
        return QStringLiteral("bench");
    }
    void beep() override {}
};

// Creates the application on the offscreen platform in a fresh scratch directory
// (so that no data file is read or left behind).
void enterOffscreenScratch();
