// The report drawer's index of 2000 report files of mixed sizes (1700 of 20
// hits, 280 of 200, 20 of 2000; every tenth uploaded, its mark at the end):
// the build on its worker thread, the bytes it reads, and what the GUI
// thread does with the result (the list refill on delivery, a search).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/sample_records.h"
#include "bench/widget_bench_main.h"
#include "engine/base/file_io.h"
#include "engine/reports/report_file.h"
#include "engine/reports/report_session.h"
#include "engine/settings/i18n.h"
#include "gui_qt/reports/report_index.h"
#include "gui_qt/reports/report_sidebar.h"
#include "gui_qt/theme/theme.h"

namespace {

using namespace vyx;

std::string report_of(uint32_t hits) {
    return bench::report_of(hits, json::Object{{"mode", "advvision"}, {"boss_key", "AdvVision_Boss01"}, {"stage", 3}});
}

struct Fixture {
    std::filesystem::path folder;
    uint64_t bytes_read = 0;  // what the index reads of every file
    uint64_t bytes_total = 0;
};

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        f.folder = std::filesystem::temp_directory_path() / "vyx_bench_index";
        std::filesystem::remove_all(f.folder);
        std::filesystem::create_directories(f.folder);
        const std::string small = report_of(20), medium = report_of(200), large = report_of(2000);
        for (int i = 0; i < 2000; ++i) {
            std::string text = i < 1700 ? small : i < 1980 ? medium : large;
            if (i % 10 == 0) text.insert(text.size() - 2, ",\n  \"uploaded_at\": \"20250613_080000\"");
            char name[64];
            std::snprintf(name, sizeof name, "fields_2025%02d%02d_%06d.json", 1 + i % 12, 1 + i % 28, i);
            write_file_atomic(f.folder / name, text);
            // Pieces of 65537 bytes until 65536 characters are passed.
            const auto cut = report_head(text);
            const uint64_t chars_bytes = cut ? cut->size() : text.size();
            const uint64_t piece = REPORT_HEAD_CHARS + 1;
            const uint64_t head = std::min<uint64_t>(text.size(), (chars_bytes / piece + 1) * piece);
            const bool mark_in_head = text.substr(0, head).find("\"uploaded_at\"") != std::string::npos;
            f.bytes_read += head + (mark_in_head ? 0 : std::min<uint64_t>(text.size(), 1024));
            f.bytes_total += text.size();
        }
        return f;
    }();
    return made;
}

void BM_IndexBuild2000(benchmark::State& state) {
    const Fixture& f = fixture();
    size_t entries = 0;
    for (auto _ : state) {
        ReportIndex index = scan_report_index({f.folder}, MOB_ICON_DIR(), get_locale());
        entries = index.size();
        benchmark::DoNotOptimize(index);
    }
    state.counters["reports"] = static_cast<double>(entries);
    state.counters["read_MB"] = static_cast<double>(f.bytes_read) / 1e6;
    state.counters["files_MB"] = static_cast<double>(f.bytes_total) / 1e6;
}

// The GUI thread's share: the delivery's list refill, and one keystroke
// of a search over the 2000 entries; the longest of both is reported.
void BM_IndexDeliveryOnGuiThread(benchmark::State& state) {
    const Fixture& f = fixture();
    ReportSidebar sidebar;
    ReportIndexDelivery delivery;
    delivery.entries = scan_report_index({f.folder}, MOB_ICON_DIR(), get_locale());
    double longest_ms = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(sidebar._index_lock);
            sidebar._index_building = true;
            delivery.generation = ++sidebar._index_generation;
        }
        const auto start = std::chrono::steady_clock::now();
        sidebar._on_index_built(delivery);
        const auto mid = std::chrono::steady_clock::now();
        sidebar._search->setText(QStringLiteral("雲霄"));
        const auto end = std::chrono::steady_clock::now();
        sidebar._search->clear();
        longest_ms = std::max({longest_ms, std::chrono::duration<double, std::milli>(mid - start).count(),
                               std::chrono::duration<double, std::milli>(end - mid).count()});
    }
    state.counters["longest_block_ms"] = longest_ms;
}

BENCHMARK(BM_IndexBuild2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexDeliveryOnGuiThread)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vyx::bench::run_widget_benchmarks(argc, argv); }
