#include "RankingPoster.h"
#include "Refusal.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace online {

namespace {

// The game's words for a refusal the server names by its code, the server's
// own words for another, else the HTTP status.
QString serverReason(QNetworkReply *reply, int status) {
    const QString error = refusalText(reply->readAll());
    if (!error.isEmpty())
        return error;
    const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().left(100);
    return QStringLiteral("HTTP %1 %2").arg(status).arg(phrase).trimmed();
}

// Retry-After in seconds or as an HTTP date; nothing when absent or unreadable.
std::optional<qint64> retryAfterMs(QNetworkReply *reply) {
    const QByteArray value = reply->rawHeader("Retry-After").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (ok && seconds >= 0)
        return seconds * 1000;
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    return std::max<qint64>(QDateTime::currentDateTimeUtc().msecsTo(at), 0);
}

} // namespace

class RankingPoster::Worker : public QObject {
  public:
    Worker(RankingPoster *owner, QueueSource openQueue, PosterTiming timing)
        : owner_(owner), openQueue_(std::move(openQueue)), timing_(timing) {}

    void start() {
        queue_ = openQueue_();
        network_ = std::make_unique<QNetworkAccessManager>();
        pause_ = std::make_unique<QTimer>();
        pause_->setSingleShot(true);
        QObject::connect(pause_.get(), &QTimer::timeout, this, [this] {
            state_.nextTry = QDateTime();
            send();
        });
        send();
    }

    void stop() {
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
            reply_ = nullptr;
        }
        pause_.reset();
        network_.reset();
        queue_.reset();
    }

    void setServer(const QUrl &base, const QByteArray &token) {
        if (base == base_ && token == token_)
            return;
        base_ = base;
        token_ = token;
        state_.credentialsRefused = false;
        endPause();
        send();
    }

    void wake() {
        if (!pause_ || !pause_->isActive()) {
            send();
            return;
        }
        countQueue(); // the run just written waits with the rest
        publish();
    }

    void sendNow() {
        state_.credentialsRefused = false;
        endPause();
        send();
    }

  private:
    void endPause() {
        if (pause_)
            pause_->stop();
        state_.nextTry = QDateTime();
        failures_ = 0;
    }

    void countQueue() {
        if (const std::optional<QueueCounts> counts = queue_->counts()) {
            state_.waiting = counts->waiting;
            state_.posted = counts->posted;
            state_.rejected = counts->rejected;
            state_.lastRejection = counts->lastRejection;
            state_.counted = true;
        }
    }

    void publish() { owner_->publish(state_); }

    void send() {
        if (!network_ || reply_)
            return;
        switch (queue_->open()) {
        case PostQueue::Opened::Open:
            break;
        case PostQueue::Opened::NoHistory: // so nothing queued
            state_.counted = true;
            publish();
            return;
        case PostQueue::Opened::Locked:
            retryLater(QCoreApplication::translate("online", "記録の履歴がほかのプログラムに使われています。"),
                       std::nullopt);
            return;
        case PostQueue::Opened::Failed:
            publish();
            return;
        }
        countQueue();
        if (!base_.isValid() || token_.isEmpty() || state_.credentialsRefused || (pause_ && pause_->isActive())) {
            publish();
            return;
        }
        const NextPost next = queue_->next();
        if (next.found == NextPost::Found::Unreadable) {
            retryLater(QCoreApplication::translate("online", "送信待ちの記録を読めませんでした。"), std::nullopt);
            return;
        }
        if (next.found == NextPost::Found::NoneWaits) {
            publish();
            return;
        }
        const QueuedPost &post = next.post;
        QNetworkRequest request(base_.resolved(QUrl(QStringLiteral("api/v1/runs"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token_);
        request.setTransferTimeout(timing_.answerMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        reply_ = network_->post(request, post.body);
        QObject::connect(reply_, &QNetworkReply::finished, this, [this, key = post.key] { answered(key); });
        publish();
    }

    void answered(const QString &key) {
        QNetworkReply *reply = reply_;
        reply_ = nullptr;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200 || status == 201) {
            // Not marked (a lock): sent again, and the server answers that it has it.
            queue_->markPosted(key);
            state_.lastError.clear();
            failures_ = 0;
            send();
            return;
        }
        if (status == 0) {
            const QString why =
                reply->error() == QNetworkReply::OperationCanceledError
                    ? QCoreApplication::translate("online", "サーバーが %1 秒以内に応答しませんでした。")
                          .arg(timing_.answerMs / 1000.0)
                    : reply->errorString();
            retryLater(why, std::nullopt);
            return;
        }
        const QString reason = serverReason(reply, status);
        // A redirect (a proxy sending http to https, say) is about the address, not the run.
        if (status >= 500 || status == 429 || status == 408 || status < 400) {
            retryLater(reason, retryAfterMs(reply));
            return;
        }
        if (status == 401) {
            // The token, not the run: every run waits for a registration that works.
            state_.credentialsRefused = true;
            state_.lastError = reason;
            publish();
            return;
        }
        // Any other refusal is about this run: kept with the reason, never sent again.
        queue_->markRejected(key, reason);
        send();
    }

    void retryLater(const QString &why, std::optional<qint64> askedMs) {
        state_.lastError = why;
        qint64 pause = timing_.firstPauseMs;
        for (int i = 0; i < failures_ && pause < timing_.longestPauseMs; ++i)
            pause *= 2;
        pause = std::min<qint64>(pause, timing_.longestPauseMs);
        if (askedMs)
            pause = std::clamp<qint64>(*askedMs, pause, 24 * 3600 * 1000);
        ++failures_;
        state_.nextTry = QDateTime::currentDateTimeUtc().addMSecs(pause);
        state_.pauseMs = pause;
        if (pause_)
            pause_->start(static_cast<int>(pause));
        publish();
    }

    RankingPoster *owner_;
    QueueSource openQueue_;
    PosterTiming timing_;
    QUrl base_;
    QByteArray token_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QTimer> pause_;
    std::unique_ptr<PostQueue> queue_;
    QNetworkReply *reply_ = nullptr;
    int failures_ = 0;
    PosterState state_;
};

RankingPoster::RankingPoster(QueueSource openQueue, PosterTiming timing, QObject *parent) : QObject(parent) {
    worker_ = new Worker(this, std::move(openQueue), timing);
    worker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("quib-ranking-poster"));
    thread_.start(QThread::LowPriority);
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->start(); }, Qt::QueuedConnection);
}

RankingPoster::~RankingPoster() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->stop(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void RankingPoster::setServer(const QUrl &base, const QByteArray &token) {
    QMetaObject::invokeMethod(
        worker_, [w = worker_, base, token] { w->setServer(base, token); }, Qt::QueuedConnection);
}

void RankingPoster::wake() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->wake(); }, Qt::QueuedConnection);
}

void RankingPoster::sendNow() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->sendNow(); }, Qt::QueuedConnection);
}

PosterState RankingPoster::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

void RankingPoster::publish(const PosterState &state) {
    {
        const std::lock_guard lock(mutex_);
        state_ = state;
    }
    QMetaObject::invokeMethod(
        this, [this] { emit stateChanged(); }, Qt::QueuedConnection);
}

} // namespace online
