// The classic overlay behind its paint: rows from the bridge's events, the
// combat state with click-through, the freeze after a saved fight, the
// mouse, the border removal on show, shutdown.
#include "gui_qt/overlays/classic_overlay.h"

#include "engine/base/clock.h"
#include "engine/combat/characters.h"
#include "gui_qt/theme/window_effects.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace vyx {

void ClassicOverlay::_on_hit(const HitRecord& hit, double elapsed) {
    const std::string name = hit.has_core_fields ? hit.char_name : "?";
    if (name == "MOB") return;
    if (_frozen) {
        _frozen = false;
        // The span of the next fight starts at this hit.
        _first_hit_t.reset();
    }
    _last_hit_realtime = monotonic_s();
    if (const std::string_view char_id = hit.char_id(); !char_id.empty()) {
        const json::Value* entry = CHARACTERS().find(char_id);
        const json::Value* codename = entry != nullptr && entry->is_object() ? entry->find("codename") : nullptr;
        const std::string* text = codename != nullptr ? codename->as_string() : nullptr;
        if (text != nullptr && !text->empty()) _name_to_codename[name] = *text;
    }
    // A fight time of 0.0 is a time like any other.
    if (!_first_hit_t) _first_hit_t = elapsed;
    _last_hit_t = elapsed;
    _set_click_through(true);
}

void ClassicOverlay::_on_update() {
    if (_frozen) return;
    const StatsSnapshot snap = _core->get_stats_snapshot();
    const double total = snap.total_f0;
    const double span = _first_hit_t && _last_hit_t ? *_last_hit_t - *_first_hit_t : 0.0;
    std::vector<Row> rows;
    for (const auto& [name, entry] : snap.char_stats) {
        if (name == "MOB") continue;
        const double dmg = entry.total_f0;
        rows.push_back({name, dmg, total > 0 ? dmg / total * 100 : 0.0, span > 0 ? dmg / span : 0.0});
    }
    // Equal totals keep the order in which the core first counted them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.dmg > b.dmg; });
    _rows = std::move(rows);
    const int new_height = _calc_height(static_cast<int>(_rows.size()));
    if (new_height != height()) resize(_panel_w, new_height);
    _fit_rows();
    update();
}

void ClassicOverlay::_on_reset() {
    // The reset right after a saved fight is ignored: its figures stay up.
    if (_frozen) return;
    _rows.clear();
    _first_hit_t.reset();
    _last_hit_t.reset();
    resize(_panel_w, _calc_height(0));
    _fit_rows();
    update();
}

void ClassicOverlay::_on_session_event(const SessionTransition& transition) {
    // "save_and_new" freezes too, although the next fight begins at once:
    // otherwise the reset right after the save would empty the panel between
    // the fights, and the new fight loses nothing, since its first character
    // hit unfreezes the panel and starts its span.
    if (transition.action == SessionAction::save_and_end || transition.action == SessionAction::save_and_new) {
        _frozen = true;
        _set_click_through(false);
    }
}

void ClassicOverlay::_check_combat() {
    if (_shutting_down) return;
    _set_click_through(_in_combat() && !_frozen);
}

bool ClassicOverlay::_in_combat() const {
    return _last_hit_realtime > 0 && monotonic_s() - _last_hit_realtime < COMBAT_TIMEOUT;
}

void ClassicOverlay::_set_click_through(bool enabled) {
    if (enabled == _click_through) return;
    _click_through = enabled;
    set_click_through(this, enabled);
}

void ClassicOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (_context_menu != nullptr) _context_menu->popup(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        _drag_pos = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void ClassicOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (_drag_pos && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - *_drag_pos);
}

void ClassicOverlay::mouseReleaseEvent(QMouseEvent*) { _drag_pos.reset(); }

void ClassicOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    remove_dwm_border(static_cast<uintptr_t>(winId()));
    // A native window made anew starts without the input transparency.
    const QWindow* window = windowHandle();
    if (window != nullptr && window->flags().testFlag(Qt::WindowTransparentForInput) != _click_through) {
        set_click_through(this, _click_through);
    }
}

void ClassicOverlay::shutdown() {
    _shutting_down = true;
    _combat_timer.stop();
}

void ClassicOverlay::closeEvent(QCloseEvent* event) {
    shutdown();
    event->accept();
}

}  // namespace vyx
