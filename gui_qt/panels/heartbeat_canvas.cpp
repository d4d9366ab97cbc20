// _HeartbeatCanvas: layout of the points, rendering of the visible window
// and the blit. Navigation is in heartbeat_canvas_navigation.cpp.
#include "gui_qt/panels/heartbeat_canvas.h"

#include "engine/base/format.h"
#include "gui_qt/panels/paint_util.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/panels/timeline_raster.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

#include <QCloseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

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
    // The old records stay alive through the layout, so a new record can
    // never share an address with one the buffer was drawn from.
    const HitList old = std::exchange(_hits, std::move(hits));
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
    _shown_first = nullptr;
    _shown_last = nullptr;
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
    // The shown hits with their damage, in one pass.
    std::vector<const HitRecord*> valid;
    std::vector<double> damage;
    valid.reserve(_hits.size());
    damage.reserve(_hits.size());
    for (const HitPtr& hit : _hits) {
        if (!hit || hit->event != HitEvent::none) continue;
        const double dmg = hit_damage(*hit);
        if (dmg <= 0.0) continue;
        valid.push_back(hit.get());
        damage.push_back(dmg);
    }
    if (valid.empty()) {
        clear();
        return;
    }
    const double base_elapsed = hit_elapsed(*valid.front());
    const double max_dmg = std::max(1.0, *std::max_element(damage.begin(), damage.end()));
    // New hits after the same ones, on the same scale: every old point, line
    // and mark stays where it is, so the buffer stays good left of the old
    // last point (less the reach of its stroke and mark).
    const size_t old_count = _bars.size();
    const bool extends = _buffer && !_buffer_dirty && old_count > 0 && valid.size() >= old_count &&
                         valid.front() == _shown_first && valid[old_count - 1] == _shown_last &&
                         base_elapsed == _base_elapsed && max_dmg == _max_dmg && _px_per_sec == _layout_px_per_sec;
    const int old_last_x = old_count > 0 ? trunc_px(_bars.back().x) : 0;
    _base_elapsed = base_elapsed;
    _max_dmg = max_dmg;
    _layout_px_per_sec = _px_per_sec;
    _shown_first = valid.front();
    _shown_last = valid.back();

    std::vector<BarEntry> bars;
    bars.reserve(valid.size());
    double previous_elapsed = _base_elapsed;
    for (size_t i = 0; i < valid.size(); ++i) {
        const HitRecord& hit = *valid[i];
        const double elapsed = hit_elapsed(hit);
        BarEntry bar;
        bar.x = _LEFT_MARGIN + (elapsed - _base_elapsed) * _px_per_sec;
        bar.bar_h = _MIN_BAR_H + (damage[i] / max_dmg) * (MAX_H - _MIN_BAR_H);
        bar.color = i == 0 ? _COLOR_NORMAL : _timing_color((elapsed - previous_elapsed) * 1000);
        bar.char_name = std::string(hit_char_name(hit));
        bar.idx = static_cast<int>(i);
        bars.push_back(std::move(bar));
        previous_elapsed = elapsed;
    }
    _bars = std::move(bars);
    _content_w = trunc_px(_bars.back().x) + _LEFT_MARGIN;
    _offset_x = std::max(0, _content_w - width());
    if (extends) {
        _buffer_valid_to = std::min(_buffer_valid_to, old_last_x - _AVATAR_ICON_SIZE);
    } else {
        _buffer_dirty = true;
    }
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
    const bool covered = _buffer && _buffer_x0 <= need_x0 &&
                         need_x1 <= std::min(_buffer_x0 + _buffer->width(), _buffer_valid_to);
    if (_buffer_dirty || !covered) _rebuild_buffer();
    painter.drawImage(_buffer_x0 - trunc_px(_offset_x), 0, *_buffer);
}

void _HeartbeatCanvas::_rebuild_buffer() {
    const auto [need_x0, need_x1] = _needed_range();
    const QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (_buffer_dirty || !_buffer) {
        // After a layout only the window itself: the quickest first frame,
        // in the old buffer's memory when it has the size.
        if (!_buffer || _buffer->width() != need_x1 - need_x0) _buffer = QImage(need_x1 - need_x0, _TOTAL_H, format);
        _render_content(*_buffer, need_x0);
        _buffer_x0 = need_x0;
        _buffer_dirty = false;
        _buffer_valid_to = std::numeric_limits<int>::max();
        return;
    }
    // Scrolled out of the buffer, or new hits after the same ones: a new
    // buffer with a margin on each side, keeping the columns still good and
    // rendering only the rest.
    const int x0 = std::max(0, need_x0 - _BUFFER_MARGIN);
    const int x1 = std::min(_content_w, need_x1 + _BUFFER_MARGIN);
    QImage image(x1 - x0, _TOTAL_H, format);
    const int old_x0 = _buffer_x0;
    const int old_x1 = old_x0 + _buffer->width();
    const int keep_x0 = std::max(x0, old_x0);
    const int keep_x1 = std::min({x1, old_x1, _buffer_valid_to});
    // A view of columns [from, to) of the new image, rendered in place.
    const auto render_columns = [&](int from, int to) {
        QImage view(image.bits() + static_cast<qsizetype>(from - x0) * 4, to - from, _TOTAL_H, image.bytesPerLine(), format);
        _render_content(view, from);
    };
    if (keep_x0 < keep_x1) {
        const size_t bytes = static_cast<size_t>(keep_x1 - keep_x0) * 4;
        for (int y = 0; y < _TOTAL_H; ++y) {
            std::memcpy(image.scanLine(y) + static_cast<size_t>(keep_x0 - x0) * 4,
                        _buffer->constScanLine(y) + static_cast<size_t>(keep_x0 - old_x0) * 4, bytes);
        }
        if (x0 < keep_x0) render_columns(x0, keep_x0);
        if (keep_x1 < x1) render_columns(keep_x1, x1);
    } else {
        render_columns(x0, x1);
    }
    _buffer = std::move(image);
    _buffer_x0 = x0;
    _buffer_valid_to = std::numeric_limits<int>::max();
}

void _HeartbeatCanvas::_render_content(QImage& image, int x0) {
    image.fill(CANVAS_BG);
    const int x1 = x0 + image.width();
    {
        QPainter painter(&image);
        _paint_grid(painter, x0, x1);
    }
    const size_t n = _bars.size();
    if (n >= 2) {
        // The bars whose curve can touch [x0, x1): from the last point at or
        // left of the range to the first at or right of it, with 2 px for
        // the stroke. The fill's closing edges then lie outside the range.
        const double left = x0 - 2.0;
        const double right = x1 + 2.0;
        const auto upper = std::upper_bound(_bars.begin(), _bars.end(), left,
                                            [](double x, const BarEntry& bar) { return x < bar.x; });
        const size_t a = upper == _bars.begin() ? 0 : static_cast<size_t>(upper - _bars.begin()) - 1;
        const auto lower = std::lower_bound(_bars.begin(), _bars.end(), right,
                                            [](const BarEntry& bar, double x) { return bar.x < x; });
        const size_t b = std::min(n - 1, static_cast<size_t>(lower - _bars.begin()));
        if (b > a) {
            std::vector<QPointF> points;
            points.reserve(b - a + 1);
            for (size_t i = a; i <= b; ++i) points.emplace_back(_bars[i].x, BASELINE_Y - _bars[i].bar_h);
            raster_curve_fill(image, x0, points, BASELINE_Y,
                              VerticalGradient{0.0, double(_CHART_H), QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
            std::vector<QRgb> pens;
            pens.reserve(b - a);
            for (size_t i = a + 1; i <= b; ++i) pens.push_back(timing_qcolor(_bars[i].color).rgb());
            StrokeScratch scratch;
            raster_curve_strokes(image, x0, points, pens, 1.5, scratch);
        }
    }
    QPainter painter(&image);
    _paint_marks(painter, x0, x1);
}

void _HeartbeatCanvas::_paint_grid(QPainter& painter, int x0, int x1) {
    if (_bars.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-x0, 0);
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
    painter.restore();
}

void _HeartbeatCanvas::_paint_marks(QPainter& painter, int x0, int x1) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-x0, 0);
    // A mark at each change of character. An icon spans 8 px and a dot 5 px
    // each side of its bar.
    painter.setPen(Qt::NoPen);
    const size_t n = _bars.size();
    const size_t start = static_cast<size_t>(
        std::lower_bound(_bars.begin(), _bars.end(), x0 - 10.0, [](const BarEntry& bar, double x) { return bar.x < x; }) -
        _bars.begin());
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
