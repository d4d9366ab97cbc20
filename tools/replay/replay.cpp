#include "tools/replay/replay.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/paths.h"
#include "engine/capture/capture_engine.h"
#include "engine/capture/dissect.h"
#include "engine/core/vyx_core.h"
#include "engine/session/session_mode.h"

namespace vyx::replay {
namespace {

// ---- The recording's time, as the core's three clocks.

// The monotonic clock starts at 0 with the first frame and moves by each
// frame's step forward from the frame before it; a step back counts as no
// time. A capture merged from several sources, or a damaged one, may step
// back or far ahead: one bad stamp then costs one jump, and the clock goes
// on with the frames after it. Wall clock and local time are the frame's
// own time stamp.
std::atomic<double> g_monotonic_s{0.0};
std::atomic<double> g_wall_s{0.0};
std::atomic<int64_t> g_wall_whole_s{0};

double recording_monotonic() { return g_monotonic_s.load(); }
double recording_wall() { return g_wall_s.load(); }

std::tm recording_local_time() {
    // localtime_r follows TZ; a time stamp outside its range keeps the epoch.
    const auto seconds = static_cast<std::time_t>(g_wall_whole_s.load());
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        const std::time_t epoch = 0;
        localtime_r(&epoch, &local);
    }
    return local;
}

class RecordingClocks {
public:
    RecordingClocks() {
        tzset();
        g_monotonic_s = 0.0;
        g_wall_s = 0.0;
        g_wall_whole_s = 0;
        set_monotonic_source(recording_monotonic);
        set_wall_source(recording_wall);
        set_local_time_source(recording_local_time);
    }
    ~RecordingClocks() {
        set_monotonic_source(nullptr);
        set_wall_source(nullptr);
        set_local_time_source(nullptr);
    }
    RecordingClocks(const RecordingClocks&) = delete;
    RecordingClocks& operator=(const RecordingClocks&) = delete;

    void advance_to(int64_t seconds, uint32_t nanoseconds) {
        // In 128 bits: a damaged pcapng time stamp can be near 2^64 ns.
        const __int128 stamp_ns = static_cast<__int128>(seconds) * 1000000000 + nanoseconds;
        if (has_previous_ && stamp_ns > previous_ns_) {
            // Saturated far beyond any real capture, so no sum can overflow.
            elapsed_ns_ = std::min(elapsed_ns_ + (stamp_ns - previous_ns_), kMaxElapsedNs);
        }
        has_previous_ = true;
        previous_ns_ = stamp_ns;
        g_monotonic_s = static_cast<double>(elapsed_ns_) / 1e9;
        g_wall_s = static_cast<double>(seconds) + nanoseconds / 1e9;
        g_wall_whole_s = seconds;
    }

private:
    static constexpr __int128 kMaxElapsedNs = static_cast<__int128>(1) << 100;
    bool has_previous_ = false;
    __int128 previous_ns_ = 0;
    __int128 elapsed_ns_ = 0;
};

// ---- The capture engine the core is given: the recording is the capture.

class ReplayEngine final : public CaptureEngine {
public:
    ReplayEngine(StatusCallback on_status, std::optional<std::string> local_ip)
        : on_status_(std::move(on_status)), local_ip_(std::move(local_ip)) {}

    void start() override {
        report("detecting");
        report("monitoring");
    }
    void stop() override { report("stopped"); }
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return local_ip_; }
    void update_packet_time() override {}

private:
    void report(const char* state) {
        CaptureStatus status;
        status.state = state;
        on_status_(status);
    }

    StatusCallback on_status_;
    std::optional<std::string> local_ip_;
};

// ---- Savefiles.

struct PcapCloser {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
};
using PcapHandle = std::unique_ptr<pcap_t, PcapCloser>;

// Opens a savefile with nanosecond time stamps; nullptr and the reason when
// it cannot be read or its link type is not one the dissection knows.
PcapHandle open_capture(const std::filesystem::path& path, std::string& error) {
    char message[PCAP_ERRBUF_SIZE] = {};
    PcapHandle handle(pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, message));
    if (!handle) {
        error = path.string() + ": " + message;
        return nullptr;
    }
    const int link = pcap_datalink(handle.get());
    if (!is_supported_link_type(link)) {
        const char* name = pcap_datalink_val_to_name(link);
        error = path.string() + ": unsupported link type " + (name ? name : "?") + " (" + std::to_string(link) + ")";
        return nullptr;
    }
    return handle;
}

std::set<std::string> report_names() {
    std::set<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(reports_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

bool is_ipv4_text(const std::string& text) {
    in_addr parsed{};
    return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

// ---- One replay.

class Replay {
public:
    explicit Replay(const Options& options)
        : core_([&options](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback on_status) {
              return std::make_unique<ReplayEngine>(std::move(on_status), options.local_ip);
          }) {
        // The tool never exports a packet dump: keeping one would only cost memory.
        core_.set_keeps_packet_dump(false);
    }

    void start() {
        core_.start();
        handle_events();
    }

    // Every frame of one capture; false with the reason when reading failed part way.
    bool replay_capture(pcap_t* handle, const std::filesystem::path& path) {
        const int link = pcap_datalink(handle);
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        int status = 0;
        while ((status = pcap_next_ex(handle, &header, &data)) == 1) {
            // With nanosecond precision tv_usec holds nanoseconds.
            clocks_.advance_to(header->ts.tv_sec, static_cast<uint32_t>(header->ts.tv_usec));
            core_.packet_callback(dissect_frame(link, std::span<const uint8_t>(data, header->caplen)));
            ++result_.packets;
            handle_events();
        }
        if (status == PCAP_ERROR) {
            result_.error = path.string() + ": " + pcap_geterr(handle);
            return false;
        }
        return true;
    }

    // The shutdown save, then the result.
    Result finish(const std::set<std::string>& names_before) {
        const bool has_unsaved_hits = core_.with_combat([](const CombatState& fight) { return !fight.all_hits.empty(); });
        core_.shutdown();
        handle_events();
        // shutdown reports nothing back, so its file is found by name.
        std::set<std::string> known = names_before;
        for (const auto& path : result_.reports) {
            known.insert(path.filename().string());
        }
        bool shutdown_saved = false;
        for (const std::string& name : report_names()) {
            if (!known.contains(name)) {
                result_.reports.push_back(reports_dir() / name);
                shutdown_saved = true;
            }
        }
        if (has_unsaved_hits && !shutdown_saved) {
            ++failed_saves_;
        }
        result_.packet_failures = core_.packet_failures();
        return std::move(result_);
    }

    int failed_saves() const { return failed_saves_; }

private:
    // As the main window: "start" discards the fight so far; the save
    // transitions save it under the ended session's metadata and reset,
    // except when the report could not be written (the fight then stays for
    // the next save).
    void handle_events() {
        for (CoreEvent& event : core_.event_queue.drain()) {
            // The core writes the gacha store; its events are printed, one line each.
            if (const auto* gacha = std::get_if<GachaEvent>(&event.payload); gacha && event.type == "gacha_event") {
                console_line("gacha_event " + json::dump(gacha->to_value()));
                continue;
            }
            auto* transition = std::get_if<SessionTransition>(&event.payload);
            if (event.type != "session_event" || transition == nullptr) {
                continue;
            }
            if (transition->action == SessionAction::start) {
                core_.reset();
                continue;
            }
            FileResult saved = core_.save(std::move(transition->meta));
            if (!saved.ok()) {
                ++failed_saves_;
                continue;
            }
            if (saved.path) {
                result_.reports.push_back(*saved.path);
            }
            core_.reset();
        }
    }

    RecordingClocks clocks_;  // before the core: its clocks are read from construction on
    VyxCore core_;
    Result result_;
    int failed_saves_ = 0;
};

}  // namespace

Arguments parse_arguments(const std::vector<std::string>& args) {
    Arguments parsed;
    Options options;
    bool only_captures = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!only_captures && (arg == "-h" || arg == "--help")) {
            parsed.wants_help = true;
            return parsed;
        }
        if (!only_captures && arg == "--") {
            only_captures = true;
            continue;
        }
        if (!only_captures && (arg == "--local-ip" || arg.starts_with("--local-ip="))) {
            std::string value;
            if (arg == "--local-ip") {
                if (i + 1 == args.size()) {
                    parsed.error = "--local-ip needs an address";
                    return parsed;
                }
                value = args[++i];
            } else {
                value = arg.substr(std::string_view("--local-ip=").size());
            }
            if (!is_ipv4_text(value)) {
                parsed.error = "--local-ip: not an IPv4 address: " + value;
                return parsed;
            }
            options.local_ip = value;
            continue;
        }
        if (!only_captures && arg.starts_with("-") && arg != "-") {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
        options.captures.emplace_back(arg);
    }
    if (options.captures.empty()) {
        parsed.error = "no capture file given";
        return parsed;
    }
    parsed.options = std::move(options);
    return parsed;
}

Result run(const Options& options) {
    // Check every capture before anything is replayed or written. Files are
    // opened again when their turn comes (a long list would otherwise hold
    // a descriptor each); standard input ("-") can be read only once, so
    // its handle is kept.
    std::vector<PcapHandle> kept(options.captures.size());
    for (size_t i = 0; i < options.captures.size(); ++i) {
        std::string error;
        PcapHandle handle = open_capture(options.captures[i], error);
        if (!handle) {
            return Result{EXIT_BAD_INPUT, 0, {}, 0, error};
        }
        if (options.captures[i] == "-") {
            kept[i] = std::move(handle);
        }
    }

    const std::set<std::string> names_before = report_names();
    Replay replay(options);
    replay.start();
    std::string reopen_error;
    for (size_t i = 0; i < options.captures.size(); ++i) {
        PcapHandle handle = kept[i] ? std::move(kept[i]) : open_capture(options.captures[i], reopen_error);
        if (!handle || !replay.replay_capture(handle.get(), options.captures[i])) {
            break;
        }
    }
    Result result = replay.finish(names_before);
    if (!reopen_error.empty()) {
        result.error = reopen_error;
    }
    settle(result, replay.failed_saves());
    return result;
}

void settle(Result& result, int failed_saves) {
    if (!result.error.empty()) {
        result.exit_code = EXIT_BAD_INPUT;
        return;
    }
    std::string text;
    if (failed_saves > 0) {
        text = std::to_string(failed_saves) + (failed_saves == 1 ? " report save failed" : " report saves failed");
    }
    if (result.packet_failures > 0) {
        text += text.empty() ? "" : ", ";
        text += std::to_string(result.packet_failures) +
                (result.packet_failures == 1 ? " packet failed in processing" : " packets failed in processing");
    }
    if (!text.empty()) {
        result.exit_code = EXIT_FAILED;
        result.error = std::move(text);
    }
}

int main_entry(const std::vector<std::string>& args) {
    const Arguments parsed = parse_arguments(args);
    if (parsed.wants_help) {
        std::printf("%.*s\n", static_cast<int>(USAGE.size()), USAGE.data());
        return EXIT_OK;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "vyx-replay: %s\n%.*s\n", parsed.error.c_str(), static_cast<int>(USAGE.size()),
                     USAGE.data());
        return EXIT_BAD_INPUT;
    }
    const Result result = run(*parsed.options);
    if (!result.error.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "vyx-replay: %s\n", result.error.c_str());
        std::fflush(stderr);
    }
    console_line("replayed " + std::to_string(result.packets) + " packets, " + std::to_string(result.reports.size()) +
                 " reports");
    return result.exit_code;
}

}  // namespace vyx::replay
