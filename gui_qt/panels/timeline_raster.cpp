#include "gui_qt/panels/timeline_raster.h"

#include <algorithm>
#include <cmath>

namespace vyx {
namespace {

// Horizontal samples per pixel column of the fill (the vertical coverage of
// each sample is exact).
constexpr int FILL_SAMPLES = 4;

// Along a segment with t in [0, 1]: x = x0 + (x1 - x0) * s(t) and
// y = y0 + (y1 - y0) * h(t).
double s_of(double t) { return t * (1.5 - 1.5 * t + t * t); }
double h_of(double t) { return t * t * (3.0 - 2.0 * t); }

// The t where s(t) = v, v in [0, 1]. s is increasing with s' >= 0.75, so
// Newton's method from t = v converges in a few steps.
double t_for_s(double v) {
    double t = v;
    for (int i = 0; i < 4; ++i) {
        const double slope = 1.5 - 3.0 * t + 3.0 * t * t;
        t = std::clamp(t - (s_of(t) - v) / slope, 0.0, 1.0);
    }
    return t;
}

// x * a / 255 on each byte of a premultiplied pixel, rounded (a 0..255).
inline uint32_t byte_mul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Source over destination, both premultiplied.
inline void blend_over(QRgb& pixel, uint32_t src) { pixel = src + byte_mul(pixel, 255u - (src >> 24)); }

// The premultiplied source at a coverage of 0..1.
inline uint32_t at_coverage(uint32_t src, float coverage) {
    return byte_mul(src, static_cast<uint32_t>(coverage * 255.0f + 0.5f));
}

uint32_t premultiplied(double r, double g, double b, double a) {
    const auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return qRgba(static_cast<int>(byte(r * a / 255.0)), static_cast<int>(byte(g * a / 255.0)),
                 static_cast<int>(byte(b * a / 255.0)), static_cast<int>(byte(a)));
}

uint32_t premultiplied(const QColor& colour) {
    return premultiplied(colour.red(), colour.green(), colour.blue(), colour.alpha());
}

// The gradient's colour at y, interpolated between its stops.
uint32_t gradient_at(const VerticalGradient& gradient, double y) {
    const double span = gradient.bottom_y - gradient.top_y;
    const double pos = span > 0 ? std::clamp((y - gradient.top_y) / span, 0.0, 1.0) : 0.0;
    const auto mix = [pos](int a, int b) { return a + (b - a) * pos; };
    const QColor& top = gradient.top;
    const QColor& bottom = gradient.bottom;
    return premultiplied(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                         mix(top.blue(), bottom.blue()), mix(top.alpha(), bottom.alpha()));
}

}  // namespace

void raster_curve_fill(QImage& image, int origin_x, std::span<const QPointF> points, double baseline_y,
                       const VerticalGradient& gradient) {
    if (points.size() < 2 || image.isNull()) return;
    const int width = image.width();
    const int rows = std::min(image.height(), static_cast<int>(std::ceil(baseline_y)));
    if (rows <= 0) return;
    const double first_x = points.front().x();
    const double last_x = points.back().x();
    const int column_begin = std::max(0, static_cast<int>(std::floor(first_x)) - origin_x);
    const int column_end = std::min(width, static_cast<int>(std::ceil(last_x)) - origin_x + 1);
    if (column_begin >= column_end) return;

    std::vector<uint32_t> row_colour(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) row_colour[static_cast<size_t>(r)] = gradient_at(gradient, r + 0.5);
    // Per column and row: the covered part of the row summed over the
    // samples. A sample at height y covers its own row below y and every row
    // under it wholly.
    std::vector<float> partial(static_cast<size_t>(rows));
    std::vector<int> starts(static_cast<size_t>(rows) + 1);

    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(0));
    size_t segment = 0;
    for (int column = column_begin; column < column_end; ++column) {
        int top_row = rows;
        int bottom_partial = -1;
        for (int k = 0; k < FILL_SAMPLES; ++k) {
            const double x = origin_x + column + (k + 0.5) / FILL_SAMPLES;
            if (x < first_x || x > last_x) continue;
            while (segment + 2 < points.size() && points[segment + 1].x() < x) ++segment;
            const QPointF& p0 = points[segment];
            const QPointF& p1 = points[segment + 1];
            const double dx = p1.x() - p0.x();
            const double y = std::max(0.0, dx > 0 ? p0.y() + (p1.y() - p0.y()) * h_of(t_for_s((x - p0.x()) / dx)) : p1.y());
            if (y >= baseline_y) continue;
            const int row = static_cast<int>(y);
            if (row >= rows) continue;
            top_row = std::min(top_row, row);
            bottom_partial = std::max(bottom_partial, row);
            partial[static_cast<size_t>(row)] += static_cast<float>(std::min(1.0, row + 1 - y));
            starts[static_cast<size_t>(row) + 1] += 1;
        }
        if (top_row == rows) continue;
        QRgb* pixel = pixels + top_row * stride + column;
        int whole = 0;
        for (int r = top_row; r < rows; ++r, pixel += stride) {
            whole += starts[static_cast<size_t>(r)];
            const float covered = r <= bottom_partial ? static_cast<float>(whole) + partial[static_cast<size_t>(r)]
                                                      : static_cast<float>(whole);
            if (covered >= FILL_SAMPLES - 0.001f) {
                blend_over(*pixel, row_colour[static_cast<size_t>(r)]);
            } else if (covered > 0) {
                blend_over(*pixel, at_coverage(row_colour[static_cast<size_t>(r)], covered / FILL_SAMPLES));
            }
        }
        // Back to zero for the next column.
        for (int r = top_row; r <= bottom_partial; ++r) partial[static_cast<size_t>(r)] = 0;
        for (int r = top_row; r <= rows; ++r) starts[static_cast<size_t>(r)] = 0;
    }
}

namespace {

// Pieces of the flattened segment: the S-curve turns within a span of about
// min(|dx|, |dy|) at each end, and pieces spaced like Chebyshev nodes (close
// at the ends) stay within about 1.6 * min / n^2 of it; 23 keeps that under
// 0.07 px.
int piece_count(double dx, double dy) {
    const double turn = std::min(std::abs(dx), std::abs(dy));
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(23.0 * turn))), 2, 64);
}

// The part of [from, to] inside [lo, hi]; 0 when they do not meet.
inline float overlap(float from, float to, float lo, float hi) {
    return std::max(0.0f, std::min(to, hi) - std::max(from, lo));
}

// An axis-aligned rectangle: a square cap of the pen.
struct Box {
    float x0, x1, y0, y1;
};

}  // namespace

void raster_curve_segment(QImage& image, int origin_x, QPointF a, QPointF b, double width, QColor colour,
                          StrokeScratch& scratch) {
    if (image.isNull()) return;
    const double half = width / 2;
    const float outer = static_cast<float>(half + 0.5);
    const float h = static_cast<float>(half);
    // The curve as a polyline from a to b; x and y are both monotone along
    // it. The pen's band around it has round ends, which the square caps
    // cover: each reaches half the width past its end along the end's
    // tangent (horizontal, or vertical for a segment without width).
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const int pieces = piece_count(dx, dy);
    std::vector<QPointF>& line = scratch.line;
    line.clear();
    for (int i = 0; i <= pieces; ++i) {
        const double t = i == pieces ? 1.0 : (1.0 - std::cos(M_PI * i / pieces)) / 2;
        line.emplace_back(a.x() + dx * s_of(t), a.y() + dy * h_of(t));
    }
    const float ax = static_cast<float>(a.x());
    const float ay = static_cast<float>(a.y());
    const float bx = static_cast<float>(b.x());
    const float by = static_cast<float>(b.y());
    Box caps[2];
    if (dx != 0) {
        const float reach = dx > 0 ? h : -h;
        caps[0] = {std::min(ax - reach, ax), std::max(ax - reach, ax), ay - h, ay + h};
        caps[1] = {std::min(bx, bx + reach), std::max(bx, bx + reach), by - h, by + h};
    } else {
        const float reach = dy >= 0 ? h : -h;
        caps[0] = {ax - h, ax + h, std::min(ay - reach, ay), std::max(ay - reach, ay)};
        caps[1] = {bx - h, bx + h, std::min(by, by + reach), std::max(by, by + reach)};
    }
    std::vector<StrokePiece>& segment = scratch.pieces;
    segment.clear();
    for (size_t i = 1; i < line.size(); ++i) segment.emplace_back(line[i - 1], line[i]);
    const int count = static_cast<int>(segment.size());

    // Rows are visited in the order the polyline runs through them, so the
    // run of pieces within reach of a row only moves forward.
    const bool rising = line.back().y() >= line.front().y();
    const float sign = rising ? 1.0f : -1.0f;
    const auto key = [&](int i) { return sign * static_cast<float>(line[static_cast<size_t>(i)].y()); };
    const double top = std::min(line.front().y(), line.back().y());
    const double bottom = std::max(line.front().y(), line.back().y());
    // Rows whose pixel centres lie within outer of the curve.
    const int row_first = std::max(0, static_cast<int>(std::ceil(top - outer - 0.5)));
    const int row_last = std::min(image.height() - 1, static_cast<int>(std::floor(bottom + outer - 0.5)));
    if (row_first > row_last) return;

    const float inner = static_cast<float>(std::max(0.0, half - 0.5));
    const float inner2 = inner * inner;
    const float outer2 = outer * outer;
    // The pen's colour at each coverage level.
    const uint32_t src = premultiplied(colour);
    uint32_t src_at[256];
    for (uint32_t level = 0; level < 256; ++level) src_at[level] = byte_mul(src, level);
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(0));
    const int image_w = image.width();
    int i0 = 0;
    int i1 = 0;
    const int rows = row_last - row_first + 1;
    for (int n = 0; n < rows; ++n) {
        const int row = rising ? row_first + n : row_last - n;
        const float cy = static_cast<float>(row) + 0.5f;
        const float band_from = sign * cy - outer;
        const float band_to = sign * cy + outer;
        // Pieces i0 .. i1 - 1 reach the band: piece i spans keys line[i] to line[i + 1].
        while (i0 < count && key(i0 + 1) < band_from) ++i0;
        if (i1 < i0) i1 = i0;
        while (i1 < count && key(i1) <= band_to) ++i1;
        if (i0 >= i1) continue;
        // The share of this row inside each cap's rows.
        const float cap_rows[2] = {overlap(caps[0].y0, caps[0].y1, cy - 0.5f, cy + 0.5f),
                                   overlap(caps[1].y0, caps[1].y1, cy - 0.5f, cy + 0.5f)};
        const bool near_cap = cap_rows[0] > 0 || cap_rows[1] > 0;
        const double x_from = line[static_cast<size_t>(i0)].x() - outer;
        const double x_to = line[static_cast<size_t>(i1)].x() + outer;
        const int column_begin = std::max(0, static_cast<int>(std::ceil(x_from - 0.5)) - origin_x);
        const int column_end = std::min(image_w, static_cast<int>(std::floor(x_to - 0.5)) + 1 - origin_x);
        QRgb* out = pixels + row * stride;
        int j0 = i0;
        for (int column = column_begin; column < column_end; ++column) {
            const float px = static_cast<float>(origin_x + column) + 0.5f;
            while (j0 < i1 - 1 && static_cast<float>(line[static_cast<size_t>(j0) + 1].x()) < px - outer) ++j0;
            float best = outer2;
            for (int j = j0; j < i1 && static_cast<float>(line[static_cast<size_t>(j)].x()) <= px + outer; ++j) {
                best = std::min(best, segment[static_cast<size_t>(j)].distance2(px, cy));
            }
            // A one pixel wide ramp across the band's edge; the caps are
            // covered by their area in the pixel.
            float coverage = best >= outer2 ? 0.0f : (best <= inner2 ? 1.0f : std::min(1.0f, outer - std::sqrt(best)));
            if (near_cap && coverage < 1.0f) {
                for (int c = 0; c < 2; ++c) {
                    coverage = std::max(coverage, cap_rows[c] * overlap(caps[c].x0, caps[c].x1, px - 0.5f, px + 0.5f));
                }
            }
            if (coverage <= 0.0f) continue;
            blend_over(out[column], src_at[static_cast<uint32_t>(coverage * 255.0f + 0.5f)]);
        }
    }
}

}  // namespace vyx
