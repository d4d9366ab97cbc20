// _HeartbeatCanvas: layout of the points, rendering of the visible window
// and the blit. Navigation is in heartbeat_canvas_navigation.cpp.
#include "gui_qt/panels/heartbeat_canvas.h"

#include "engine/base/format.h"
#include "gui_qt/panels/paint_util.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vyx {
namespace {

constexpr double BASELINE_Y = _CHART_H - 2;  // 94
constexpr int AVATAR_Y = _CHART_H + 2;        // 98
constexpr double MAX_H = _CHART_H - 4;        // 92
const QColor CANVAS_BG{30, 31, 36};
const QColor GRID_LINE{60, 62, 70, 100};
const QColor GRID_LABEL{80, 82, 90};

// The three interval colours, parsed once.
const QColor& timing_qcolor(std::string_view color) {
    static const QColor fast(qtext(_COLOR_FAST));
    static const QColor normal(qtext(_COLOR_NORMAL));
    static const QColor slow(qtext(_COLOR_SLOW));
    if (color == _COLOR_FAST) return fast;
    if (color == _COLOR_SLOW) return slow;
    return normal;
}

// Content x truncated toward zero, as the buffer's pixel columns count.
int trunc_px(double x) { return static_cast<int>(std::clamp(x, -2.0e9, 2.0e9)); }

void add_segment(QPainterPath& path, const QPointF& from, const QPointF& to) {
    const double mx = (from.x() + to.x()) / 2;
    path.cubicTo(mx, from.y(), mx, to.y(), to.x(), to.y());
}

}  // namespace

std::string_view _timing_color(double delta_ms) {
    if (delta_ms <= _FAST_MS) return _COLOR_FAST;
    if (delta_ms >= _SLOW_MS) return _COLOR_SLOW;
    return _COLOR_NORMAL;
}

_HeartbeatCanvas::_HeartbeatCanvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    setMinimumHeight(0);
    _inertia_timer.setInterval(16);
    connect(&_inertia_timer, &QTimer::timeout, this, [this] { _inertia_step(); });
}

void _HeartbeatCanvas::set_hits(HitList hits) {
    _hits = std::move(hits);
    _build_bars();
}

void _HeartbeatCanvas::clear() {
    _hits.clear();
    _bars.clear();
    _base_elapsed = 0.0;
    _content_w = 0;
    _offset_x = 0.0;
    _buffer.reset();
    _buffer_dirty = true;
    update();
}

std::vector<const HitRecord*> _HeartbeatCanvas::_shown_hits() const {
    std::vector<const HitRecord*> shown;
    shown.reserve(_hits.size());
    for (const HitPtr& hit : _hits) {
        if (hit && is_shown_hit(*hit)) shown.push_back(hit.get());
    }
    return shown;
}

void _HeartbeatCanvas::_build_bars() {
    if (_hits.empty()) {
        clear();
        return;
    }
    const std::vector<const HitRecord*> valid = _shown_hits();
    if (valid.empty()) {
        clear();
        return;
    }
    _base_elapsed = valid.front()->elapsed;
    double max_dmg = 1.0;
    for (const HitRecord* hit : valid) max_dmg = std::max(max_dmg, hit_damage(*hit));

    std::vector<BarEntry> bars;
    bars.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const HitRecord& hit = *valid[i];
        BarEntry bar;
        bar.x = _LEFT_MARGIN + (hit.elapsed - _base_elapsed) * _px_per_sec;
        bar.bar_h = _MIN_BAR_H + (hit_damage(hit) / max_dmg) * (MAX_H - _MIN_BAR_H);
        bar.color = i == 0 ? _COLOR_NORMAL : _timing_color((hit.elapsed - valid[i - 1]->elapsed) * 1000);
        bar.char_name = std::string(hit_char_name(hit));
        bar.idx = static_cast<int>(i);
        bars.push_back(std::move(bar));
    }
    _bars = std::move(bars);
    _content_w = trunc_px(_bars.back().x) + _LEFT_MARGIN;
    _offset_x = std::max(0, _content_w - width());
    _buffer_dirty = true;
    update();
}

std::pair<int, int> _HeartbeatCanvas::_needed_range() const {
    const int view_x0 = trunc_px(_offset_x);
    return {std::max(0, view_x0), std::min(_content_w, view_x0 + width())};
}

void _HeartbeatCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CANVAS_BG);
    if (_bars.empty()) return;
    const auto [need_x0, need_x1] = _needed_range();
    if (need_x1 <= need_x0) return;  // the window lies past the content
    const bool covered = _buffer && _buffer_x0 <= need_x0 && need_x1 <= _buffer_x0 + _buffer->width();
    if (_buffer_dirty || !covered) _rebuild_buffer();
    painter.drawPixmap(_buffer_x0 - trunc_px(_offset_x), 0, *_buffer);
}

void _HeartbeatCanvas::_rebuild_buffer() {
    const auto [need_x0, need_x1] = _needed_range();
    const int x0 = std::max(0, need_x0 - _BUFFER_MARGIN);
    const int x1 = std::max(x0 + 1, std::min(_content_w, need_x1 + _BUFFER_MARGIN));

    QPixmap pixmap(x1 - x0, _TOTAL_H);
    pixmap.fill(CANVAS_BG);
    QPainter painter(&pixmap);
    _paint_content(painter, x0, x1);
    painter.end();

    _buffer = std::move(pixmap);
    _buffer_x0 = x0;
    _buffer_dirty = false;
}

void _HeartbeatCanvas::_paint_content(QPainter& painter, int x0, int x1) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in content coordinates.
    painter.translate(-x0, 0);

    if (!_bars.empty()) {
        const double pps = _px_per_sec;
        const double last_x = _bars.back().x;
        painter.setFont(QFont("JetBrains Mono", 8));
        const QPen line_pen(GRID_LINE, 1);
        // A label reaches 42 px right of its line.
        const double first_k = std::floor((x0 - 44.0 - _LEFT_MARGIN) / (10.0 * pps));
        for (int64_t tick = first_k > 0 ? static_cast<int64_t>(first_k) * 10 : 0;; tick += 10) {
            const double tx = _LEFT_MARGIN + static_cast<double>(tick) * pps;
            if (tx > last_x + pps || tx > x1 + 1.0) break;
            painter.setPen(line_pen);
            painter.drawLine(QPointF(tx, 0), QPointF(tx, _CHART_H));
            painter.setPen(GRID_LABEL);
            painter.drawText(QRectF(tx + 2, BASELINE_Y - 12, 40, 12), Qt::AlignLeft | Qt::AlignVCenter,
                             qtext(format_mm_ss(tick)));
        }
    }

    const auto point = [this](size_t i) { return QPointF(_bars[i].x, BASELINE_Y - _bars[i].bar_h); };
    const auto x_less = [](const BarEntry& bar, double x) { return bar.x < x; };
    const size_t n = _bars.size();
    if (n >= 2) {
        // The bars whose curve can touch [x0, x1): from the last point at or
        // left of the range to the first at or right of it, with 2 px for
        // the stroke width. The fill's closing edges then lie outside it.
        const double left = x0 - 2.0;
        const double right = x1 + 2.0;
        const auto upper = std::upper_bound(_bars.begin(), _bars.end(), left,
                                            [](double x, const BarEntry& bar) { return x < bar.x; });
        const size_t a = upper == _bars.begin() ? 0 : static_cast<size_t>(upper - _bars.begin()) - 1;
        const size_t b = std::min(n - 1, static_cast<size_t>(std::lower_bound(_bars.begin(), _bars.end(), right, x_less) - _bars.begin()));
        if (b > a) {
            QPainterPath curve;
            curve.moveTo(point(a));
            for (size_t i = a + 1; i <= b; ++i) add_segment(curve, point(i - 1), point(i));
            QPainterPath fill = curve;
            fill.lineTo(_bars[b].x, BASELINE_Y);
            fill.lineTo(_bars[a].x, BASELINE_Y);
            fill.closeSubpath();
            QLinearGradient gradient(0, 0, 0, _CHART_H);
            gradient.setColorAt(0.0, QColor(63, 185, 80, 35));
            gradient.setColorAt(1.0, QColor(63, 185, 80, 5));
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawPath(fill);

            painter.setBrush(Qt::NoBrush);
            std::string_view pen_color;
            for (size_t i = a + 1; i <= b; ++i) {
                if (_bars[i].color != pen_color) {
                    pen_color = _bars[i].color;
                    QPen pen(timing_qcolor(pen_color));
                    pen.setWidthF(1.5);
                    painter.setPen(pen);
                }
                QPainterPath segment;
                segment.moveTo(point(i - 1));
                add_segment(segment, point(i - 1), point(i));
                painter.drawPath(segment);
            }
        }
    }

    // Avatar row: a mark at each change of character. An icon spans 8 px and
    // a dot 5 px each side of its bar.
    painter.setPen(Qt::NoPen);
    size_t start = static_cast<size_t>(std::lower_bound(_bars.begin(), _bars.end(), x0 - 10.0, x_less) - _bars.begin());
    const std::string* previous = start > 0 ? &_bars[start - 1].char_name : nullptr;
    for (size_t i = start; i < n && _bars[i].x < x1 + 10.0; ++i) {
        const BarEntry& bar = _bars[i];
        if (previous != nullptr && *previous == bar.char_name) continue;
        previous = &bar.char_name;
        const int xi = trunc_px(bar.x);
        if (const QPixmap* avatar = _get_avatar(bar.char_name)) {
            painter.drawPixmap(xi - _AVATAR_ICON_SIZE / 2, AVATAR_Y, *avatar);
        } else {
            painter.setBrush(timing_qcolor(bar.color));
            painter.drawEllipse(QPointF(xi, AVATAR_Y + _AVATAR_ICON_SIZE / 2), 5, 5);
        }
    }
    painter.restore();
}

const QPixmap* _HeartbeatCanvas::_get_avatar(const std::string& char_name) {
    if (const auto cached = _avatar_cache.find(char_name); cached != _avatar_cache.end()) {
        return cached->second ? &*cached->second : nullptr;
    }
    std::optional<QPixmap> avatar;
    const NameTable& avatars = CHAR_NAME_AVATARS();
    if (const auto entry = avatars.find(char_name); entry != avatars.end() && !entry->second.empty()) {
        const auto path = CHAR_DIR() / entry->second;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            QPixmap pixmap(to_qstring(path));
            if (!pixmap.isNull()) {
                avatar = pixmap.scaled(_AVATAR_ICON_SIZE, _AVATAR_ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
    }
    auto& slot = _avatar_cache[char_name] = std::move(avatar);
    return slot ? &*slot : nullptr;
}

void _HeartbeatCanvas::closeEvent(QCloseEvent* event) {
    _inertia_timer.stop();
    QWidget::closeEvent(event);
}

}  // namespace vyx
