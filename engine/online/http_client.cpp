/*
 * Runs one blocking HTTP exchange on a fresh libcurl handle and reports the outcome as a Response
 * instead of throwing for transport errors. The options are set first, then libcurl calls back
 * during the transfer: one callback collects the body under a cap, the other watches for silence.
 * Either can stop the transfer, and each leaves a flag behind, because libcurl's result code alone
 * would not tell why. Those flags are read before the code is classified. Only the one-time
 * library set-up is shared between calls.
 */
#include "engine/online/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace vyx::http {

namespace {

using Clock = std::chrono::steady_clock;

// call_once makes a second thread wait until the first has finished the set-up, so no handle is
// created before it.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body up to its cap; a byte past it ends the transfer (a short count
// is a write error for libcurl).
struct Body {
    std::string* text = nullptr;
    size_t cap = 0;
    bool over = false;
};

// The text never grows past the cap, so the subtraction cannot wrap, while adding the sizes could.
// With a cap of 10 and 8 bytes held, a chunk of 2 is taken and a chunk of 3 is refused whole.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t bytes = size * count;
    if (bytes > body->cap - body->text->size()) {
        body->over = true;
        return 0;
    }
    body->text->append(data, bytes);
    return bytes;
}

// The idle limit: counted from the moment the connection is made (the
// connect limit governs until then), restarted whenever a byte moves.
struct Progress {
    CURL* curl = nullptr;
    bool tls = false;
    long idle_ms = 0;
    curl_off_t last_up = -1;
    curl_off_t last_down = -1;
    // The counters start at -1, a value libcurl never reports, so the first call after connecting
    // counts as movement and starts the clock.
    Clock::time_point last_move = Clock::now();
    bool idle_expired = false;
};

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* progress = static_cast<Progress*>(user);
    const Clock::time_point now = Clock::now();
    curl_off_t connected = 0;
    curl_easy_getinfo(progress->curl, progress->tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                      &connected);
    if (connected <= 0 || dlnow != progress->last_down || ulnow != progress->last_up) {
        progress->last_down = dlnow;
        progress->last_up = ulnow;
        progress->last_move = now;
        return 0;
    }
    if (now - progress->last_move >= std::chrono::milliseconds(progress->idle_ms)) {
        progress->idle_expired = true;
        return 1;
    }
    return 0;
}

// Sees only codes that perform has not already explained by the size cap or the idle limit. An
// unusable address or an unsupported scheme falls to other.
Failure classify(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return Failure::timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return Failure::network;
        default:
            return Failure::other;
    }
}

// Owns the handle and the header list, so every return in perform frees both. libcurl keeps only a
// pointer to the list, which therefore has to outlive the transfer.
struct Easy {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy() {
        if (headers != nullptr) curl_slist_free_all(headers);
        if (handle != nullptr) curl_easy_cleanup(handle);
    }
};

}  // namespace

Response perform(const Request& request) {
    global_init();
    Response response;
    Easy easy;
    if (easy.handle == nullptr) {
        response.failure = Failure::other;
        response.error = "the HTTP client could not be set up";
        return response;
    }
    CURL* curl = easy.handle;
    for (const std::string& line : request.headers) easy.headers = curl_slist_append(easy.headers, line.c_str());
    // A header name without a value removes the header libcurl would add itself. Otherwise a
    // larger POST could pause, waiting for the server's go-ahead.
    easy.headers = curl_slist_append(easy.headers, "Expect:");

    Progress progress;
    progress.curl = curl;
    progress.tls = request.url.rfind("https:", 0) == 0;
    progress.idle_ms = request.limits.idle_ms;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Other schemes that libcurl may support, such as file or ftp, fail here instead of being
    // opened.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A look-up that the system resolver does not answer would otherwise
    // hold the end of the exchange, past every limit, until the resolver's
    // own time-outs run out (the resolver thread is joined): the thread is
    // left to end by itself.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    Body body{&response.body, request.limits.max_body_bytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // A declared length past the cap is refused before any of it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.max_body_bytes));
    if (request.method == Request::Method::post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The explicit size lets the body hold zero bytes, and an empty body goes out as a POST of
        // length 0. The data is not copied; request keeps it alive through the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    // A limit of 0 leaves libcurl's default in place: 300 seconds for connecting, none for the
    // whole exchange.
    if (request.limits.connect_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.limits.connect_ms);
    if (request.limits.total_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.limits.total_ms);
    if (request.limits.idle_ms > 0) {
        // libcurl calls the progress function only when NOPROGRESS is off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    }

    const CURLcode code = curl_easy_perform(curl);
    // Tested before classify: a refused chunk surfaces as a write error, which would otherwise be
    // reported as other.
    if (code != CURLE_OK && (body.over || code == CURLE_FILESIZE_EXCEEDED)) {
        response.body.clear();
        response.body.shrink_to_fit();
        response.failure = Failure::too_large;
        response.error = "the reply is larger than " + std::to_string(request.limits.max_body_bytes) + " bytes";
        return response;
    }
    if (code != CURLE_OK) {
        // A partly received body is dropped, so a failed Response never carries a fragment. An
        // idle abort borrows the time-out text, since libcurl's own would speak of a callback.
        response.body.clear();
        response.failure = progress.idle_expired ? Failure::timeout : classify(code);
        response.error = progress.idle_expired ? curl_easy_strerror(CURLE_OPERATION_TIMEDOUT) : curl_easy_strerror(code);
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // The string belongs to the handle, so it is copied before easy goes out of scope.
    char* content_type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr) {
        response.content_type = content_type;
    }
    return response;
}

}  // namespace vyx::http
