#pragma once
// One HTTP exchange through libcurl, blocking on the caller's thread (never
// the GUI thread, except the bounded announcement fetch). Redirects are not
// followed, "Expect: 100-continue" is never sent, TLS certificates and host
// names are always verified, verbose output is never on and no signal is
// used (threaded name resolution; a look-up still unanswered when a limit
// runs out is abandoned, so the limits hold whatever the resolver does).
// Nothing here prints: a caller that reports a failure uses the error text,
// which is libcurl's own and never holds the address, a header or the body.
#include <cstddef>
#include <string>
#include <vector>

namespace vyx::http {

// The most a reply's body may hold: far above any real reply (the
// announcement file and an upload's answer are a few kilobytes), so a
// hostile or broken server cannot fill the memory.
inline constexpr size_t MAX_REPLY_BYTES = size_t{1} << 20;

struct Limits {
    // Making the connection (name resolution and TLS included); 0: none.
    long connect_ms = 0;
    // Once connected: the longest time without a byte moving either way; 0: none.
    long idle_ms = 0;
    // The whole exchange from the start; 0: none.
    long total_ms = 0;
    // Body bytes past this end the exchange as Failure::too_large, whatever
    // length the reply declares or however it is framed.
    size_t max_body_bytes = MAX_REPLY_BYTES;
};

struct Request {
    enum class Method { get, post };
    Method method = Method::get;
    std::string url;
    // Whole header lines, "Name: value".
    std::vector<std::string> headers;
    std::string body;  // POST only, sent as it is
    Limits limits;
};

enum class Failure {
    none,     // a reply with a status came (any status)
    timeout,  // a limit ran out, while connecting or waiting
    network,  // no connection, or it was lost before the reply: name, refusal, reset, TLS, proxy
    too_large,  // the reply's body was (or was declared) larger than Limits::max_body_bytes
    other,    // anything else (a malformed reply, an unusable address...)
};

struct Response {
    Failure failure = Failure::none;
    long status = 0;           // set when failure is none
    std::string content_type;  // the reply's Content-Type, as sent ("" when absent)
    std::string body;
    std::string error;  // libcurl's text when failure is not none
};

Response perform(const Request& request);

}  // namespace vyx::http
