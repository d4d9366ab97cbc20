/*
 * Captures frames through libpcap and hands them to a FrameSink. PcapBackend::open configures,
 * activates and filters a handle, makes it non-blocking and passes it with a wake descriptor to a
 * PcapSource. Each dispatch then waits in poll and reads what has arrived. A break request travels
 * by three routes: an atomic flag, libpcap's own break flag and the eventfd.
 */
#include "engine/capture/capture_backend.h"

#include <pcap/pcap.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/capture/pcap_compile.h"

namespace vyx {
namespace {

constexpr int SNAPSHOT_LENGTH = 65535;
constexpr int READ_TIMEOUT_MS = static_cast<int>(CaptureSource::read_timeout.count());
// Room for bursts while the callback works; libpcap's default is 2 MiB.
constexpr int BUFFER_BYTES = 8 * 1024 * 1024;

// libpcap's own wait ignores the read time-out on Linux (TPACKET_V3 waits
// until a block of frames fills), so a quiet device would block a dispatch
// for good. The handle is therefore non-blocking and the wait is our own:
// poll on its selectable descriptor with the caller's bound, beside an
// eventfd through which breakloop wakes it.
class PcapSource final : public CaptureSource {
public:
    // Takes ownership of the handle and the wake descriptor. The selectable descriptor belongs to
    // the handle, so the destructor does not close it separately.
    PcapSource(pcap_t* handle, int selectable, int wake)
        : handle_(handle), selectable_(selectable), wake_(wake), link_type_(pcap_datalink(handle)) {}
    ~PcapSource() override {
        pcap_close(handle_);
        ::close(wake_);
    }
    PcapSource(const PcapSource&) = delete;
    PcapSource& operator=(const PcapSource&) = delete;

    int link_type() const override { return link_type_; }

    int dispatch(FrameSink& sink, std::chrono::milliseconds max_wait) override {
        if (take_break()) {
            return broken;
        }
        pollfd fds[2] = {{selectable_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // A negative time-out would make poll wait without end, so a max_wait of -5 ms becomes 0.
        const int wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, max_wait.count()));
        // An interrupted wait is not an error: the code goes on to the non-blocking read, which
        // gives 0 when no frame is there.
        if (::poll(fds, 2, wait_ms) < 0 && errno != EINTR) {
            error_ = std::string("poll: ") + std::strerror(errno);
            return failed;
        }
        // Checked again because breakloop may have been what ended the wait.
        if (take_break()) {
            return broken;
        }
        Context context{this, &sink, nullptr};
        // The count of -1 asks for all frames of one buffer rather than a fixed number.
        const int count = pcap_dispatch(handle_, -1, &PcapSource::on_packet, reinterpret_cast<u_char*>(&context));
        // This comes before the count is examined: on_packet also breaks the loop when the sink
        // throws, and the result would otherwise look like an ordinary break. The exception
        // continues here, outside libpcap's frames.
        if (context.failure) {
            std::rethrow_exception(context.failure);
        }
        if (count >= 0) {
            return count;
        }
        if (count == PCAP_ERROR_BREAK) {
            // Clears a request that arrived during the read so that it is not reported a second
            // time. When the sink itself ended the pass, the flag is not set and this does
            // nothing.
            take_break();
            return broken;
        }
        error_ = pcap_geterr(handle_);
        return failed;
    }

    void breakloop() override {
        // The flag is set before the eventfd is written, so a dispatch woken by that write finds
        // it. pcap_breakloop covers the other case, a read already in progress.
        break_requested_ = true;
        pcap_breakloop(handle_);
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

    std::optional<uint64_t> dropped() override {
        struct pcap_stat stats {};
        if (pcap_stats(handle_, &stats) != 0) {
            return std::nullopt;
        }
        return stats.ps_drop;
    }

    std::string error() const override { return error_; }

private:
    struct Context {
        PcapSource* source;
        FrameSink* sink;
        std::exception_ptr failure;
    };

    // True once after breakloop; empties the wake counter with it.
    bool take_break() {
        // The exchange tests and clears in one step, so one request is taken once. An eventfd read
        // resets the whole counter, so several breakloop calls collapse into one break.
        if (!break_requested_.exchange(false)) {
            return false;
        }
        uint64_t count = 0;
        (void)!::read(wake_, &count, sizeof count);
        return true;
    }

    // A C callback: nothing may unwind through libpcap's frames.
    static void on_packet(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
        auto* context = reinterpret_cast<Context*>(user);
        try {
            // The span covers the captured bytes, which can be fewer than the frame had on the
            // wire, and borrows libpcap's buffer: a sink must copy what it keeps beyond the call.
            // Returning true ends the pass.
            if (context->sink->on_frame(std::span<const uint8_t>(bytes, header->caplen))) {
                pcap_breakloop(context->source->handle_);
            }
        } catch (...) {
            context->failure = std::current_exception();
            pcap_breakloop(context->source->handle_);
        }
    }

    pcap_t* handle_;
    int selectable_;
    int wake_;
    int link_type_;
    // Atomic so that another thread can set it while dispatch waits.
    std::atomic<bool> break_requested_{false};
    std::string error_;
};

// Must run before pcap_close, since the detail text is stored in the handle.
std::string activate_error(pcap_t* handle, const std::string& device, int status) {
    std::string text = device + ": " + pcap_statustostr(status);
    const std::string detail = pcap_geterr(handle);
    if (!detail.empty()) {
        text += " (" + detail + ")";
    }
    return text;
}

class PcapBackend final : public CaptureBackend {
public:
    OpenResult open(const std::string& device, const std::string& filter) override {
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = pcap_create(device.c_str(), errbuf);
        if (handle == nullptr) {
            return {nullptr, device + ": " + errbuf};
        }
        // These options take effect only when set between pcap_create and pcap_activate.
        pcap_set_snaplen(handle, SNAPSHOT_LENGTH);
        pcap_set_promisc(handle, 0);
        pcap_set_timeout(handle, READ_TIMEOUT_MS);
        pcap_set_buffer_size(handle, BUFFER_BYTES);
        const int status = pcap_activate(handle);
        // Positive values are warnings, and the capture goes on with them.
        if (status < 0) {
            std::string error = activate_error(handle, device, status);
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        bpf_program program{};
        // Compiled after activation, when the handle's link type is known.
        if (compile_filter(handle, &program, filter.c_str()) != 0) {
            std::string error = "filter \"" + filter + "\": " + pcap_geterr(handle);
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        const int set = pcap_setfilter(handle, &program);
        // The program can be released once pcap_setfilter has returned, whether or not it
        // succeeded.
        pcap_freecode(&program);
        if (set != 0) {
            std::string error = "filter \"" + filter + "\": " + pcap_geterr(handle);
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        if (pcap_setnonblock(handle, 1, errbuf) != 0) {
            std::string error = device + ": " + errbuf;
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        const int selectable = pcap_get_selectable_fd(handle);
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Either call can fail alone, so an eventfd that was made is closed by hand; no PcapSource
        // owns it yet.
        if (selectable < 0 || wake < 0) {
            std::string error = device + ": " + (selectable < 0 ? "no selectable descriptor" : std::strerror(errno));
            if (wake >= 0) {
                ::close(wake);
            }
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        return {std::make_unique<PcapSource>(handle, selectable, wake), {}};
    }
};

}  // namespace

std::shared_ptr<CaptureBackend> pcap_capture_backend() {
    static const std::shared_ptr<CaptureBackend> backend = std::make_shared<PcapBackend>();
    return backend;
}

}  // namespace vyx
