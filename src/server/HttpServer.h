#pragma once

#include "HttpParser.h"
#include "Service.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

namespace server {

// HTTP/1.1 on a TCP socket, one request at a time per connection, in the
// thread's event loop. What a slow or hostile client can hold is bounded: a
// request's head must be in within `headTimeoutMs` of the connection being
// free for it, and its body within `bodyTimeoutMs` of the head, however it
// trickles in; while more than `maxUnsent` bytes of answers wait for a client
// to read them, its next request is not read; and it may hold at most
// `maxPerAddress` of the `maxConnections` (0: no bound of its own).
class HttpServer : public QObject {
    Q_OBJECT
  public:
    struct Limits {
        ParseLimits parse;
        int headTimeoutMs = 10000;
        int bodyTimeoutMs = 10000;
        qint64 maxUnsent = 256 * 1024;
        int maxConnections = 1000;
        int maxPerAddress = 50;
    };
    HttpServer(Service &service, Limits limits, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return tcp_.serverPort(); }
    QString errorString() const { return tcp_.errorString(); }
    int connections() const { return open_; }

  private:
    struct Connection {
        QByteArray buffer; // read, not yet a whole request
        QTimer *deadline = nullptr;
        QString address;     // as counted per address
        bool headIn = false; // of the request being read: its body's deadline runs
        bool paused = false; // too much unsent: the next request waits
        bool closing = false;
        bool gone = false; // disconnected, not yet deleted
    };
    void accept();
    void serve(QTcpSocket *socket);
    void expire(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, int status, const char *code, const QString &reason);

    Service &service_;
    Limits limits_;
    QTcpServer tcp_;
    int open_ = 0;
    QHash<QString, int> perAddress_;
    QHash<QTcpSocket *, Connection> connections_;
};

QByteArray responseBytes(const HttpResponse &response, bool keepAlive, bool head);

} // namespace server
