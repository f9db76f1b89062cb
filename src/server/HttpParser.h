#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace server {

struct HttpRequest {
    QByteArray method;
    QByteArray path;                              // the target before '?', still percent-encoded
    QByteArray query;                             // after '?'
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    bool keepAlive = true;

    QByteArray header(const QByteArray &lowerName) const;
};

struct ParseLimits {
    int maxHead = 8 * 1024;  // request line and headers
    int maxBody = 16 * 1024; // a run is a few hundred bytes
};

struct ParseResult {
    enum Status { NeedMore, Done, Failed } status = NeedMore;
    HttpRequest request;    // when Done
    qsizetype consumed = 0; // bytes of the buffer the request took, when Done
    int errorStatus = 0;    // when Failed: the HTTP status to answer with
    QByteArray reason;      // and why
};

// One HTTP/1.x request from the front of `buffer`. A body is taken only by its
// Content-Length, and one over the limit is refused from the headers alone, so
// nothing larger than the limits is ever held.
ParseResult parseRequest(const QByteArray &buffer, const ParseLimits &limits = {});

} // namespace server
