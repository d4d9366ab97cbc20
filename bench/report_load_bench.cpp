// Loading a report of 50000 hit records (about 86 MB, the largest a fight
// keeps) back into statistics, as the main window does when a saved report
// is chosen: the file read, its parse and the counted statistics. Also the
// same report as an old Chinese build saved it, in CP950 (Big5), which the
// loader tries as UTF-8 first and then decodes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "bench/sample_records.h"
#include "engine/base/file_io.h"
#include "engine/reports/report_file.h"
#include "engine/reports/load_report.h"
#include "tests/support/iconv_whole.h"

namespace {

using namespace vyx;

using bench::sample_record;

std::string report_text() {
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
    return text;
}

// The UTF-8 text in CP950.
std::string in_cp950(const std::string& text) {
    std::optional<std::string> out = vyx::test::iconv_whole(text, "UTF-8", "CP950");
    if (!out) throw std::runtime_error("no CP950 text here");
    return *out;
}

// The report files, written once per run: [0] as the writer writes it,
// [1] in CP950.
const std::filesystem::path& report_path(bool cp950) {
    static const std::array<std::filesystem::path, 2> paths = [] {
        const std::string text = report_text();
        const auto dir = std::filesystem::temp_directory_path();
        std::array<std::filesystem::path, 2> files = {dir / "vyx_bench_fields_20250612_213015.json",
                                                      dir / "vyx_bench_fields_cp950_20250612_213015.json"};
        write_file_atomic(files[0], text);
        write_file_atomic(files[1], in_cp950(text));
        return files;
    }();
    return paths[cp950 ? 1 : 0];
}

void load(benchmark::State& state, bool cp950) {
    const auto& path = report_path(cp950);
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        auto loaded = load_report(path);
        if (!loaded || loaded->char_stats.empty()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["report_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_LoadReport50000(benchmark::State& state) { load(state, false); }
void BM_LoadReport50000Cp950(benchmark::State& state) { load(state, true); }

BENCHMARK(BM_LoadReport50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadReport50000Cp950)->Unit(benchmark::kMillisecond);

}  // namespace
