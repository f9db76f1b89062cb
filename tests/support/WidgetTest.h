#pragma once

#include "FakePlatform.h"
#include "Main.h"
#include "TestFiles.h"

#include <QObject>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

// The main window's rows of letters when no run is on.
inline const QString Alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// What every widget test starts from: a fresh scratch directory as the current
// directory, a fake desktop with its clock at 0, and the game's state as at
// program start. A test class derives from it; an init() or cleanup() of its own
// calls these.
class WidgetTest : public QObject {
    Q_OBJECT
  protected slots:
    void init();
    // The main window first (its exit saves into the directory through the
    // desktop), then the desktop, then the directory.
    void cleanup();

  protected:
    // Every variable the game keeps for the whole process back as at program
    // start: the ranking, the record file dialog's working table, and the
    // pointers to the windows that are open (a new main window starts a new run).
    static void resetGame();

    // A run as the player plays it, keys going where the desktop sends them (to
    // whatever has the focus). showForm: the main window made, shown and active.
    void showForm();
    // Space: armed, Label2 says "タイムアタック".
    void arm();
    // Enter, then the three seconds to GO; `go` is GO's moment.
    void countdown();
    // Each key `gap` ms after the one before.
    void type(const QString &keys, uint32_t gap = 0);

    std::unique_ptr<ScratchDirectory> dir;
    std::unique_ptr<FakePlatform> fake;
    std::unique_ptr<TForm1> form; // for the tests that play on the main window
    uint32_t go = 0;              // the last countdown's GO, on the fake clock
};

// The untyped part of whileModal below.
bool whileModalWindow(const std::function<void()> &open, const std::function<bool(QWidget *)> &wanted,
                      const std::function<void(QWidget &)> &act);

// Runs `act` on the modal window of type W that `open` shows (`open` returns once
// that window has closed again), then closes the window with its close box if
// `act` left it open, so that a failed check cannot leave the test waiting. An
// exception from `act` leaves the window to whatever catches it. True when `act`
// ran.
template <class W>
[[nodiscard]] bool whileModal(const std::function<void()> &open, const std::function<void(W &)> &act) {
    return whileModalWindow(
        open, [](QWidget *w) { return qobject_cast<W *>(w) != nullptr; },
        [&act](QWidget &w) { act(static_cast<W &>(w)); });
}
