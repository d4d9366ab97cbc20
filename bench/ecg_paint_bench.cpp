// The hit timeline's cost with a large fight of 50000 hits: a full
// update_hits (merge, sort and the canvas layout at delivery), and the paint
// of one frame: after a new layout (the window painted whole), after a live
// delivery (only the new hits' columns), during a drag, and a plain blit.
// The buffer's size is reported beside the size a buffer as wide as the
// whole fight would take: the first depends on the widget's width only.
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/heartbeat_canvas.h"
#include "gui_qt/panels/timeline_raster.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <string>

namespace vyx {

struct CanvasAccess {
    static double& offset(_HeartbeatCanvas& canvas) { return canvas._offset_x; }
    static double& pps(_HeartbeatCanvas& canvas) { return canvas._px_per_sec; }
    static bool& dirty(_HeartbeatCanvas& canvas) { return canvas._buffer_dirty; }
    static const std::optional<QImage>& buffer(_HeartbeatCanvas& canvas) { return canvas._buffer; }
};

struct EcgPanelAccess {
    static void flush(EcgPanel& panel) { panel._flush_pending(); }
};

}  // namespace vyx

namespace {

using namespace vyx;

constexpr int HIT_COUNT = 50000;
constexpr int WIDGET_W = 1000;
const std::string NAMES[] = {"雲霄", "澤爾", "琳恩", "劍鳴", "諾瓦", "艾蕾", "MOB", "10423"};

// 50000 hits spread over fight_s seconds, characters taking turns in bursts.
HitStore make_store(double fight_s) {
    HitStore store;
    uint32_t seed = 12345;
    for (int i = 0; i < HIT_COUNT; ++i) {
        seed = seed * 1664525u + 1013904223u;
        auto hit = std::make_shared<HitRecord>();
        hit->f0_bits = std::bit_cast<uint32_t>(static_cast<float>(100 + (seed >> 16) % 20000));
        hit->has_core_fields = true;
        hit->elapsed = fight_s * i / HIT_COUNT + ((seed >> 8) & 0xff) * 0.0001;
        hit->char_name = NAMES[(i / 12) % 8];
        store[hit->char_name].push_back(std::move(hit));
    }
    return store;
}

// A canvas laid out with the fight; the window at the newest hit. Shown on
// the offscreen platform, so frames are painted as on screen: repaint()
// paints into the window's backing store at once.
std::unique_ptr<_HeartbeatCanvas> make_canvas(const HitStore& store, double pps) {
    auto canvas = std::make_unique<_HeartbeatCanvas>();
    canvas->resize(WIDGET_W, _TOTAL_H);
    canvas->show();
    QCoreApplication::processEvents();
    CanvasAccess::pps(*canvas) = pps;
    HitList merged;
    for (const auto& [name, hits] : store) {
        if (name != "MOB") merged.insert(merged.end(), hits.begin(), hits.end());
    }
    std::stable_sort(merged.begin(), merged.end(), [](const HitPtr& a, const HitPtr& b) { return a->elapsed < b->elapsed; });
    canvas->set_hits(std::move(merged));
    return canvas;
}

void report_buffer(benchmark::State& state, _HeartbeatCanvas& canvas) {
    const auto& buffer = CanvasAccess::buffer(canvas);
    state.counters["content_px"] = canvas.content_width();
    state.counters["buffer_kb"] = buffer ? buffer->width() * buffer->height() * 4 / 1024.0 : 0;
    state.counters["whole_fight_kb"] = canvas.content_width() * double(_TOTAL_H) * 4 / 1024.0;
}

// Arguments: fight length in seconds, px per second.
void BM_UpdateHits(benchmark::State& state) {
    const HitStore store = make_store(static_cast<double>(state.range(0)));
    EcgPanel panel;
    panel.resize(WIDGET_W, 160);
    CanvasAccess::pps(*panel.canvas()) = static_cast<double>(state.range(1));
    for (auto _ : state) {
        panel.update_hits(store);
        EcgPanelAccess::flush(panel);
        benchmark::DoNotOptimize(panel.canvas()->bars().data());
    }
    state.SetItemsProcessed(state.iterations() * HIT_COUNT);
}
BENCHMARK(BM_UpdateHits)->Args({600, 30})->Args({3600, 30})->Unit(benchmark::kMillisecond);

// A frame after a new layout (a zoom, a new largest hit, dropped hits): the
// window is painted again whole.
void BM_PaintFrameRender(benchmark::State& state) {
    const HitStore store = make_store(static_cast<double>(state.range(0)));
    auto canvas = make_canvas(store, static_cast<double>(state.range(1)));
    for (auto _ : state) {
        CanvasAccess::dirty(*canvas) = true;
        canvas->repaint();
    }
    report_buffer(state, *canvas);
}
BENCHMARK(BM_PaintFrameRender)
    ->Args({3600, 30})
    ->Args({3600, 120})
    ->Args({600, 10})
    ->Args({600, 30})
    ->Args({600, 120})
    ->Unit(benchmark::kMillisecond);

// The frame after a live delivery: the list of the last frame plus the hits
// of half a second (7 at an hour's 50000), laid out outside the timing.
void BM_PaintFrameLiveDelivery(benchmark::State& state) {
    HitStore store = make_store(3600);
    auto canvas = make_canvas(store, 30);
    HitList hits = canvas->hits();
    canvas->repaint();
    double t = hit_elapsed(*hits.back());
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 7; ++i) {
            auto hit = std::make_shared<HitRecord>();
            hit->f0_bits = std::bit_cast<uint32_t>(100.0f + i);
            hit->has_core_fields = true;
            t += 0.072;
            hit->elapsed = t;
            hit->char_name = NAMES[i % 3];
            hits.push_back(std::move(hit));
        }
        canvas->set_hits(hits);
        state.ResumeTiming();
        canvas->repaint();
    }
    report_buffer(state, *canvas);
}
BENCHMARK(BM_PaintFrameLiveDelivery)->Unit(benchmark::kMillisecond);

// Frames of a drag: 8 px per frame; a buffer re-render each time the window
// leaves the rendered margin, blits otherwise.
void BM_PaintFrameDrag(benchmark::State& state) {
    const HitStore store = make_store(static_cast<double>(state.range(0)));
    auto canvas = make_canvas(store, static_cast<double>(state.range(1)));
    const double max_offset = canvas->content_width() - WIDGET_W;
    double offset = max_offset;
    for (auto _ : state) {
        offset -= 8;
        if (offset < 0) offset = max_offset;
        CanvasAccess::offset(*canvas) = offset;
        canvas->repaint();
    }
    report_buffer(state, *canvas);
}
BENCHMARK(BM_PaintFrameDrag)->Args({3600, 30})->Args({600, 10})->Unit(benchmark::kMillisecond);

// A blit only: the window stays inside the rendered buffer.
void BM_PaintFrameBlit(benchmark::State& state) {
    const HitStore store = make_store(static_cast<double>(state.range(0)));
    auto canvas = make_canvas(store, static_cast<double>(state.range(1)));
    canvas->repaint();
    for (auto _ : state) canvas->repaint();
    report_buffer(state, *canvas);
}
BENCHMARK(BM_PaintFrameBlit)->Args({3600, 30})->Unit(benchmark::kMillisecond);

// The two rasterised layers alone over a 1512 px window (the width of a
// re-rendered buffer at the newest hit), points the given px apart (x10).
std::vector<QPointF> spiky_points(double spacing) {
    std::vector<QPointF> points;
    uint32_t seed = 99;
    for (double x = 0; x < 1512; x += spacing) {
        seed = seed * 1664525u + 1013904223u;
        points.emplace_back(x, 94 - (2 + 90 * ((seed >> 16) % 1000) / 1000.0));
    }
    return points;
}

void BM_RasterFill(benchmark::State& state) {
    const auto points = spiky_points(state.range(0) / 10.0);
    QImage image(1512, _TOTAL_H, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        raster_curve_fill(image, 0, points, 94, {0, 96, QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_RasterFill)->Arg(22)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RasterStrokes(benchmark::State& state) {
    const auto points = spiky_points(state.range(0) / 10.0);
    QImage image(1512, _TOTAL_H, QImage::Format_ARGB32_Premultiplied);
    StrokeScratch scratch;
    for (auto _ : state) {
        for (size_t i = 1; i < points.size(); ++i) raster_curve_segment(image, 0, points[i - 1], points[i], 1.5, Qt::green, scratch);
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_RasterStrokes)->Arg(22)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
