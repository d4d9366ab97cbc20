#include "engine/capture/capture_backend.h"

#include <pcap/pcap.h>

#include <exception>
#include <utility>

#include "engine/capture/pcap_compile.h"

namespace vyx {
namespace {

constexpr int SNAPSHOT_LENGTH = 65535;
constexpr int READ_TIMEOUT_MS = 100;
// Room for bursts while the callback works; libpcap's default is 2 MiB.
constexpr int BUFFER_BYTES = 8 * 1024 * 1024;

class PcapSource final : public CaptureSource {
public:
    explicit PcapSource(pcap_t* handle) : handle_(handle), link_type_(pcap_datalink(handle)) {}
    ~PcapSource() override { pcap_close(handle_); }
    PcapSource(const PcapSource&) = delete;
    PcapSource& operator=(const PcapSource&) = delete;

    int link_type() const override { return link_type_; }

    int dispatch(FrameSink& sink) override {
        Context context{this, &sink, nullptr};
        const int count = pcap_dispatch(handle_, -1, &PcapSource::on_packet, reinterpret_cast<u_char*>(&context));
        if (context.failure) {
            std::rethrow_exception(context.failure);
        }
        if (count >= 0) {
            return count;
        }
        if (count == PCAP_ERROR_BREAK) {
            return broken;
        }
        error_ = pcap_geterr(handle_);
        return failed;
    }

    void breakloop() override { pcap_breakloop(handle_); }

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

    // A C callback: nothing may unwind through libpcap's frames.
    static void on_packet(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
        auto* context = reinterpret_cast<Context*>(user);
        try {
            if (context->sink->on_frame(std::span<const uint8_t>(bytes, header->caplen))) {
                pcap_breakloop(context->source->handle_);
            }
        } catch (...) {
            context->failure = std::current_exception();
            pcap_breakloop(context->source->handle_);
        }
    }

    pcap_t* handle_;
    int link_type_;
    std::string error_;
};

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
        pcap_set_snaplen(handle, SNAPSHOT_LENGTH);
        pcap_set_promisc(handle, 0);
        pcap_set_timeout(handle, READ_TIMEOUT_MS);
        pcap_set_buffer_size(handle, BUFFER_BYTES);
        const int status = pcap_activate(handle);
        if (status < 0) {
            std::string error = activate_error(handle, device, status);
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        bpf_program program{};
        if (compile_filter(handle, &program, filter.c_str()) != 0) {
            std::string error = "filter \"" + filter + "\": " + pcap_geterr(handle);
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        const int set = pcap_setfilter(handle, &program);
        pcap_freecode(&program);
        if (set != 0) {
            std::string error = "filter \"" + filter + "\": " + pcap_geterr(handle);
            pcap_close(handle);
            return {nullptr, std::move(error)};
        }
        return {std::make_unique<PcapSource>(handle), {}};
    }
};

}  // namespace

std::shared_ptr<CaptureBackend> pcap_capture_backend() {
    static const std::shared_ptr<CaptureBackend> backend = std::make_shared<PcapBackend>();
    return backend;
}

}  // namespace vyx
