#pragma once
// RankPanel: the ranking of one fight's characters, one horizontal bar per
// character in the order the owner gives (by damage, highest first), under a
// thin strip with the fight's numbers and two tab buttons that switch
// between the "known" characters (names the colour table holds) and the
// "unknown" ones ("MOB" and names the character table does not resolve).
// A bar flashes on each hit of its character and fades over twenty ticks;
// the selected character is outlined; pressing a bar shrinks it, and
// releasing the left button on the same bar selects the character.
//
// The owner feeds everything (statistics, flashes, ticks); the panel
// subscribes to nothing and keeps no history. The figures are fitted to the
// width when the data, the size, the tab or the locale change; names are
// localised when painted. GUI thread only.
#include "engine/hits/char_stats.h"
#include "gui_qt/panels/partner_link.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPropertyAnimation;
class QPushButton;

namespace vyx {

// The avatar folder, ASSETS_DIR/char.
std::filesystem::path CHAR_DIR();

class RankPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double press_scale READ _get_press_scale WRITE _set_press_scale)

public:
    RankPanel();
    RankPanel(const RankPanel&) = delete;
    RankPanel& operator=(const RankPanel&) = delete;

    // Fits the bars of both panels together from now on, so that they show
    // the same columns in the same forms (the two sides of a comparison);
    // undone when either goes. Replaces an earlier partner of either.
    void share_columns_with(RankPanel& other);

    // Keeps all six as given (the owner passes a fresh snapshot each time)
    // and repaints; selection, flashes and tab are untouched.
    void update_data(CharStatsMap group_data, std::vector<std::string> group_order, double total_f0, double dps = 0.0,
                     double duration = 0.0, double hps = 0.0);
    // Restarts the flash of a name at 1.0, bar or not; the next tick repaints.
    void flash_bar(const std::string& char_name);
    // One step of the flash decay, then a repaint (always).
    void tick();
    // Outlines that bar (or none); never emits char_selected.
    void set_selected(std::optional<std::string> name);
    const std::optional<std::string>& selected() const { return _selected; }
    void refresh_locale();
    // Empties data, selection, flashes and numbers; keeps the tab, the press
    // state, the caches and the pictures; emits nothing.
    void reset();

    // The names of the current tab in display order, built anew at each call.
    std::vector<std::string> _visible_groups() const;

    double _get_press_scale() const { return _press_scale_val; }
    void _set_press_scale(double value);

signals:
    // The internal name of the bar released under the cursor.
    void char_selected(const QString& name);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend struct RankPanelAccess;  // tests

    // A strip text as it fits.
    struct StripText {
        QString text;
        QColor colour;
    };
    // A bar's figures as they fit, with the right edges they end at.
    struct RowFigures {
        QString share_text;
        QString damage_text;
        QString hits_text;
        int pct_right = 0;
        int dmg_right = 0;
        int hits_right = 0;
        int name_x = 0;
        int name_room = 0;  // what the figures leave the name
    };

    // Chooses the strip's and the bars' forms for the current data, size,
    // tab and locale; then repaints (and the partner's bars, fitted again).
    void _fit();
    void _fit_strip();
    void _fit_rows();
    // What fitting a bar starts from.
    struct RowInput {
        int name_x = 0;
        QString share_text;
        int pct_right = 0;
        int dmg_right = 0;
        QString damage_whole;
        QString damage_compact;
        QString hits_whole;
        QString hits_compact;
    };
    std::vector<RowInput> _row_inputs();
    // The bar's avatar, or the fallback picture, or nullptr.
    const QPixmap* _bar_avatar(const std::string& name);
    void _build_tabs();
    void _set_tab(const std::string& tab);
    void _update_tab_icons();
    static QIcon _dim_pixmap(const QPixmap& pixmap, int alpha = 90);
    static std::optional<QPixmap> _load_bg();
    // The 22 x 22 avatar of a name, or nullptr; misses are cached too.
    const QPixmap* _load_avatar(const std::string& name);
    void _animate_press();
    void _animate_release();
    void _on_press_anim_done();
    // Row under a vertical position, -1 on none (gaps, strip, below).
    int _bar_at(double y, size_t row_count) const;

    std::string _tab = "known";
    std::optional<std::string> _selected;
    std::vector<std::string> _group_order;
    CharStatsMap _group_data;
    std::unordered_map<std::string, double> _bar_flash;
    double _total_f0 = 0.0;
    double _dps = 0.0;
    double _duration = 0.0;
    double _hps = 0.0;

    int _tab_h = 28;
    // Right to left.
    std::vector<StripText> _strip;
    // The bars of _visible_groups() in its order.
    std::vector<RowFigures> _rows;
    // The strip or a bar shows shortened figures (the tool tip then gives
    // them whole).
    bool _strip_shortened = false;
    bool _rows_shortened = false;
    int _bar_h = 28;
    int _bar_gap = 3;
    int _bar_radius = 14;
    int _mx = 8;

    std::optional<std::string> _pressed_bar;
    double _press_scale_val = 1.0;
    QPropertyAnimation* _press_anim = nullptr;

    std::unordered_map<std::string, std::optional<QPixmap>> _avatar_cache;
    int _avatar_size = 22;
    std::optional<QPixmap> _avatar_fallback;
    std::optional<QPixmap> _bg_pixmap;

    QIcon _icon_known_full;
    QIcon _icon_known_dim;
    QIcon _icon_unknown_full;
    QIcon _icon_unknown_dim;
    QPushButton* _btn_known = nullptr;
    QPushButton* _btn_unknown = nullptr;
    PartnerLink<RankPanel> _partner{*this};  // see share_columns_with
};

}  // namespace vyx
