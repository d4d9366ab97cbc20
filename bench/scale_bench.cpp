// Paths whose input comes from outside, at n and 4n keys or hits: a json
// object built key by key, the character table loaded and searched, the
// per-character statistics, a report with a name per hit, and hits that
// share one time stamp in the duplicate window. The complexity fit below
// each family is against N; its RMS stays small while the cost is linear
// (a search per key made 80000 hits at one stamp take 15 s, here 0.2 s).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/clock.h"
#include "engine/combat/characters.h"
#include "engine/core/vyx_core.h"
#include "engine/json/json.h"
#include "engine/reports/load_report.h"
#include "tests/support/hit_fixture_helpers.h"

#include <unistd.h>

namespace {

using namespace vyx;

std::string numbered(const char* prefix, int64_t i) {
    std::string text(prefix);
    text += std::to_string(i);
    return text;
}

// The process id keeps two runs at the same time from writing each other's files, and the name
// keeps the benchmarks of one run apart.
std::filesystem::path scratch_file(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("vyx_scale_bench_" + std::to_string(::getpid()) + "_" + name);
}

// Each iteration starts from an empty object, so the time covers N insertions of new keys, N
// searches that look for keys just set, and the building of the key strings for both.
void BM_ObjectSetAndFind(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        json::Object object;
        for (int64_t i = 0; i < count; ++i) object.set(numbered("k", i), i);
        for (int64_t i = 0; i < count; ++i) benchmark::DoNotOptimize(object.find(numbered("k", i)));
    }
    // The fit of time against size uses this N, not the Arg, so it must be set for Complexity to
    // have anything to work with.
    state.SetComplexityN(count);
}
BENCHMARK(BM_ObjectSetAndFind)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_CharacterTableLoadAndResolve(benchmark::State& state) {
    const int64_t count = state.range(0);
    // The file is written once, ahead of the timed loop. Only loading and resolving are measured.
    const auto path = scratch_file("characters.json");
    {
        // The stream lives in a block of its own, so it is flushed and closed before the first
        // load opens the path.
        std::ofstream out(path, std::ios::binary);
        out << "{\"characters\": {";
        for (int64_t i = 1; i <= count; ++i) {
            // A count of 2 writes {"characters": {"1": {"name_zh": "名1"}, "2": {"name_zh":
            // "名2"}}}. The ids run from 1 to count, the same ones the timed loop resolves.
            out << (i > 1 ? ", " : "") << "\"" << i << "\": {\"name_zh\": \"名" << i << "\"}";
        }
        out << "}}";
    }
    for (auto _ : state) {
        const CharacterTable table = CharacterTable::load(path);
        for (int64_t i = 1; i <= count; ++i) benchmark::DoNotOptimize(table.resolve(std::to_string(i)));
    }
    std::filesystem::remove(path);
    state.SetComplexityN(count);
}
BENCHMARK(BM_CharacterTableLoadAndResolve)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_OrderedMapDistinctKeys(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        CharStatsMap map;
        // Every key is new to the map, so each access has to find it absent and add an entry;
        // repeated keys would hide the cost of a growing map.
        for (int64_t i = 0; i < count; ++i) map[numbered("c", i)].hits += 1;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_OrderedMapDistinctKeys)
    ->Arg(20000)
    ->Arg(80000)
    ->Arg(320000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_LoadReportDistinctNames(benchmark::State& state) {
    const int64_t count = state.range(0);
    const auto path = scratch_file("report.json");
    {
        std::ofstream out(path, std::ios::binary);
        out << "{\"version\": 4, \"hits\": [";
        for (int64_t i = 0; i < count; ++i) {
            // For i = 2 this writes F0 int 3, elapsed 2.0, char_id "92" and char_name "n2". F0
            // starts at 1, so no hit has a zero there, and no two hits share an id or a name.
            out << (i ? ", " : "") << "{\"F0\": {\"int\": " << (i + 1) << "}, \"ge_handle\": 7, \"elapsed\": " << i
                << ".0, \"char_id\": \"9" << i << "\", \"char_name\": \"n" << i << "\"}";
        }
        out << "]}";
    }
    for (auto _ : state) benchmark::DoNotOptimize(load_report(path));
    std::filesystem::remove(path);
    state.SetComplexityN(count);
}
BENCHMARK(BM_LoadReportDistinctNames)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The core's clock stands still: every hit is inside the duplicate window.
double frozen_clock() { return 100.0; }

// Stands in for a real capture: it starts no thread and delivers no packet, so the core sees just
// the packets the benchmark hands to packet_callback itself.
class QuietEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    // The same address as the src_ip of the packets built below, which makes them come from the
    // local machine.
    std::optional<std::string> local_ip() const override { return std::string("192.168.1.5"); }
    void update_packet_time() override {}
};

// A client payload with one damage record of this damage.
std::vector<uint8_t> hit_payload(uint32_t damage) {
    test::RecordSpec spec;
    spec.f0_bits = test::float_bits(static_cast<float>(damage));
    return test::payload_with(spec, 400, 5);
}

// All hits arrive at one frozen time, so none ages out of the duplicate window while N grows; a
// search through the whole window per hit would show up here as quadratic time.
void BM_DuplicateWindowOneStamp(benchmark::State& state) {
    const int64_t count = state.range(0);
    // Replaced before the core is built and started, so that it never sees a time from the real
    // clock.
    set_monotonic_source(frozen_clock);
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<Packet> packets;
    // Damages run from 1 to count. A float holds whole numbers of this size exactly, so each
    // payload has its own damage and is no duplicate of another.
    for (int64_t i = 1; i <= count; ++i) payloads.push_back(hit_payload(static_cast<uint32_t>(i)));
    for (const auto& payload : payloads) {
        Packet packet;
        packet.has_ipv4 = true;
        packet.has_payload = true;
        packet.src_ip = 0xC0A80105u;  // 192.168.1.5
        packet.frame = payload;
        packet.payload = payload;
        packets.push_back(packet);
    }
    VyxCore core([](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
        return std::make_unique<QuietEngine>();
    });
    core.start();
    for (auto _ : state) {
        // The same packets come again in each iteration with the clock unmoved, so the core has to
        // be reset first or they would meet their own earlier copies.
        core.reset();
        for (const Packet& packet : packets) core.packet_callback(packet);
        core.event_queue.drain();
    }
    // Read after the loop, so it tells what the last iteration left; compare it with N to see that
    // the hits were kept and the time is not that of dropping them.
    state.counters["kept"] = static_cast<double>(core.get_stats_snapshot().hit_count);
    set_monotonic_source(nullptr);
    state.SetComplexityN(count);
}
BENCHMARK(BM_DuplicateWindowOneStamp)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
