/*
 * Takes one request off the front of a byte buffer. Nothing is kept between calls, so the caller
 * passes the whole buffer again once more bytes have come. The head is split into lines and
 * checked first, then the body is cut out by its length. A default result asks for more bytes, and
 * failed() builds the refusals with the HTTP status to answer.
 */
#include "HttpParser.h"

namespace server {

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray &s) {
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

ParseResult failed(int status, const char *reason) {
    ParseResult r;
    r.status = ParseResult::Failed;
    r.errorStatus = status;
    r.reason = reason;
    return r;
}

} // namespace

// The first match wins and the comparison is exact, so the name must be given in lower case. A
// missing header and an empty one both give an empty value.
QByteArray HttpRequest::header(const QByteArray &lowerName) const {
    for (const auto &h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

ParseResult parseRequest(const QByteArray &buffer, const ParseLimits &limits) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // With the default limit 8192 bytes without a blank line still wait for more, and 8193 are
        // refused.
        if (buffer.size() > limits.maxHead)
            return failed(431, "request headers too large");
        return {};
    }
    if (headEnd > limits.maxHead)
        return failed(431, "request headers too large");

    // The last line lost its carriage return together with the blank line, so stripCr removes one
    // only where it is present.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const auto stripCr = [](QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    };
    const QList<QByteArray> parts = stripCr(lines.first()).split(' ');
    // Two spaces in a row give an empty fourth part, so they are refused too.
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/'))
        return failed(400, "malformed request line");
    ParseResult r;
    HttpRequest &q = r.request;
    q.method = parts[0];
    for (const char c : parts[1])
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return failed(400, "malformed request target");
    // Only the first question mark divides: "/a?b?c" gives the path "/a" and the query "b?c".
    const qsizetype mark = parts[1].indexOf('?');
    q.path = mark < 0 ? parts[1] : parts[1].left(mark);
    q.query = mark < 0 ? QByteArray() : parts[1].mid(mark + 1);
    const QByteArray &version = parts[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return failed(505, "only HTTP/1.0 and HTTP/1.1");
    q.keepAlive = version == "HTTP/1.1";

    qint64 length = 0;
    bool haveLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = stripCr(lines[i]);
        if (line.contains('\r'))
            return failed(400, "stray carriage return");
        const qsizetype colon = line.indexOf(':');
        // A space is no token character, so one before the colon, or a line that continues the
        // previous header, ends here.
        if (colon <= 0 || !isToken(line.left(colon)))
            return failed(400, "malformed header");
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding")
            return failed(501, "only bodies with a Content-Length");
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // One length only: two are how requests are smuggled past a proxy.
            if (!ok || n < 0 || value.startsWith('+') || (haveLength && n != length))
                return failed(400, "malformed Content-Length");
            length = n;
            haveLength = true;
        }
        if (name == "connection") {
            const QByteArray v = value.toLower();
            // Tested first, so close wins over keep-alive within one value.
            if (v.contains("close"))
                q.keepAlive = false;
            else if (v.contains("keep-alive"))
                q.keepAlive = true;
        }
        q.headers.append({name, value});
    }
    if (length > limits.maxBody)
        return failed(413, "request body too large");
    const qsizetype bodyStart = headEnd + 4;
    if (buffer.size() - bodyStart < length)
        return {};
    q.body = buffer.mid(bodyStart, length);
    // A head of 50 bytes and a length of 10 put the body at 54 and make 64 consumed. Bytes after
    // that belong to the next request.
    r.consumed = bodyStart + length;
    r.status = ParseResult::Done;
    return r;
}

} // namespace server
