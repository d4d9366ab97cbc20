// The one report folder scan over 2000 report files of mixed sizes (about
// 1.6 GB: 1500 of 100 hits, 440 of 1000, 60 of 6000; modes, line ends and
// upload marks mixed), written into a temporary folder by the benchmark
// itself: in the manager's order with what every caller keeps of a report
// (its statistics and session maps), and as the dashboard runs it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/sample_records.h"
#include "engine/base/file_io.h"
#include "engine/dashboard/dashboard_data.h"
#include "engine/reports/report_file.h"
#include "engine/reports/report_reading_internal.h"
#include "engine/reports/report_scan.h"
#include "engine/reports/report_scan_internal.h"
#include "engine/reports/report_summary.h"
#include "engine/settings/i18n.h"

namespace {

using namespace vyx;

using bench::report_of;

// The text with the other line ends: the writer's "\r\n" as "\n" (a
// report saved again by another editor), "\n" as "\r\n".
std::string with_other_line_ends(const std::string& text) {
    // The first "\r\n" found decides the direction for the whole text, so text with mixed line
    // ends counts as CRLF and its bare "\n" stay as they are.
    const bool crlf = text.find("\r\n") != std::string::npos;
    std::string out;
    // Going to CRLF adds one byte a line. The extra sixteenth is enough while lines average 16
    // bytes or more; shorter ones only cost a reallocation.
    out.reserve(text.size() + (crlf ? 0 : text.size() / 16));
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '\r' directly before '\n' is dropped: "a\r\nb" becomes "a\nb", while a lone '\r'
        // survives, even as the last character.
        if (crlf && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (!crlf && text[i] == '\n') out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

struct Fixture {
    std::filesystem::path folder;
    uint64_t bytes_total = 0;
    // Runs for the static fixture at normal program exit. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        f.folder = std::filesystem::temp_directory_path() / "vyx_bench_scan";
        // Files left by an interrupted run would join the scan and change its counts, so the
        // folder starts empty.
        std::filesystem::remove_all(f.folder);
        std::filesystem::create_directories(f.folder);
        const json::Object sessions[] = {
            {{"mode", "free"}},
            {{"mode", "advvision"}, {"boss_key", "AdvVision_Boss01"}, {"stage", 3}},
            {{"mode", "weekly"}, {"boss_name_zh", "鐘樓守衛"}, {"boss_name_en", "Clocktower Warden"}, {"stage", 2}},
        };
        std::vector<std::string> texts;
        for (uint32_t hits : {100u, 1000u, 6000u}) {
            for (const json::Object& session : sessions) texts.push_back(report_of(hits, session));
        }
        for (int i = 0; i < 2000; ++i) {
            const int size = i < 1500 ? 0 : i < 1940 ? 1 : 2;
            // The texts lie in groups of three sessions per size. i = 1501 has size 1 and 1501 % 3
            // = 1, so it takes texts[4], the 1000-hit "advvision" report.
            std::string text = texts[static_cast<size_t>(size * 3 + i % 3)];
            // Steps back from the last brace over the "\r\n" before it, so the mark becomes the
            // last member of the outer object. This counts on CRLF text, so it comes before the
            // line ends change. No file gets both: i % 10 == 0 needs an even i, i % 4 == 1 an odd
            // one.
            if (i % 10 == 0) text.insert(text.rfind('}') - 2, ",\r\n  \"uploaded_at\": \"20250613_080000\"");
            if (i % 4 == 1) text = with_other_line_ends(text);
            char name[64];
            // The number i keeps names unique, and days stop at 28 so that they exist in every
            // month: i = 13 gives fields_20250214_000013.json.
            std::snprintf(name, sizeof name, "fields_2025%02d%02d_%06d.json", 1 + i % 12, 1 + i % 28, i);
            write_file_atomic(f.folder / name, text);
            f.bytes_total += text.size();
        }
        return f;
    }();
    return made;
}

void report(benchmark::State& state, size_t entries) {
    const Fixture& f = fixture();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes_total));
    state.counters["reports"] = static_cast<double>(entries);
    state.counters["files_MB"] = static_cast<double>(f.bytes_total) / 1e6;
}

// What a scan's caller keeps of a report: its maps, without the hits.
struct KeptReport {
    std::filesystem::path path;
    json::Value char_stats;
    json::Value session;
};

void BM_ManagerScan2000(benchmark::State& state) {
    // The first call writes all the files, so it has to stay outside the timed loop.
    const std::filesystem::path& folder = fixture().folder;
    size_t entries = 0;
    for (auto _ : state) {
        // Made anew in each pass, so copying the maps and freeing them again is part of the
        // measured time.
        std::vector<KeptReport> kept;
        const auto keep = [&kept](const std::filesystem::path& path, const std::string&,
                                  const json::Value& report) -> std::optional<std::string> {
            const json::Value* stats = report.find("char_stats");
            const json::Value* session = report.find("session");
            // The maps are copied out of the report; a missing key leaves a default Value in its
            // place.
            kept.push_back({path, stats ? *stats : json::Value(), session ? *session : json::Value()});
            return std::nullopt;
        };
        scan_report_files(folder, {ReportScanOrder::newest_first, "cannot read the file"}, keep);
        entries = kept.size();
        benchmark::DoNotOptimize(kept);
    }
    report(state, entries);
}

void BM_DashboardScan2000(benchmark::State& state) {
    const std::filesystem::path& folder = fixture().folder;
    size_t entries = 0;
    for (auto _ : state) {
        dashboard::_DashboardData data = dashboard::_scan_reports_in(folder);
        entries = data.reports.size();
        benchmark::DoNotOptimize(data);
    }
    report(state, entries);
}

// One 6000-hit report from memory: the pass alone.
template <ReportScanReader Read>
void BM_OneReport6000(benchmark::State& state) {
    // Both readers get the same text, built before timing starts, so their results compare
    // directly.
    const std::string text = report_of(6000, json::Object{{"mode", "free"}});
    for (auto _ : state) {
        json::ParseResult result = Read(text);
        if (!result) state.SkipWithError("not read");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_TEMPLATE(BM_OneReport6000, parse_report_summary)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OneReport6000, parse_report_whole)->Unit(benchmark::kMillisecond);
// Wall time is used because waiting for file reads does not show in the thread's CPU time.
BENCHMARK(BM_ManagerScan2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DashboardScan2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    init_locale();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken its own flags out of argv by now, so whatever is left is a mistyped
    // option and ends the run before any report is written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
