#include "HttpServer.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace server {

namespace {

constexpr int LingerMs = 2000;

const char *statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

// A request's method or path as the log shows it: printable ASCII, the rest
// percent-encoded, and cut short, so that no client can write a line of its own.
QString shown(const QByteArray &bytes) {
    constexpr qsizetype MaxShown = 200;
    QByteArray out;
    for (const char c : bytes.left(MaxShown)) {
        if (c > ' ' && c < 0x7f)
            out += c;
        else
            out += '%' + QByteArray::number(static_cast<uchar>(c), 16).rightJustified(2, '0').toUpper();
    }
    if (bytes.size() > MaxShown)
        out += "...";
    return out.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(out);
}

// One line for each request: the client, what it asked, the answer and how long
// it took. Never its query, headers (the token) or body.
void logRequest(const QString &client, const QByteArray &method, const QByteArray &path, int status,
                const QElapsedTimer &took) {
    // Put together, not with arg(): a path may hold "%1".
    logLine(client + u' ' + shown(method) + u' ' + shown(path) + u' ' + QString::number(status) + u' ' +
            QString::number(took.elapsed()) + QStringLiteral("ms"));
}

} // namespace

// For a HEAD request the body is left out, but Content-Length still gives the size it would have
// had.
QByteArray responseBytes(const HttpResponse &response, bool keepAlive, bool head) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + statusText(response.status) + "\r\n";
    out += "Content-Type: " + response.type + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n";
    if (response.type.startsWith("text/html"))
        out += "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (!head)
        out += response.body;
    return out;
}

HttpServer::HttpServer(Service &service, Limits limits, QObject *parent)
    : QObject(parent), service_(service), limits_(limits) {
    connect(&tcp_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port) {
    return tcp_.listen(address, port);
}

void HttpServer::accept() {
    while (QTcpSocket *socket = tcp_.nextPendingConnection()) {
        const QString address = RateLimiter::addressKey(socket->peerAddress().toString());
        if (open_ >= limits_.maxConnections ||
            (limits_.maxPerAddress > 0 && perAddress_.value(address) >= limits_.maxPerAddress)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++open_;
        ++perAddress_[address];
        socket->setParent(this);
        // Read no further ahead than one request can be: what waits beyond
        // stays in the kernel, and the client is slowed down by TCP.
        socket->setReadBufferSize(limits_.parse.maxHead + limits_.parse.maxBody);
        Connection &c = connections_[socket];
        c.address = address;
        c.deadline = new QTimer(socket);
        c.deadline->setSingleShot(true);
        c.deadline->start(limits_.headTimeoutMs);
        connect(c.deadline, &QTimer::timeout, this, [this, socket] { expire(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            const auto it = connections_.find(socket);
            if (it == connections_.end() || !it->paused)
                return;
            // The client reads: it has as long again to read the rest.
            it->deadline->start(limits_.headTimeoutMs);
            if (socket->bytesToWrite() <= limits_.maxUnsent) {
                it->paused = false;
                serve(socket);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto it = connections_.find(socket);
            if (it == connections_.end() || it->gone)
                return;
            it->gone = true;
            --open_;
            if (--perAddress_[it->address] <= 0)
                perAddress_.remove(it->address);
            socket->deleteLater();
        });
        // Forgotten only once the socket is, so that no call on the stack
        // is left holding a connection that was taken away.
        connect(socket, &QObject::destroyed, this, [this, socket] { connections_.remove(socket); });
        if (socket->bytesAvailable() > 0)
            serve(socket);
    }
}

void HttpServer::expire(QTcpSocket *socket) {
    const auto it = connections_.constFind(socket);
    if (it == connections_.cend() || it->gone)
        return;
    const Connection &c = *it;
    // Half a request for this long, a keep-alive nobody uses, or answers
    // nobody reads: the slot goes to someone else.
    if (c.closing || c.paused || (c.buffer.isEmpty() && socket->bytesAvailable() == 0)) {
        socket->abort();
        return;
    }
    QElapsedTimer took;
    took.start();
    logRequest(socket->peerAddress().toString(), {}, {}, 408, took);
    refuse(socket, 408, "timeout", QStringLiteral("the request took too long to arrive"));
}

void HttpServer::refuse(QTcpSocket *socket, int status, const char *code, const QString &reason) {
    // The client may still be sending what was refused: closing now would
    // reset the connection and lose the answer. Instead the sending side is
    // shut once the answer is out, and what still comes is read and dropped
    // until the client closes, for at most a while.
    Connection &c = connections_[socket];
    c.closing = true;
    c.paused = false;
    c.buffer.clear();
    c.deadline->start(LingerMs);
    socket->write(responseBytes(refusal(status, code, reason), false, false));
    const auto shutWhenSent = [socket] {
        if (socket->bytesToWrite() == 0)
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, shutWhenSent);
    socket->flush();
    shutWhenSent();
    socket->readAll();
}

void HttpServer::serve(QTcpSocket *socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end() || it->gone)
        return;
    Connection &c = *it;
    if (c.closing) {
        socket->readAll(); // drained, so that closing does not reset what was sent
        return;
    }
    if (c.paused)
        return; // left in the socket until the client has read its answers
    c.buffer += socket->readAll();
    const QString peer = socket->peerAddress().toString();
    while (socket->state() == QAbstractSocket::ConnectedState) {
        if (socket->bytesToWrite() > limits_.maxUnsent) {
            c.paused = true;
            c.deadline->start(limits_.headTimeoutMs);
            break;
        }
        QElapsedTimer took;
        took.start();
        const ParseResult r = parseRequest(c.buffer, limits_.parse);
        if (r.status == ParseResult::NeedMore) {
            // The head is in: the body has a deadline of its own from now.
            if (!c.headIn && c.buffer.contains("\r\n\r\n")) {
                c.headIn = true;
                c.deadline->start(limits_.bodyTimeoutMs);
            }
            break;
        }
        if (r.status == ParseResult::Failed) {
            logRequest(peer, {}, {}, r.errorStatus, took);
            const char *code = r.errorStatus == 413   ? "too_large"
                               : r.errorStatus == 431 ? "headers_too_large"
                                                      : "bad_request";
            refuse(socket, r.errorStatus, code, QString::fromLatin1(r.reason));
            return;
        }
        c.buffer.remove(0, r.consumed);
        // The next request's head has its whole deadline, from now.
        c.headIn = false;
        c.deadline->start(limits_.headTimeoutMs);
        const bool head = r.request.method == "HEAD";
        const HttpResponse response = service_.handle(r.request, peer);
        socket->write(responseBytes(response, r.request.keepAlive, head));
        logRequest(service_.clientAddress(r.request, peer), r.request.method, r.request.path, response.status, took);
        if (!r.request.keepAlive) {
            c.buffer.clear();
            socket->disconnectFromHost();
            break;
        }
    }
}

} // namespace server
