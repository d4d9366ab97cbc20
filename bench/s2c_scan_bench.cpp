// scan_s2c on server payloads that hold no marker: the common case on the
// capture thread, where every S2C payload over 64 bytes is scanned.
#include "engine/session/s2c_parser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

enum class Filler { random_bytes, printable_text };

// A payload of `size` bytes without any marker (checked), from a fixed seed.
vyx::Bytes make_payload(size_t size, Filler filler) {
    std::mt19937 random(static_cast<unsigned>(size) * 7919u + static_cast<unsigned>(filler));
    for (;;) {
        vyx::Bytes payload(size);
        for (auto& byte : payload) {
            // Printable text made of engine-like property names' letters, so
            // the searches meet many candidate first bytes.
            byte = filler == Filler::random_bytes ? static_cast<uint8_t>(random())
                                                  : static_cast<uint8_t>("AWBCabdeilnorsty_0123"[random() % 21]);
        }
        if (vyx::scan_s2c(payload).empty()) {
            return payload;
        }
    }
}

void BM_ScanS2c(benchmark::State& state, Filler filler) {
    const vyx::Bytes payload = make_payload(static_cast<size_t>(state.range(0)), filler);
    for (auto _ : state) {
        auto events = vyx::scan_s2c(payload);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(BM_ScanS2c, random_bytes, Filler::random_bytes)->Arg(500)->Arg(1400);
BENCHMARK_CAPTURE(BM_ScanS2c, printable_text, Filler::printable_text)->Arg(500)->Arg(1400);

}  // namespace
