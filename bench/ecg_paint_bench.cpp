// The hit timeline's cost with a large fight of 50000 hits: update_hits
// (merge, sort and the canvas layout at delivery), once for a new store and
// once for a live delivery that adds the newest half second of hits; and the
// paint of one frame: after a new layout (the window painted whole), after a
// zoom step (layout and paint), after a live delivery (only the new hits'
// columns), during a drag (blits, and the frame that renders a margin), and
// a plain blit. Frames are measured for fights
// of 10 minutes and one hour at 10, 30 and 120 px per second. The buffer's
// size is reported beside the size a buffer as wide as the whole fight would
// take: the first depends on the widget's width only.
#include "bench/widget_bench_main.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/heartbeat_canvas.h"
#include "gui_qt/panels/timeline_raster.h"

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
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

HitPtr make_hit(uint32_t& seed, double elapsed, int i) {
    seed = seed * 1664525u + 1013904223u;
    auto hit = std::make_shared<HitRecord>();
    hit->f0_bits = std::bit_cast<uint32_t>(static_cast<float>(100 + (seed >> 16) % 20000));
    hit->has_core_fields = true;
    hit->elapsed = elapsed;
    hit->char_name = NAMES[(i / 12) % 8];
    return hit;
}

// 50000 hits spread over fight_s seconds, characters taking turns in bursts.
HitStore make_store(double fight_s) {
    HitStore store;
    uint32_t seed = 12345;
    for (int i = 0; i < HIT_COUNT; ++i) {
        HitPtr hit = make_hit(seed, fight_s * i / HIT_COUNT + ((seed >> 8) & 0xff) * 0.0001, i);
        store[hit->char_name].push_back(std::move(hit));
    }
    return store;
}

// The fight's pace: the hits of half a second (one throttled delivery) and
// the time between two hits.
int hits_per_delivery(double fight_s) { return static_cast<int>(std::lround(HIT_COUNT / fight_s * 0.5)); }
double hit_spacing(double fight_s) { return fight_s / HIT_COUNT; }

// The newest hits of a running fight, after every hit so far.
struct LiveFeed {
    double fight_s;
    double t;
    int i = HIT_COUNT;
    uint32_t seed = 777;

    LiveFeed(double fight_s, double last_t) : fight_s(fight_s), t(last_t) {}
    HitList next() {
        HitList hits;
        for (int k = 0; k < hits_per_delivery(fight_s); ++k) {
            t += hit_spacing(fight_s);
            hits.push_back(make_hit(seed, t, i++));
        }
        return hits;
    }
};

double last_elapsed(const HitStore& store) {
    double t = 0;
    for (const auto& [name, hits] : store) {
        for (const HitPtr& hit : hits) t = std::max(t, hit->elapsed);
    }
    return t;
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

// Every frame benchmark runs for fights of 10 minutes and one hour, at the
// zoom limits and the initial scale. Arguments: fight length in seconds, px
// per second.
void frame_cases(benchmark::internal::Benchmark* b) {
    for (const int fight : {600, 3600}) {
        for (const int pps : {10, 30, 120}) b->Args({fight, pps});
    }
    b->Unit(benchmark::kMillisecond);
}

// A new store (another report, a trimmed store): merged, sorted and laid out
// whole, the list before it let go. Two fights take turns.
void BM_UpdateHits(benchmark::State& state) {
    const HitStore stores[] = {make_store(static_cast<double>(state.range(0))),
                               make_store(static_cast<double>(state.range(0)) * 0.9)};
    EcgPanel panel;
    panel.resize(WIDGET_W, 160);
    CanvasAccess::pps(*panel.canvas()) = static_cast<double>(state.range(1));
    size_t turn = 0;
    for (auto _ : state) {
        panel.update_hits(stores[turn++ % 2]);
        EcgPanelAccess::flush(panel);
        benchmark::DoNotOptimize(panel.canvas()->bars().data());
    }
    state.SetItemsProcessed(state.iterations() * HIT_COUNT);
}
BENCHMARK(BM_UpdateHits)->Args({600, 10})->Args({600, 30})->Args({3600, 30})->Unit(benchmark::kMillisecond);

// A live delivery: the store of the last delivery plus the newest half
// second of hits, appended to their characters' lists as the main window
// does; update_hits and the canvas layout at the throttle's timeout.
void BM_UpdateHitsIncremental(benchmark::State& state) {
    const double fight_s = static_cast<double>(state.range(0));
    HitStore store = make_store(fight_s);
    EcgPanel panel;
    panel.resize(WIDGET_W, 160);
    CanvasAccess::pps(*panel.canvas()) = static_cast<double>(state.range(1));
    panel.update_hits(store);
    EcgPanelAccess::flush(panel);
    LiveFeed feed(fight_s, last_elapsed(store));
    for (auto _ : state) {
        state.PauseTiming();
        for (HitPtr& hit : feed.next()) store[hit->char_name].push_back(std::move(hit));
        state.ResumeTiming();
        panel.update_hits(store);
        EcgPanelAccess::flush(panel);
        benchmark::DoNotOptimize(panel.canvas()->bars().data());
    }
    state.counters["new_hits"] = hits_per_delivery(fight_s);
}
BENCHMARK(BM_UpdateHitsIncremental)->Args({600, 10})->Args({600, 30})->Args({3600, 30})->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PaintFrameRender)->Apply(frame_cases);

// The frame of a zoom step: Ctrl+wheel lays the points out on the new scale
// and the window is painted whole. Steps alternate in and out about the
// middle of the widget (out and in at the upper limit).
void BM_PaintFrameZoom(benchmark::State& state) {
    const HitStore store = make_store(static_cast<double>(state.range(0)));
    auto canvas = make_canvas(store, static_cast<double>(state.range(1)));
    canvas->repaint();
    int direction = state.range(1) >= 120 ? -120 : 120;
    const QPointF pos(WIDGET_W / 2.0, 50);
    for (auto _ : state) {
        QWheelEvent event(pos, canvas->mapToGlobal(pos), QPoint(), QPoint(0, direction), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas.get(), &event);
        canvas->repaint();
        direction = -direction;
    }
    report_buffer(state, *canvas);
}
BENCHMARK(BM_PaintFrameZoom)->Apply(frame_cases);

// The frame after a live delivery: the list of the last frame plus the hits
// of half a second (42 at 50000 in 10 minutes, 7 in an hour), laid out
// outside the timing.
void BM_PaintFrameLiveDelivery(benchmark::State& state) {
    const double fight_s = static_cast<double>(state.range(0));
    HitStore store = make_store(fight_s);
    auto canvas = make_canvas(store, static_cast<double>(state.range(1)));
    HitList hits = canvas->hits();
    canvas->repaint();
    LiveFeed feed(fight_s, last_elapsed(store));
    for (auto _ : state) {
        state.PauseTiming();
        for (HitPtr& hit : feed.next()) {
            if (hit->char_name != "MOB") hits.push_back(std::move(hit));
        }
        canvas->set_hits(hits);
        state.ResumeTiming();
        canvas->repaint();
    }
    report_buffer(state, *canvas);
}
BENCHMARK(BM_PaintFrameLiveDelivery)->Apply(frame_cases);

// Frames of a drag towards earlier hits, step px per frame from the newest
// end (wrapping at the start).
void drag_frames(benchmark::State& state, double step) {
    const HitStore store = make_store(static_cast<double>(state.range(0)));
    auto canvas = make_canvas(store, static_cast<double>(state.range(1)));
    canvas->repaint();
    const double max_offset = canvas->content_width() - WIDGET_W;
    double offset = max_offset;
    for (auto _ : state) {
        offset -= step;
        if (offset < 0) offset = max_offset;
        CanvasAccess::offset(*canvas) = offset;
        canvas->repaint();
    }
    report_buffer(state, *canvas);
}

// 8 px per frame: blits, and a render of the newly exposed columns each time
// the window leaves the rendered margin (the mean of both).
void BM_PaintFrameDrag(benchmark::State& state) { drag_frames(state, 8); }

// The drag frame that leaves the rendered margin by 8 px, every frame: the
// margin and the 8 px are rendered.
void BM_PaintFrameDragMargin(benchmark::State& state) { drag_frames(state, _BUFFER_MARGIN + 8); }
BENCHMARK(BM_PaintFrameDrag)->Apply(frame_cases);
BENCHMARK(BM_PaintFrameDragMargin)->Apply(frame_cases);

// A blit only: the window stays inside the rendered buffer.
void BM_PaintFrameBlit(benchmark::State& state) {
    const HitStore store = make_store(static_cast<double>(state.range(0)));
    auto canvas = make_canvas(store, static_cast<double>(state.range(1)));
    canvas->repaint();
    for (auto _ : state) canvas->repaint();
    report_buffer(state, *canvas);
}
BENCHMARK(BM_PaintFrameBlit)->Apply(frame_cases);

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
    const std::vector<QRgb> pens(points.size() - 1, qRgb(63, 185, 80));
    StrokeScratch scratch;
    for (auto _ : state) raster_curve_strokes(image, 0, points, pens, 1.5, scratch);
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_RasterStrokes)->Arg(22)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return vyx::bench::run_widget_benchmarks(argc, argv, vyx::bench::WidgetBenchSetup{nullptr, false});
}
