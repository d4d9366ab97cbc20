#pragma once
// _HeartbeatCanvas: the drawing surface of the hit timeline. It plots the
// damage hits of all characters along one time axis as a smooth curve: each
// shown hit (positive damage, not a marker record) is a point whose height
// is its damage relative to the largest hit, and the segment arriving at a
// point is coloured by how long after the previous hit it came. Below the
// chart an avatar (or a dot) marks every change of the hitting character; a
// faint green gradient fills the area under the curve and a grid with a time
// label marks every 10 s since the first shown hit.
//
// The content is as wide as the fight; the widget shows a window of it that
// starts at _offset_x. The off-screen buffer holds only that window (after a
// layout) or the window plus a margin on each side (once it scrolls), so its
// memory does not grow with the fight; drags and glides are blits of it,
// leaving it renders only the newly exposed columns, and new hits after the
// same ones on the same scale render only the columns they change.
//
// What a layout needs of each shown hit is kept beside the bars, so a zoom
// or a new largest hit never reads the records again, and hits that follow
// the ones laid out are laid out alone. Where more than four hits fall on
// one pixel column between two columns with hits of their own, the curve
// runs through four of them only: the column's first, its highest, its
// lowest and its last, which reach every row the others do; the picture is
// the one drawn through every hit but for antialiasing.
//
// Navigation (drag with a glide, wheel scroll, Ctrl+wheel zoom about the
// pointer, hover tooltips) is in heartbeat_canvas_navigation.cpp. The panel
// (EcgPanel) owns the canvas, fixes its height and feeds it. GUI thread.
#include "gui_qt/panels/hit_store.h"
#include "gui_qt/panels/timeline_raster.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vyx {

inline constexpr int _CHART_H = 96;
inline constexpr int _AVATAR_ROW_H = 20;
inline constexpr int _TOTAL_H = _CHART_H + _AVATAR_ROW_H + 4;
inline constexpr int _LEFT_MARGIN = 40;
inline constexpr int _PX_PER_SEC = 30;
inline constexpr int _MIN_BAR_H = 2;
inline constexpr int _AVATAR_ICON_SIZE = 16;
inline constexpr int _FAST_MS = 100;
inline constexpr int _SLOW_MS = 500;
inline constexpr std::string_view _COLOR_FAST = "#3fb950";
inline constexpr std::string_view _COLOR_NORMAL = "#555960";
inline constexpr std::string_view _COLOR_SLOW = "#f85149";

// Content px rendered beyond each side of the visible window once it scrolls.
inline constexpr int _BUFFER_MARGIN = 256;

// The interval colour of a hit that came delta_ms after the previous one;
// both bounds inclusive. Returns one of the three colour constants.
inline std::string_view _timing_color(double delta_ms) {
    if (delta_ms <= _FAST_MS) return _COLOR_FAST;
    if (delta_ms >= _SLOW_MS) return _COLOR_SLOW;
    return _COLOR_NORMAL;
}

class _HeartbeatCanvas : public QWidget {
    Q_OBJECT

public:
    // One shown hit, in the order of the hit list (x ascends).
    struct BarEntry {
        double x = 0.0;      // content x: _LEFT_MARGIN + (elapsed - _base_elapsed) * _px_per_sec
        double bar_h = 0.0;  // height above the baseline, 2 to 92
        std::string_view color;      // one of the _COLOR_ constants
        std::string_view char_name;  // "?" when the record has none; lives as long as the canvas
        int idx = 0;                 // position in the shown-hit list
    };

    // A character mark of the avatar row: the avatar, or a dot in the bar's
    // colour when there is none.
    struct Mark {
        int x = 0;  // the bar's x truncated: the mark's centre
        const BarEntry* bar = nullptr;
        const RasterSprite* avatar = nullptr;
    };

    explicit _HeartbeatCanvas(QWidget* parent = nullptr);

    // hits sorted by ascending elapsed (the panel sorts). Lays the points
    // out again and scrolls to the newest hit.
    void set_hits(HitList hits);
    // The same as set_hits with the current list and more after it, without
    // copying the list.
    void append_hits(HitList more);
    // Empties the content; keeps the zoom, the avatar cache and navigation.
    void clear();

    const HitList& hits() const { return _hits; }
    // Changes whenever hits() does.
    uint64_t hits_version() const { return _hits_version; }
    const std::vector<BarEntry>& bars() const { return _bars; }
    int content_width() const { return _content_w; }
    double offset_x() const { return _offset_x; }
    double px_per_sec() const { return _px_per_sec; }

    void _build_bars();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend struct CanvasAccess;  // tests and the paint benchmark

    // What the layout needs of a shown hit.
    struct Shown {
        const HitRecord* record = nullptr;
        size_t hit_index = 0;  // position in _hits
        double elapsed = 0.0;
        double damage = 0.0;
        std::string_view char_name;
    };

    // Lays the points out again; the first same_hits entries of _hits are
    // the records laid out before, in the same order.
    void _layout(size_t same_hits);
    // The per-column summary of the curve from bar from on.
    void _summarise_from(size_t from);
    // Makes _buffer hold the current window: anew after a layout, else by
    // keeping what it holds and rendering the columns it lacks.
    void _rebuild_buffer();
    // Renders the content from x0 over the image's width into image: the
    // grid, the fill and the curve, the character marks.
    void _render_content(QImage& image, int x0);
    // The grid and its labels of the content x range [x0, x1) with x0 at
    // the painter's origin.
    void _paint_grid(QPainter& painter, int x0, int x1);
    // The marks that reach into the content x range [x0, x1), in order.
    std::vector<Mark> _marks(int x0, int x1);
    // The marks drawn into image, whose column 0 is content x x0.
    void _draw_marks(QImage& image, int x0);
    // The content range the buffer must hold for the current window.
    std::pair<int, int> _needed_range() const;
    // The character's avatar at 16 x 16, or null; looked for once per name.
    const RasterSprite* _get_avatar(std::string_view char_name);
    std::string_view _intern(std::string_view char_name);
    void _move_offset(double dx);
    void _inertia_step();
    void _show_tooltip(QMouseEvent* event);

    HitList _hits;
    uint64_t _hits_version = 0;
    std::vector<Shown> _shown;
    std::vector<BarEntry> _bars;
    // The bars the curve runs through, ascending.
    std::vector<uint32_t> _curve;
    // The bars' x ascend (the caller sorts the hits by time).
    bool _ascending = true;
    double _base_elapsed = 0.0;
    int _content_w = 0;
    double _px_per_sec = _PX_PER_SEC;
    double _offset_x = 0.0;
    std::optional<QImage> _buffer;  // Format_ARGB32_Premultiplied
    int _buffer_x0 = 0;  // content x of the buffer's left edge
    bool _buffer_dirty = true;
    // Columns from this content x on are out of date (new hits were laid
    // out after the ones the buffer shows).
    int _buffer_valid_to = std::numeric_limits<int>::max();
    // The scale and the largest damage of the bars.
    double _layout_px_per_sec = _PX_PER_SEC;
    double _max_dmg = 0.0;
    // Character names, each once; bars and marks point into it.
    std::deque<std::string> _names;
    std::string_view _last_name;  // the name _intern returned last
    StrokeScratch _stroke_scratch;
    std::unordered_map<std::string_view, std::optional<RasterSprite>> _avatar_cache;

    bool _dragging = false;
    QPointF _drag_last{0.0, 0.0};
    double _drag_time = 0.0;  // monotonic seconds of the last press or drag move
    double _vel_x = 0.0;      // px/s; positive moves towards later hits
    QTimer _inertia_timer;
    int _last_tooltip_idx = -1;
};

}  // namespace vyx
