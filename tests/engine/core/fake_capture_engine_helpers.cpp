/*
 * Lets a test play the network side of a core by hand. CoreWithFake hands the core a factory that
 * builds the fake engine and keeps a pointer to it, through which tests push states and set
 * addresses or ports. Packets from make_packet go into the core's packet callback, and drain_type
 * reads back what the core queued.
 */
#include "fake_capture_engine_helpers.h"

#include <arpa/inet.h>

#include <algorithm>

namespace vyx::test {

void FakeCaptureEngine::start() {
    ++starts;
    for (const auto& state : start_states) {
        push(state);
    }
}

void FakeCaptureEngine::stop() {
    ++stops;
    push("stopped");
}

std::optional<std::string> FakeCaptureEngine::local_ip() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return local_ip_;
}

void FakeCaptureEngine::set_local_ip(std::optional<std::string> ip) {
    std::lock_guard<std::mutex> guard(mutex_);
    local_ip_ = std::move(ip);
}

PacketDirection FakeCaptureEngine::direction_of(const Packet& pkt) const {
    // Without known ports the answer is unknown, which leaves the direction to the core's address
    // rule.
    return game_udp_ports_known_ ? loopback_direction(pkt, game_udp_ports_) : PacketDirection::unknown;
}

void FakeCaptureEngine::set_game_udp_ports(std::optional<std::vector<uint16_t>> ports) {
    // The ports are stored before the flag is raised, so a reader that sees the flag finds them
    // filled in. An empty list still counts as known; nullopt does not.
    if (ports) game_udp_ports_.assign(*ports);
    game_udp_ports_known_ = ports.has_value();
}

void FakeCaptureEngine::push(const std::string& state, std::optional<std::string> error) {
    CaptureStatus status;
    status.state = state;
    status.error = std::move(error);
    status_(status);
}

CoreWithFake::CoreWithFake() {
    core = std::make_unique<VyxCore>([this](CaptureEngine::PacketCallback packet, CaptureEngine::StatusCallback status) {
        auto engine = std::make_unique<FakeCaptureEngine>(std::move(packet), std::move(status));
        // The core owns the engine, so this pointer is good only while the core keeps it.
        fake = engine.get();
        return engine;
    });
}

OwnedPacket make_packet(const std::string& src, std::vector<uint8_t> payload, const std::string& dst,
                        uint16_t src_port, bool is_udp) {
    OwnedPacket owned;
    owned.payload = std::move(payload);
    // A stand-in frame: 42 header bytes, then the payload.
    owned.frame.assign(42, 0xEE);
    owned.frame.insert(owned.frame.end(), owned.payload.begin(), owned.payload.end());
    in_addr parsed{};
    ::inet_pton(AF_INET, src.c_str(), &parsed);
    owned.packet.has_ipv4 = true;
    owned.packet.has_payload = true;
    // Host byte order puts the first octet on top, so a loopback address starts with 0x7F.
    owned.packet.src_ip = ntohl(parsed.s_addr);
    in_addr destination{};
    ::inet_pton(AF_INET, dst.c_str(), &destination);
    owned.packet.dst_ip = ntohl(destination.s_addr);
    owned.packet.src_port = src_port;
    owned.packet.is_udp = is_udp;
    // Both views point into owned's vectors. Moving the result keeps those buffers; a copy would
    // still view the first object's bytes.
    owned.packet.payload = owned.payload;
    owned.packet.frame = owned.frame;
    return owned;
}

std::vector<CoreEvent> drain_type(VyxCore& core, const std::string& type) {
    std::vector<CoreEvent> matching;
    // Events of other types are taken off the queue too and are lost.
    for (auto& event : core.event_queue.drain()) {
        if (event.type == type) {
            matching.push_back(std::move(event));
        }
    }
    return matching;
}

const char* const kRoutingMarkers = R"({
  "advvision": [{"prefix": "AdvVision_Dragon", "name_zh": "炎龍", "name_en": "Flame Dragon"}],
  "weekly": [{"prefix": "WeeklyClone_Boss1", "name_zh": "週本一", "name_en": "Weekly One"}],
  "anomaly_hunt": [],
  "abyss": []
})";

RoutedCore::RoutedCore() {
    base.write("data/session_markers.json", kRoutingMarkers);
    clock = std::make_unique<FakeClock>(100.0, 1749763815.0);
    fixture = std::make_unique<CoreWithFake>();
    core().start();
    core().event_queue.drain();
}

}  // namespace vyx::test
