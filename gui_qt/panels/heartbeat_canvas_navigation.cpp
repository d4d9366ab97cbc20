// _HeartbeatCanvas navigation: drag with a glide, wheel scroll, Ctrl+wheel
// zoom about the pointer, and the hover tooltip.
#include "gui_qt/panels/heartbeat_canvas.h"

#include "engine/base/clock.h"
#include "engine/base/format.h"
#include "engine/combat/characters.h"
#include "gui_qt/panels/paint_util.h"

#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyx {
namespace {

// Turns mouse and wheel input into a horizontal offset and a zoom, and finds the bar under the
// pointer for the tooltip. A left press stops a running glide, moves shift the offset while
// averaging a velocity, and a fast enough release starts the timer for _inertia_step to use that
// velocity up. Drag, glide and plain wheel go through _move_offset; the Ctrl zoom sets and clamps
// the offset itself, because it must hold one moment under the pointer. _last_tooltip_idx
// remembers the hit last tipped, and -1 makes the next hover start afresh.
constexpr double MIN_SAMPLE_INTERVAL_S = 0.001;
// The two weights add up to 1, so the velocity approaches the drag's speed without jumping: a
// steady 100 px/s sampled from rest gives 40, 64, then 78.4.
constexpr double VELOCITY_KEEP = 0.6;
constexpr double VELOCITY_SAMPLE = 0.4;
constexpr double RELEASE_CLAMP = 200.0;
constexpr double GLIDE_START = 30.0;
// Each glide step moves velocity times this, whatever time really passed. A release at the full
// 200 px/s moves 3.2 pixels first and about 39 pixels over 45 steps before it falls under
// GLIDE_STOP.
constexpr double GLIDE_STEP_S = 0.016;
constexpr double GLIDE_DECAY = 0.92;
constexpr double GLIDE_STOP = 5.0;
constexpr double WHEEL_PX_PER_UNIT = 0.5;
constexpr double ZOOM_IN = 1.2;
// The reciprocal of ZOOM_IN, so one step in and one step out cancel unless a zoom limit cut one of
// them.
constexpr double ZOOM_OUT = 1 / 1.2;
constexpr double ZOOM_MIN = 10.0;
constexpr double ZOOM_MAX = 120.0;
constexpr double TOOLTIP_REACH = 10.0;

}  // namespace

void _HeartbeatCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _dragging = true;
    _inertia_timer.stop();
    _drag_last = event->position();
    // Monotonic: a wall-clock step during a drag would fake a velocity.
    _drag_time = monotonic_s();
    _vel_x = 0.0;
    setCursor(Qt::ClosedHandCursor);
    _last_tooltip_idx = -1;
    QToolTip::hideText();
}

void _HeartbeatCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) {
        _show_tooltip(event);
        return;
    }
    const QPointF pos = event->position();
    // Last minus current: pulling the pointer left raises the offset, so the content follows the
    // hand.
    const double dx = _drag_last.x() - pos.x();
    const double now = monotonic_s();
    const double dt = now - _drag_time;
    // Two events almost at once would divide by nearly zero and fake a huge speed; such a move
    // still shifts the offset but gives no sample.
    if (dt > MIN_SAMPLE_INTERVAL_S) _vel_x = _vel_x * VELOCITY_KEEP + (dx / dt) * VELOCITY_SAMPLE;
    _drag_last = pos;
    _drag_time = now;
    _move_offset(dx);
}

void _HeartbeatCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_dragging) return;
    _dragging = false;
    setCursor(Qt::OpenHandCursor);
    _vel_x = std::clamp(_vel_x, -RELEASE_CLAMP, RELEASE_CLAMP);
    if (std::abs(_vel_x) > GLIDE_START) _inertia_timer.start();
}

void _HeartbeatCanvas::leaveEvent(QEvent*) {
    _last_tooltip_idx = -1;
    QToolTip::hideText();
}

void _HeartbeatCanvas::_move_offset(double dx) {
    const double old = _offset_x;
    // The lower bound wins: content narrower than the widget stays at 0.
    _offset_x = std::max(0.0, std::min(static_cast<double>(_content_w - width()), _offset_x + dx));
    // An offset that did not change usually means an edge was reached; without velocity the next
    // _inertia_step stops the timer.
    if (_offset_x == old) _vel_x = 0.0;
    update();
}

void _HeartbeatCanvas::_inertia_step() {
    if (std::abs(_vel_x) < GLIDE_STOP) {
        _inertia_timer.stop();
        _vel_x = 0.0;
        return;
    }
    _move_offset(_vel_x * GLIDE_STEP_S);
    _vel_x *= GLIDE_DECAY;
}

void _HeartbeatCanvas::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        const int dy = angle.y();
        if (dy == 0) return;
        const double vw = width();
        const double pointer_x = event->position().x();
        // The moment under the pointer, taken at the old scale, so it has to be read before
        // _px_per_sec changes. Going from 50 to 60 px/s, a moment 4 s in moves from 200 to 240
        // pixels past the margin, and the offset grows by 40 to keep it in place.
        const double seconds = (pointer_x + _offset_x - _LEFT_MARGIN) / _px_per_sec;
        _px_per_sec = std::max(ZOOM_MIN, std::min(ZOOM_MAX, _px_per_sec * (dy > 0 ? ZOOM_IN : ZOOM_OUT)));
        // Has to follow the new scale and precede the clamp below, which reads _content_w, a width
        // in pixels.
        _build_bars();
        const double new_cursor_x = _LEFT_MARGIN + seconds * _px_per_sec;
        _offset_x = std::max(0.0, std::min(_content_w - vw, new_cursor_x - pointer_x));
        _buffer_dirty = true;
        update();
        return;
    }
    // A horizontal delta wins over a vertical one. An ordinary notch of 120 units moves 60 pixels,
    // and a positive delta moves towards the start.
    const int delta = angle.x() != 0 ? angle.x() : angle.y();
    _move_offset(-delta * WHEEL_PX_PER_UNIT);
}

void _HeartbeatCanvas::_show_tooltip(QMouseEvent* event) {
    if (_bars.empty()) return;
    const double cx = event->position().x() + _offset_x;
    const int count = static_cast<int>(_bars.size());
    int best = -1;
    double best_dist = std::numeric_limits<double>::infinity();
    int lo = 0;
    int hi = count - 1;
    // A binary search by x, which needs _bars in ascending x. It keeps the nearest bar it probed,
    // not just the last one.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const double dist = std::abs(cx - _bars[static_cast<size_t>(mid)].x);
        if (dist < best_dist) {
            best = mid;
            best_dist = dist;
        }
        if (cx < _bars[static_cast<size_t>(mid)].x) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    // Held fixed, since best may change while the two neighbours are compared.
    const int found = best;
    for (const int neighbour : {found - 1, found + 1}) {
        if (neighbour < 0 || neighbour >= count) continue;
        const double dist = std::abs(cx - _bars[static_cast<size_t>(neighbour)].x);
        if (dist < best_dist) {
            best = neighbour;
            best_dist = dist;
        }
    }
    if (best < 0 || best_dist > TOOLTIP_REACH) {
        _last_tooltip_idx = -1;
        QToolTip::hideText();
        return;
    }
    // A bar's idx points into _shown and need not equal its position in _bars. While it stays the
    // same the tip is not built again.
    const int idx = _bars[static_cast<size_t>(best)].idx;
    if (idx == _last_tooltip_idx) return;
    _last_tooltip_idx = idx;
    if (idx >= static_cast<int>(_shown.size())) return;
    const HitRecord& hit = *_shown[static_cast<size_t>(idx)].record;
    const QString text = qtext(display_char_name(hit_char_name(hit))) + "\n" +
                         qtext(group_thousands(hit.f0_int().to_string())) + "\n" +
                         qtext(format_offset_ms(hit_elapsed(hit) - _base_elapsed));
    QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

}  // namespace vyx
