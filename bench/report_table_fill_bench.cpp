// The report manager's table over 2000 summaries, as a scan delivers them:
// the filter, the rows of every cell, and the shown window's layout and
// first paint of the new rows (the part the user waits for after the scan
// count has reached its end). Compare with BM_ManagerScan2000 of
// report_scan_bench, the scan that comes before it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/widget_bench_main.h"
#include "engine/settings/i18n.h"
#include "gui_qt/reports/report_manage.h"
#include "gui_qt/theme/theme.h"

namespace {

using namespace vyx;

// 2000 summaries of the shapes a folder holds: the three kinds of session
// (free, one with a boss icon, one named by the report), one to four
// characters, every tenth uploaded.
ReportEntryList sample_entries() {
    const char* names[] = {"雲霄", "澤爾", "琳恩", "劍鳴", "諾瓦", "艾蕾"};
    const json::Object sessions[] = {
        {{"mode", "free"}},
        {{"mode", "advvision"}, {"boss_key", "AdvVision_Boss01"}, {"stage", 3}},
        {{"mode", "weekly"}, {"boss_name_zh", "鐘樓守衛"}, {"boss_name_en", "Clocktower Warden"}, {"stage", 2}},
    };
    ReportEntryList entries;
    for (int i = 0; i < 2000; ++i) {
        json::Object stats;
        for (int c = 0; c <= i % 4; ++c) {
            stats.set(names[(i + c) % 6], json::Object{{"total_f0", 1000.5 * (i % 311)}, {"hits", 40 + c}});
        }
        stats.set("MOB", json::Object{{"total_f0", 10.0}});
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2025%02d%02d_%02d%02d%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60);
        json::Object report{{"version", 4},
                            {"timestamp", std::string(stamp)},
                            {"total_f0", 12345.0 * (i % 997) + 0.5},
                            {"hit_count", 60 + i % 5000},
                            {"session", sessions[i % 3]},
                            {"char_stats", std::move(stats)},
                            {"hits", json::Array{json::Object{{"elapsed", 0.0}}, json::Object{{"elapsed", 1.0 + i % 900}}}}};
        if (i % 10 == 0) report.set("uploaded_at", "20250613_080000");
        char file[64];
        std::snprintf(file, sizeof file, "fields_%s.json", stamp);
        if (auto entry = summarise_report(json::Value(std::move(report)), "/reports", file)) entries.push_back(*entry);
    }
    return entries;
}

void drain() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A shown window whose own first scan (of the program folder's reports,
// most often none) has been delivered.
void open(ReportManageDialog& dialog) {
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.show();
    while (dialog._scan_shown != dialog._scan_generation) drain();
    drain();
}

// A delivered scan of 2000 summaries until the shown window has laid out
// and painted its rows; the counters split it into the delivery (filter
// and rows), the layout that follows and the paint, in ms.
void BM_ManagerTableFill2000(benchmark::State& state) {
    const ReportEntryList entries = sample_entries();
    ReportManageDialog dialog(nullptr);
    open(dialog);
    double deliver_ms = 0;
    double layout_ms = 0;
    double paint_ms = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        dialog._on_scan_done(ReportScanDelivery{dialog._scan_generation, entries});
        const Clock::time_point delivered = Clock::now();
        drain();
        const Clock::time_point laid_out = Clock::now();
        dialog._table->viewport()->repaint();
        deliver_ms += ms_between(start, delivered);
        layout_ms += ms_between(delivered, laid_out);
        paint_ms += ms_between(laid_out, Clock::now());
    }
    if (dialog._table->rowCount() != static_cast<int>(entries.size())) state.SkipWithError("rows missing");
    const double runs = static_cast<double>(state.iterations());
    state.counters["deliver_ms"] = deliver_ms / runs;
    state.counters["layout_ms"] = layout_ms / runs;
    state.counters["paint_ms"] = paint_ms / runs;
    state.counters["rows"] = static_cast<double>(dialog._table->rowCount());
}

// The same rows again after a header click (a sort refills the table).
void BM_ManagerTableSort2000(benchmark::State& state) {
    ReportManageDialog dialog(nullptr);
    open(dialog);
    dialog._on_scan_done(ReportScanDelivery{dialog._scan_generation, sample_entries()});
    drain();
    for (auto _ : state) {
        dialog._on_header_clicked(4);
        drain();
        dialog._table->viewport()->repaint();
    }
}

BENCHMARK(BM_ManagerTableFill2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerTableSort2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return vyx::bench::run_widget_benchmarks(argc, argv, vyx::bench::WidgetBenchSetup{VYX_PROGRAM_DIR});
}
