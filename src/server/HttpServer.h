#pragma once

#include "HttpParser.h"
#include "Service.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace server {

// HTTP/1.1 on a TCP socket, one request at a time per connection, in the
// thread's event loop. A connection that sends nothing whole within
// `idleTimeoutMs` is closed, and so is every one beyond `maxConnections`.
class HttpServer : public QObject {
    Q_OBJECT
  public:
    struct Limits {
        ParseLimits parse;
        int idleTimeoutMs = 10000;
        int maxConnections = 1000;
    };
    HttpServer(Service &service, Limits limits, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return tcp_.serverPort(); }
    QString errorString() const { return tcp_.errorString(); }
    int connections() const { return open_; }

  private:
    void accept();
    void serve(QTcpSocket *socket);

    Service &service_;
    Limits limits_;
    QTcpServer tcp_;
    int open_ = 0;
};

QByteArray responseBytes(const HttpResponse &response, bool keepAlive, bool head);

} // namespace server
