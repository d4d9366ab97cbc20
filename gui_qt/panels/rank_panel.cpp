// RankPanel: data, tabs, selection, flashes, pictures and the press
// animation. Painting and hit-testing are in rank_panel_paint.cpp.
#include "gui_qt/panels/rank_panel.h"

#include "gui_qt/panels/paint_util.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

#include <system_error>

namespace vyx {
namespace {

// A picture at size x size, or nullopt when the file does not load.
std::optional<QPixmap> load_scaled(const std::filesystem::path& path, int size) {
    QPixmap pixmap(to_qstring(path));
    if (pixmap.isNull()) return std::nullopt;
    // Stretches a picture that is not square, so callers can rely on exactly size by size when
    // they place it.
    return pixmap.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing.
    return std::filesystem::exists(path, ec);
}

}  // namespace

std::filesystem::path CHAR_DIR() { return ASSETS_DIR() / "char"; }

RankPanel::RankPanel() {
    // Animates the press_scale property, whose setter is _set_press_scale, so each step also
    // repaints. The panel is the parent and deletes the animation.
    _press_anim = new QPropertyAnimation(this, "press_scale", this);
    connect(_press_anim, &QPropertyAnimation::finished, this, [this] { _on_press_anim_done(); });
    _avatar_fallback = load_scaled(ASSETS_DIR() / "unknown.png", _avatar_size);
    _bg_pixmap = _load_bg();
    _build_tabs();
    setMinimumWidth(200);
}

void RankPanel::update_data(CharStatsMap group_data, std::vector<std::string> group_order, double total_f0, double dps,
                            double duration, double hps) {
    _group_data = std::move(group_data);
    _group_order = std::move(group_order);
    _total_f0 = total_f0;
    _dps = dps;
    _duration = duration;
    _hps = hps;
    // Comes last, because the strip and the row figures are worked out from the members set above
    // and paintEvent draws those stored texts.
    _fit();
}

void RankPanel::flash_bar(const std::string& char_name) { _bar_flash[char_name] = 1.0; }

void RankPanel::tick() {
    for (auto it = _bar_flash.begin(); it != _bar_flash.end();) {
        it->second -= 0.05;
        // erase returns the next valid iterator; advancing an erased one would be undefined.
        it = it->second <= 0.0 ? _bar_flash.erase(it) : std::next(it);
    }
    update();
}

void RankPanel::set_selected(std::optional<std::string> name) {
    _selected = std::move(name);
    update();
}

void RankPanel::refresh_locale() { _fit(); }

void RankPanel::reset() {
    _group_order.clear();
    _group_data = CharStatsMap{};
    _bar_flash.clear();
    _selected.reset();
    _total_f0 = 0.0;
    _dps = 0.0;
    _duration = 0.0;
    _hps = 0.0;
    // With no names and a total of 0 this empties _strip and _rows, and a partner is fitted again
    // without this panel's bars.
    _fit();
}

std::vector<std::string> RankPanel::_visible_groups() const {
    const NameTable& colours = CHAR_COLORS();
    const bool known_tab = _tab == "known";
    std::vector<std::string> names;
    for (const std::string& name : _group_order) {
        // Each name falls in exactly one tab, and "MOB" counts as unknown even if the colour table
        // holds it. The order of _group_order is kept, which lets _rows and the hit test go by
        // position.
        const bool is_known = name != "MOB" && colours.contains(name);
        if (is_known == known_tab) names.push_back(name);
    }
    return names;
}

void RankPanel::_set_press_scale(double value) {
    _press_scale_val = value;
    update();
}

void RankPanel::_build_tabs() {
    const auto known = load_scaled(ASSETS_DIR() / "known.png", 18);
    const auto unknown = load_scaled(ASSETS_DIR() / "unknown.png", 18);
    // A picture that did not load leaves its icons empty; the button is still made and still
    // switches the tab.
    if (known) {
        _icon_known_full = QIcon(*known);
        _icon_known_dim = _dim_pixmap(*known);
    }
    if (unknown) {
        _icon_unknown_full = QIcon(*unknown);
        _icon_unknown_dim = _dim_pixmap(*unknown);
    }
    // Centres the 22 pixel buttons in the strip: (28 - 22) / 2 = 3. They start at x 8 and 34, and
    // _fit_strip begins its figures to the right of the second.
    const int y = (_tab_h - 22) / 2;
    const auto make_button = [&](int x) {
        auto* button = new QPushButton(this);
        button->setGeometry(x, y, 22, 22);
        button->setFixedSize(22, 22);
        button->setIconSize(QSize(18, 18));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            "QPushButton { background: transparent; border: none; padding: 2px; }"
            "QPushButton:hover { background: rgba(255,255,255,10); border-radius: 3px; }");
        press_feedback(button);
        return button;
    };
    _btn_known = make_button(_mx);
    _btn_unknown = make_button(_mx + 26);
    connect(_btn_known, &QPushButton::clicked, this, [this] { _set_tab("known"); });
    connect(_btn_unknown, &QPushButton::clicked, this, [this] { _set_tab("unknown"); });
    _update_tab_icons();
}

void RankPanel::_set_tab(const std::string& tab) {
    // Set before the two calls below, since both the icons and _visible_groups read it. The
    // partner keeps its own tab but has its rows fitted again through _fit.
    _tab = tab;
    _update_tab_icons();
    _fit();
}

void RankPanel::_update_tab_icons() {
    _btn_known->setIcon(_tab == "known" ? _icon_known_full : _icon_known_dim);
    _btn_unknown->setIcon(_tab == "unknown" ? _icon_unknown_full : _icon_unknown_dim);
}

QIcon RankPanel::_dim_pixmap(const QPixmap& pixmap, int alpha) {
    QPixmap dim(pixmap.size());
    // A new pixmap's contents are undefined, so it is cleared before the picture is painted over
    // it at reduced opacity; the default alpha of 90 gives about 35 percent.
    dim.fill(Qt::transparent);
    QPainter painter(&dim);
    painter.setOpacity(alpha / 255.0);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return QIcon(dim);
}

std::optional<QPixmap> RankPanel::_load_bg() {
    for (const char* extension : {"png", "jpg", "jpeg"}) {
        const auto path = ASSETS_DIR() / (std::string("rank_bg.") + extension);
        if (!file_exists(path)) continue;
        QPixmap pixmap(to_qstring(path));
        // A file that exists but does not decode is passed over, and the next extension gets its
        // chance.
        if (!pixmap.isNull()) return pixmap;
    }
    return std::nullopt;
}

const QPixmap* RankPanel::_load_avatar(const std::string& name) {
    if (const auto cached = _avatar_cache.find(name); cached != _avatar_cache.end()) {
        // An empty entry is a remembered miss, so a name without a picture does not touch the disk
        // at each paint. A picture added later is therefore not noticed by this panel.
        return cached->second ? &*cached->second : nullptr;
    }
    std::optional<QPixmap> avatar;
    const NameTable& avatars = CHAR_NAME_AVATARS();
    if (const auto entry = avatars.find(name); entry != avatars.end() && !entry->second.empty()) {
        const auto path = CHAR_DIR() / entry->second;
        if (file_exists(path)) avatar = load_scaled(path, _avatar_size);
    }
    // The returned pointer leads into the cache. An unordered_map keeps its elements in place when
    // it grows, so loading further avatars does not invalidate it; erasing the entry would.
    auto& slot = _avatar_cache[name] = std::move(avatar);
    return slot ? &*slot : nullptr;
}

void RankPanel::_animate_press() {
    _press_anim->stop();
    _press_anim->setDuration(60);
    // Starts from the present scale, so a press during a running release carries on from there
    // without a jump.
    _press_anim->setStartValue(_press_scale_val);
    _press_anim->setEndValue(0.94);
    _press_anim->setEasingCurve(QEasingCurve::OutCubic);
    _press_anim->start();
}

void RankPanel::_animate_release() {
    _press_anim->stop();
    _press_anim->setDuration(120);
    _press_anim->setStartValue(_press_scale_val);
    _press_anim->setEndValue(1.0);
    // OutBack overshoots 1.0 before it settles. paintEvent scales a bar only below 0.999, so the
    // overshoot is drawn at normal size.
    _press_anim->setEasingCurve(QEasingCurve::OutBack);
    _press_anim->start();
}

void RankPanel::_on_press_anim_done() {
    // The end of the press animation arrives here too, at 0.94, and must keep the bar; only a
    // finished release forgets it. The threshold leaves room for rounding.
    if (_press_scale_val >= 0.999) _pressed_bar.reset();
}

}  // namespace vyx
