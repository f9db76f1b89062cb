#include "HistoryWriter.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace historydb {

namespace {

// How long a write kept out by a lock rests before it is tried again.
constexpr std::chrono::milliseconds LockRetryPause{100};

} // namespace

struct HistoryWriter::Shared {
    struct Job {
        Ticket ticket = 0;
        bool isRank = false;
        FinishedRun run;      // an append's run
        RankingTable ranking; // and the ranks a new file takes
        int rank = 0;         // a rank's place and entry
        TRankRecord entry;
    };

    QString path;
    int busyTimeoutMs = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;    // the thread: a job, the finish or the give-up
    std::condition_variable changed; // the owner: a job done, the thread ended
    std::deque<Job> jobs;            // the front one is being written
    std::map<Ticket, qint64> rows;   // the row of each run written
    std::function<void()> onWritten;
    QString problem;
    bool finishing = false; // no more jobs come; the thread ends once they are done
    bool givenUp = false;   // the thread ends after the write under way
    bool locked = false;    // the front job's last try was kept out by a lock
    bool ended = false;
    bool damaged = false; // a write found the file damaged
};

HistoryWriter::HistoryWriter(QString path, int busyTimeoutMs)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs), shared_(std::make_shared<Shared>()) {
    shared_->path = path_;
    shared_->busyTimeoutMs = busyTimeoutMs_;
}

HistoryWriter::~HistoryWriter() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->finishing = true;
    }
    shared_->wake.notify_all();
    thread_.join();
}

void HistoryWriter::setOnWritten(std::function<void()> onWritten) {
    const std::lock_guard lock(shared_->mutex);
    shared_->onWritten = std::move(onWritten);
}

void HistoryWriter::startThread() {
    if (!thread_.joinable() && !shared_->finishing)
        thread_ = std::thread(&HistoryWriter::work, shared_);
}

HistoryWriter::Ticket HistoryWriter::append(const FinishedRun &run, const RankingTable &ranking) {
    const Ticket ticket = next_++;
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->finishing)
            return ticket;
        Shared::Job job;
        job.ticket = ticket;
        job.run = run;
        job.ranking = ranking;
        shared_->jobs.push_back(std::move(job));
    }
    startThread();
    shared_->wake.notify_all();
    return ticket;
}

void HistoryWriter::setRank(Ticket ticket, int rank, const TRankRecord &entry) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->finishing)
            return;
        Shared::Job job;
        job.ticket = ticket;
        job.isRank = true;
        job.rank = rank;
        job.entry = entry;
        shared_->jobs.push_back(std::move(job));
    }
    startThread();
    shared_->wake.notify_all();
}

void HistoryWriter::work(const std::shared_ptr<Shared> &shared) {
    {
        HistoryStore store(shared->path, shared->busyTimeoutMs);
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->givenUp || shared->finishing || !shared->jobs.empty(); });
            if (shared->givenUp || shared->jobs.empty())
                break;
            // A copy: the job stays queued, and so counted as waiting, until it is in the file.
            const Shared::Job job = shared->jobs.front();
            std::optional<qint64> target;
            if (job.isRank) {
                const auto row = shared->rows.find(job.ticket);
                if (row != shared->rows.end())
                    target = row->second;
            }
            lock.unlock();

            std::optional<qint64> written;
            bool failed = false;
            if (!job.isRank) {
                written = store.append(job.run, job.ranking);
                failed = !written;
            } else if (target) {
                // No row for it (a run given up) leaves nothing to rank.
                failed = !store.setRank(*target, job.rank, job.entry);
            }
            const bool locked = failed && store.locked();
            QString problem;
            if (locked)
                store.forgetProblem(); // waited out below; told only if it never goes
            else if (failed)
                problem = store.takeProblem();

            lock.lock();
            shared->locked = locked;
            if (locked) {
                shared->wake.wait_for(lock, LockRetryPause, [&] { return shared->givenUp; });
                continue;
            }
            shared->jobs.pop_front();
            if (written)
                shared->rows[job.ticket] = *written;
            if (shared->problem.isEmpty())
                shared->problem = problem;
            if (failed && store.damaged())
                shared->damaged = true;
            // Under the lock, so that an owner who gave up and went is never called.
            if (shared->onWritten)
                shared->onWritten();
            shared->changed.notify_all();
        }
    } // the store closes here, which may sync the file once more
    {
        const std::lock_guard lock(shared->mutex);
        shared->ended = true;
    }
    shared->changed.notify_all();
}

bool HistoryWriter::waitIdle(int ms) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return shared_->jobs.empty(); });
}

HistoryWriter::Unfinished HistoryWriter::finish(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(shared_->mutex);
    shared_->finishing = true;
    shared_->wake.notify_all();
    Unfinished left;
    if (!thread_.joinable())
        return left;
    // The thread ends once the queue is empty and the store is closed.
    if (shared_->changed.wait_until(lock, deadline, [&] { return shared_->ended; })) {
        lock.unlock();
        thread_.join();
        return left;
    }
    // Given up: the try under way still ends by itself unless a system call stalls.
    shared_->givenUp = true;
    shared_->wake.notify_all();
    const auto grace = std::chrono::milliseconds(busyTimeoutMs_) + std::chrono::milliseconds(200);
    const bool ended = shared_->changed.wait_for(lock, grace, [&] { return shared_->ended; });
    for (const Shared::Job &job : shared_->jobs)
        left.runs += job.isRank ? 0 : 1;
    left.locked = shared_->locked;
    shared_->onWritten = nullptr; // its owner is going
    lock.unlock();
    if (ended) {
        thread_.join();
    } else {
        // It holds the shared part and its own store; it ends when its system call returns.
        thread_.detach();
    }
    return left;
}

bool HistoryWriter::damaged() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->damaged;
}

QString HistoryWriter::takeProblem() {
    const std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->problem, QString());
}

} // namespace historydb
