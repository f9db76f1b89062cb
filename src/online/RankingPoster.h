#pragma once

#include "PostQueue.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace online {

// How the queue of runs for the ranking server stands, for the player to see.
struct PosterState {
    int waiting = 0;                 // runs queued and not yet taken by the server
    int posted = 0;                  // runs the server took
    int rejected = 0;                // runs the server refused; kept, never sent again
    QString lastRejection;           // the server's reason for the latest refused run
    QString lastError;               // why the last send failed (no answer, 5xx, 429); empty after one that worked
    QDateTime nextTry;               // when the waiting runs are sent again after a failure; invalid when not waiting
    qint64 pauseMs = 0;              // the pause that ends then
    bool counted = false;            // the counts above are read from the history
    bool credentialsRefused = false; // the server did not know the token: nothing is sent until it changes
};

struct PosterTiming {
    int answerMs = 15000;           // a send with no answer for this long is given up
    int firstPauseMs = 2000;        // the pause after a first failure, doubled after each next one
    int longestPauseMs = 5 * 60000; // and never longer (except as the server's Retry-After asks)
};

// Posts the runs queued in the history (its table outbox) to a ranking server,
// in the order queued, on a thread of its own with a queue of its own on the
// file: nothing here runs on the window's thread but the calls below, which
// only hand work over. A run the server took or refused is marked in the file;
// one that met no answer, a server error or a rate limit stays queued and is sent
// again after a pause that grows with each failure (or the server's Retry-After).
// A run sent again is stored once by the server, which knows it by its key.
class RankingPoster : public QObject {
    Q_OBJECT
  public:
    // `openQueue` is called once, on the poster's thread.
    using QueueSource = std::function<std::unique_ptr<PostQueue>()>;
    explicit RankingPoster(QueueSource openQueue, PosterTiming timing = {}, QObject *parent = nullptr);
    // Ends the thread; a send under way is dropped and sent again at the next start.
    ~RankingPoster() override;

    // Where to send and with which token; an invalid address or an empty token sends nothing.
    void setServer(const QUrl &base, const QByteArray &token);
    // A run was queued: sends it now unless a pause after a failure is running.
    void wake();
    // The player asked: ends any pause and sends now.
    void sendNow();

    PosterState state() const;

  signals:
    void stateChanged(); // on the owner's thread

  private:
    class Worker;
    friend class Worker;
    void publish(const PosterState &state);

    QThread thread_;
    Worker *worker_ = nullptr;
    mutable std::mutex mutex_;
    PosterState state_;
};

} // namespace online
