// The request parser on whole, partial, pipelined and hostile requests.
#include "HttpParser.h"

#include <gtest/gtest.h>

using namespace server;

namespace {

TEST(HttpParser, TakesARequestWithItsBodyAndLeavesTheNext) {
    const QByteArray one = "POST /api/v1/runs?x=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n"
                           "Authorization: Bearer t\r\n\r\nhello";
    const QByteArray two = "GET / HTTP/1.0\r\n\r\n";
    const ParseResult r = parseRequest(one + two);
    ASSERT_EQ(r.status, ParseResult::Done);
    EXPECT_EQ(r.request.method, "POST");
    EXPECT_EQ(r.request.path, "/api/v1/runs");
    EXPECT_EQ(r.request.query, "x=1");
    EXPECT_EQ(r.request.body, "hello");
    EXPECT_EQ(r.request.header("authorization"), "Bearer t");
    EXPECT_TRUE(r.request.keepAlive);
    EXPECT_EQ(r.consumed, one.size());
    const ParseResult next = parseRequest((one + two).mid(r.consumed));
    ASSERT_EQ(next.status, ParseResult::Done);
    EXPECT_FALSE(next.request.keepAlive); // HTTP/1.0
    // Every cut short of the end waits for more.
    for (qsizetype n = 0; n < one.size(); ++n)
        EXPECT_EQ(parseRequest(one.left(n)).status, ParseResult::NeedMore) << n;
}

TEST(HttpParser, RefusesWhatItWillNotHold) {
    ParseLimits small;
    small.maxHead = 64;
    small.maxBody = 10;
    const struct {
        const char *what;
        QByteArray bytes;
        int status;
    } cases[] = {
        {"a body over the limit, refused from its headers", "POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
        {"a huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"headers over the limit, unfinished", "GET / HTTP/1.1\r\nX: " + QByteArray(80, 'a'), 431},
        {"headers over the limit", "GET / HTTP/1.1\r\nX: " + QByteArray(80, 'a') + "\r\n\r\n", 431},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"a signed length", "POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\na", 400},
        {"HTTP/2", "GET / HTTP/2\r\n\r\n", 505},
        {"no version", "GET /\r\n\r\n", 400},
        {"a target not a path", "GET http://x/ HTTP/1.1\r\n\r\n", 400},
        {"a method not a token", "G(T / HTTP/1.1\r\n\r\n", 400},
        {"a header with no colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"a bare carriage return", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", 400},
        {"a control byte in the target", "GET /\x01 HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto &c : cases) {
        const ParseResult r = parseRequest(c.bytes, small);
        EXPECT_EQ(r.status, ParseResult::Failed) << c.what;
        EXPECT_EQ(r.errorStatus, c.status) << c.what;
        EXPECT_FALSE(r.reason.isEmpty()) << c.what;
    }
    const ParseResult closing = parseRequest("GET / HTTP/1.1\r\nConnection: close\r\n\r\n", small);
    ASSERT_EQ(closing.status, ParseResult::Done);
    EXPECT_FALSE(closing.request.keepAlive);
}

} // namespace
