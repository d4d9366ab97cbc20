// Loading a report of 50000 hit records (about 86 MB, the largest a fight
// keeps) back into statistics, as the main window does when a saved report
// is chosen: the file read, its parse and the counted statistics.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench/sample_records.h"
#include "engine/base/file_io.h"
#include "engine/reports/report_file.h"
#include "engine/reports/load_report.h"

namespace {

using namespace vyx;

using bench::sample_record;

// The report file, written once per run.
const std::filesystem::path& report_path() {
    static const std::filesystem::path path = [] {
        ReportContents contents;
        contents.timestamp = "20250612_213015";
        contents.duration_s = 650.0;
        for (uint32_t i = 0; i < 50000; ++i) contents.hits.push_back(sample_record(i));
        contents.fight_hit_count = 50000;
        contents.fight_total_f0 = 1.0e9;
        contents.session = json::Object{{"mode", "free"}};
        std::string text;
        write_report(contents, [&](std::string_view piece) {
            text.append(piece);
            return true;
        });
        auto file = std::filesystem::temp_directory_path() / "vyx_bench_fields_20250612_213015.json";
        write_file_atomic(file, text);
        return file;
    }();
    return path;
}

void BM_LoadReport50000(benchmark::State& state) {
    const auto& path = report_path();
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        auto loaded = load_report(path);
        if (!loaded || loaded->char_stats.empty()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["report_MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_LoadReport50000)->Unit(benchmark::kMillisecond);

}  // namespace
