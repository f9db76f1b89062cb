#pragma once

#include "HistoryStore.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace historydb {

// Writes runs to the history on a thread of its own, with a store (and so a
// connection) of its own, so that a slow or stalled disk never holds up the
// window. Appends and ranks are written in the order they were queued; a write
// that another program's lock keeps out stays queued and is tried again until the
// lock is gone. Any other failure gives the run up, with the store's message.
// Its calls are made from one thread, the owner's.
class HistoryWriter {
  public:
    using Ticket = std::uint64_t; // a queued run, for its rank later

    // `busyTimeoutMs` is how long one try waits for another program's write.
    explicit HistoryWriter(QString path, int busyTimeoutMs = 250);
    // Waits for every queued write, however long it takes.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;

    const QString &path() const { return path_; }

    // Queues a run; `ranking` is what a new database takes as imported runs.
    // Never waits on the disk.
    Ticket append(const FinishedRun &run, const RankingTable &ranking);
    // Queues the rank the run of `ticket` took (its place and the ranked entry).
    void setRank(Ticket ticket, int rank, const TRankRecord &entry);

    // Called on the writer's thread after each write that was done or given up;
    // it must not call the writer. Set before the first append.
    void setOnWritten(std::function<void()> onWritten);

    // Whether nothing is queued; waits up to `ms` for that.
    bool waitIdle(int ms);

    struct Unfinished {
        int runs = 0;        // runs queued but not in the file: 0 when every write was done
        bool locked = false; // the write under way was kept out by another program
    };
    // Lets no more writes be queued and waits up to `ms` for the queued ones; what
    // is not done by then is given up. The try under way is let end (within the
    // busy timeout); a thread stuck in a system call is left to end on its own.
    Unfinished finish(int ms);

    // The message about the first run given up for a reason other than a lock,
    // once; empty when there is nothing new.
    QString takeProblem();
    // Whether a write found the file damaged; nothing more is written to it then.
    bool damaged() const;

  private:
    struct Shared;
    void startThread();
    static void work(const std::shared_ptr<Shared> &shared);

    QString path_;
    int busyTimeoutMs_;
    Ticket next_ = 1;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace historydb
