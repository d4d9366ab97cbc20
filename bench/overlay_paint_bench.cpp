// One painted frame of each in-game overlay, as the game would have it
// drawn over its picture: the card overlay open at full frame with a party
// of four (the avatar stage, three value rows with sprite digits and
// metallic text, three party rows), and the classic meter with eight rows.
// Both are shown on the offscreen platform with the program's own assets
// and fonts, so repaint() paints into the window's backing store as on
// screen. The goal is 1 ms a frame on one core.
#include "bench/widget_bench_main.h"
#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "engine/settings/i18n.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/overlay_core.h"
#include "gui_qt/overlays/vyx_overlay.h"
#include "gui_qt/theme/theme.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vyx;

class IdleEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}
};

class FixtureCore final : public OverlayCore {
public:
    StatsSnapshot get_stats_snapshot() override { return snapshot; }
    std::optional<EctData> get_session_ect_data() override { return EctData{2500000.0}; }
    StatsSnapshot snapshot;
};

// The characters of data/characters.json, with their ids.
const std::pair<const char*, const char*> CHARACTERS_IN_DATA[] = {
    {"雲霄", "1001"}, {"澤爾", "1002"}, {"琳恩", "1003"}, {"劍鳴", "1004"},
    {"諾瓦", "1005"}, {"艾蕾", "1006"}, {"10423", "10423"}, {"10977", "10977"}};

struct World {
    World()
        : core([](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
              return std::unique_ptr<CaptureEngine>(new IdleEngine());
          }),
          bridge(core) {}

    // characters of the table hit in turn over a minute, then one update.
    void fight(int characters) {
        for (int i = 0; i < characters; ++i) {
            const auto [name, id] = CHARACTERS_IN_DATA[i];
            CharStats& stats = fixture.snapshot.char_stats[name];
            stats.hits = 400 - 37 * i;
            stats.total_f0 = 1987654.0 - 173210.0 * i;
            fixture.snapshot.hit_count += stats.hits;
            fixture.snapshot.total_f0 += stats.total_f0;
        }
        for (int i = characters - 1; i >= 0; --i) {
            HitRecord hit;
            hit.has_core_fields = true;
            hit.char_name = CHARACTERS_IN_DATA[i].first;
            hit.set_char_id(CHARACTERS_IN_DATA[i].second);
            BridgeEvent event;
            event.hit = &hit;
            event.elapsed = 60.0 - i * 10.0;
            bridge._emit("hit", event);
        }
        bridge._emit("update", BridgeEvent{});
    }

    VyxCore core;
    VyxBridge bridge;
    FixtureCore fixture;
};

void BM_CardFrameFullWithPartyRows(benchmark::State& state) {
    World world;
    VyxOverlay card(world.fixture, world.bridge);
    card._tick();
    world.fight(4);
    for (int i = 0; i < 40; ++i) card._tick();
    // The picture holds still: no animation tick while measuring.
    card.shutdown();
    card.show();
    QCoreApplication::processEvents();
    QImage frame(card.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        card.render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    state.counters["width"] = card.width();
    state.counters["height"] = card.height();
}
BENCHMARK(BM_CardFrameFullWithPartyRows)->Unit(benchmark::kMicrosecond);

// The frame after an update that changed every figure: each text of the
// card is drawn for the first time.
void BM_CardFrameAfterAnUpdate(benchmark::State& state) {
    World world;
    VyxOverlay card(world.fixture, world.bridge);
    card._tick();
    world.fight(4);
    for (int i = 0; i < 40; ++i) card._tick();
    card.shutdown();
    card.show();
    QCoreApplication::processEvents();
    QImage frame(card.size(), QImage::Format_ARGB32_Premultiplied);
    int64_t extra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++extra;
        for (auto& [name, stats] : world.fixture.snapshot.char_stats) {
            stats.hits += 1;
            stats.total_f0 += 1234.5;
            world.fixture.snapshot.hit_count += 1;
            world.fixture.snapshot.total_f0 += 1234.5;
        }
        world.bridge._emit("update", BridgeEvent{});
        frame.fill(Qt::transparent);
        state.ResumeTiming();
        card.render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    state.counters["updates"] = static_cast<double>(extra);
}
BENCHMARK(BM_CardFrameAfterAnUpdate)->Unit(benchmark::kMicrosecond);

void BM_ClassicFrameEightRows(benchmark::State& state) {
    World world;
    ClassicOverlay classic(world.fixture, world.bridge);
    classic.set_size(state.range(0) == 0 ? "normal" : "mini");
    world.fight(8);
    classic.shutdown();
    classic.show();
    QCoreApplication::processEvents();
    QImage frame(classic.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        classic.render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    state.counters["width"] = classic.width();
    state.counters["height"] = classic.height();
}
BENCHMARK(BM_ClassicFrameEightRows)->Arg(0)->Arg(1)->ArgName("mini")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return vyx::bench::run_widget_benchmarks(argc, argv, vyx::bench::WidgetBenchSetup{VYX_PROGRAM_DIR});
}
