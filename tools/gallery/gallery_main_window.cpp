// Gallery entries of the main window with a fixture fight: the live view
// (hits delivered through the bridge, capture monitoring, one update) and
// the report view of a saved fight opened from the drawer.
#include "tools/gallery/gallery.h"

#include "engine/base/file_io.h"
#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "gui_qt/main_window/core_access.h"
#include "gui_qt/main_window/main_window.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/reports/report_sidebar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <bit>
#include <cmath>

namespace vyx::gallery {
namespace {

const char* const ROTATION[] = {"雲霄", "澤爾", "琳恩", "雲霄", "諾瓦"};
// Their ids in data/characters.json (the report loader names hits by id).
const std::pair<const char*, const char*> IDS[] = {
    {"雲霄", "1001"}, {"澤爾", "1002"}, {"琳恩", "1003"}, {"諾瓦", "1005"}};
const char* const SKILLS[] = {"4660", "4661", "4662"};

struct FixtureHit {
    std::string name;
    double elapsed = 0.0;
    double damage = 0.0;
    int skill = 0;
};

// About a minute of rotations: bursts of quick hits, a skill, a finisher,
// a pause; now and then a hit without a character.
std::vector<FixtureHit> fixture_hits(unsigned seed, double length_s) {
    std::vector<FixtureHit> hits;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xffff) / 65535.0;
    };
    double t = 0.0;
    for (int round = 0; t < length_s; ++round) {
        const std::string name = ROTATION[round % 5];
        const int burst = 5 + static_cast<int>(next() * 8);
        for (int i = 0; i < burst; ++i) {
            t += 0.05 + next() * 0.09;
            hits.push_back({name, t, std::round(700 + next() * 1400), 0});
        }
        t += 0.25 + next() * 0.3;
        hits.push_back({name, t, std::round(3500 + next() * 2500), 1});
        t += 0.5 + next() * 0.5;
        hits.push_back({name, t, std::round(8000 + next() * 5000), 2});
        t += 0.6 + next() * 1.0;
        if (round % 3 == 0) hits.push_back({"MOB", t - 0.2, 400, 0});
    }
    return hits;
}

StatsSnapshot snapshot_of(const std::vector<FixtureHit>& hits) {
    StatsSnapshot snapshot;
    for (const FixtureHit& hit : hits) {
        CharStats& stats = snapshot.char_stats[hit.name];
        stats.hits += 1;
        stats.total_f0 += hit.damage;
        SkillStats& skill = stats.skills[SKILLS[hit.skill]];
        skill.hits += 1;
        skill.total += hit.damage;
        if (hit.name != "MOB") {
            snapshot.hit_count += 1;
            snapshot.total_f0 += hit.damage;
        }
    }
    return snapshot;
}

// Scales every count and damage so the counted totals are these.
void scale(StatsSnapshot& snapshot, int64_t hit_total, double damage_total) {
    const double hit_factor = static_cast<double>(hit_total) / static_cast<double>(snapshot.hit_count);
    const double damage_factor = damage_total / snapshot.total_f0;
    for (auto& [name, stats] : snapshot.char_stats) {
        stats.hits = std::llround(static_cast<double>(stats.hits) * hit_factor);
        stats.total_f0 = std::round(stats.total_f0 * damage_factor);
        for (auto& [key, skill] : stats.skills) {
            skill.hits = std::llround(static_cast<double>(skill.hits) * hit_factor);
            skill.total = std::round(skill.total * damage_factor);
        }
    }
    snapshot.hit_count = hit_total;
    snapshot.total_f0 = damage_total;
}

class IdleEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}
};

class FixtureCore final : public MainWindowCore {
public:
    FileResult save(std::optional<json::Object>) override { return {}; }
    void reset() override {}
    StatsSnapshot get_stats_snapshot() override { return snapshot; }
    StatsSnapshot snapshot;
};

// What the window stands on; made before it, gone after it.
struct Fixture {
    Fixture()
        : core([](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
              return std::unique_ptr<CaptureEngine>(new IdleEngine());
          }),
          bridge(core) {}
    VyxCore core;
    VyxBridge bridge;
    FixtureCore fixture_core;
    QTemporaryDir folder;
};

class GalleryMainWindow : private Fixture, public VyxMainWindow {
public:
    GalleryMainWindow() : VyxMainWindow(fixture_core, bridge) {}

    // length_s: the fight's length; hits and damage: the totals the
    // snapshot is scaled to (0: as the fixture hits add up).
    void live_fight(double length_s = 60.0, int64_t hit_total = 0, double damage_total = 0) {
        const std::vector<FixtureHit> hits = fixture_hits(11, length_s);
        const std::string monitoring = "sniff:monitoring";
        BridgeEvent status;
        status.status = &monitoring;
        bridge._emit("status", status);
        for (const FixtureHit& fixture : hits) {
            HitRecord hit;
            hit.has_core_fields = true;
            hit.char_name = fixture.name;
            hit.elapsed = fixture.elapsed;
            hit.f0_bits = std::bit_cast<uint32_t>(static_cast<float>(fixture.damage));
            hit.ge_handle = std::stoi(SKILLS[fixture.skill]);
            BridgeEvent event;
            event.hit = &hit;
            event.elapsed = fixture.elapsed;
            bridge._emit("hit", event);
        }
        fixture_core.snapshot = snapshot_of(hits);
        if (hit_total > 0) scale(fixture_core.snapshot, hit_total, damage_total);
        bridge._emit("update", BridgeEvent{});
    }

    void saved_report() {
        json::Array hit_list;
        json::Object stats;
        const std::vector<FixtureHit> hits = fixture_hits(29, 45.0);
        const double duration = hits.back().elapsed - hits.front().elapsed;
        const StatsSnapshot counted = snapshot_of(hits);
        for (const auto& [name, entry] : counted.char_stats) {
            stats.set(name, json::Object{{"hits", entry.hits}, {"total_f0", entry.total_f0},
                                         {"hps", std::round(entry.hits / duration * 100) / 100}});
        }
        for (const FixtureHit& hit : hits) {
            const char* id = "None";
            for (const auto& [name, char_id] : IDS) {
                if (hit.name == name) id = char_id;
            }
            const json::Object damage{{"f32", hit.damage}, {"int", static_cast<int64_t>(hit.damage)}};
            hit_list.push_back(json::Object{{"F0", damage},
                                            {"char_id", id},
                                            {"ge_handle", std::stoi(SKILLS[hit.skill])},
                                            {"elapsed", hit.elapsed},
                                            {"direction", "C2S"},
                                            {"char_name", hit.name}});
        }
        const json::Value report = json::Object{
            {"version", 4},
            {"tool", "Vyx DPS Dizer"},
            {"timestamp", "20250615_201320"},
            {"duration", duration},
            {"hit_count", static_cast<int64_t>(hits.size())},
            {"total_f0", counted.total_f0},
            {"hps", std::round(counted.hit_count / duration * 100) / 100},
            {"ect", nullptr},
            {"session", json::Object{{"mode", "advvision"}, {"marker", "AdvVision_Dragon_A"}, {"stage", 3}}},
            {"char_stats", stats},
            {"hits", hit_list}};
        const std::string path = folder.filePath(QStringLiteral("fields_20250615_201320.json")).toStdString();
        write_file_atomic(path, json::dump(report, json::WriteOptions{2}));
        if (auto* sidebar = findChild<ReportSidebar*>()) emit sidebar->report_changed(std::filesystem::path(path));
    }

    // Shown until the timeline's throttle has delivered, then taken as the
    // screen would show it.
    // open_drawer: the drawer slid in first (its button is the window's
    // only direct child button).
    QPixmap shot(bool open_drawer) {
        auto* timeline = findChild<EcgPanel*>();
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        if (open_drawer) {
            const auto buttons = findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
            if (buttons.size() == 1) buttons.front()->click();
        }
        QElapsedTimer waited;
        waited.start();
        const auto waiting = [&] {
            const bool timeline_empty = timeline != nullptr && timeline->canvas()->hits().empty();
            const bool sliding = open_drawer && waited.elapsed() < 400;
            return (timeline_empty || sliding) && waited.elapsed() < 3000;
        };
        while (waiting()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QPixmap picture = grab();
        hide();
        return picture;
    }
};

// The window's buttons draw through graphics effects (press feedback),
// which QWidget::render through a painter misplaces two levels down; grab()
// draws them as the screen does, and the window is opaque, so its picture
// is the entry.
// long_fight: 30 minutes of nine-digit damage; huge: a day's fight of
// twelve million hits and damage past 2^64, as a saved report may hold.
enum class Fight { short_one, long_one, huge };

std::unique_ptr<QWidget> make_main_window(bool report, Fight fight = Fight::short_one) {
    GalleryMainWindow window;
    if (fight == Fight::long_one) {
        window.live_fight(1800.0, 48992, 354856177.0);
    } else if (fight == Fight::huge) {
        window.live_fight(86399.0, 12345678, 3.4e25);
    } else {
        window.live_fight();
    }
    if (report) window.saved_report();
    auto picture = std::make_unique<QLabel>();
    picture->setPixmap(window.shot(report));
    picture->setFixedSize(window.size());
    return picture;
}

}  // namespace

void add_main_window_entries(std::vector<Entry>& list) {
    list.push_back({"main_window_live", "VyxMainWindow: a live fight, capture monitoring",
                    [] { return make_main_window(false); }});
    list.push_back({"main_window_long_fight",
                    "VyxMainWindow: a 30-minute fight, 48 992 hits and 354 856 177 damage, at the default width",
                    [] { return make_main_window(false, Fight::long_one); }});
    list.push_back({"main_window_huge",
                    "VyxMainWindow: a day's fight, twelve million hits, damage past 2^64, at the default width",
                    [] { return make_main_window(false, Fight::huge); }});
    list.push_back({"main_window_huge_en", "VyxMainWindow in English with the same fight",
                    [] { return make_main_window(false, Fight::huge); }});
    list.push_back({"main_window_report", "VyxMainWindow: a saved report opened from the drawer, drawer open",
                    [] { return make_main_window(true); }});
}

}  // namespace vyx::gallery
