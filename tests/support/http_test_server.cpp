/*
 * Serves HTTP on loopback with plain sockets, poll and threads. The constructor opens the socket
 * and a wake pipe, then starts the accept loop, which gives each connection its own thread. That
 * thread parses one request, asks the handler for a reply, records the request, wakes the waiters
 * and then answers, stalls or streams. One mutex guards the handler, the recorded requests, the
 * worker list and the stop flag. The wake pipe sits in the polls of both loops, so the destructor
 * can end waits that would otherwise last long or forever.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace vyx::test {

namespace {

// Sizes are compared first because this form of std::equal reads b for as long as a runs. The
// casts matter since tolower is undefined for negative char values.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Blank text gives an empty string. Otherwise " 12 \t" has first 1 and last 2, so two characters,
// "12", are kept.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

const char* reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client into
// an error return instead of a SIGPIPE that would end the test process; the rest of the reply is
// then dropped.
void write_all(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

std::optional<std::string> HttpExchange::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::string HttpExchange::head_text() const {
    std::string text = method + " " + target + "\n";
    for (const auto& [key, value] : headers) text += key + ": " + value + "\n";
    return text;
}

LocalHttpServer::LocalHttpServer(int listen_fd) : listen_fd_(listen_fd) {
    handler_ = [](const HttpExchange&) { HttpReply reply;
        reply.body = "{}";
        return reply; };
    // With the port left at 0 the kernel picks a free one. On failure listen_fd_ goes back to -1,
    // which is what running() reports, and no thread is started.
    if (listen_fd_ < 0) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_fd_, 16) != 0) {
            if (listen_fd_ >= 0) ::close(listen_fd_);
            listen_fd_ = -1;
            return;
        }
    }
    // Asks the socket for its port, which covers both a kernel-chosen port and a socket passed in
    // by the caller.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return;
    }
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters: flag and wake byte first, then the acceptor is joined so that no new worker
// can appear, then the workers, and only then are the descriptors they poll closed.
LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Nobody reads this byte, so the pipe stays readable and the single write wakes every thread
    // that polls it, now or later.
    if (wake_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    // The list is swapped out so that the joins run without the mutex, which a worker still needs
    // to record its request.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) worker.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    for (int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

std::string LocalHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LocalHttpServer::set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void LocalHttpServer::set_reply(HttpReply reply) {
    set_handler([reply](const HttpExchange&) { return reply; });
}

std::vector<HttpExchange> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LocalHttpServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// count is the total since the server started, not the number of new requests. Returns at once if
// it is already reached, and false on timeout.
bool LocalHttpServer::wait_for_requests(size_t count, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return requests_.size() >= count; });
}

void LocalHttpServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The stop is looked at before the listening socket, so it wins over a connection that is
        // waiting.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The stop may have come since the poll. Checking the flag and adding the worker under one
        // lock keeps the destructor's list complete.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LocalHttpServer::serve(int fd) {
    // Waits for bytes or the stop; false when the server stops or the peer goes.
    const auto wait_readable = [&](int timeout_ms) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout_ms);
        return ready > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    };
    std::string data;
    size_t head_end = std::string::npos;
    char buffer[8192];
    while (head_end == std::string::npos) {
        if (!wait_readable(10000)) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
        // Searches everything received so far, since the blank line may be split between two
        // reads.
        head_end = data.find("\r\n\r\n");
    }
    if (head_end == std::string::npos) {
        ::close(fd);
        return;
    }
    HttpExchange exchange;
    const std::string head = data.substr(0, head_end);
    size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const size_t space1 = request_line.find(' ');
    const size_t space2 = request_line.find(' ', space1 + 1);
    exchange.method = request_line.substr(0, space1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
    // index 4.
    exchange.target = request_line.substr(space1 + 1, space2 - space1 - 1);
    size_t content_length = 0;
    // line_end is the CRLF before the header to be read, so each line starts 2 further on. The
    // last header has no CRLF in head, so next becomes npos and ends the loop.
    while (line_end != std::string::npos && line_end < head.size()) {
        const size_t next = head.find("\r\n", line_end + 2);
        const std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            exchange.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
            if (same_name(exchange.headers.back().first, "Content-Length")) {
                content_length = std::stoul(exchange.headers.back().second);
            }
        }
        line_end = next;
    }
    // The reads may already have taken in part of the body; it starts after the 4 bytes of the
    // blank line.
    exchange.body = data.substr(head_end + 4);
    while (exchange.body.size() < content_length) {
        // The limit applies to each wait, not to the whole body. A body cut short is still handed
        // on and recorded.
        if (!wait_readable(10000)) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        exchange.body.append(buffer, static_cast<size_t>(n));
    }
    HttpReply reply;
    {
        // The handler runs with the mutex held, so it must not call set_handler, requests or the
        // other locking methods. Recording before the reply is written means a client that has its
        // answer will find its request in requests().
        std::lock_guard lock(mutex_);
        reply = handler_(exchange);
        requests_.push_back(exchange);
    }
    arrived_.notify_all();
    if (reply.delay_ms > 0) {
        // Sleeps on the wake pipe, so a stop cuts the delay short.
        pollfd wake{wake_[0], POLLIN, 0};
        ::poll(&wake, 1, reply.delay_ms);
    }
    if (reply.mode == HttpReply::Mode::silent) {
        // Held open, reading nothing more, until the server stops.
        pollfd wake{wake_[0], POLLIN, 0};
        ::poll(&wake, 1, -1);
    } else if (reply.mode == HttpReply::Mode::stream) {
        stream(fd, reply);
    } else if (reply.mode == HttpReply::Mode::respond) {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
        if (!reply.content_type.empty()) out += "Content-Type: " + reply.content_type + "\r\n";
        for (const std::string& line : reply.extra_headers) out += line + "\r\n";
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += reply.body;
        write_all(fd, out);
    }
    ::close(fd);
}

// Writes the head once, then repeats the piece until a send fails or the server stops.
// declared_length is sent as given and does not limit what follows.
void LocalHttpServer::stream(int fd, const HttpReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
    if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
    for (const std::string& line : reply.extra_headers) head += line + "\r\n";
    switch (reply.framing) {
        case HttpReply::Framing::length:
            head += "Content-Length: " + std::to_string(reply.declared_length) + "\r\n";
            break;
        case HttpReply::Framing::chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case HttpReply::Framing::close:
            break;
    }
    head += "Connection: close\r\n\r\n";
    std::string piece = reply.piece;
    if (reply.framing == HttpReply::Framing::chunked) {
        char size[32];
        // A chunk starts with its size in hex: 65536 bytes give "10000". The piece must not be
        // empty here, because a chunk of size 0 ends the body.
        std::snprintf(size, sizeof size, "%zx\r\n", reply.piece.size());
        piece = size + reply.piece + "\r\n";
    }
    // Each write waits until the socket takes bytes, the server stops or the
    // client goes; a client that stops reading is never waited on for good.
    const auto send_all = [&](const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, 10000) <= 0 || fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                return false;
            }
            // MSG_DONTWAIT keeps a large send from blocking where the wake pipe would go unseen;
            // EAGAIN leads back to the poll.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    };
    if (!send_all(head)) return;
    for (;;) {
        if (!send_all(piece)) return;
        // Counts only whole pieces and leaves out the chunk framing.
        streamed_ += reply.piece.size();
        if (reply.interval_ms > 0) {
            pollfd wake{wake_[0], POLLIN, 0};
            // Zero means the interval has passed; any other result ends the stream.
            if (::poll(&wake, 1, reply.interval_ms) != 0) return;
        }
    }
}

}  // namespace vyx::test
