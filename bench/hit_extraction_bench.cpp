// extract_full_hit on 500-byte payloads: random bytes without a record (the
// common case on the capture thread), one full record, and payloads that
// stress the candidate search (all zeros, dense length-4 prefixes); the
// literal search of the tests for comparison. Counters: bytes per second of
// payload scanned and heap allocations per payload.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/combat/hit_extraction.h"
#include "tests/support/hit_fixture_helpers.h"

#include "tests/support/hit_fixture_helpers.cpp"

namespace {

// Constant-initialised, so it is ready even for allocations made while other globals are being
// constructed.
std::atomic<size_t> g_allocations{0};

}  // namespace

// Replaces the allocator for the whole program, so allocations inside the extractor and its
// containers are counted too. The default array form forwards here; the forms for over-aligned
// types do not.
void* operator new(size_t size) {
    // Relaxed order is enough: the total is all that matters, and no other memory is published
    // through it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Both deletes must use free, because the memory comes from malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using vyx::Bytes;

constexpr size_t PAYLOAD_SIZE = 500;
constexpr size_t PAYLOAD_COUNT = 64;

std::vector<Bytes> random_payloads() {
    std::vector<Bytes> payloads;
    for (uint32_t i = 0; i < PAYLOAD_COUNT; ++i) {
        payloads.push_back(vyx::test::random_bytes(PAYLOAD_SIZE, 100 + i));
    }
    return payloads;
}

std::vector<Bytes> one_record_payloads() {
    std::vector<Bytes> payloads;
    for (uint32_t i = 0; i < PAYLOAD_COUNT; ++i) {
        vyx::test::RecordSpec spec;
        // With 64 payloads the offsets run from 220 to 283, and the shift below uses each of the
        // eight bit positions eight times.
        spec.byte_offset = 220 + i % 200;
        spec.bit_shift = static_cast<int>(i % 8);
        payloads.push_back(vyx::test::payload_with(spec, PAYLOAD_SIZE, 200 + i));
    }
    return payloads;
}

std::vector<Bytes> zero_payloads() { return std::vector<Bytes>(PAYLOAD_COUNT, Bytes(PAYLOAD_SIZE, 0)); }

// Overwrites random payloads with the 32-bit value 4 at many places, so the search meets many
// candidates that look like the start of a record.
std::vector<Bytes> dense_prefix_payloads() {
    std::vector<Bytes> payloads;
    for (uint32_t i = 0; i < PAYLOAD_COUNT; ++i) {
        Bytes payload = vyx::test::random_bytes(PAYLOAD_SIZE, 300 + i);
        vyx::test::BitWriter writer(payload);
        // A step of 37 leaves five random bits between prefixes and moves the position within a
        // byte by five each time, so all eight shifts occur. For i = 0 the writes go to bits 0,
        // 37, 74 and on to 3959; the bound keeps the last one inside the 4000 bits.
        for (size_t bit = i % 8; bit + 32 <= PAYLOAD_SIZE * 8; bit += 37) {
            writer.u32(bit, 4);
        }
        payloads.push_back(payload);
    }
    return payloads;
}

template <typename Extract>
void run(benchmark::State& state, const std::vector<Bytes>& payloads, Extract extract) {
    size_t index = 0;
    size_t hits = 0;
    // Read after the payloads were built by the caller, so their allocations stay out of the
    // count.
    const size_t allocations_before = g_allocations.load();
    for (auto _ : state) {
        // The result dies at the end of each pass, so freeing it is part of the measured time.
        auto result = extract(payloads[index]);
        hits += result.size();
        benchmark::DoNotOptimize(result);
        index = (index + 1) % payloads.size();
    }
    const auto iterations = static_cast<double>(state.iterations());
    // One iteration scans one payload, hence PAYLOAD_SIZE and not the size of the whole set.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PAYLOAD_SIZE));
    state.counters["hits/payload"] = static_cast<double>(hits) / iterations;
    state.counters["allocs/payload"] = static_cast<double>(g_allocations.load() - allocations_before) / iterations;
}

// Each lambda has its own type, so run is instantiated per extractor and calls it directly, not
// through a pointer.
auto fast = [](const Bytes& payload) { return vyx::extract_full_hit(payload); };
auto literal = [](const Bytes& payload) { return vyx::test::reference_extract(payload); };

void BM_ExtractRandomNoRecord(benchmark::State& state) { run(state, random_payloads(), fast); }
void BM_ExtractOneRecord(benchmark::State& state) { run(state, one_record_payloads(), fast); }
void BM_ExtractAllZeros(benchmark::State& state) { run(state, zero_payloads(), fast); }
void BM_ExtractDensePrefixes(benchmark::State& state) { run(state, dense_prefix_payloads(), fast); }
// The literal search gets payloads from the same seeds as the fast one, so the two timings compare
// like with like.
void BM_LiteralRandomNoRecord(benchmark::State& state) { run(state, random_payloads(), literal); }
void BM_LiteralOneRecord(benchmark::State& state) { run(state, one_record_payloads(), literal); }

BENCHMARK(BM_ExtractRandomNoRecord);
BENCHMARK(BM_ExtractOneRecord);
BENCHMARK(BM_ExtractAllZeros);
BENCHMARK(BM_ExtractDensePrefixes);
BENCHMARK(BM_LiteralRandomNoRecord);
BENCHMARK(BM_LiteralOneRecord);

}  // namespace
