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

_HeartbeatCanvas::_HeartbeatCanvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    setMinimumHeight(0);
    _inertia_timer.setInterval(16);
    connect(&_inertia_timer, &QTimer::timeout, this, [this] { _inertia_step(); });
}

void _HeartbeatCanvas::set_hits(HitList hits) {
    // The records both lists start with are laid out already. The old
    // records stay alive through the layout, so a new record can never share
    // an address with one laid out before.
    const size_t common = std::min(_hits.size(), hits.size());
    size_t same = 0;
    while (same < common && _hits[same] == hits[same]) ++same;
    const HitList old = std::exchange(_hits, std::move(hits));
    ++_hits_version;
    _layout(same);
}

void _HeartbeatCanvas::append_hits(HitList more) {
    const size_t same = _hits.size();
    _hits.insert(_hits.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    ++_hits_version;
    _layout(same);
}

void _HeartbeatCanvas::clear() {
    _hits.clear();
    ++_hits_version;
    _shown.clear();
    _bars.clear();
    _curve.clear();
    _base_elapsed = 0.0;
    _max_dmg = 0.0;
    _content_w = 0;
    _offset_x = 0.0;
    _buffer.reset();
    _buffer_dirty = true;
    update();
}

std::string_view _HeartbeatCanvas::_intern(std::string_view char_name) {
    // Hits come in bursts of one character: the last name first.
    if (_last_name.data() != nullptr && _last_name == char_name) return _last_name;
    const auto known = std::find(_names.begin(), _names.end(), char_name);
    _last_name = known != _names.end() ? std::string_view(*known) : std::string_view(_names.emplace_back(char_name));
    return _last_name;
}

void _HeartbeatCanvas::_build_bars() { _layout(_hits.size()); }

void _HeartbeatCanvas::_layout(size_t same_hits) {
    if (_hits.empty()) {
        clear();
        return;
    }
    // The shown hits among the records laid out before stay; the others are
    // read once.
    const size_t old_shown = _shown.size();
    const auto kept = std::lower_bound(_shown.begin(), _shown.end(), same_hits,
                                       [](const Shown& hit, size_t index) { return hit.hit_index < index; });
    const size_t keep = static_cast<size_t>(kept - _shown.begin());
    _shown.erase(kept, _shown.end());
    for (size_t i = same_hits; i < _hits.size(); ++i) {
        const HitRecord* hit = _hits[i].get();
        if (hit == nullptr || hit->event != HitEvent::none) continue;
        const double dmg = hit_damage(*hit);
        if (dmg <= 0.0) continue;
        _shown.push_back({hit, i, hit_elapsed(*hit), dmg, _intern(hit_char_name(*hit))});
    }
    if (_shown.empty()) {
        clear();
        return;
    }
    const double base_elapsed = _shown.front().elapsed;
    double max_dmg = keep == old_shown && keep > 0 ? _max_dmg : 1.0;
    for (size_t i = keep == old_shown ? keep : 0; i < _shown.size(); ++i) max_dmg = std::max(max_dmg, _shown[i].damage);
    // The bars of the kept hits stay where they are when time zero, the
    // largest hit and the scale do: then the buffer stays good left of the
    // last kept point (less the reach of its stroke and mark).
    const bool same_layout = keep > 0 && base_elapsed == _base_elapsed && max_dmg == _max_dmg &&
                             _px_per_sec == _layout_px_per_sec;
    const bool extends = same_layout && _buffer && !_buffer_dirty;
    const size_t from = same_layout ? keep : 0;
    const int kept_x = same_layout ? trunc_px(_bars[keep - 1].x) : 0;
    _base_elapsed = base_elapsed;
    _max_dmg = max_dmg;
    _layout_px_per_sec = _px_per_sec;

    _bars.resize(_shown.size());
    bool ascending = from == 0 || _ascending;
    double previous_x = from > 0 ? _bars[from - 1].x : 0.0;
    for (size_t i = from; i < _shown.size(); ++i) {
        const Shown& hit = _shown[i];
        BarEntry& bar = _bars[i];
        bar.x = _LEFT_MARGIN + (hit.elapsed - _base_elapsed) * _px_per_sec;
        bar.bar_h = _MIN_BAR_H + (hit.damage / max_dmg) * (MAX_H - _MIN_BAR_H);
        bar.color = i == 0 ? _COLOR_NORMAL : _timing_color((hit.elapsed - _shown[i - 1].elapsed) * 1000);
        bar.char_name = hit.char_name;
        bar.idx = static_cast<int>(i);
        if (i > 0 && bar.x < previous_x) ascending = false;
        previous_x = bar.x;
    }
    _ascending = ascending;
    _summarise_from(from == 0 ? 0 : from - 1);
    _content_w = trunc_px(_bars.back().x) + _LEFT_MARGIN;
    _offset_x = std::max(0, _content_w - width());
    // (Hits out of time order could reach back left of the kept point.)
    if (extends && ascending) {
        _buffer_valid_to = std::min(_buffer_valid_to, kept_x - _AVATAR_ICON_SIZE);
    } else {
        _buffer_dirty = true;
    }
    update();
}

void _HeartbeatCanvas::_summarise_from(size_t from) {
    const size_t n = _bars.size();
    if (from >= n) from = n == 0 ? 0 : n - 1;
    // From the first bar of that one's pixel column; each bar's column
    // worked out once.
    if (n > 0) {
        const int c = trunc_px(_bars[from].x);
        while (from > 0 && trunc_px(_bars[from - 1].x) == c) --from;
    }
    const size_t first = from > 0 ? from - 1 : 0;
    std::vector<int> columns(n - first);
    for (size_t i = first; i < n; ++i) columns[i - first] = trunc_px(_bars[i].x);
    const auto column = [&](size_t i) { return columns[i - first]; };
    _curve.erase(std::lower_bound(_curve.begin(), _curve.end(), static_cast<uint32_t>(from)), _curve.end());
    for (size_t i = from; i < n;) {
        const int c = column(i);
        size_t end = i + 1;
        while (end < n && column(end) == c) ++end;
        // Only between columns that have points of their own: beside an
        // empty one, the many strokes' edges would show where four do not
        // reach (their coverage adds up where they overlap).
        const bool between = i > 0 && column(i - 1) == c - 1 && end < n && column(end) == c + 1;
        if (end - i <= 4 || !between) {
            for (size_t k = i; k < end; ++k) _curve.push_back(static_cast<uint32_t>(k));
        } else {
            // More than four points in one pixel column: the curve runs
            // from the first through the highest and the lowest (in their
            // order) to the last, which reaches every row the others do.
            size_t high = i;
            size_t low = i;
            for (size_t k = i + 1; k < end; ++k) {
                if (_bars[k].bar_h > _bars[high].bar_h) high = k;
                if (_bars[k].bar_h < _bars[low].bar_h) low = k;
            }
            uint32_t kept[] = {static_cast<uint32_t>(i), static_cast<uint32_t>(std::min(high, low)),
                               static_cast<uint32_t>(std::max(high, low)), static_cast<uint32_t>(end - 1)};
            for (size_t k = 0; k < 4; ++k) {
                if (_curve.empty() || kept[k] != _curve.back()) _curve.push_back(kept[k]);
            }
        }
        i = end;
    }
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
    const size_t n = _curve.size();
    if (n >= 2) {
        // The curve's points that can touch [x0, x1): from the last at or
        // left of the range to the first at or right of it, with 2 px for
        // the stroke. The fill's closing edges then lie outside the range.
        const auto x_of = [this](uint32_t bar) { return _bars[bar].x; };
        const double left = x0 - 2.0;
        const double right = x1 + 2.0;
        const auto upper = std::upper_bound(_curve.begin(), _curve.end(), left,
                                            [&](double x, uint32_t bar) { return x < x_of(bar); });
        const size_t a = upper == _curve.begin() ? 0 : static_cast<size_t>(upper - _curve.begin()) - 1;
        const auto lower = std::lower_bound(_curve.begin(), _curve.end(), right,
                                            [&](uint32_t bar, double x) { return x_of(bar) < x; });
        const size_t b = std::min(n - 1, static_cast<size_t>(lower - _curve.begin()));
        if (b > a) {
            std::vector<QPointF> points;
            std::vector<QRgb> pens;
            points.reserve(b - a + 1);
            pens.reserve(b - a);
            for (size_t i = a; i <= b; ++i) {
                const BarEntry& bar = _bars[_curve[i]];
                points.emplace_back(bar.x, BASELINE_Y - bar.bar_h);
                if (i > a) pens.push_back(timing_qcolor(bar.color).rgb());
            }
            raster_curve_fill(image, x0, points, BASELINE_Y,
                              VerticalGradient{0.0, double(_CHART_H), QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
            raster_curve_strokes(image, x0, points, pens, 1.5, _stroke_scratch);
        }
    }
    _draw_marks(image, x0);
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

std::vector<_HeartbeatCanvas::Mark> _HeartbeatCanvas::_marks(int x0, int x1) {
    // A mark at each change of character. An icon spans 8 px and a dot 5 px
    // each side of its bar.
    std::vector<Mark> marks;
    const size_t n = _bars.size();
    const size_t start = static_cast<size_t>(
        std::lower_bound(_bars.begin(), _bars.end(), x0 - 10.0, [](const BarEntry& bar, double x) { return bar.x < x; }) -
        _bars.begin());
    // Names are held once, so equal names are the same text.
    const char* previous = start > 0 ? _bars[start - 1].char_name.data() : nullptr;
    for (size_t i = start; i < n && _bars[i].x < x1 + 10.0; ++i) {
        const BarEntry& bar = _bars[i];
        if (bar.char_name.data() == previous) continue;
        previous = bar.char_name.data();
        marks.push_back({trunc_px(bar.x), &bar, _get_avatar(bar.char_name)});
    }
    return marks;
}

void _HeartbeatCanvas::_draw_marks(QImage& image, int x0) {
    // The dot as the painter draws a 10 px circle about a whole pixel, once
    // per colour.
    static const auto dot = [](const QColor& colour) {
        QImage sprite(12, 12, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter painter(&sprite);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(6, 6), 5, 5);
        painter.end();
        return RasterSprite(sprite);
    };
    static const RasterSprite dots[] = {dot(timing_qcolor(_COLOR_FAST)), dot(timing_qcolor(_COLOR_NORMAL)),
                                        dot(timing_qcolor(_COLOR_SLOW))};
    for (const Mark& mark : _marks(x0, x0 + image.width())) {
        if (mark.avatar != nullptr) {
            raster_sprite_over(image, mark.x - _AVATAR_ICON_SIZE / 2 - x0, AVATAR_Y, *mark.avatar);
        } else {
            const std::string_view colour = mark.bar->color;
            const RasterSprite& sprite = dots[colour == _COLOR_FAST ? 0 : colour == _COLOR_SLOW ? 2 : 1];
            raster_sprite_over(image, mark.x - 6 - x0, AVATAR_Y + _AVATAR_ICON_SIZE / 2 - 6, sprite);
        }
    }
}

const RasterSprite* _HeartbeatCanvas::_get_avatar(std::string_view char_name) {
    if (const auto cached = _avatar_cache.find(char_name); cached != _avatar_cache.end()) {
        return cached->second ? &*cached->second : nullptr;
    }
    std::optional<RasterSprite> avatar;
    const NameTable& avatars = CHAR_NAME_AVATARS();
    if (const auto entry = avatars.find(std::string(char_name)); entry != avatars.end() && !entry->second.empty()) {
        const auto path = CHAR_DIR() / entry->second;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            const QPixmap pixmap(to_qstring(path));
            if (!pixmap.isNull()) {
                avatar.emplace(
                    pixmap.scaled(_AVATAR_ICON_SIZE, _AVATAR_ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .toImage());
            }
        }
    }
    auto& slot = _avatar_cache[_intern(char_name)] = std::move(avatar);
    return slot ? &*slot : nullptr;
}

void _HeartbeatCanvas::closeEvent(QCloseEvent* event) {
    _inertia_timer.stop();
    QWidget::closeEvent(event);
}

}  // namespace vyx
