#pragma once
// VyxOverlay: the card overlay, a transparent, frameless, always-on-top
// tool window over the game. It rests as an 80 x 80 idle badge, grows into
// a statistics card on the first counted hit (avatar of the current
// character, damage, hits, clear time, hits and damage per second, one
// compact row per other party member) and folds back into the badge 5 s
// after the last one. While a fight runs every click passes through to the
// game; the idle badge, a click preview and a saved fight's frozen result
// take the mouse (drag with the left button, the shared menu on the right).
//
// Start-up makes it once, hidden, after the main window (so its bridge
// callbacks run after the window's) and it lives for the whole run; hiding
// and showing stop nothing. GUI thread only.
#include <QFont>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/bridge/vyx_bridge.h"
#include "gui_qt/overlays/metallic_text.h"
#include "gui_qt/overlays/overlay_core.h"


namespace vyx {

// 0 up to start, 1 from end, linear between (bounds tested before dividing).
double _stage(double blend, double start, double end);
// 1 - (1 - t)^2, not clamped.
double _ease_out(double t);

class VyxOverlay : public QWidget {
    Q_OBJECT

public:
    // Seconds and shares of the card's animation; sizes in pixels.
    static constexpr double COMBAT_TIMEOUT = 5.0;
    static constexpr double EXPAND_DURATION = 1.0;
    static constexpr double COLLAPSE_DURATION = 0.4;
    static constexpr double FRAME_PHASE = 0.15;
    static constexpr int CARD_W = 460;
    static constexpr int CARD_H = 130;
    static constexpr int PAD = 8;
    static constexpr int AVATAR_SIZE = 90;
    static constexpr int ICON_SIZE = 33;
    static constexpr int ROW_H = 33;
    static constexpr int COMPACT_H = 40;

    static constexpr int STATE_IDLE = 0;
    static constexpr int STATE_EXPAND = 1;
    static constexpr int STATE_COMBAT = 2;
    static constexpr int STATE_COLLAPSE = 3;

    static constexpr int _TICK_MS = 33;
    static constexpr int _IDLE_TICK_MS = 100;

    // ASSETS_DIR / "char": avatars and the avatar decorations.
    static std::filesystem::path CHAR_DIR();

    // One party row: a character of the fight, its damage and share in percent.
    struct PartyRow {
        std::string name;
        double damage = 0.0;
        double share = 0.0;
        friend bool operator==(const PartyRow&, const PartyRow&) = default;
    };

    // Hidden, 80 x 80, idle, its animation timer running and its four bridge
    // subscriptions made (taken back when it goes). core and bridge must
    // outlive it. Needs the application and the theme's fonts.
    VyxOverlay(VyxCore& core, VyxBridge& bridge);
    VyxOverlay(OverlayCore& core, VyxBridge& bridge);
    ~VyxOverlay() override;

    // The menu a right press pops up; replaces the previous one.
    void set_context_menu(QMenu* menu);
    QMenu* context_menu() const { return _context_menu; }
    // Stops the animation for good; the caller closes the window. Any number
    // of times (the quit chain and the close event both call it).
    void shutdown();
    bool is_shut_down() const { return _shutting_down; }

    // The animation timer's handler; tests and the gallery drive it by hand.
    void _tick();

    // The card's value texts: damage rounded and comma-grouped (the sprite
    // digits skip the commas), hits grouped, the clear time as m:ss up to
    // ">60:00" ("—" without one), hits per second with one decimal and
    // damage per second grouped, both with "/s".
    static QString _damage_text(double damage);
    static QString _hits_text(int64_t hits);
    static QString _ect_text(const std::optional<double>& ect);
    static QString _hps_text(double hps);
    static QString _dps_text(double dps);

    // The character's avatar at 90 x 90, or nullopt; every answer, a miss
    // included, is kept, so each codename is read from disk once.
    std::optional<QPixmap> _load_avatar(const std::string& codename);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct VyxOverlayAccess;  // tests

    VyxOverlay(std::unique_ptr<OverlayCore> owned, OverlayCore* external, VyxBridge& bridge);
    void _load_pictures();

    // States and click-through (vyx_overlay_states.cpp).
    void _enter_expand();
    void _enter_collapse();
    void _update_click_through();
    void _set_click_through(bool enabled);
    double _blend() const;

    // Live data (vyx_overlay_data.cpp).
    void _on_hit(const HitRecord& hit, double elapsed);
    void _on_update();
    void _on_reset();
    void _on_session_event(const SessionTransition& transition);
    // The current character's counts and shares from _latest_stats.
    void _show_current_figures();
    // The card height for the party rows beside the current character.
    void _fit_card_height();
    // Chooses the third row's texts and columns for the current rates, clear
    // time and width (vyx_overlay_paint.cpp); the paint draws the choice.
    void _fit_value_texts();

    // Painting (vyx_overlay_paint.cpp).
    void _paint_idle(QPainter& painter, double idle_t);
    void _paint_card(QPainter& painter, double blend);
    void _paint_party_rows(QPainter& painter, double cx, double cy);
    const QPixmap& _idle_image(char kind, int side);

    std::unique_ptr<OverlayCore> _owned_core;
    OverlayCore* _core = nullptr;
    VyxBridge& _bridge;
    std::vector<VyxBridge::Token> _bridge_tokens;

    int _w_combat = CARD_W + 2 * PAD;
    int _h_combat = CARD_H + 2 * PAD;
    int _idle_size = 80;
    bool _shutting_down = false;
    double _anim_phase = 0.0;
    QTimer _anim_timer;
    int _state = STATE_IDLE;
    double _transition_t = 0.0;
    double _trans_duration = EXPAND_DURATION;
    double _last_hit_realtime = 0.0;

    QPixmap _idle_particles;
    QPixmap _idle_circle;
    std::map<std::pair<char, int>, QPixmap> _idle_scaled;
    std::optional<QPixmap> _avatar_unknown;
    std::optional<QPixmap> _switch_pix;
    double _switch_flash_t = 0.0;
    double _dmg_shake_t = 0.0;
    std::optional<QPixmap> _avatar_head;
    QPixmap _avatar_ring;
    QPixmap _icon_dmg;
    QPixmap _icon_dmg_mini;
    QPixmap _icon_hit;
    QPixmap _icon_dps;
    QPixmap _icon_hps;
    QPixmap _icon_ect;
    _SpriteFont _sp_main;
    _SpriteFont _sp_wait;

    std::optional<std::string> _current_char;
    std::optional<std::string> _current_codename;
    std::unordered_map<std::string, std::optional<QPixmap>> _avatar_cache;
    std::optional<QPixmap> _avatar_pix;
    std::unordered_map<std::string, std::string> _name_to_codename;
    std::unordered_map<std::string, std::optional<QPixmap>> _mini_avatar_cache;
    double _dps = 0.0;
    double _hps = 0.0;
    std::optional<double> _ect;
    int64_t _char_hits = 0;
    double _char_damage = 0.0;
    double _char_dmg_ratio = 0.0;
    double _char_hit_ratio = 0.0;
    std::optional<double> _first_hit_t;
    std::optional<double> _last_hit_t;
    std::vector<PartyRow> _party_stats;
    // The last update's snapshot (empty after a reset), so that a switch
    // of the current character shows that character's figures at once.
    StatsSnapshot _latest_stats;

    QFont _font_stats;
    QFont _font_label;
    QFont _font_ratio;

    // The third row as chosen by _fit_value_texts: the clear time, hits and
    // damage per second, and the widths of the first two columns.
    struct ValueTexts {
        QString ect;
        QString hps;
        QString dps;
        double ect_w = 0;
        double hps_w = 0;
    };
    ValueTexts _value_texts;

    std::optional<QPoint> _drag_pos;
    bool _drag_started = false;
    bool _click_through = false;
    bool _preview_active = false;
    bool _click_flash = false;
    bool _frozen = false;
    QPointer<QMenu> _context_menu;
};

}  // namespace vyx
