// The ranking server's request parser, and the API behind it, on arbitrary
// bytes: malformed requests, bodies of every length, hostile JSON and names.
//
// Input: one byte that cuts the payload in two (the request arriving in two
// reads), then the payload.
#include "FuzzTarget.h"
#include "HttpParser.h"
#include "Service.h"
#include "Store.h"

#include <QCoreApplication>

namespace {

// Builds the service on first use and keeps it for the whole process, so what one input stores is
// still there for the next. The statics are made in the order app, store, options, service and
// destroyed in reverse, so the service goes before the store it was given.
server::Service &service() {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const std::unique_ptr<server::Store> store = [] {
        auto s = server::makeStore({server::StoreConfig::SQLite, QStringLiteral(":memory:"), {}});
        FUZZ_CHECK(s->open());
        return s;
    }();
    static server::ServiceOptions options = [] {
        server::ServiceOptions o;
        o.requestsPerMinute = 0;
        o.postsPerMinute = 0;
        o.joinsPerHour = 0;
        return o;
    }();
    // The fixed clock keeps replies from depending on when an input is run.
    static server::Service service(*store, options, [] { return qint64(1800000000000); });
    return service;
}

} // namespace

// Parses the payload whole and again as its first `cut` bytes, checks that the two results agree,
// and hands only a completely parsed request to the service. A cut past the end gives both parses
// the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const auto cut = in.take<uint8_t>();
    const QByteArray bytes = in.rest();
    server::ParseLimits limits;
    limits.maxHead = 512;
    limits.maxBody = 256;

    const server::ParseResult whole = server::parseRequest(bytes, limits);
    // What arrives in two reads parses as what arrives in one.
    const server::ParseResult first = server::parseRequest(bytes.left(cut), limits);
    // Bytes that follow a complete request must not change where it ends.
    if (first.status == server::ParseResult::Done) {
        FUZZ_CHECK(whole.status == server::ParseResult::Done && whole.consumed == first.consumed);
    }
    // A prefix of an unfinished request can be neither complete nor already refused.
    if (whole.status == server::ParseResult::NeedMore)
        FUZZ_CHECK(first.status == server::ParseResult::NeedMore);
    if (whole.status == server::ParseResult::Failed) {
        FUZZ_CHECK(whole.errorStatus >= 400 && whole.errorStatus < 600);
        FUZZ_CHECK(!whole.reason.isEmpty());
    }
    if (whole.status != server::ParseResult::Done)
        return 0;
    FUZZ_CHECK(whole.consumed > 0 && whole.consumed <= bytes.size());
    FUZZ_CHECK(whole.request.body.size() <= limits.maxBody);
    FUZZ_CHECK(whole.request.path.startsWith('/'));

    const server::HttpResponse r = service().handle(whole.request, QStringLiteral("127.0.0.1"));
    FUZZ_CHECK(r.status >= 200 && r.status < 600);
    // Nothing a request holds reaches the page unescaped.
    if (r.type.startsWith("text/html"))
        FUZZ_CHECK(!r.body.contains("<script"));
    return 0;
}

FuzzSeeds fuzzSeeds() {
    // 26 laps that add up to the run's time: 25 times 200 plus 300 is 5300. The whole run body
    // comes to 201 bytes, within the 256 the target allows.
    const QByteArray laps = "[200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,"
                            "200,200,200,200,300]";
    const QByteArray run = "{\"time\":5300,\"miss\":0,\"laps\":" + laps +
                           ",\"played\":\"2026-12-20T10:00:00Z\",\"version\":\"0.8\",\"key\":\"run-00001\"}";
    // `extra` must bring its own line ends, since the blank line that closes the head follows it
    // directly.
    const auto post = [](const QByteArray &path, const QByteArray &body, const QByteArray &extra = {}) {
        return "POST " + path + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra +
               "\r\n" + body;
    };
    FuzzSeeds seeds;
    // The leading byte is the cut: 10 ends the first read of the first seed after "GET / HTTP".
    seeds.inputs = {
        fuzzBytes<uint8_t>(10) + "GET / HTTP/1.1\r\nHost: a\r\n\r\n",
        fuzzBytes<uint8_t>(30) + "GET /api/v1/ranking?period=week&limit=5 HTTP/1.1\r\n\r\n",
        fuzzBytes<uint8_t>(40) + post("/api/v1/players", "{\"name\":\"<script>%1</script>\"}"),
        fuzzBytes<uint8_t>(50) + post("/api/v1/runs", run, "Authorization: Bearer x\r\n"),
        fuzzBytes<uint8_t>(5) + "GET /players/1 HTTP/1.0\r\nConnection: close\r\n\r\n",
    };
    seeds.dictionary = {"GET",
                        "POST",
                        "HTTP/1.1",
                        "\r\n",
                        "Content-Length: ",
                        "Transfer-Encoding: chunked",
                        "Authorization: Bearer ",
                        "/api/v1/runs",
                        "/api/v1/players",
                        "/api/v1/ranking",
                        "/api/v1/me/runs",
                        "\"laps\":",
                        "\"time\":",
                        "\"name\":",
                        "period=today"};
    return seeds;
}
