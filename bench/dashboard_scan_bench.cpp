// The dashboard's report scan over 2000 fixture reports of mixed sizes
// (most short, some long fights with thousands of hits), as a window opening
// on a well-used report folder runs it on its worker thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/dashboard/dashboard_data.h"

namespace {

// Rebuilds the fixture folder from scratch and hands back its path. The content depends on i
// alone, so each run scans the same reports. bytes is an output: it is reset here and ends as the
// total size written, which the throughput figure needs.
std::filesystem::path make_folder(size_t& bytes) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "vyx_dashboard_bench";
    std::error_code ec;
    // The error code keeps a failed removal from throwing; create_directories below has none and
    // throws when it fails.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    const char* chars[] = {"雲霄", "Zel", "Lynn", "Mira", "Quill", "Tarn"};
    const char* modes[] = {"free", "advvision", "weekly", "anomaly_hunt", "abyss"};
    bytes = 0;
    for (int i = 0; i < 2000; ++i) {
        // The test for 10 comes first, so report 30 gets 5000 hits, not 800. In all, 200 reports
        // have 5000 hits, 600 have 800 and 1200 have 60.
        int hits = (i % 10 == 0) ? 5000 : (i % 3 == 0 ? 800 : 60);
        std::string s = "{\"version\": 4, \"timestamp\": \"2025" + std::to_string(1010 + i % 300) + "_" +
                        std::to_string(100000 + i) + "\", \"total_f0\": " + std::to_string(10000.0 * (i % 97)) +
                        ", \"hit_count\": " + std::to_string(hits) + ", \"session\": {\"mode\": \"" +
                        modes[i % 5] + "\", \"stage\": " + std::to_string(1 + i % 7) + "}, \"char_stats\": {";
        // Three neighbouring names, wrapping round the six: i = 5 takes indexes 5, 0 and 1, so a
        // name is not repeated within a report.
        for (int c = 0; c < 3; ++c)
            s += std::string(c ? ", " : "") + "\"" + chars[(i + c) % 6] + "\": {\"total_f0\": " +
                 std::to_string(1000.5 * ((i * 7 + c) % 311)) + ", \"hit_count\": 20}";
        s += ", \"MOB\": {\"total_f0\": 12.0}}, \"hits\": [";
        for (int h = 0; h < hits; ++h)
            s += std::string(h ? ", " : "") + "{\"elapsed\": " + std::to_string(h * 0.05) +
                 ", \"char_name\": \"Zel\", \"f0\": 1234.5, \"skill\": \"slash\", \"crit\": false}";
        s += "]}";
        // The temporary stream closes at the end of this statement, so the file is flushed before
        // the scan. Binary mode keeps its size equal to s.size().
        std::ofstream(dir / ("report_" + std::to_string(i) + ".json"), std::ios::binary) << s;
        bytes += s.size();
    }
    return dir;
}

void BM_DashboardScan2000(benchmark::State& state) {
    size_t bytes = 0;
    std::filesystem::path dir = make_folder(bytes);
    for (auto _ : state) {
        vyx::dashboard::_DashboardData d = vyx::dashboard::_scan_reports_in(dir);
        benchmark::DoNotOptimize(d.total_fights);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["files"] = 2000;
    state.counters["bytes_read"] = static_cast<double>(bytes);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_DashboardScan2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
