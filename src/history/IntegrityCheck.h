#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace historydb {

// Reads every page of a history on a thread of its own, with a connection of its
// own that only reads (SQLite's quick_check: the pages, their links and their
// records, without comparing indexes), so that damage in pages that the game has
// not read yet is found without holding up the window.
class IntegrityCheck {
  public:
    enum class Result {
        Whole,
        Damaged,
        Unknown, // the check could not be made, or was stopped
    };
    // `done` is called once, on the check's thread, with the result and SQLite's
    // first finding; it must not destroy the check.
    using Done = std::function<void(Result, const QString &finding)>;

    // `frozen` reads the file without its log and takes no lock, for a file that
    // is only read as it is.
    IntegrityCheck(QString path, bool frozen, Done done);
    // Stops the check (between pages) and waits for its thread.
    ~IntegrityCheck();
    IntegrityCheck(const IntegrityCheck &) = delete;
    IntegrityCheck &operator=(const IntegrityCheck &) = delete;

    // Checks the file now, on the calling thread (what the thread runs).
    static Result check(const QString &path, bool frozen, QString *finding, const std::atomic<bool> *stop = nullptr);

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace historydb
