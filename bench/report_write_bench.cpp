// Writing a report of 50000 hit records, the largest a fight keeps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "engine/combat/hit_extraction.h"
#include "engine/core/report_file.h"

namespace {

using namespace vyx;

// A realistic record: F1..F9 of 4 and 8 bytes, with a handle.
HitRecord sample_record(uint32_t seed) {
    HitRecord hit;
    hit.f0_byte_off = 250;
    hit.bit_shift = static_cast<uint8_t>(seed % 8);
    hit.pkt_size = 500;
    std::mt19937 random(seed);
    float damage = static_cast<float>(random() % 100000) + 0.375f;
    std::memcpy(&hit.f0_bits, &damage, 4);
    for (int i = 0; i < HitRecord::field_count; ++i) {
        uint8_t bytes[8];
        for (auto& byte : bytes) {
            byte = static_cast<uint8_t>(random());
        }
        HitField& field = hit.fields[static_cast<size_t>(i)];
        field.sep = static_cast<uint8_t>(12 + 16 * i);
        field.len = i == 4 || i == 7 ? 8 : 4;
        field.data_size = static_cast<uint8_t>(field.len);
        field.data_offset = hit.store_bytes(std::span<const uint8_t>(bytes, field.len));
    }
    hit.set_char_id("1001");
    hit.ge_handle = static_cast<int32_t>(random() % 65536);
    hit.has_core_fields = true;
    hit.elapsed = seed * 0.013;
    hit.char_name = "雲霄";
    return hit;
}

void BM_WriteReport50000(benchmark::State& state) {
    ReportContents contents;
    contents.timestamp = "20250612_213015";
    contents.duration_s = 650.0;
    for (uint32_t i = 0; i < 50000; ++i) {
        contents.hits.push_back(sample_record(i));
    }
    contents.fight_hit_count = 50000;
    contents.fight_total_f0 = 1.0e9;
    contents.session = json::Object{{"mode", "free"}};
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        write_report(contents, [&](std::string_view piece) {
            bytes += piece.size();
            benchmark::DoNotOptimize(piece.data());
            return true;
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["report_MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_WriteReport50000)->Unit(benchmark::kMillisecond);

}  // namespace
