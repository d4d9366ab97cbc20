#pragma once
// ClassicOverlay: the raid-meter alternative to the card overlay, a
// rounded panel in a frameless, translucent, always-on-top tool window with
// one row per character of the fight (rank, round avatar, name, damage in
// K/M form, share, DPS) over a share bar in the character's colour. No
// animation: it repaints when its rows, size or locale change. While the
// latest character hit is less than 5 s old (and the panel is not frozen)
// every click passes through to the game; otherwise it can be dragged and
// right-clicked.
//
// Start-up makes it once, hidden, after the card overlay; it keeps handling
// every bridge event while hidden, so it is current when shown. Also the
// home of the two classic overlay settings. GUI thread only.
#include <QMenu>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPainter;

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/bridge/vyx_bridge.h"
#include "engine/settings/i18n.h"
#include "gui_qt/overlays/overlay_core.h"


namespace vyx {

// The "classic_overlay" setting as a truth value (true, a non-zero number,
// a non-empty text, list or object); false when absent or unreadable.
bool load_classic_setting();
void save_classic_setting(bool enabled);
// The "classic_overlay_size" setting as stored ("mini" when absent), not
// checked against the two sizes; a stored value that is not a text comes
// back as its JSON text.
std::string load_classic_size();
void save_classic_size(const std::string& size);

// The total-damage text: "1.23M" from a million, "1.0K" from a thousand,
// else the whole number; halves round to even, negatives are never
// abbreviated.
std::string fmt_km(double value);

class ClassicOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double COMBAT_TIMEOUT = 5.0;
    static constexpr int _INSET = 4;
    static constexpr int _COMBAT_CHECK_MS = 500;

    // One size preset, in pixels.
    struct SizePreset {
        int panel_w = 0;
        int row_h = 0;
        int header_h = 0;
        int pad = 0;
        int pad_v = 0;
        int avatar = 0;
        int rank_w = 0;
        int dmg_w = 0;
        int ratio_w = 0;
        int dps_w = 0;
        int bar_overshoot = 0;
    };
    static constexpr SizePreset NORMAL_SIZE{400, 36, 24, 14, 6, 28, 20, 72, 60, 80, 6};
    static constexpr SizePreset MINI_SIZE{340, 30, 20, 12, 4, 22, 16, 64, 56, 72, 6};
    // "normal" and "mini"; any other name is the mini preset.
    static const SizePreset& _SIZES(const std::string& size);

    // One row: a character, its damage, share of the fight's damage in
    // percent and damage per second.
    struct Row {
        std::string name;
        double dmg = 0.0;
        double ratio = 0.0;
        double dps = 0.0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Hidden, at the size the "classic_overlay_size" setting names, its
    // 500 ms combat check running and its four bridge subscriptions made
    // (taken back when it goes). core and bridge must outlive it.
    ClassicOverlay(VyxCore& core, VyxBridge& bridge);
    ClassicOverlay(OverlayCore& core, VyxBridge& bridge);
    ~ClassicOverlay() override;

    // The menu a right press pops up.
    void set_context_menu(QMenu* menu);
    QMenu* context_menu() const { return _context_menu; }
    // "normal" or "mini" (another name takes the mini dimensions); nothing
    // when it is the current size, else the new layout, the avatars read
    // again, the window resized from its top-left corner and repainted.
    void set_size(const std::string& size);
    // Stops the combat check for good; the caller closes the window. Any
    // number of times.
    void shutdown();
    bool is_shut_down() const { return _shutting_down; }

    // The window height for that many rows (one row's height and no header
    // when there are none).
    int _calc_height(int n_rows) const;
    // The combat timer's handler; tests drive it by hand.
    void _check_combat();
    bool _in_combat() const;

    // The avatar at the current preset's size, or nullopt; kept until the
    // size changes, misses included.
    std::optional<QPixmap> _load_avatar(const std::string& codename);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend struct ClassicOverlayAccess;  // tests

    ClassicOverlay(std::unique_ptr<OverlayCore> owned, OverlayCore* external, VyxBridge& bridge);
    void _apply_size(const std::string& size);
    void _set_click_through(bool enabled);

    // Live data (classic_overlay_data.cpp).
    void _on_hit(const HitRecord& hit, double elapsed);
    void _on_update();
    void _on_reset();
    void _on_session_event(const SessionTransition& transition);

    static std::filesystem::path CHAR_DIR();

    // Painting (classic_overlay.cpp): the ringed panel and a row's round
    // avatar with its ring, drawn directly or, on a raster device, from
    // pictures made once (per window size, and per character and preset).
    void _draw_panel(QPainter& painter, const QRectF& r, const QRectF& inner_r) const;
    // Chooses the rows' texts and the columns' right edges for the current
    // rows and size; the paint draws the choice.
    void _fit_rows();
    void _draw_badge(QPainter& painter, const std::string& name, double av_x, double av_y);
    const QImage& _panel_picture(QPainter& painter);

    std::unique_ptr<OverlayCore> _owned_core;
    OverlayCore* _core = nullptr;
    VyxBridge& _bridge;
    std::vector<VyxBridge::Token> _bridge_tokens;

    bool _shutting_down = false;
    std::vector<Row> _rows;
    bool _frozen = false;
    std::optional<double> _first_hit_t;
    std::optional<double> _last_hit_t;
    double _last_hit_realtime = 0.0;
    std::unordered_map<std::string, std::string> _name_to_codename;
    std::unordered_map<std::string, std::optional<QPixmap>> _avatar_cache;
    bool _click_through = false;
    std::optional<QPoint> _drag_pos;
    QPointer<QMenu> _context_menu;
    QTimer _combat_timer;

    std::string _size_key;
    int _panel_w = 0;
    int _row_h = 0;
    int _header_h = 0;
    int _pad = 0;
    int _pad_v = 0;
    int _avatar_sz = 0;
    int _rank_w = 0;
    int _dmg_w = 0;
    int _ratio_w = 0;
    int _dps_w = 0;
    int _bar_overshoot = 0;

    // The rows as _fit_rows chose them: each row's name (elided to its
    // room) and figures with the figures' left ends, and the right edges of
    // the figure columns.
    struct FittedRow {
        QString name;
        QString damage;
        QString share;
        QString dps;
        int damage_x = 0;
        int share_x = 0;
        int dps_x = 0;
    };
    std::vector<FittedRow> _fitted_rows;
    double _dmg_right = 0;
    double _ratio_right = 0;
    double _dps_right = 0;
    // The names follow the locale: the rows are fitted again on a change.
    LocaleChangeSubscription _locale_subscription;

    QImage _panel_image;  // the panel at the current size and pixel ratio
    std::unordered_map<std::string, QImage> _badge_images;  // name -> round avatar and ring
};

}  // namespace vyx
