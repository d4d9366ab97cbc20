// Gallery entries of the in-game overlays with a fixture party fight: the
// card overlay idle, opening and open with party rows, and the classic
// meter in both sizes.
#include "tools/gallery/gallery.h"

#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/overlay_core.h"
#include "gui_qt/overlays/vyx_overlay.h"

#include <string>
#include <vector>

namespace vyx::gallery {
namespace {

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
    std::optional<EctData> get_session_ect_data() override { return EctData{ect_f1}; }
    StatsSnapshot snapshot;
    double ect_f1 = 1250000.0;
};

// A party of four (ids of data/characters.json), the current one last.
struct Member {
    const char* name;
    const char* char_id;
    int64_t hits;
    double damage;
};
const Member PARTY[] = {{"澤爾", "1002", 212, 486210.0},
                        {"琳恩", "1003", 143, 251877.0},
                        {"諾瓦", "1005", 98, 173540.0},
                        {"雲霄", "1001", 305, 702315.0}};

// What an overlay stands on; made before it, gone after it. wide: a party
// with hundreds of times the hits and damage (damage_scale) and a clear
// time past the hour.
struct Fixture {
    explicit Fixture(bool wide = false, double wide_damage_scale = 505.3)
        : core([](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
              return std::unique_ptr<CaptureEngine>(new IdleEngine());
          }),
          bridge(core) {
        const int64_t hit_scale = wide ? 34 : 1;
        const double damage_scale = wide ? wide_damage_scale : 1.0;
        if (wide) fixture_core.ect_f1 = 1e12;
        for (const Member& member : PARTY) {
            CharStats& stats = fixture_core.snapshot.char_stats[member.name];
            stats.hits = member.hits * hit_scale;
            stats.total_f0 = member.damage * damage_scale;
            stats.char_id = member.char_id;
            fixture_core.snapshot.hit_count += stats.hits;
            fixture_core.snapshot.total_f0 += stats.total_f0;
        }
    }

    // One hit per member, 84 s of fight between the first and the last,
    // then the update that pulls the snapshot.
    void fight() {
        double elapsed = 1.5;
        for (const Member& member : PARTY) {
            HitRecord hit;
            hit.has_core_fields = true;
            hit.char_name = member.name;
            hit.set_char_id(member.char_id);
            BridgeEvent event;
            event.hit = &hit;
            event.elapsed = elapsed;
            bridge._emit("hit", event);
            elapsed += 28.0;
        }
        bridge._emit("update", BridgeEvent{});
    }

    VyxCore core;
    VyxBridge bridge;
    FixtureCore fixture_core;
};

class GalleryCard : private Fixture, public VyxOverlay {
public:
    // ticks: animation ticks after the fight's hits (none: the idle badge).
    // wide_damage_scale: of the wide party's damage.
    explicit GalleryCard(int ticks, bool wide = false, double wide_damage_scale = 505.3)
        : Fixture(wide, wide_damage_scale), VyxOverlay(fixture_core, bridge) {
        _tick();  // the idle interval, as on a card that has waited for a fight
        if (ticks > 0) {
            fight();
            for (int i = 0; i < ticks; ++i) _tick();
        }
        // The picture holds still while the gallery renders it.
        shutdown();
    }
};

class GalleryClassic : private Fixture, public ClassicOverlay {
public:
    // wide: eight-digit DPS figures.
    explicit GalleryClassic(const char* size, bool wide = false)
        : Fixture(wide, 2400.0), ClassicOverlay(fixture_core, bridge) {
        set_size(size);
        fight();
        shutdown();
    }
};

}  // namespace

void add_overlays_entries(std::vector<Entry>& list) {
    list.push_back({"overlay_card_idle", "VyxOverlay: the idle badge",
                    [] { return std::make_unique<GalleryCard>(0); }});
    // 0.1 s, then 33 ms ticks: the window has its full size and the avatar
    // and the values are fading in.
    list.push_back({"overlay_card_opening", "VyxOverlay: mid-expansion, avatar and values fading in",
                    [] { return std::make_unique<GalleryCard>(12); }});
    list.push_back({"overlay_card_full", "VyxOverlay: the full card with three party rows",
                    [] { return std::make_unique<GalleryCard>(40); }});
    list.push_back({"overlay_card_wide",
                    "VyxOverlay: the full card with wide values (hundreds of hits per second, a clear time past the hour)",
                    [] { return std::make_unique<GalleryCard>(40, true); }});
    list.push_back({"overlay_card_huge", "VyxOverlay: the full card with twelve-digit damage and wide hits",
                    [] { return std::make_unique<GalleryCard>(40, true, 1.4e6); }});
    list.push_back({"overlay_card_huge_en", "VyxOverlay in English: twelve-digit damage and wide hits",
                    [] { return std::make_unique<GalleryCard>(40, true, 1.4e6); }});
    list.push_back({"overlay_classic_normal", "ClassicOverlay: four characters, normal size",
                    [] { return std::make_unique<GalleryClassic>("normal"); }});
    list.push_back({"overlay_classic_mini", "ClassicOverlay: four characters, mini size",
                    [] { return std::make_unique<GalleryClassic>("mini"); }});
    list.push_back({"overlay_classic_wide", "ClassicOverlay: eight-digit DPS figures, normal size",
                    [] { return std::make_unique<GalleryClassic>("normal", true); }});
    list.push_back({"overlay_classic_mini_wide", "ClassicOverlay: eight-digit DPS figures, mini size",
                    [] { return std::make_unique<GalleryClassic>("mini", true); }});
    list.push_back({"overlay_classic_mini_wide_en", "ClassicOverlay in English: eight-digit DPS figures, mini size",
                    [] { return std::make_unique<GalleryClassic>("mini", true); }});
}

}  // namespace vyx::gallery
