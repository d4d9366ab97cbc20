// The core's whole server-payload branch, marker scan and gacha page scan,
// on payloads that hold neither (the common case: every server payload over
// 64 bytes takes this road on the capture thread); and the gacha scan alone,
// also on a payload that holds a page.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "engine/gacha/gacha_scan.h"
#include "engine/gacha/gacha_store.h"
#include "engine/session/s2c_parser.h"

namespace {

enum class Filler { random_bytes, printable_text };

// A payload of `size` bytes without marker or page (checked), from a fixed seed.
vyx::Bytes make_payload(size_t size, Filler filler) {
    std::mt19937 random(static_cast<unsigned>(size) * 7919u + static_cast<unsigned>(filler));
    for (;;) {
        vyx::Bytes payload(size);
        for (auto& byte : payload) {
            // Printable text made of engine-like property names' letters, so
            // the searches meet many candidate bytes.
            byte = filler == Filler::random_bytes ? static_cast<uint8_t>(random())
                                                  : static_cast<uint8_t>("AWBCLabdeilnorsty_0123"[random() % 22]);
        }
        if (vyx::scan_s2c(payload).empty() && !vyx::scan_lottery(payload)) {
            return payload;
        }
    }
}

// A store in a folder of its own; a payload without a page never writes.
class BenchStore {
public:
    BenchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyx-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::filesystem::temp_directory_path().string();
        store_ = std::make_unique<vyx::GachaStore>(std::filesystem::path(folder_) / "gacha_records.json");
    }
    ~BenchStore() {
        store_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    vyx::GachaStore& store() { return *store_; }

private:
    std::string folder_;
    std::unique_ptr<vyx::GachaStore> store_;
};

void BM_ServerPayloadBranch(benchmark::State& state, Filler filler) {
    const vyx::Bytes payload = make_payload(static_cast<size_t>(state.range(0)), filler);
    BenchStore bench;
    for (auto _ : state) {
        auto events = vyx::scan_s2c(payload);
        auto gacha = bench.store().process_packet(payload, 0.0);
        benchmark::DoNotOptimize(events);
        benchmark::DoNotOptimize(gacha);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_GachaScan(benchmark::State& state, Filler filler) {
    const vyx::Bytes payload = make_payload(static_cast<size_t>(state.range(0)), filler);
    for (auto _ : state) {
        auto hit = vyx::scan_lottery(payload);
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A full page of 50 weapon-pool records at bit shift 5: the realignment and
// both readers.
void BM_GachaScanFullPage(benchmark::State& state) {
    vyx::Bytes page;
    auto append = [&page](const vyx::Bytes& bytes) { page.insert(page.end(), bytes.begin(), bytes.end()); };
    auto u32 = [](uint32_t v) {
        return vyx::Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    };
    auto text = [&](std::string_view s) {
        append(u32(static_cast<uint32_t>(s.size() + 1)));
        page.insert(page.end(), s.begin(), s.end());
        page.push_back(0);
    };
    page.assign(vyx::gacha::FORK_MARKER.begin(), vyx::gacha::FORK_MARKER.end());
    append(vyx::Bytes(9, 0));
    append(u32(50));
    for (int i = 0; i < 50; ++i) {
        text("Weapon_" + std::to_string(i));
        text("ForkLottery_1");
        append(vyx::Bytes(8, static_cast<uint8_t>(i)));
    }
    vyx::Bytes payload(32 + 40 + page.size() + 8, 0x11);
    const size_t start = 256 + 5 + 8 * 40;
    for (size_t i = 0; i < page.size() * 8; ++i) {
        const size_t bit = start + i;
        const auto mask = static_cast<uint8_t>(1u << (bit % 8));
        payload[bit / 8] = ((page[i / 8] >> (i % 8)) & 1) ? (payload[bit / 8] | mask) : (payload[bit / 8] & ~mask);
    }
    for (auto _ : state) {
        auto hit = vyx::scan_lottery(payload);
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}

BENCHMARK_CAPTURE(BM_ServerPayloadBranch, random_bytes, Filler::random_bytes)->Arg(500)->Arg(1400);
BENCHMARK_CAPTURE(BM_ServerPayloadBranch, printable_text, Filler::printable_text)->Arg(500)->Arg(1400);
BENCHMARK_CAPTURE(BM_GachaScan, random_bytes, Filler::random_bytes)->Arg(500)->Arg(1400);
BENCHMARK_CAPTURE(BM_GachaScan, printable_text, Filler::printable_text)->Arg(500)->Arg(1400);
BENCHMARK(BM_GachaScanFullPage);

}  // namespace
