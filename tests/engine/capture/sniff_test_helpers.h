#pragma once
// Fakes for the capture engine tests: a capture backend whose devices carry
// frames the test injects, scripted detection, a recorder of what reaches
// the packet and status callbacks, and frame builders.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/capture/capture_backend.h"
#include "engine/capture/sniff_engine.h"
#include "engine/json/json.h"
#include "support/test_support.h"

namespace vyx::test {

class FakeBackend;

// One open capture of the fake backend. A dispatch waits up to its read
// time-out (or the caller's bound, when shorter) for frames injected on its
// device, or for breakloop.
class FakeSource final : public CaptureSource {
public:
    FakeSource(FakeBackend& backend, std::string device, std::string filter);
    ~FakeSource() override;

    int link_type() const override { return 1; }
    int dispatch(FrameSink& sink, std::chrono::milliseconds max_wait) override;
    void breakloop() override;
    std::optional<uint64_t> dropped() override;
    std::string error() const override { return "fake device went down"; }

    const std::string device;
    const std::string filter;

private:
    friend class FakeBackend;
    FakeBackend& backend_;
    std::deque<std::vector<uint8_t>> frames_;  // backend's lock
    bool break_ = false;                       // backend's lock
};

class FakeBackend final : public CaptureBackend {
public:
    struct Open {
        std::string device;
        std::string filter;
        friend bool operator==(const Open&, const Open&) = default;
    };

    OpenResult open(const std::string& device, const std::string& filter) override;

    // Every capture open on device receives the frame.
    void inject(const std::string& device, std::vector<uint8_t> frame);
    // Devices that cannot be opened at all.
    void fail_open(const std::string& device, int times = 1000000);
    // The next dispatch on device fails (the device went away).
    void fail_dispatch(const std::string& device);
    // What dropped() reports on device; nullopt: the statistics call fails.
    void set_dropped(const std::string& device, std::optional<uint64_t> dropped);

    std::vector<Open> opens() const;
    int open_count(const std::string& device) const;
    int dispatches() const;

    std::chrono::milliseconds read_timeout{20};

private:
    friend class FakeSource;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FakeSource*> sources_;
    std::vector<Open> opens_;
    std::map<std::string, int> failing_opens_;
    std::set<std::string> failing_dispatch_;
    std::map<std::string, std::optional<uint64_t>> dropped_;
    int dispatches_ = 0;
};

// Detection answers the test sets; any thread.
class ScriptedDetection {
public:
    void set(std::optional<std::string> game_pid, DetectionResult result);
    void set_interfaces(std::vector<CaptureInterface> interfaces);
    // Reading the interface table throws (a failing reset).
    void fail_interfaces(bool fail);
    int pid_queries() const;
    // The game's UDP ports as the engine reads them next, and the game pids
    // it asked them for, in order.
    void set_game_udp_ports(std::vector<uint16_t> ports);
    std::vector<std::optional<std::string>> udp_port_queries() const;

    // An environment over this detection and backend.
    SniffEnvironment environment(std::shared_ptr<FakeBackend> backend, double wait_poll_interval_s = 0.01);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> game_pid_;
    DetectionResult result_;
    std::vector<CaptureInterface> interfaces_;
    bool fail_interfaces_ = false;
    int pid_queries_ = 0;
    std::vector<uint16_t> game_udp_ports_;
    std::vector<std::optional<std::string>> udp_port_queries_;
    CaptureConf conf_;
};

// What reached the packet callback; any thread.
class PacketLog {
public:
    struct Seen {
        bool has_ipv4 = false;
        bool has_payload = false;
        std::string source;
        std::vector<uint8_t> payload;
    };
    CaptureEngine::PacketCallback callback();
    std::vector<Seen> seen() const;
    size_t size() const;
    // Waits until predicate holds on the log, or the limit passes.
    bool wait_for(const std::function<bool(const std::vector<Seen>&)>& predicate,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Seen> seen_;
};

// Status maps pushed to the status callback (GUI thread only).
struct StatusLog {
    CaptureEngine::StatusCallback callback();
    std::vector<std::string> states() const;
    std::vector<CaptureStatus> pushed;
};

// An Ethernet + IPv4 + UDP frame.
std::vector<uint8_t> udp_frame(const std::string& source, const std::string& destination,
                               const std::vector<uint8_t>& payload, uint16_t source_port = 40000,
                               uint16_t destination_port = 50000);
std::vector<uint8_t> bytes_of(const std::string& text);

// Candidates and results.
CandidateTarget direct_candidate(const std::string& iface, std::vector<std::string> servers,
                                 std::optional<std::string> local_ip = "192.168.1.5", int port = 30031);
CandidateTarget proxy_candidate(std::optional<std::string> iface, int port, std::optional<std::string> process,
                                std::optional<std::string> accelerator, std::optional<std::string> pid = "4242",
                                int connections = 2);
DetectionResult result_of(std::vector<CandidateTarget> candidates, std::optional<std::string> loopback = "lo",
                          std::optional<std::string> game_pid = "100");

// Lines that begin with prefix.
std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& prefix);

// The side the engine gives a UDP datagram from 127.0.0.1:port to 127.0.0.1.
PacketDirection loopback_udp_from(const CaptureEngine& engine, uint16_t port);

// Waits until done() or the limit, polling.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// An engine over scripted detection and the fake backend, with a fake
// monotonic clock at 1000 s and the console collected.
class SniffFixture : public ::testing::Test {
protected:
    SniffEngine& make(double wait_poll_interval_s = 0.01) {
        engine = std::make_unique<SniffEngine>(packets.callback(), statuses.callback(), GAME_EXE, GAME_PORT,
                                               detection.environment(backend, wait_poll_interval_s));
        return *engine;
    }
    std::string status_json(size_t index) const { return json::dump(statuses.pushed.at(index).to_value()); }
    std::vector<std::string> sniff_lines() const { return lines_with(console.lines(), "[SNIFF]"); }
    // Console lines printed since mark().
    void mark() { marked_ = console.lines().size(); }
    std::vector<std::string> lines_since_mark() const {
        std::vector<std::string> lines = console.lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(marked_, lines.size())));
        return lines;
    }
    // Ticks until the last pushed state is state.
    bool tick_until_state(const std::string& state) {
        return eventually([&] {
            engine->check_health();
            return !statuses.pushed.empty() && statuses.pushed.back().state == state;
        });
    }

    FakeClock clock{1000.0};
    ConsoleCapture console;
    ScriptedDetection detection;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    PacketLog packets;
    StatusLog statuses;
    std::unique_ptr<SniffEngine> engine;

private:
    size_t marked_ = 0;
};

}  // namespace vyx::test
