#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of network code: it
// records every request (method, target, headers, body bytes) and answers
// each with the reply its handler picks: a status with a body, silence
// (the connection is held open until the server stops), a close without
// a reply, or a body that never ends (huge, endless or dripping, to try a
// client's limits). One thread per connection; every connection is closed
// after its reply.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vyx::test {

struct HttpExchange {
    std::string method;
    std::string target;
    // In arrival order, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name, compared without case.
    std::optional<std::string> header(const std::string& name) const;
    // Every header line, and the request line, joined (to look for secrets).
    std::string head_text() const;
};

struct HttpReply {
    // stream: the head, then `piece` again and again, one every interval_ms,
    // until the client goes or the server stops.
    enum class Mode { respond, silent, close, stream };
    // How a streamed body is framed: a declared Content-Length (any size),
    // chunked, or ended only by closing the connection.
    enum class Framing { length, chunked, close };
    Mode mode = Mode::respond;
    int status = 200;
    std::string content_type = "application/json";  // empty: no Content-Type line
    std::string body;
    // Before the reply is written.
    int delay_ms = 0;
    // More header lines, "Name: value".
    std::vector<std::string> extra_headers = {};
    // Mode::stream only.
    Framing framing = Framing::length;
    uint64_t declared_length = 0;
    std::string piece = std::string(65536, ' ');
    int interval_ms = 0;
};

class LocalHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpExchange&)>;

    // listen_fd: a bound, listening socket to serve (the server takes it);
    // -1 makes one on 127.0.0.1 with a free port.
    explicit LocalHttpServer(int listen_fd = -1);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool running() const { return listen_fd_ >= 0; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string origin() const;

    // Every later request gets this handler's reply (default: 200 "{}").
    void set_handler(Handler handler);
    void set_reply(HttpReply reply);

    std::vector<HttpExchange> requests() const;
    // Body bytes written by streamed replies so far.
    uint64_t streamed_bytes() const { return streamed_.load(); }
    size_t request_count() const;
    // Waits until at least count requests have arrived.
    bool wait_for_requests(size_t count, int timeout_ms) const;

private:
    void accept_loop();
    void serve(int fd);
    void stream(int fd, const HttpReply& reply);

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Handler handler_;
    std::vector<HttpExchange> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
    bool stopping_ = false;
    std::atomic<uint64_t> streamed_{0};
};

}  // namespace vyx::test
