/*
 * Runs report and gacha uploads against servers on the loopback interface and checks what was
 * sent, what came back and how long it took. The usual path is set_reply to choose the server's
 * answer, endpoint_of to build an endpoint with short limits, upload_one or upload_gacha to post,
 * then a comparison of the UploadResult and the recorded requests. Tests that pass no endpoint
 * take the address from a settings.json in a temporary base directory, so that file must be
 * written before the upload. Failures that are easier to build than to provoke go to
 * map_upload_response as plain values. The background tests also capture the console, where only
 * failures may be printed.
 */
#include "engine/online/upload_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/gacha/gacha_store.h"
#include "engine/settings/settings.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::HttpReply;
using test::LocalHttpServer;

// The request test looks for this in the x-api-key header, and the background test searches the
// printed lines for it. It has to be text that no ordinary message would contain, or that search
// would prove nothing.
constexpr const char* kKey = "sEcReT-kEy-0123456789abcdefghijklmnopqrstuv";
// Travels in the body as analytics_token, while the key travels in a header.
constexpr const char* kToken = "tOkEn-4711";

// The member order matters: the request test compares the body byte for byte, and json::Object is
// dumped in the order it was filled. Both kinds of upload get this same value, so it also shows
// that the client sends what it is given without looking for records or a report in it.
json::Value payload() {
    return json::Object{{"version", 1}, {"device_id", "dev"}, {"report", json::Object{{"tier", 1}}},
                        {"analytics_token", kToken}};
}

// The three limits are connect, idle and total time in milliseconds. Total is 0 here, so tests
// that depend on a bound for the whole exchange set total_ms themselves, and the body cap keeps
// its default.
UploadEndpoint endpoint_of(const LocalHttpServer& server, long connect_ms = 2000, long idle_ms = 2000) {
    return UploadEndpoint{server.origin(), kKey, {connect_ms, idle_ms, 0}};
}

// JSON is the default type because the client reads an error text only from a reply that is
// labelled as JSON. Cases about other replies must pass their own type.
HttpReply reply(int status, std::string body, std::string content_type = "application/json") {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
}

// Every reply of the service against both uploads.
TEST(UploadClient, ResultMappingAgainstALocalServer) {
    LocalHttpServer server;
    ASSERT_TRUE(server.running());
    // Only status 200 with a JSON body is a plain success; 201 and 204 fail. A report upload
    // shortens the reply to its id as text, so 17 gives "17", and to "ok" when the id is missing
    // or null or the reply is an array. A gacha upload gives the reply's JSON text instead. 409
    // parts the two: a report that is already there counts as sent, gacha records do not.
    const struct {
        const char* name;
        // For a failing status the "error" member is used only if the type starts with lower-case
        // application/json, the body is an object and the member is a string. If one of these does
        // not hold, the message is "HTTP " and the status. A body labelled as JSON that does not
        // parse gives a parse error instead, as in the broken 500 case.
        HttpReply reply;
        bool report_ok;
        // A null pointer means that the exact words are not fixed and only a non-empty message is
        // required.
        const char* report_message;
        bool gacha_ok;
        const char* gacha_message;
    } cases[] = {
        {"200 with id", reply(200, R"({"report_id": "r-17", "x": 1})"), true, "r-17", true, R"({"report_id": "r-17", "x": 1})"},
        {"200 numeric id", reply(200, R"({"report_id": 17})"), true, "17", true, R"({"report_id": 17})"},
        {"200 without id", reply(200, R"({"saved": true})"), true, "ok", true, R"({"saved": true})"},
        {"200 array", reply(200, R"([1, 2])"), true, "ok", true, "[1, 2]"},
        {"200 null id", reply(200, R"({"report_id": null})"), true, "ok", true, R"({"report_id": null})"},
        {"200 html", reply(200, "<html>hi</html>", "text/html"), false, nullptr, false, nullptr},
        {"200 empty", reply(200, "", ""), false, nullptr, false, nullptr},
        {"409", reply(409, R"({"error": "already there"})"), true, "duplicate", false, "already there"},
        {"409 bare", reply(409, "", ""), true, "duplicate", false, "HTTP 409"},
        {"400 json error", reply(400, R"({"error": "bad tier"})"), false, "bad tier", false, "bad tier"},
        {"400 json charset", reply(400, R"({"error": "bad tier"})", "application/json; charset=utf-8"), false,
         "bad tier", false, "bad tier"},
        {"400 error as text/plain", reply(400, R"({"error": "bad tier"})", "text/plain"), false, "HTTP 400", false,
         "HTTP 400"},
        {"400 upper-case type", reply(400, R"({"error": "bad tier"})", "Application/JSON"), false, "HTTP 400", false,
         "HTTP 400"},
        {"400 error not a text", reply(400, R"({"error": {"code": 3}})"), false, "HTTP 400", false, "HTTP 400"},
        {"400 json not an object", reply(400, R"(["error"])"), false, "HTTP 400", false, "HTTP 400"},
        {"500 html", reply(500, "<h1>oops</h1>", "text/html"), false, "HTTP 500", false, "HTTP 500"},
        {"500 broken json", reply(500, "{", "application/json"), false, nullptr, false, nullptr},
        {"201", reply(201, R"({"report_id": "r"})"), false, "HTTP 201", false, "HTTP 201"},
        {"204", reply(204, "", ""), false, "HTTP 204", false, "HTTP 204"},
        {"302", reply(302, "", ""), false, "HTTP 302", false, "HTTP 302"},
    };
    for (const auto& c : cases) {
        // The reply stays set until the next call, so both uploads of this round get the same one.
        server.set_reply(c.reply);
        const UploadResult report = upload_one(payload(), endpoint_of(server));
        EXPECT_EQ(report.success, c.report_ok) << c.name;
        if (c.report_message != nullptr) {
            EXPECT_EQ(report.message, c.report_message) << c.name;
        } else {
            EXPECT_FALSE(report.message.empty()) << c.name;  // the parser's own text
        }
        const UploadResult gacha = upload_gacha(payload(), endpoint_of(server));
        EXPECT_EQ(gacha.success, c.gacha_ok) << c.name;
        if (c.gacha_message != nullptr) {
            EXPECT_EQ(gacha.message, c.gacha_message) << c.name;
        } else {
            EXPECT_FALSE(gacha.message.empty()) << c.name;
        }
        // The parsed reply is kept only on success. The 409 case has a valid JSON body and must
        // still leave it empty.
        EXPECT_EQ(gacha.reply.has_value(), c.gacha_ok) << c.name;
    }
}

// Where each failure failed, which its words to the player follow: a 5xx
// with an error text is the service failing, not a refusal of the data.
TEST(UploadClient, FailuresSayWhereTheyFailed) {
    LocalHttpServer server;
    ASSERT_TRUE(server.running());
    // No status is set, since the connection closes before one could be sent.
    HttpReply dropped;
    dropped.mode = HttpReply::Mode::close;
    // The status alone does not decide the place. A 400 whose text speaks of a rate limit is
    // rate_limited while a bare 429 is refused, and a 200 with HTML counts as a server error
    // because its body is no usable answer.
    const struct {
        const char* name;
        HttpReply reply;
        UploadFailure where;
    } cases[] = {
        {"200 with id", reply(200, R"({"report_id": "r-1"})"), UploadFailure::none},
        {"409", reply(409, R"({"error": "already there"})"), UploadFailure::none},
        {"500 with an error text", reply(500, R"({"error": "database unavailable"})"), UploadFailure::server_error},
        {"503 bare", reply(503, "", ""), UploadFailure::server_error},
        {"500 broken json", reply(500, "{", "application/json"), UploadFailure::server_error},
        {"200 html", reply(200, "<html>hi</html>", "text/html"), UploadFailure::server_error},
        {"429 bare", reply(429, "", ""), UploadFailure::refused},
        {"400 about a rate", reply(400, R"({"error": "Rate limit exceeded"})"), UploadFailure::rate_limited},
        {"400 with an error text", reply(400, R"({"error": "bad tier"})"), UploadFailure::refused},
        {"403 bare", reply(403, "", ""), UploadFailure::refused},
        {"302", reply(302, "", ""), UploadFailure::refused},
        {"dropped before a reply", dropped, UploadFailure::network},
    };
    for (const auto& c : cases) {
        server.set_reply(c.reply);
        EXPECT_EQ(upload_one(payload(), endpoint_of(server)).failure, c.where) << c.name;
    }
    // The mapping depends only on the response value and the upload kind, so these two need no
    // server. Running out of time counts as a network failure, an oversized reply as a failure of
    // the service.
    http::Response timeout;
    timeout.failure = http::Failure::timeout;
    EXPECT_EQ(map_upload_response(timeout, UploadKind::report).failure, UploadFailure::network);
    http::Response too_large;
    too_large.failure = http::Failure::too_large;
    EXPECT_EQ(map_upload_response(too_large, UploadKind::report).failure, UploadFailure::server_error);
    // Unusable settings: nothing leaves this machine.
    test::TempBaseDir base;
    base.write("settings.json", "{\"analytics_url\": \"http://user@" + server.origin().substr(7) + "\"}");
    // The cases above already used this server, so the check compares with this count and not with
    // zero.
    const size_t before = server.request_count();
    // Without an endpoint argument the upload reads its address from the settings just written.
    EXPECT_EQ(upload_one(payload()).failure, UploadFailure::here);
    EXPECT_EQ(server.request_count(), before);
}

TEST(UploadClient, RequestMethodPathHeadersAndBodyBytes) {
    LocalHttpServer server;
    server.set_reply(reply(200, R"({"report_id": "r"})"));
    // The uploads run one after the other and each must succeed, which fixes their order: the
    // report is requests[0] and the gacha upload is requests[1].
    ASSERT_TRUE(upload_one(payload(), endpoint_of(server)).success);
    ASSERT_TRUE(upload_gacha(payload(), endpoint_of(server)).success);
    const std::vector<test::HttpExchange> requests = server.requests();
    // An assertion and not an expectation, because the lines below index into the vector.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/upload");
    EXPECT_EQ(requests[1].target, "/api/gacha-upload");
    for (const test::HttpExchange& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("x-api-key"), kKey);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        // nullopt means that the header is absent, which is different from one with an empty
        // value.
        EXPECT_EQ(request.header("Expect"), std::nullopt);
        EXPECT_EQ(request.header("User-Agent"), std::nullopt);
        // Besides the values this pins the member order and the blanks after colons and commas, so
        // a change in how JSON is dumped fails here.
        EXPECT_EQ(request.body,
                  R"({"version": 1, "device_id": "dev", "report": {"tier": 1}, "analytics_token": "tOkEn-4711"})");
        EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    }
}

// A body large enough that a client would ask "Expect: 100-continue".
TEST(UploadClient, LargeBodyGoesWithoutExpectContinue) {
    LocalHttpServer server;
    // Parentheses are needed to get 4000 copies of one record. Each takes about 59 bytes with its
    // separator, the two CJK characters being three bytes each in UTF-8, so the body is roughly
    // 236 kB.
    std::vector<json::Value> records(4000, json::Object{{"type", "fork"}, {"item", "某物"}, {"pool", 2}, {"ticks", 1}});
    const json::Value body = build_gacha_payload(records, "dev");
    const UploadResult result = upload_gacha(body, endpoint_of(server));
    EXPECT_TRUE(result.success) << result.message;
    ASSERT_EQ(server.request_count(), 1u);
    const test::HttpExchange request = server.requests().front();
    EXPECT_EQ(request.header("Expect"), std::nullopt);
    // Comparing with the dump of the same value shows that the body arrived whole and that its
    // length was counted in bytes, not in characters.
    EXPECT_EQ(request.body, json::dump(body));
}

TEST(UploadClient, RedirectIsNotFollowed) {
    // Exists only to be named in Location. It really listens, so a client that followed the
    // redirect would show up in its request count.
    LocalHttpServer target;
    LocalHttpServer server;
    // 307 and 308 ask a client to repeat the POST with its body, while 301 and 302 are often
    // followed with a GET. All four must end as an ordinary failing status.
    for (int status : {301, 302, 307, 308}) {
        HttpReply moved = reply(status, "", "");
        moved.extra_headers = {"Location: " + target.origin() + "/api/upload"};
        server.set_reply(moved);
        EXPECT_EQ(upload_one(payload(), endpoint_of(server)).message, "HTTP " + std::to_string(status));
    }
    EXPECT_EQ(target.request_count(), 0u);
}

TEST(UploadClient, FailuresWithoutAReply) {
    // Refused: a port nobody listens on.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces leave sin_port at 0, which makes bind choose a free port; getsockname then reads
    // back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // The probe was bound but never listened and is closed by now, so a connection to its port is
    // refused at once and does not use up the 2000 ms.
    const UploadEndpoint refused{"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), kKey, {2000, 2000, 0}};
    EXPECT_EQ(upload_one(payload(), refused).message, "network_error");
    EXPECT_FALSE(upload_one(payload(), refused).success);
    EXPECT_EQ(upload_gacha(payload(), refused).message, "network_error");

    // Dropped after the request, before any reply.
    LocalHttpServer dropping;
    // This name hides the socket function until the end of the test, so a call to that one has to
    // be written ::close.
    HttpReply close;
    close.mode = HttpReply::Mode::close;
    dropping.set_reply(close);
    EXPECT_EQ(upload_one(payload(), endpoint_of(dropping)).message, "network_error");

}

TEST(UploadClient, IdleReplyAndSlowReplyTimeOut) {
    LocalHttpServer server;
    HttpReply silent;
    silent.mode = HttpReply::Mode::silent;
    server.set_reply(silent);
    const auto started = std::chrono::steady_clock::now();
    // The server accepts the connection and then says nothing, so the connect limit is met and
    // only the idle limit of 300 ms can end the wait. The five seconds allowed below are a wide
    // margin for a busy machine.
    const UploadResult result = upload_one(payload(), endpoint_of(server, 2000, 300));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "timeout");
    EXPECT_LT(took, std::chrono::seconds(5));

    // A reply that comes before the idle limit is fine: the limit is per
    // wait, not for the whole exchange.
    HttpReply late = reply(200, R"({"report_id": "late"})");
    // 200 ms of silence is well under the 1500 ms idle limit given below, so the reply is read as
    // usual and its id becomes the message.
    late.delay_ms = 200;
    server.set_reply(late);
    EXPECT_EQ(upload_one(payload(), endpoint_of(server, 2000, 1500)).message, "late");
}

// The process's peak resident memory, in bytes; reset_peak_memory brings it
// down to what is resident now.
void reset_peak_memory() {
    // If the file cannot be opened nothing is reset, and a later measurement starts from the
    // older, higher peak.
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

size_t peak_memory() {
    // Stays 0 if the status file cannot be opened or has no matching line.
    size_t kib = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            // The blank in the format matches whatever run of tabs and spaces the kernel puts
            // there. Lines with another label convert nothing and return 0, so the loop goes on to
            // the next.
            if (std::sscanf(line, "VmHWM: %zu kB", &kib) == 1) break;
        }
        std::fclose(status);
    }
    // The kernel gives the figure in units of 1024 bytes, so 5120 kB becomes 5242880.
    return kib * 1024;
}

// Replies that never end on their own: floods are cut at the body cap with
// their own message, drips at the bound on the whole exchange; the body in
// memory never passes the cap.
TEST(UploadClient, HugeEndlessAndDrippingRepliesEndWithinTheirBounds) {
    using Framing = HttpReply::Framing;
    constexpr size_t cap = 64 * 1024;
    // The flood cases send 64 KiB pieces without a pause and must hit the cap. 4294967296 is 2 to
    // the 32nd, so a length kept in 32 bits would read as 0. The drip cases send one byte every 50
    // ms: each gap is far below the idle limit, and in 1500 ms only some 30 bytes arrive, so
    // neither the idle limit nor the cap can stop them and the total limit has to.
    const struct {
        const char* name;
        Framing framing;
        // Has a meaning only with Framing::length; the other framings put 0 here.
        uint64_t declared_length;
        std::string piece;
        int interval_ms;
        const char* message;
    } cases[] = {
        {"4 GiB declared, spaces streamed", Framing::length, 4294967296ull, std::string(65536, ' '), 0,
         "reply_too_large"},
        {"one byte past the cap declared", Framing::length, cap + 1, std::string(65536, ' '), 0,
         "reply_too_large"},
        {"endless chunked", Framing::chunked, 0, std::string(65536, ' '), 0, "reply_too_large"},
        {"endless close-delimited", Framing::close, 0, std::string(65536, ' '), 0, "reply_too_large"},
        {"one byte at a time, chunked", Framing::chunked, 0, " ", 50, "timeout"},
        {"one byte at a time, close-delimited", Framing::close, 0, " ", 50, "timeout"},
        {"one byte at a time of a declared length", Framing::length, 1000, " ", 50, "timeout"},
    };
    LocalHttpServer server;
    for (const auto& c : cases) {
        HttpReply streamed;
        streamed.mode = HttpReply::Mode::stream;
        streamed.framing = c.framing;
        streamed.declared_length = c.declared_length;
        streamed.piece = c.piece;
        streamed.interval_ms = c.interval_ms;
        server.set_reply(streamed);
        UploadEndpoint endpoint = endpoint_of(server, 2000, 1000);
        // endpoint_of leaves the total at 0, and the drip cases would then run on: 1000 declared
        // bytes at 50 ms each take 50 seconds.
        endpoint.limits.total_ms = 1500;
        endpoint.limits.max_body_bytes = cap;
        // Done anew for each case, since the peak never falls by itself and an earlier case could
        // hide the growth of a later one.
        reset_peak_memory();
        const size_t before = peak_memory();
        const auto started = std::chrono::steady_clock::now();
        const UploadResult report = upload_one(payload(), endpoint);
        const UploadResult gacha = upload_gacha(payload(), endpoint);
        // Covers both uploads. Two drips cut at 1500 ms each take about 3 seconds, which the limit
        // of 5 below has to leave room for.
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(report.success) << c.name;
        EXPECT_EQ(report.message, c.message) << c.name;
        EXPECT_EQ(gacha.message, c.message) << c.name;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
        // 64 shifted by 20 is 67108864 bytes. The margin is far above the 64 KiB cap because the
        // figure is for the whole process, yet far below what an unbounded flood or the declared 4
        // GiB would take.
        EXPECT_LT(peak_memory(), before + (size_t{64} << 20)) << c.name;
    }

    // The client itself: the body it held is dropped, the error names the cap.
    HttpReply flood;
    // Piece and interval are left at the defaults of HttpReply.
    flood.mode = HttpReply::Mode::stream;
    flood.framing = Framing::chunked;
    server.set_reply(flood);
    http::Request request;
    request.url = server.origin() + "/latest.json";
    // In order: connect, idle and total time in milliseconds, then the body cap.
    request.limits = {2000, 1000, 3000, cap};
    const http::Response response = http::perform(request);
    EXPECT_EQ(response.failure, http::Failure::too_large);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.error, "the reply is larger than 65536 bytes");
    // A body of exactly the cap is whole.
    server.set_reply(reply(200, std::string(cap, 'x'), "text/plain"));
    // The cap is inclusive: 65536 bytes pass here, while 65537 declared bytes are refused in the
    // table above. The request is reused unchanged, so only the reply differs.
    const http::Response whole = http::perform(request);
    EXPECT_EQ(whole.failure, http::Failure::none);
    EXPECT_EQ(whole.body.size(), cap);
}

// Without injected limits an upload is bounded as a whole too.
TEST(UploadClient, DefaultLimitsBoundTheWholeExchange) {
    const UploadEndpoint endpoint;
    // Only that the value is above 0 matters, because 0 is what the other tests pass for an
    // exchange with no bound on its total time.
    EXPECT_GT(endpoint.limits.total_ms, 0);
    EXPECT_EQ(endpoint.limits.idle_ms, _REQUEST_TIMEOUT_MS);
    EXPECT_EQ(endpoint.limits.max_body_bytes, http::MAX_REPLY_BYTES);
}

// A listening socket whose queue is full drops new connection attempts,
// so the connect itself runs out of time.
TEST(UploadClient, ConnectionThatIsNeverAnsweredTimesOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing calls accept on this socket, so connections that get into the queue stay there and
    // keep it full.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    // Four attempts are more than a queue of length 0 takes, so at least one of them is left
    // waiting.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, as connect would otherwise hang in this thread for the attempts that no
        // longer fit.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // Gives the kernel time to put the fillers in the queue. Without the pause the upload might
    // still find a place and connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The connect limit of 400 ms is far below the idle limit of 5000 ms. An end within the three
    // seconds checked below therefore comes from the connect limit.
    const UploadEndpoint endpoint{"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), kKey, {400, 5000, 0}};
    const auto started = std::chrono::steady_clock::now();
    const UploadResult result = upload_one(payload(), endpoint);
    EXPECT_EQ(result.message, "timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // The fillers must stay open until the upload has ended, since they are what keeps the queue
    // full.
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

// A child program without a shell, its output dropped; its pid, or -1.
pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the call. The cast is needed because
    // posix_spawn takes char* for historic reasons but does not write to the strings.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // There is no search along PATH, so the first argument must be a path to the program. Errors
    // come back as the return value and not in errno. On success the caller has to reap the child
    // with waitpid.
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The port is released again on return so that another program can bind it. As the probe never had
// a connection, closing it leaves no waiting state behind that would block the port.
uint16_t free_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Makes a real connection and closes it without sending a byte, so the server must be able to go
// on after a client that leaves before the handshake.
bool accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A TLS service whose certificate no authority signed: the upload must not
// go through (verification has no switch).
TEST(UploadClient, UnverifiedCertificateIsANetworkError) {
    const std::optional<std::string> openssl = test::find_program("openssl");
    if (!openssl) GTEST_SKIP() << "openssl is not installed";
    test::TempBaseDir base;
    const std::string key = (base.path() / "key.pem").string();
    const std::string cert = (base.path() / "cert.pem").string();
    // "-nodes" leaves the key without a passphrase, so the server started below does not stop to
    // ask for one.
    const pid_t maker = spawn({*openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                               cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
    ASSERT_GT(maker, 0);
    int status = 0;
    ::waitpid(maker, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, hence the order of the two checks.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const uint16_t port = free_port();
    // With "-www" the program answers HTTP requests with a page of its own, so an upload that got
    // past the handshake would receive a reply and not just time out.
    const pid_t server = spawn({*openssl, "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
                                "-key", key, "-www", "-quiet"});
    ASSERT_GT(server, 0);
    // The server needs a moment to start. At most 100 tries with 50 ms between them wait about 5
    // seconds, and the assertion below then decides.
    for (int i = 0; i < 100 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(accepts(port));
    const UploadEndpoint endpoint{"https://127.0.0.1:" + std::to_string(port), kKey, {3000, 3000, 0}};
    const UploadResult result = upload_one(payload(), endpoint);
    http::Request request;
    // The same service asked without the upload mapping, because that reduces the failure to
    // "network_error" and only http::Response keeps the reason.
    request.url = endpoint.base_url + "/latest.json";
    request.limits = {3000, 0, 3000};
    const http::Response direct = http::perform(request);
    ::kill(server, SIGKILL);
    ::waitpid(server, &status, 0);
    // The checks wait until the server has been killed and reaped, so a failing one leaves no
    // child behind.
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "network_error");
    EXPECT_EQ(direct.failure, http::Failure::network);
    // A refused connection would be a network failure too. The word in the error shows that the
    // certificate was the cause.
    EXPECT_NE(direct.error.find("certificate"), std::string::npos) << direct.error;
}

TEST(UploadClient, MappingOfClientFailuresAsValues) {
    http::Response other;
    other.failure = http::Failure::other;
    // A failure of the kind "other" has no fixed word of its own, so the client's text is passed
    // on as the message. A timeout becomes "timeout" whatever its error text.
    other.error = "URL using bad/illegal format or missing URL";
    EXPECT_EQ(map_upload_response(other, UploadKind::report).message, other.error);
    http::Response timeout;
    timeout.failure = http::Failure::timeout;
    EXPECT_EQ(map_upload_response(timeout, UploadKind::gacha).message, "timeout");
}

TEST(UploadClient, SettingsChooseTheServiceAndBadOnesSendNothing) {
    test::TempBaseDir base;
    LocalHttpServer server;
    server.set_reply(reply(200, R"({"report_id": "via-settings"})"));
    // The address ends in a slash here, and the target checked below must still be "/api/upload"
    // without a doubled slash.
    base.write("settings.json", "{\"analytics_url\": \"" + server.origin() + "/\", \"analytics_api_key\": \"" + kKey + "\"}");
    EXPECT_EQ(upload_one(payload()).message, "via-settings");
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/api/upload");
    EXPECT_EQ(server.requests()[0].header("x-api-key"), kKey);

    // Settings are looked up again for each upload, so the rewritten file counts at once.
    base.write("settings.json", "{\"analytics_url\": \"http://user@" + server.origin().substr(7) + "\"}");
    const UploadResult bad = upload_gacha(payload());
    EXPECT_FALSE(bad.success);
    // The message names the setting and the reason but does not repeat the value.
    EXPECT_EQ(bad.message, "setting analytics_url carries user information");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(GachaPayload, OrderedAndWithTheNameRule) {
    const std::vector<json::Value> records = {
        json::Object{{"step", 3}, {"tile", 7}, {"rewards", json::Array{"a"}}, {"pool", 1}, {"ticks", 10}},
        json::Object{{"type", "fork"}, {"item", "某物"}, {"pool", 2}, {"ticks", 20}},
    };
    // The optional members come after the records in a fixed order: discord_id, analytics_token,
    // discord_name, show_name. That is not the order of the arguments, where the flag comes before
    // the name. The records keep their own member order, so the two kinds may differ.
    EXPECT_EQ(json::dump(build_gacha_payload(records, "dev", "7", "tok", true, "名")),
              R"({"version": 1, "device_id": "dev", "records": [{"step": 3, "tile": 7, "rewards": ["a"], "pool": 1, )"
              R"("ticks": 10}, {"type": "fork", "item": "某物", "pool": 2, "ticks": 20}], "discord_id": "7", )"
              R"("analytics_token": "tok", "discord_name": "名", "show_name": true})");
    // A name and the flag are given but no token, so neither name member is sent. An empty list of
    // records is still written as [].
    EXPECT_EQ(json::dump(build_gacha_payload({}, "dev", std::nullopt, std::nullopt, true, "名")),
              R"({"version": 1, "device_id": "dev", "records": []})");
}

TEST(GachaBackground, EmptyStoreSendsNothingAndPrintsNothing) {
    test::TempBaseDir base;
    LocalHttpServer server;
    // Points at the running server, so a request sent by mistake would be counted and not lost.
    base.write("settings.json", "{\"analytics_url\": \"" + server.origin() + "\"}");
    test::ConsoleCapture console;
    const GachaStore store(base.path() / "gacha_records.json");
    // An empty result means that no upload was started and there is nothing to wait for.
    EXPECT_FALSE(upload_gacha_background(store, UploadIdentity{"dev", kToken, std::nullopt, std::nullopt, false}));
    EXPECT_FALSE(upload_gacha_records_background({}, UploadIdentity{"dev", std::nullopt, std::nullopt, std::nullopt, false}));
    // A wrongly started worker would need time to connect; counting at once could miss its
    // request.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(console.lines().empty());
}

// The core's store as it stands: every record, sorted by ticks, each in its
// own member order.
TEST(GachaBackground, PostsTheWholeStoreSortedByTicks) {
    test::TempBaseDir base;
    LocalHttpServer server;
    base.write("settings.json", "{\"analytics_url\": \"" + server.origin() + "\"}");
    // The later record is written first, so the sent order can only come from sorting. At this
    // size neighbouring doubles are 128 apart, so ticks that differ by 10 survive only if they are
    // kept as integers.
    base.write("gacha_records.json",
               R"({"version": 1, "records": [)"
               R"({"type": "fork", "item": "W1,2", "pool": "5", "ticks": 638000000000000020},)"
               R"({"step": 4, "tile": "T9", "rewards": ["R1", "R2"], "pool": "1", "ticks": 638000000000000010}]})");
    const GachaStore store(base.path() / "gacha_records.json");
    auto sent = upload_gacha_background(store, UploadIdentity{"dev", std::nullopt, std::nullopt, std::nullopt, false});
    ASSERT_TRUE(sent);
    // The bounded wait turns a worker that never finishes into a failed test instead of a hanging
    // one.
    ASSERT_EQ(sent->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(sent->get().success) << sent->get().message;
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].body,
              R"({"version": 1, "device_id": "dev", "records": [{"step": 4, "tile": "T9", "rewards": ["R1", "R2"], )"
              R"("pool": "1", "ticks": 638000000000000010}, {"type": "fork", "item": "W1,2", "pool": "5", )"
              R"("ticks": 638000000000000020}]})");
}

TEST(GachaBackground, PostsOnAWorkerAndPrintsOnlyFailuresWithoutSecrets) {
    test::TempBaseDir base;
    LocalHttpServer server;
    base.write("settings.json",
               "{\"analytics_url\": \"" + server.origin() + "\", \"analytics_api_key\": \"" + kKey + "\"}");
    test::ConsoleCapture console;
    const std::vector<json::Value> records = {json::Object{{"type", "fork"}, {"item", "x"}, {"pool", 2}, {"ticks", 5}}};
    // In order: device id, token, discord id, name and the flag that allows the name to be shown.
    const UploadIdentity identity{"dev", kToken, "7", "名", true};

    server.set_reply(reply(200, R"({"accepted": 1})"));
    auto ok = upload_gacha_records_background(records, identity);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(ok->get().success);
    EXPECT_EQ(ok->get().message, R"({"accepted": 1})");
    ASSERT_EQ(server.request_count(), 1u);
    // The worker must send what the overload that takes an identity builds, which ties both paths
    // to the same name rule.
    EXPECT_EQ(server.requests()[0].body, json::dump(build_gacha_payload(records, identity)));
    EXPECT_TRUE(console.lines().empty());

    server.set_reply(reply(500, R"({"error": "store down"})"));
    auto failed = upload_gacha_records_background(records, identity);
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Checked as soon as the future is ready, so the worker has to print its line before it hands
    // over the result.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"[gacha-upload] failed: store down"});

    // Nothing the program printed holds the key or the token.
    base.write("settings.json", "{\"analytics_url\": \"http://127.0.0.1:1\", \"analytics_api_key\": \"" +
                                    std::string(kKey) + "\"}");
    // The settings now name a port where nobody is expected to listen, so the upload fails while
    // connecting.
    auto refused = upload_gacha_records_background(records, identity);
    ASSERT_TRUE(refused);
    refused->wait();
    // Goes through all captured lines, the one from the earlier server error included. The address
    // must not appear either.
    for (const std::string& line : console.lines()) {
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
        EXPECT_EQ(line.find(kToken), std::string::npos) << line;
        EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
    }
    EXPECT_EQ(console.lines().back(), "[gacha-upload] failed: network_error");
}

}  // namespace
}  // namespace vyx
