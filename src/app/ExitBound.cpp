/*
 * Runs a countdown on a thread of its own that ends the process when the time is used up, unless
 * the destructor stops it first. The public calls and Pause change the shared state under mutex_;
 * changed_ wakes the watcher when ended_ or paused_ is set or cleared.
 */
#include "ExitBound.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

int ExitBoundMs = 10000;

ExitBound::~ExitBound() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ExitBound::start(int ms) {
    // A second start leaves the first countdown and its length in force.
    if (thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ms_ = ms;
        // Composed before the thread exists, so there is a note even if no file is ever named.
        compose();
    }
    thread_ = std::thread(&ExitBound::watch, this);
}

void ExitBound::pending(const QString &file) {
    const std::lock_guard lock(mutex_);
    if (!pending_.contains(file))
        pending_ << file;
    compose();
}

void ExitBound::done(const QString &file) {
    const std::lock_guard lock(mutex_);
    pending_.removeAll(file);
    compose();
}

void ExitBound::compose() {
    // Whole seconds, rounded down: 10000 gives 10, 2500 gives 2.
    QString note = QStringLiteral("quib: ") +
                   QCoreApplication::translate("ExitBound", "終了の処理が%1秒で終わらないため、待たずに終了します。")
                       .arg(ms_ / 1000);
    if (!pending_.isEmpty())
        note += QLatin1Char('\n') +
                QCoreApplication::translate("ExitBound", "保存がディスクに届いたことを確かめられなかったファイル：") +
                QStringLiteral("\n  ") + pending_.join(QStringLiteral("\n  "));
    note_ = (note + QLatin1Char('\n')).toLocal8Bit();
}

void ExitBound::watch() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    auto left = std::chrono::milliseconds(ms_);
    for (;;) {
        if (paused_) {
            changed_.wait(lock, [&] { return ended_ || !paused_; });
        } else {
            const Clock::time_point from = Clock::now();
            // False only when the time ran out with neither flag set.
            const bool woken = changed_.wait_for(lock, left, [&] { return ended_ || paused_; });
            if (!woken)
                break;
            // Only time spent in this branch is taken off: a pause after 4000 of 10000 ms leaves
            // 6000 when it ends.
            left -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
        }
        if (ended_)
            return;
    }
    // Only what was composed under the lock is written: nothing here may wait.
    for (qsizetype at = 0; at < note_.size();) {
        const ssize_t n = ::write(STDERR_FILENO, note_.constData() + at, static_cast<size_t>(note_.size() - at));
        // A write may take only part of the note, hence the loop; on an error the rest is dropped,
        // as the exit matters more.
        if (n <= 0)
            break;
        at += n;
    }
    // Runs no destructors or exit handlers, which could wait for the very work that is stuck.
    std::_Exit(EXIT_FAILURE);
}

ExitBound::Pause::Pause(ExitBound &bound) : bound_(bound) {
    {
        const std::lock_guard lock(bound_.mutex_);
        bound_.paused_ = true;
    }
    bound_.changed_.notify_all();
}

ExitBound::Pause::~Pause() {
    {
        const std::lock_guard lock(bound_.mutex_);
        bound_.paused_ = false;
    }
    bound_.changed_.notify_all();
}
