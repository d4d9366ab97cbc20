// The dashboard window over a report folder of 2000 reports of mixed sizes:
// how long the GUI thread is held while the window is built and shown (the
// scan runs on its worker meanwhile), and how long the hand-over of the
// scan result holds it while the four tabs fill.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <algorithm>
#include <system_error>

#include "gui_qt/dashboard/dashboard_dialog.h"
#include "gui_qt/theme/theme.h"

namespace {

// The longest single event the GUI thread delivered (outermost only), in ms:
// one such step longer than a frame is a visible stall.
class TimingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (_depth++ != 0) {
            bool r = QApplication::notify(receiver, event);
            --_depth;
            return r;
        }
        QElapsedTimer timer;
        timer.start();
        bool r = QApplication::notify(receiver, event);
        note(timer.nsecsElapsed() / 1e6);
        --_depth;
        return r;
    }
    void note(double ms) { _longest = std::max(_longest, ms); }
    double take_longest() { return std::exchange(_longest, 0.0); }

private:
    int _depth = 0;
    double _longest = 0.0;
};

TimingApp* timing_app() { return static_cast<TimingApp*>(QCoreApplication::instance()); }

// Runs the event loop until the window has nothing left to fill.
void drain(vyx::dashboard::DashboardDialog& dlg) {
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (dlg.filling());
}

std::filesystem::path make_base() {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "vyx_dashboard_window_bench";
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    std::filesystem::create_directories(base / "reports");
    const char* chars[] = {"雲霄", "澤爾", "琳恩", "劍鳴", "諾瓦", "艾蕾"};
    const char* modes[] = {"free", "advvision", "weekly", "anomaly_hunt", "abyss"};
    for (int i = 0; i < 2000; ++i) {
        int hits = (i % 10 == 0) ? 5000 : (i % 3 == 0 ? 800 : 60);
        std::string s = "{\"version\": 4, \"timestamp\": \"2025" + std::to_string(1010 + i % 300) + "_" +
                        std::to_string(100000 + i) + "\", \"total_f0\": " + std::to_string(10000.0 * (i % 97)) +
                        ", \"session\": {\"mode\": \"" + modes[i % 5] + "\", \"boss_name_en\": \"Boss " +
                        std::to_string(i % 4) + "\", \"stage\": " + std::to_string(1 + i % 7) +
                        ", \"station\": 3, \"half\": 0}, \"char_stats\": {";
        for (int c = 0; c < 3; ++c)
            s += std::string(c ? ", " : "") + "\"" + chars[(i + c) % 6] + "\": {\"total_f0\": " +
                 std::to_string(1000.5 * ((i * 7 + c) % 311)) + "}";
        s += "}, \"hits\": [";
        for (int h = 0; h < hits; ++h)
            s += std::string(h ? ", " : "") + "{\"elapsed\": " + std::to_string(h * 0.05) + ", \"f0\": 1234.5}";
        s += "]}";
        std::ofstream(base / "reports" / ("report_" + std::to_string(i) + ".json"), std::ios::binary) << s;
    }
    return base;
}

// The constructor alone (arg 0) or with the first show and paint (arg 1):
// the GUI thread's share of opening the window.
void BM_DashboardWindowOpen(benchmark::State& state) {
    const bool show = state.range(0) != 0;
    double longest = 0.0;
    for (auto _ : state) {
        timing_app()->take_longest();
        QElapsedTimer ctor;
        ctor.start();
        auto* dlg = new vyx::dashboard::DashboardDialog({});
        timing_app()->note(ctor.nsecsElapsed() / 1e6);
        dlg->setAttribute(Qt::WA_DontShowOnScreen);
        if (show) {
            dlg->show();
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        longest = std::max(longest, timing_app()->take_longest());
        while (!dlg->last_data() || dlg->filling()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        delete dlg;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["longest_step_ms"] = longest;
}
// The constructor with no scan behind it: the widgets alone.
void BM_DashboardWindowWidgets(benchmark::State& state) {
    for (auto _ : state) {
        auto* dlg = new vyx::dashboard::DashboardDialog({}, nullptr, nullptr, {});
        state.PauseTiming();
        delete dlg;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DashboardWindowWidgets)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK(BM_DashboardWindowOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// Filling the four tabs from the result (on arrival and on each locale
// change).
void BM_DashboardFillTabs(benchmark::State& state) {
    auto data = std::make_shared<const vyx::dashboard::_DashboardData>(vyx::dashboard::_scan_reports());
    vyx::dashboard::DashboardDialog dlg({}, nullptr, nullptr, {});
    dlg.setAttribute(Qt::WA_DontShowOnScreen);
    dlg.show();
    drain(dlg);
    double longest = 0.0;
    for (auto _ : state) {
        timing_app()->take_longest();
        QElapsedTimer step;
        step.start();
        dlg._on_data_ready(data);
        timing_app()->note(step.nsecsElapsed() / 1e6);
        drain(dlg);
        longest = std::max(longest, timing_app()->take_longest());
    }
    state.counters["longest_step_ms"] = longest;
    state.counters["reports"] = static_cast<double>(data->total_fights);
}
BENCHMARK(BM_DashboardFillTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::filesystem::path base = make_base();
    qputenv("VYX_BASE_DIR", QByteArray::fromStdString(base.string()));
    TimingApp app(argc, argv);
    vyx::load_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return 0;
}
