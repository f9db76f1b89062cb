#include "HistoryWriter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace historydb {

using history::Run;

namespace {

// How long a write kept out by a lock rests before it is tried again.
constexpr std::chrono::milliseconds LockRetryPause{100};

} // namespace

struct HistoryWriter::Shared {
    struct Job {
        Backlog::Item item;
        RankingTable ranking; // an append's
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
        job.item.ticket = ticket;
        job.item.run = run;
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
        job.item.ticket = ticket;
        job.item.isRank = true;
        job.item.rank = rank;
        job.item.entry = entry;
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
            // A copy: the job stays queued, and so in the backlog, until it is in the file.
            const Shared::Job job = shared->jobs.front();
            std::optional<qint64> target;
            if (job.item.isRank) {
                const auto row = shared->rows.find(job.item.ticket);
                if (row != shared->rows.end())
                    target = row->second;
            }
            lock.unlock();

            std::optional<qint64> written;
            bool failed = false;
            if (!job.item.isRank) {
                written = store.append(job.item.run, job.ranking);
                failed = !written;
            } else if (target) {
                // No row for it (a run given up) leaves nothing to rank.
                failed = !store.setRank(*target, job.item.rank, job.item.entry);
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
                shared->rows[job.item.ticket] = *written;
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
        left.runs += job.item.isRank ? 0 : 1;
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

HistoryWriter::Backlog HistoryWriter::backlog() const {
    Backlog out;
    const std::lock_guard lock(shared_->mutex);
    for (const Shared::Job &job : shared_->jobs)
        out.items.push_back(job.item);
    return out;
}

std::map<HistoryWriter::Ticket, size_t>
HistoryWriter::placeBacklog(const Backlog &before, const std::function<std::optional<size_t>(qint64 id)> &find,
                            const std::function<size_t(history::Run)> &add) const {
    std::map<Ticket, size_t> at; // where each queued run is in the read
    const std::lock_guard lock(shared_->mutex);
    const auto queued = [&](Ticket ticket) {
        return std::any_of(shared_->jobs.begin(), shared_->jobs.end(),
                           [&](const Shared::Job &job) { return !job.item.isRank && job.item.ticket == ticket; });
    };
    for (const Backlog::Item &item : before.items) {
        if (item.isRank)
            continue;
        const auto row = shared_->rows.find(item.ticket);
        if (row != shared_->rows.end()) {
            // Written since: in the read if the read came after it.
            if (const std::optional<size_t> found = find(row->second)) {
                at.emplace(item.ticket, *found);
                continue;
            }
        } else if (!queued(item.ticket)) {
            continue; // given up: never in the file
        }
        Run run;
        run.record = item.run.record;
        run.moment = item.run.moment;
        run.ghost = item.run.ghost;
        run.factor = item.run.factor;
        at.emplace(item.ticket, add(std::move(run)));
    }
    return at;
}

namespace {

// Fills in the queued ranks of the runs placed at `at`.
template <class SetRank>
void applyRanks(const HistoryWriter::Backlog &before, const std::map<HistoryWriter::Ticket, size_t> &at,
                SetRank setRank) {
    for (const HistoryWriter::Backlog::Item &item : before.items) {
        const auto found = at.find(item.ticket);
        if (item.isRank && found != at.end())
            setRank(found->second, item);
    }
}

void rankRun(Run &run, const HistoryWriter::Backlog::Item &item) {
    run.rank = item.rank;
    run.name = item.entry.name();
    run.record = item.entry;
}

} // namespace

void HistoryWriter::addBacklog(std::vector<Run> &runs, const Backlog &before) const {
    std::map<qint64, size_t> byId;
    for (size_t i = 0; i < runs.size(); ++i)
        byId.emplace(runs[i].id, i);
    const auto at = placeBacklog(
        before,
        [&](qint64 id) -> std::optional<size_t> {
            const auto found = byId.find(id);
            return found == byId.end() ? std::nullopt : std::optional(found->second);
        },
        [&](Run run) {
            runs.push_back(std::move(run));
            return runs.size() - 1;
        });
    applyRanks(before, at, [&](size_t i, const Backlog::Item &item) { rankRun(runs[i], item); });
    sortByMoment(runs);
}

void HistoryWriter::addBacklog(history::RunBook &runs, const Backlog &before) const {
    // Runs written since are the newest, which the book looks at first.
    const auto at = placeBacklog(
        before, [&](qint64 id) { return runs.find(id); },
        [&](Run run) {
            const size_t i = runs.size();
            runs.add(std::move(run));
            return i;
        });
    applyRanks(before, at, [&](size_t i, const Backlog::Item &item) {
        std::optional<Run> run = runs.run(i);
        if (!run)
            return;
        rankRun(*run, item);
        runs.replace(i, std::move(*run));
    });
    runs.sort();
}

} // namespace historydb
