// Writing a report of 50000 hit records, the largest a fight keeps.
#include <benchmark/benchmark.h>


#include "bench/sample_records.h"
#include "engine/reports/report_file.h"

namespace {

using namespace vyx;

using bench::sample_record;

// The records are made once, before the loop, and the sink only counts the pieces it is handed, so
// neither disk writes nor a growing string enter the time.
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
        // Reset in each pass so that it ends as the size of one report; the throughput below
        // multiplies it by the iterations, and a running sum would be counted twice over.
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
