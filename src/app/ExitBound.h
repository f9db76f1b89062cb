#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

// How long the whole exit may take, boxes that wait for the player aside: the
// saves, the history's writes, everything the window's thread and its helpers do
// once the window has gone. It covers the wait for another game's lock (5 s) and
// for the history's queue (3 s).
extern int ExitBoundMs;

// The exit's bound. Once started, a thread of its own waits out the bound; when
// the exit has not ended by then, it writes on stderr the files whose saves were
// under way or still to come, and ends the process at once: a sync that takes
// seconds, or never returns, can neither keep a logout waiting nor leave a
// process with no window behind.
class ExitBound {
  public:
    ExitBound() = default;
    ExitBound(const ExitBound &) = delete;
    ExitBound &operator=(const ExitBound &) = delete;
    ~ExitBound(); // the exit has ended in time

    void start(int ms);
    // A file whose save is to come or under way, named in the note at the bound
    // until done() is told of it.
    void pending(const QString &file);
    void done(const QString &file);

    // While a box waits for the player, the time does not count.
    class Pause {
      public:
        explicit Pause(ExitBound &bound);
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

      private:
        ExitBound &bound_;
    };

  private:
    void watch();
    void compose(); // the note, made before it is needed: the bound only writes it

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    int ms_ = 0;
    bool paused_ = false;
    bool ended_ = false;
    QStringList pending_;
    QByteArray note_;
};
