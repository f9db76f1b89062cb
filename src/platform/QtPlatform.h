#pragma once

#include "Bell.h"
#include "Platform.h"

#include <QApplication>

#include <functional>

namespace platform {

// The desktop as Qt offers it.
class QtPlatform : public Platform {
  public:
    uint32_t tickCount() override;
    uint32_t keyTime(const QKeyEvent &event) override;
    std::unique_ptr<TimerBackend> createTimerBackend() override;
    void messageBox(QWidget *owner, const QString &text) override;
    void errorBox(QWidget *owner, const QString &text) override;
    bool question(QWidget *owner, const QString &text) override;
    QString inputBox(QWidget *owner, const QString &caption, const QString &prompt, const QString &initial) override;
    bool inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(QWidget *owner, const FileDialogOptions &options) override;
    QString saveFileName(QWidget *owner, const FileDialogOptions &options) override;
    void beep() override;
    void expectBeeps(bool beeps) override;
    bool openLink(const QString &target) override;
    bool terminating() const override { return terminating_; }

    // Asks the application to end: every modal loop returns and the main loop stops.
    void terminate();
    // SIGTERM, SIGINT and SIGHUP end the program through terminate().
    void handleTerminationSignals();

  private:
    static bool hasServerKeyTimes();

    const bool serverKeyTimes_ = hasServerKeyTimes(); // read once, after the display is open
    Bell bell_;
    bool terminating_ = false;
};

// The program's application object. An exception that an event handler lets out
// (a key, a click, a menu command, a timer tick) ends that handler only: it is
// shown in an error box with its text, captioned with the application title, and
// the program goes on. It never passes through Qt's own code.
class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int &argc, char **argv);
    // The desktop whose error box shows the exceptions; until there is one they
    // go to the standard error.
    void reportFailuresTo(Platform *platform) { reporter_ = platform; }
    bool notify(QObject *receiver, QEvent *event) override;

  private:
    void report(const QString &text);
    Platform *reporter_ = nullptr;
};

// Qt's name filter text for a "description|pattern|..." filter.
QString qtNameFilters(const QString &filter);

} // namespace platform
