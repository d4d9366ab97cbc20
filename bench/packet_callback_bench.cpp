// The whole packet callback: export buffer, direction, fight clock and hit
// extraction, as the capture thread runs it.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <random>

#include "engine/capture/port_set.h"
#include "engine/core/vyx_core.h"

namespace {

using namespace vyx;

class NullEngine : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::string("192.168.1.5"); }
    void update_packet_time() override {}
};

// Behind a relay on loopback: no address, the game's UDP ports instead.
class LoopbackEngine : public NullEngine {
public:
    LoopbackEngine() {
        const uint16_t ports[] = {50000, 50001};
        ports_.assign(ports);
    }
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    PacketDirection direction_of(const Packet& pkt) const override { return loopback_direction(pkt, ports_); }

private:
    AtomicPortSet ports_;
};

struct Frames {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<Packet> packets;
};

// Client payloads of `size` random bytes (no damage record) from the local
// address; one in `server_every` is a server packet instead. On loopback
// both ends are 127.0.0.1 and the UDP source port tells the sides.
Frames make_frames(size_t count, size_t size, size_t server_every, bool loopback) {
    Frames result;
    std::mt19937 random(7);
    result.frames.resize(count);
    result.packets.resize(count);
    for (size_t i = 0; i < count; ++i) {
        auto& frame = result.frames[i];
        frame.resize(42 + size);
        for (auto& byte : frame) {
            byte = static_cast<uint8_t>(random());
        }
        Packet& packet = result.packets[i];
        packet.has_ipv4 = true;
        packet.has_payload = true;
        bool server = server_every != 0 && i % server_every == 0;
        packet.src_ip = server ? 0xCB007109u : 0xC0A80105u;  // 203.0.113.9 / 192.168.1.5
        if (loopback) {
            packet.src_ip = packet.dst_ip = 0x7F000001u;
            packet.is_udp = true;
            packet.src_port = server ? 7100 : 50000;
        }
        packet.frame = frame;
        packet.payload = std::span<const uint8_t>(frame).subspan(42);
    }
    return result;
}

void run(benchmark::State& state, size_t server_every, bool loopback = false) {
    VyxCore core([loopback](CaptureEngine::PacketCallback,
                            CaptureEngine::StatusCallback) -> std::unique_ptr<CaptureEngine> {
        if (loopback) {
            return std::make_unique<LoopbackEngine>();
        }
        return std::make_unique<NullEngine>();
    });
    core.start();
    core.event_queue.drain();
    Frames frames = make_frames(1024, 500, server_every, loopback);
    size_t i = 0;
    for (auto _ : state) {
        core.packet_callback(frames.packets[i]);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 500);
}

void BM_PacketCallbackClient500(benchmark::State& state) { run(state, 0); }
void BM_PacketCallbackMixed500(benchmark::State& state) { run(state, 4); }
void BM_PacketCallbackLoopbackMixed500(benchmark::State& state) { run(state, 4, true); }

BENCHMARK(BM_PacketCallbackClient500);
BENCHMARK(BM_PacketCallbackMixed500);
BENCHMARK(BM_PacketCallbackLoopbackMixed500);

}  // namespace
