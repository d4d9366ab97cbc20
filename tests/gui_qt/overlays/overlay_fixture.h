#pragma once
// Shared by the overlay tests: the fixture base directory with solid-colour
// pictures, a core fake, a bridge to deliver events by hand, a clock set by
// hand, access to the overlays' members, and what a widget paints
// (support/paint_recording.h).
#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/overlay_core.h"
#include "gui_qt/overlays/vyx_overlay.h"
#include "support/paint_recording.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

class QWidget;

namespace vyx {

struct VyxOverlayAccess {
    using O = VyxOverlay;
    static QTimer& timer(O& o) { return o._anim_timer; }
    static int& state(O& o) { return o._state; }
    static double& transition_t(O& o) { return o._transition_t; }
    static double& trans_duration(O& o) { return o._trans_duration; }
    static int& h_combat(O& o) { return o._h_combat; }
    static int w_combat(O& o) { return o._w_combat; }
    static double& anim_phase(O& o) { return o._anim_phase; }
    static double& switch_flash_t(O& o) { return o._switch_flash_t; }
    static double& dmg_shake_t(O& o) { return o._dmg_shake_t; }
    static bool& click_flash(O& o) { return o._click_flash; }
    static bool& preview_active(O& o) { return o._preview_active; }
    static bool& frozen(O& o) { return o._frozen; }
    static bool click_through(O& o) { return o._click_through; }
    static double& last_hit_realtime(O& o) { return o._last_hit_realtime; }
    static std::optional<std::string>& current_char(O& o) { return o._current_char; }
    static std::optional<std::string>& current_codename(O& o) { return o._current_codename; }
    static std::optional<QPixmap>& avatar_pix(O& o) { return o._avatar_pix; }
    static std::unordered_map<std::string, std::string>& name_to_codename(O& o) { return o._name_to_codename; }
    static std::unordered_map<std::string, std::optional<QPixmap>>& mini_avatar_cache(O& o) {
        return o._mini_avatar_cache;
    }
    static int64_t& char_hits(O& o) { return o._char_hits; }
    static double& char_damage(O& o) { return o._char_damage; }
    static double& char_dmg_ratio(O& o) { return o._char_dmg_ratio; }
    static double& char_hit_ratio(O& o) { return o._char_hit_ratio; }
    static std::optional<double>& first_hit_t(O& o) { return o._first_hit_t; }
    static std::optional<double>& last_hit_t(O& o) { return o._last_hit_t; }
    static double& dps(O& o) { return o._dps; }
    static double& hps(O& o) { return o._hps; }
    static std::optional<double>& ect(O& o) { return o._ect; }
    // The third row chosen again after rates set by hand.
    static void fit_values(O& o) { o._fit_value_texts(); }
    static const QString& dps_text(O& o) { return o._value_texts.dps; }
    static const QString& hps_text(O& o) { return o._value_texts.hps; }
    static std::vector<VyxOverlay::PartyRow>& party_stats(O& o) { return o._party_stats; }
    static const QPixmap& idle_particles(O& o) { return o._idle_particles; }
    static const QPixmap& idle_circle(O& o) { return o._idle_circle; }
    static std::optional<QPixmap>& avatar_unknown(O& o) { return o._avatar_unknown; }
    static std::optional<QPixmap>& switch_pix(O& o) { return o._switch_pix; }
    static std::optional<QPixmap>& avatar_head(O& o) { return o._avatar_head; }
    static const QPixmap& avatar_ring(O& o) { return o._avatar_ring; }
    static const QPixmap& icon(O& o, const std::string& name) {
        if (name == "dmg") return o._icon_dmg;
        if (name == "dmg_mini") return o._icon_dmg_mini;
        if (name == "hit") return o._icon_hit;
        if (name == "dps") return o._icon_dps;
        if (name == "hps") return o._icon_hps;
        return o._icon_ect;
    }
    static const _SpriteFont& sp_main(O& o) { return o._sp_main; }
    static const _SpriteFont& sp_wait(O& o) { return o._sp_wait; }
    static const QFont& font_stats(O& o) { return o._font_stats; }
    static const QFont& font_label(O& o) { return o._font_label; }
    static const QFont& font_ratio(O& o) { return o._font_ratio; }
    static size_t idle_scaled_count(O& o) { return o._idle_scaled.size(); }
};

struct ClassicOverlayAccess {
    using O = ClassicOverlay;
    static QTimer& timer(O& o) { return o._combat_timer; }
    static std::vector<ClassicOverlay::Row>& rows(O& o) { return o._rows; }
    // Rows put in by hand, fitted as an update fits them.
    static void set_rows(O& o, std::vector<ClassicOverlay::Row> rows) {
        o._rows = std::move(rows);
        o._fit_rows();
    }
    static bool& frozen(O& o) { return o._frozen; }
    static std::optional<double>& first_hit_t(O& o) { return o._first_hit_t; }
    static std::optional<double>& last_hit_t(O& o) { return o._last_hit_t; }
    static double& last_hit_realtime(O& o) { return o._last_hit_realtime; }
    static bool click_through(O& o) { return o._click_through; }
    static std::unordered_map<std::string, std::string>& name_to_codename(O& o) { return o._name_to_codename; }
    static size_t avatar_cache_size(O& o) { return o._avatar_cache.size(); }
    static size_t badge_pictures(O& o) { return o._badge_images.size(); }
    static void draw_panel(O& o, QPainter& painter, const QRectF& r, const QRectF& inner) {
        o._draw_panel(painter, r, inner);
    }
    static const QImage& panel_picture(O& o, QPainter& painter) { return o._panel_picture(painter); }
    static void draw_badge(O& o, QPainter& painter, const std::string& name, double x, double y) {
        o._draw_badge(painter, name, x, y);
    }
    static const std::string& size_key(O& o) { return o._size_key; }
    static int panel_w(O& o) { return o._panel_w; }
    static int avatar_sz(O& o) { return o._avatar_sz; }
    static bool shutting_down(O& o) { return o._shutting_down; }
};

namespace test {

// The fixture's characters (data/characters.json of the base directory).
struct FixtureCharacter {
    const char* name;
    const char* char_id;
    const char* colour;
};
inline constexpr FixtureCharacter YUNXIAO{"雲霄", "1001", "#5B9BF0"};  // avatar yunxiao.png, 120 x 80
inline constexpr FixtureCharacter ZEL{"澤爾", "1002", "#E0604F"};      // avatar listed, file missing
inline constexpr FixtureCharacter LYNN{"琳恩", "1003", "#7BD88F"};     // codename, no avatar
inline constexpr FixtureCharacter KENMEI{"劍鳴", "1004", "#F2C14E"};   // avatar kenmei.png, 40 x 40
inline constexpr FixtureCharacter NOVA{"諾瓦", "1005", "#B083F0"};     // no codename

// The solid colours of the fixture pictures under assets/.
inline const QColor IDLE_CIRCLE_COLOUR{255, 0, 0};       // UI_YH_Common_Title_Bkg_01.png, 100 x 100
inline const QColor IDLE_PARTICLES_COLOUR{0, 0, 255};    // UI_icon_noitems.png, 100 x 100
inline const QColor UNKNOWN_COLOUR{255, 0, 255};         // char/unknown.png, 50 x 50
inline const QColor SWITCH_COLOUR{255, 255, 0};          // char/switch.png, 60 x 30
inline const QColor HEAD_COLOUR{0, 255, 0};              // char/head.png, 50 x 50
inline const QColor RING_COLOUR{255, 255, 255};          // YH_UI_juexingdi_Iteration_08.png, 60 x 60
inline const QColor YUNXIAO_COLOUR{0, 200, 200};         // char/yunxiao.png
inline const QColor KENMEI_COLOUR{200, 100, 0};          // char/kenmei.png
inline const QColor DMG_ICON_COLOUR{255, 128, 0};        // dmg1.png
inline const QColor HIT_ICON_COLOUR{128, 0, 255};        // hit1.png
inline const QColor DPS_ICON_COLOUR{0, 128, 255};        // dps1.png
inline const QColor HPS_ICON_COLOUR{255, 0, 128};        // hps1.png
inline const QColor ECT_ICON_COLOUR{128, 255, 0};        // ect1.png
inline const QColor MAIN_DIGIT_COLOUR{10, 120, 10};      // fonts/numbers/grop1/d_N.png, 20 x 30
inline const QColor WAIT_DIGIT_COLOUR{120, 10, 120};     // fonts/numbers/grop2/w_N.png, 10 x 20

void write_png(const std::filesystem::path& path, int width, int height, QColor colour);
// The fixture base directory all overlay tests start in.
std::filesystem::path fixture_base_dir();

class FakeOverlayCore final : public OverlayCore {
public:
    StatsSnapshot get_stats_snapshot() override {
        ++snapshots;
        return snapshot;
    }
    std::optional<EctData> get_session_ect_data() override { return ect; }

    // Adds a character to the snapshot (in the core's order of first count).
    void add(const std::string& name, int64_t hits, double damage);

    StatsSnapshot snapshot;
    std::optional<EctData> ect;
    int snapshots = 0;
};

// The event path of the program without capture: a core whose engine does
// nothing, a bridge the tests deliver through, and the hand-set clock.
struct OverlayWorld {
    OverlayWorld();
    ~OverlayWorld();

    // One "hit" event: char_id "None" and name "MOB" for a mob hit.
    void hit(const std::string& name, const std::string& char_id, double elapsed);
    void hit(const FixtureCharacter& character, double elapsed) { hit(character.name, character.char_id, elapsed); }
    void update();
    void reset();
    void session(SessionAction action);

    FakeClock clock;
    std::unique_ptr<VyxCore> core;
    std::unique_ptr<VyxBridge> bridge;
    FakeOverlayCore fake;
};

// A card overlay on a world, its timer stopped: the tests tick it by hand.
class CardTest : public ::testing::Test {
protected:
    CardTest() : card(world.fake, *world.bridge) { VyxOverlayAccess::timer(card).stop(); }
    void ticks(int count) {
        for (int i = 0; i < count; ++i) card._tick();
    }
    int state() { return VyxOverlayAccess::state(card); }

    OverlayWorld world;
    VyxOverlay card;
};

// A classic overlay on a world, its combat timer stopped.
class ClassicTest : public ::testing::Test {
protected:
    ClassicTest() : classic(world.fake, *world.bridge) { ClassicOverlayAccess::timer(classic).stop(); }

    OverlayWorld world;
    ClassicOverlay classic;
};

// The widget painted onto a transparent ARGB32 image of its size.
QImage render_image(QWidget& widget);
// Whether a pixel is within tolerance of colour (alpha ignored when the
// colour is opaque and the pixel is too).
bool near(QRgb pixel, const QColor& colour, int tolerance = 6);

}  // namespace test
}  // namespace vyx
