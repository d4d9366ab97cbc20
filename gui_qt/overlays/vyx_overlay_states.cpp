// The card overlay in time: the animation tick, expansion and collapse,
// the combat time-out, click-through and the mouse.
#include "gui_qt/overlays/vyx_overlay.h"

#include "engine/base/clock.h"
#include "gui_qt/overlays/overlay_arith.h"
#include "gui_qt/theme/window_effects.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace vyx {

using overlay_arith::int_part;

// Runs one animation frame in a fixed order: timed effects run down first, then the state may
// change, and click-through, repaint and timer interval follow, so they act on the state this
// frame ended in.
void VyxOverlay::_tick() {
    if (_shutting_down) return;
    // The nominal period: the first tick after the card leaves idle still
    // counts the idle interval that was in force when it fired.
    const double dt = _anim_timer.interval() / 1000.0;
    if (_click_flash) _click_flash = false;
    _anim_phase += 0.03;
    // 200 pi is a whole number of turns, so a sine of the phase carries on almost without a jump
    // when it wraps.
    if (_anim_phase > 200 * std::numbers::pi) _anim_phase = 0.0;
    // Falls by 3 per second, so a value of 1.0 lasts about a third of a second; the shake below
    // falls faster, at 5 per second.
    if (_switch_flash_t > 0) _switch_flash_t = std::max(0.0, _switch_flash_t - 3 * dt);
    if (_dmg_shake_t > 0) _dmg_shake_t = std::max(0.0, _dmg_shake_t - 5 * dt);

    if (_state == STATE_EXPAND) {
        _transition_t += dt;
        const double raw = std::min(_transition_t / _trans_duration, 1.0);
        // The size runs against FRAME_PHASE of the duration, while _blend() uses the whole
        // duration, so the two need not finish together.
        const double size = _ease_out(std::min(raw / FRAME_PHASE, 1.0));
        resize(int_part(_idle_size + (_w_combat - _idle_size) * size),
               int_part(_idle_size + (_h_combat - _idle_size) * size));
        if (raw >= 1.0) {
            _state = STATE_COMBAT;
            resize(_w_combat, _h_combat);
        }
    } else if (_state == STATE_COLLAPSE) {
        _transition_t += dt;
        const double raw = std::min(_transition_t / _trans_duration, 1.0);
        // Squaring starts the shrinking slowly: halfway through the time only a quarter of the way
        // is done.
        const double size = raw * raw;
        resize(int_part(_w_combat + (_idle_size - _w_combat) * size),
               int_part(_h_combat + (_idle_size - _h_combat) * size));
        if (raw >= 1.0) {
            _state = STATE_IDLE;
            resize(_idle_size, _idle_size);
        }
    } else if (_state == STATE_COMBAT) {
        // A last-hit time of 0 means no hit yet and never times out; a preview or a frozen card
        // stays open however old the hit is.
        if (!_preview_active && !_frozen && _last_hit_realtime > 0 &&
            monotonic_s() - _last_hit_realtime > COMBAT_TIMEOUT) {
            _enter_collapse();
        }
    }

    _update_click_through();
    update();
    // Setting an interval restarts the timer: only on a change.
    const int wanted_ms = _state == STATE_IDLE ? _IDLE_TICK_MS : _TICK_MS;
    if (_anim_timer.interval() != wanted_ms) _anim_timer.setInterval(wanted_ms);
}

void VyxOverlay::_enter_expand() {
    // Leaving early keeps repeated calls from resetting the transition clock while the card is
    // open or opening.
    if (_state == STATE_COMBAT || _state == STATE_EXPAND) return;
    _trans_duration = EXPAND_DURATION;
    _state = STATE_EXPAND;
    _transition_t = 0.0;
}

void VyxOverlay::_enter_collapse() {
    if (_state == STATE_IDLE || _state == STATE_COLLAPSE) return;
    _trans_duration = COLLAPSE_DURATION;
    _state = STATE_COLLAPSE;
    _transition_t = 0.0;
}

// Linear in time, unlike the eased sizes: a quarter of the way through a collapse it gives 0.75.
double VyxOverlay::_blend() const {
    switch (_state) {
        case STATE_IDLE:
            return 0.0;
        case STATE_COMBAT:
            return 1.0;
        case STATE_EXPAND:
            return std::min(_transition_t / _trans_duration, 1.0);
        default:
            return 1.0 - std::min(_transition_t / _trans_duration, 1.0);
    }
}

void VyxOverlay::_update_click_through() {
    const bool in_fight = _state == STATE_EXPAND || _state == STATE_COMBAT || _state == STATE_COLLAPSE;
    // A frozen or previewed card keeps the mouse, otherwise the click that closes it could not
    // arrive.
    _set_click_through(in_fight && !_frozen && !_preview_active);
}

void VyxOverlay::_set_click_through(bool enabled) {
    // _tick() asks on each frame, so the window is touched only on a real change.
    if (enabled == _click_through) return;
    _click_through = enabled;
    set_click_through(this, enabled);
}

void VyxOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (_context_menu != nullptr) _context_menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        _drag_pos = event->globalPosition().toPoint() - frameGeometry().topLeft();
        _drag_started = false;
    }
}

void VyxOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag_pos || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint global = event->globalPosition().toPoint();
    // Until the drag starts the window stands still, so this is the distance from the press.
    // Pressed 50 px into the window, a pointer now at 56 gives 6, which passes the limit of 5.
    const QPoint delta = (global - frameGeometry().topLeft()) - *_drag_pos;
    if (!_drag_started && (std::abs(delta.x()) > 5 || std::abs(delta.y()) > 5)) _drag_started = true;
    if (_drag_started) move(global - *_drag_pos);
}

void VyxOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !_drag_started) {
        // A click switches at once, without a transition; during expansion or collapse it changes
        // nothing. The preview flag holds the card open in the combat state without any hits.
        if (_state == STATE_IDLE) {
            _preview_active = true;
            _click_flash = true;
            resize(_w_combat, _h_combat);
            _state = STATE_COMBAT;
        } else if (_state == STATE_COMBAT) {
            _click_flash = true;
            _preview_active = false;
            _state = STATE_IDLE;
            resize(_idle_size, _idle_size);
        }
    }
    _drag_pos.reset();
    _drag_started = false;
}

}  // namespace vyx
