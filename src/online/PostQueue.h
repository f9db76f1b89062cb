#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The queue of runs for a ranking server, kept in the run history (its table
// outbox): what the history answers and how the poster reaches it.
namespace online {

// A post in the queue, as the poster sends it.
struct QueuedPost {
    qint64 run = 0;
    QString key;
    QByteArray body;
};

// What the queue answers when asked for the oldest post still waiting.
struct NextPost {
    enum class Found {
        Post,       // `post` is the one to send
        NoneWaits,  // every post was taken or refused
        Unreadable, // the history could not be read: ask again later
    };
    Found found = Found::Unreadable;
    QueuedPost post;
};

// How the queue stands.
struct QueueCounts {
    int waiting = 0;
    int posted = 0;
    int rejected = 0;
    QString lastRejection; // the server's reason for the latest run it refused
};

// The queue as the poster uses it, on its own thread and with a connection of
// its own to the history.
class PostQueue {
  public:
    virtual ~PostQueue() = default;

    enum class Opened {
        Open,
        NoHistory, // the game has made none yet, so nothing is queued; the poster never makes one
        Locked,    // another program holds the file: worth trying again
        Failed,
    };
    // Opens the history unless it is open already.
    virtual Opened open() = 0;
    // Nothing when the history is not open or could not be read.
    virtual std::optional<QueueCounts> counts() = 0;
    virtual NextPost next() = 0;
    // The server took the post (or had it already): it is not sent again.
    virtual bool markPosted(const QString &key) = 0;
    // The server refused it, with its reason: it is kept, and not sent again.
    virtual bool markRejected(const QString &key, const QString &reason) = 0;
};

} // namespace online
