#pragma once
// A capture engine for core tests: reports what the test scripts, counts
// packet-time notices and hands out a settable local address.
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/capture/capture_engine.h"
#include "engine/capture/port_set.h"
#include "engine/core/vyx_core.h"
#include "support/test_support.h"

namespace vyx::test {

class FakeCaptureEngine : public CaptureEngine {
public:
    FakeCaptureEngine(PacketCallback packet, StatusCallback status)
        : packet_(std::move(packet)), status_(std::move(status)) {}

    void start() override;
    void stop() override;
    void check_health() override { ++health_checks; }
    std::optional<std::string> local_ip() const override;
    void update_packet_time() override {
        ++packet_times;
        if (fail_packet_time) {
            throw std::runtime_error("packet time failed");
        }
    }

    PacketDirection direction_of(const Packet& pkt) const override;

    void set_local_ip(std::optional<std::string> ip);
    // The game's UDP ports the engine reports; nullopt: no proxy candidate is captured.
    void set_game_udp_ports(std::optional<std::vector<uint16_t>> ports);
    void push(const std::string& state, std::optional<std::string> error = std::nullopt);
    void deliver(const Packet& pkt) { packet_(pkt); }

    std::vector<std::string> start_states{"detecting", "monitoring"};
    std::atomic<int> packet_times{0};
    std::atomic<bool> fail_packet_time{false};
    std::atomic<int> health_checks{0};
    std::atomic<int> stops{0};
    std::atomic<int> starts{0};

private:
    PacketCallback packet_;
    StatusCallback status_;
    mutable std::mutex mutex_;
    std::optional<std::string> local_ip_;
    std::atomic<bool> game_udp_ports_known_{false};
    AtomicPortSet game_udp_ports_;
};

// A core over a fake engine; engine() is the fake.
struct CoreWithFake {
    CoreWithFake();
    FakeCaptureEngine& engine() { return *fake; }
    FakeCaptureEngine* fake = nullptr;
    std::unique_ptr<VyxCore> core;
};

// The session markers the routing tests know: an adventure-vision dragon
// and a weekly boss.
extern const char* const kRoutingMarkers;

// A base folder holding those markers, a fake clock and a started core over
// a fake engine, its start-up events drained. Torn down core first.
struct RoutedCore {
    RoutedCore();
    VyxCore& core() { return *fixture->core; }
    TempBaseDir base;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<CoreWithFake> fixture;
};

// A packet view over owned bytes.
struct OwnedPacket {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> frame;
    Packet packet;
};
// A packet from src (to dst, from src_port over UDP or TCP) with the payload.
OwnedPacket make_packet(const std::string& src, std::vector<uint8_t> payload, const std::string& dst = "0.0.0.0",
                        uint16_t src_port = 0, bool is_udp = true);

// Events of one type drained from the core's queue.
std::vector<CoreEvent> drain_type(VyxCore& core, const std::string& type);

}  // namespace vyx::test
