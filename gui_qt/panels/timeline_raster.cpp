#include "gui_qt/panels/timeline_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// x / 255 rounded to the nearest, exact for x up to 255 * 255.
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// An opaque premultiplied pen over pixel at coverage level / 255: each
// channel (pen * level + pixel * (255 - level)) / 255, rounded once. Level 0
// leaves the pixel as it is.
inline void blend_pen(QRgb& pixel, uint32_t pen, uint32_t level) {
    const uint32_t rest = 255 - level;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        result |= div255(((pen >> shift) & 0xff) * level + ((pixel >> shift) & 0xff) * rest) << shift;
    }
    pixel = result;
}

// The coverage of pixel centre px by a band of half-width outer - 0.5
// around x = xc crossing the row at the given sine.
inline float band_coverage(float px, float xc, float outer, float sine) {
    return std::clamp(outer - std::abs(px - xc) * sine, 0.0f, 1.0f);
}

// The share of the pixel column [c, c + 1] inside [left, right], times
// the row's share.
inline float box_coverage(float c, float left, float right, float share) {
    return std::max(0.0f, std::min(right, c + 1.0f) - std::max(left, c)) * share;
}

// floor for the coordinates of a picture (well within int's range).
inline int floor_int(float x) {
    const int i = static_cast<int>(x);
    return i - (static_cast<float>(i) > x ? 1 : 0);
}

inline uint32_t level_of(float coverage) { return static_cast<uint32_t>(coverage * 255.0f + 0.5f); }

#if defined(__SSE2__)
// blend_pen on four pixels at once, the same arithmetic.
inline void blend_pen4(QRgb* out, __m128 coverage, uint32_t pen) {
    const __m128i level32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(coverage, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i level16 = _mm_packs_epi32(level32, level32);   // L0 L1 L2 L3 ...
    const __m128i pairs = _mm_unpacklo_epi16(level16, level16);  // L0 L0 L1 L1 L2 L2 L3 L3
    const __m128i level_lo = _mm_unpacklo_epi32(pairs, pairs);   // L0 x4, L1 x4
    const __m128i level_hi = _mm_unpackhi_epi32(pairs, pairs);   // L2 x4, L3 x4
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i pen16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pen)), zero);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const auto mix = [&](__m128i pixel16, __m128i level) {
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(pen16, level), _mm_mullo_epi16(pixel16, _mm_sub_epi16(full, level)));
        x = _mm_add_epi16(x, _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(pixels, zero), level_lo);
    const __m128i hi = mix(_mm_unpackhi_epi8(pixels, zero), level_hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
}

inline __m128 four_columns(float first) { return _mm_add_ps(_mm_set1_ps(first), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f)); }
#endif

// The band's pen on the four pixels from out, whose first centre is px0.
inline void blend_band4(QRgb* out, float px0, float xc, float outer, float sine, uint32_t pen) {
#if defined(__SSE2__)
    const __m128 distance = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(four_columns(px0), _mm_set1_ps(xc)));
    const __m128 coverage = _mm_sub_ps(_mm_set1_ps(outer), _mm_mul_ps(distance, _mm_set1_ps(sine)));
    blend_pen4(out, _mm_min_ps(_mm_max_ps(coverage, _mm_setzero_ps()), _mm_set1_ps(1.0f)), pen);
#else
    for (int k = 0; k < 4; ++k) blend_pen(out[k], pen, level_of(band_coverage(px0 + k, xc, outer, sine)));
#endif
}

// clear *= 1 - the box's coverage on the four pixel columns from c0.
inline void keep_uncovered4(float* clear, float c0, float left, float right, float share) {
#if defined(__SSE2__)
    const __m128 c = four_columns(c0);
    const __m128 inside = _mm_sub_ps(_mm_min_ps(_mm_set1_ps(right), _mm_add_ps(c, _mm_set1_ps(1.0f))),
                                     _mm_max_ps(_mm_set1_ps(left), c));
    const __m128 coverage = _mm_mul_ps(_mm_max_ps(inside, _mm_setzero_ps()), _mm_set1_ps(share));
    _mm_storeu_ps(clear, _mm_mul_ps(_mm_loadu_ps(clear), _mm_sub_ps(_mm_set1_ps(1.0f), coverage)));
#else
    for (int k = 0; k < 4; ++k) clear[k] *= 1.0f - box_coverage(c0 + k, left, right, share);
#endif
}

// The pen over four pixels at the coverage 1 - clear; clear back to 1.
inline void blend_uncovered4(QRgb* out, float* clear, uint32_t pen) {
#if defined(__SSE2__)
    const __m128 uncovered = _mm_loadu_ps(clear);
    if (_mm_movemask_ps(_mm_cmplt_ps(uncovered, _mm_set1_ps(1.0f))) == 0) return;
    blend_pen4(out, _mm_sub_ps(_mm_set1_ps(1.0f), uncovered), pen);
    _mm_storeu_ps(clear, _mm_set1_ps(1.0f));
#else
    for (int k = 0; k < 4; ++k) {
        blend_pen(out[k], pen, level_of(1.0f - clear[k]));
        clear[k] = 1.0f;
    }
#endif
}

// The premultiplied source at a coverage of 0..1.
inline uint32_t at_coverage(uint32_t src, float coverage) {
    return byte_mul(src, static_cast<uint32_t>(coverage * 255.0f + 0.5f));
}

uint32_t premultiplied(double r, double g, double b, double a) {
    const auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return qRgba(static_cast<int>(byte(r * a / 255.0)), static_cast<int>(byte(g * a / 255.0)),
                 static_cast<int>(byte(b * a / 255.0)), static_cast<int>(byte(a)));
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
    // Per column, the first row from which the fill covers it wholly.
    std::vector<int> full_from(static_cast<size_t>(width), rows);
    // Per row and count of covering samples: the last pixel blended at
    // that share and what it became.
    struct Memo {
        QRgb in;
        QRgb out;
        bool used;
    };
    std::vector<Memo> memos(static_cast<size_t>(rows) * FILL_SAMPLES, Memo{0, 0, false});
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
        // The rows the samples end in are covered in part; below them each
        // sample covers the whole row.
        QRgb* pixel = pixels + top_row * stride + column;
        int whole = 0;
        for (int r = top_row; r <= bottom_partial; ++r, pixel += stride) {
            const auto k = static_cast<size_t>(r);
            whole += starts[k];
            const float covered = static_cast<float>(whole) + partial[k];
            if (covered >= FILL_SAMPLES - 0.001f) {
                blend_over(*pixel, row_colour[k]);
            } else if (partial[k] == 0.0f && whole > 0) {
                // Rows between the samples' rows: covered by whole samples,
                // a share that repeats, and so does the pixel below it.
                Memo& memo = memos[k * FILL_SAMPLES + static_cast<size_t>(whole)];
                if (*pixel != memo.in || !memo.used) {
                    memo = {*pixel, 0, true};
                    blend_over(*pixel, at_coverage(row_colour[k], static_cast<float>(whole) / FILL_SAMPLES));
                    memo.out = *pixel;
                } else {
                    *pixel = memo.out;
                }
            } else if (covered > 0) {
                blend_over(*pixel, at_coverage(row_colour[k], covered / FILL_SAMPLES));
            }
        }
        whole += starts[static_cast<size_t>(bottom_partial) + 1];
        if (whole == FILL_SAMPLES) {
            full_from[static_cast<size_t>(column)] = bottom_partial + 1;
        } else {
            // A column at an end of the curve, where not every sample falls.
            for (int r = bottom_partial + 1; r < rows; ++r, pixel += stride) {
                blend_over(*pixel, at_coverage(row_colour[static_cast<size_t>(r)], static_cast<float>(whole) / FILL_SAMPLES));
            }
        }
        // Back to zero for the next column.
        for (int r = top_row; r <= bottom_partial; ++r) partial[static_cast<size_t>(r)] = 0;
        for (int r = top_row; r <= bottom_partial + 1; ++r) starts[static_cast<size_t>(r)] = 0;
    }
    // The wholly covered pixels, row by row. Most of them are alike (the
    // plain background): per row, the last pixel blended and what it became.
    for (int r = 0; r < rows; ++r) {
        const uint32_t colour = row_colour[static_cast<size_t>(r)];
        QRgb last_in = 0;
        QRgb last_out = 0;
        blend_over(last_out, colour);
        QRgb* row = pixels + r * stride;
        for (int column = column_begin; column < column_end; ++column) {
            if (full_from[static_cast<size_t>(column)] > r) continue;
            QRgb& out = row[column];
            if (out != last_in) {
                last_in = out;
                blend_over(out, colour);
                last_out = out;
            } else {
                out = last_out;
            }
        }
    }
}

namespace {

constexpr int MAX_PIECES = 64;

// Pieces of the flattened segment: the S-curve turns within a span of about
// min(|dx|, |dy|) at each end, and pieces spaced like Chebyshev nodes (close
// at the ends) stay within about 1.6 * min / n^2 of it; 23 keeps that under
// 0.07 px.
int piece_count(double dx, double dy) {
    const double turn = std::min(std::abs(dx), std::abs(dy));
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(23.0 * turn))), 2, MAX_PIECES);
}

// The along-curve factors s(t) and h(t) at the Chebyshev nodes of n pieces.
struct NodeTable {
    std::array<std::array<double, MAX_PIECES + 1>, MAX_PIECES + 1> s{};
    std::array<std::array<double, MAX_PIECES + 1>, MAX_PIECES + 1> h{};
    NodeTable() {
        for (int n = 1; n <= MAX_PIECES; ++n) {
            for (int i = 0; i <= n; ++i) {
                const double t = i == n ? 1.0 : (1.0 - std::cos(M_PI * i / n)) / 2;
                s[n][i] = s_of(t);
                h[n][i] = h_of(t);
            }
        }
    }
};

const NodeTable& nodes() {
    static const NodeTable table;
    return table;
}

// An axis-aligned rectangle: a square cap of the pen.
struct Box {
    float x0, x1, y0, y1;
};

// The part of [from, to] inside [lo, hi]; 0 when they do not meet.
inline float overlap(float from, float to, float lo, float hi) {
    return std::max(0.0f, std::min(to, hi) - std::max(from, lo));
}

}  // namespace

namespace {

// The pixels a run of narrow segments has reached so far.
struct Reach {
    int row_first = std::numeric_limits<int>::max();
    int row_last = -1;
    int column_first = std::numeric_limits<int>::max();
    int column_last = -1;
};

// A segment less than a pixel wide, which the S-curve leaves by at most
// 0.15 px: the pen's square swept along the chord from a to b (its sides
// the band, its ends the caps and the band's ends), each pixel covered by
// the share of its area inside, taken as the row's share times the
// column's share. The coverage goes into clear (the share of each pixel
// left uncovered, image-sized), to be blended once for the whole run.
void accumulate_narrow_segment(std::vector<float>& clear, int image_w, int image_h, int origin_x, QPointF a, QPointF b,
                               float h, Reach& reach) {
    const QPointF& top = a.y() <= b.y() ? a : b;
    const QPointF& bottom = a.y() <= b.y() ? b : a;
    // Content coordinates throughout, so that every window computes a
    // pixel the same way; columns become the image's only as indices.
    const float top_x = static_cast<float>(top.x());
    const float top_y = static_cast<float>(top.y());
    const float bottom_x = static_cast<float>(bottom.x());
    const float bottom_y = static_cast<float>(bottom.y());
    const float rise = bottom_y - top_y;
    const float slope = rise > 0 ? (bottom_x - top_x) / rise : 0.0f;
    const float y_from = top_y - h;
    const float y_to = bottom_y + h;
    const int row_first = std::max(0, floor_int(y_from));
    const int row_last = std::min(image_h - 1, static_cast<int>(std::ceil(y_to)) - 1);
    if (row_first > row_last) return;
    const float low_x = std::min(top_x, bottom_x);
    const float high_x = std::max(top_x, bottom_x);
    reach.row_first = std::min(reach.row_first, row_first);
    reach.row_last = std::max(reach.row_last, row_last);
    reach.column_first = std::min(reach.column_first, std::max(0, floor_int(low_x - h) - origin_x));
    reach.column_last = std::max(reach.column_last, std::min(image_w - 1, floor_int(high_x + h) - origin_x));
    // Rows wholly inside the chord's rows: there the chord crosses the row
    // from x to x + slope.
    const int inner_first = static_cast<int>(std::ceil(top_y));
    const int inner_last = floor_int(bottom_y) - 1;
    const auto cover_row = [&](int row, float left, float right, float share) {
        // At most four columns (the chord's width under 1 px and the pen's
        // 1.5); four at once where the row has them.
        const int first = floor_int(left);
        const int from = first - origin_x;
        float* out = clear.data() + static_cast<size_t>(row) * static_cast<size_t>(image_w);
        if (from >= 0 && from + 4 <= image_w) {
            keep_uncovered4(out + from, static_cast<float>(first), left, right, share);
        } else {
            for (int column = std::max(0, from); column < std::min(image_w, from + 4); ++column) {
                out[column] *= 1.0f - box_coverage(static_cast<float>(column + origin_x), left, right, share);
            }
        }
    };
    for (int row = row_first; row <= row_last; ++row) {
        const float r = static_cast<float>(row);
        if (row >= inner_first && row <= inner_last && rise > 0) {
            // The run of whole rows, the chord moving by slope per row.
            const int last = std::min(inner_last, row_last);
            float x0 = top_x + (r - top_y) * slope;
            float* out = clear.data() + static_cast<size_t>(row) * static_cast<size_t>(image_w);
            for (; row <= last; ++row, out += image_w) {
                const float x1 = x0 + slope;
                const float left = std::min(x0, x1) - h;
                const float right = std::max(x0, x1) + h;
                x0 = x1;
                const int first = floor_int(left);
                const int from = first - origin_x;
                if (from < 0 || from + 4 > image_w) {
                    cover_row(row, left, right, 1.0f);
                    continue;
                }
#if defined(__SSE2__)
                const __m128 c = four_columns(static_cast<float>(first));
                const __m128 inside = _mm_sub_ps(_mm_min_ps(_mm_set1_ps(right), _mm_add_ps(c, _mm_set1_ps(1.0f))),
                                                 _mm_max_ps(_mm_set1_ps(left), c));
                const __m128 coverage = _mm_max_ps(inside, _mm_setzero_ps());
                _mm_storeu_ps(out + from, _mm_mul_ps(_mm_loadu_ps(out + from), _mm_sub_ps(_mm_set1_ps(1.0f), coverage)));
#else
                keep_uncovered4(out + from, static_cast<float>(first), left, right, 1.0f);
#endif
            }
            --row;
            continue;
        }
        const float share = overlap(y_from, y_to, r, r + 1.0f);
        // The chord's x over the part of the row it crosses.
        float x0 = low_x;
        float x1 = high_x;
        if (rise > 0) {
            x0 = top_x + (std::clamp(r, top_y, bottom_y) - top_y) * slope;
            x1 = top_x + (std::clamp(r + 1.0f, top_y, bottom_y) - top_y) * slope;
        }
        cover_row(row, std::min(x0, x1) - h, std::max(x0, x1) + h, share);
    }
}

// Blends pen over the pixels a run reached, at the share the run covered,
// and makes them clear again.
void blend_run(QImage& image, std::vector<float>& clear, const Reach& reach, uint32_t pen) {
    if (reach.row_first > reach.row_last || reach.column_first > reach.column_last) return;
    const int image_w = image.width();
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(0));
    for (int row = reach.row_first; row <= reach.row_last; ++row) {
        QRgb* out = pixels + row * stride;
        float* uncovered = clear.data() + static_cast<size_t>(row) * static_cast<size_t>(image_w);
        int column = reach.column_first;
        for (; column + 4 <= reach.column_last + 1; column += 4) blend_uncovered4(out + column, uncovered + column, pen);
        for (; column <= reach.column_last; ++column) {
            blend_pen(out[column], pen, level_of(1.0f - uncovered[column]));
            uncovered[column] = 1.0f;
        }
    }
}

}  // namespace

namespace {

// A segment a pixel wide or more, or one without width: the band around the
// flattened curve by its distance, with the square caps.
void raster_segment(QImage& image, int origin_x, QPointF a, QPointF b, double half, uint32_t src,
                    StrokeScratch& scratch) {
    const float outer = static_cast<float>(half + 0.5);
    const float h = static_cast<float>(half);
    const int image_w = image.width();
    // The curve as a polyline from a to b; x and y are both monotone along
    // it. The pen's band around it has round ends, which the square caps
    // cover: each reaches half the width past its end along the end's
    // tangent (horizontal, or vertical for a segment without width).
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const int pieces = piece_count(dx, dy);
    std::vector<QPointF>& line = scratch.line;
    line.resize(static_cast<size_t>(pieces) + 1);
    const NodeTable& table = nodes();
    for (int i = 0; i <= pieces; ++i) {
        line[static_cast<size_t>(i)] = {a.x() + dx * table.s[pieces][i], a.y() + dy * table.h[pieces][i]};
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
    // The rows each cap reaches into.
    int cap_rows[2][2];
    for (int c = 0; c < 2; ++c) {
        cap_rows[c][0] = static_cast<int>(std::floor(caps[c].y0));
        cap_rows[c][1] = static_cast<int>(std::ceil(caps[c].y1)) - 1;
    }
    std::vector<StrokePiece>& segment = scratch.pieces;
    segment.clear();
    for (size_t i = 1; i < line.size(); ++i) segment.emplace_back(line[i - 1], line[i]);
    const int count = static_cast<int>(segment.size());
    // The run of steep pieces (at least 2 px down per px across): the S
    // curve is steepest in its middle, so they follow each other there.
    int steep_from = 0;
    while (steep_from < count && !segment[static_cast<size_t>(steep_from)].steep) ++steep_from;
    int steep_to = steep_from;
    while (steep_to < count && segment[static_cast<size_t>(steep_to)].steep) ++steep_to;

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

    // Rows whose band (their centre +- outer) lies within the steep run
    // and away from the caps: there the band runs steeply through the row,
    // and the distance across it is the horizontal distance from the curve
    // at the row's centre times the piece's sine.
    int fast_first = 1;
    int fast_last = 0;
    if (steep_from < steep_to) {
        const float from_key = key(steep_from) + outer;
        const float to_key = key(steep_to) - outer;
        if (from_key <= to_key) {
            const float y0 = std::min(sign * from_key, sign * to_key);
            const float y1 = std::max(sign * from_key, sign * to_key);
            fast_first = static_cast<int>(std::ceil(y0 - 0.5f));
            fast_last = static_cast<int>(std::floor(y1 - 0.5f));
            for (const auto& rows : cap_rows) {
                // The caps sit at the ends, outside the run; keep clear of them anyway.
                if (rows[1] >= fast_first && rows[0] <= fast_last) fast_last = fast_first - 1;
            }
        }
    }

    const float inner = static_cast<float>(std::max(0.0, half - 0.5));
    const float inner2 = inner * inner;
    const float outer2 = outer * outer;
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(0));
    const float left = static_cast<float>(origin_x);
    int i0 = 0;
    int i1 = 0;
    int j = 0;
    const int rows = row_last - row_first + 1;
    for (int n = 0; n < rows; ++n) {
        const int row = rising ? row_first + n : row_last - n;
        const float cy = static_cast<float>(row) + 0.5f;
        const float band_from = sign * cy - outer;
        const float band_to = sign * cy + outer;
        QRgb* out = pixels + row * stride;
        if (row >= fast_first && row <= fast_last) {
            if (j < steep_from) j = steep_from;
            while (j < steep_to - 1 && key(j + 1) < sign * cy) ++j;
            const StrokePiece& piece = segment[static_cast<size_t>(j)];
            const float xc = piece.ax + (cy - piece.ay) * piece.slope - left;
            // At most three pixel centres lie within reach (1.25 px times at
            // most 1.12); four pixels are blended at once where the row
            // has them, a zero level leaving a pixel as it is.
            const int from = floor_int(xc - outer * piece.cosecant + 0.5f);
            if (from >= 0 && from + 4 <= image_w) {
                blend_band4(out + from, static_cast<float>(from) + 0.5f, xc, outer, piece.sine, src);
            } else {
                for (int column = std::max(0, from); column < std::min(image_w, from + 3); ++column) {
                    blend_pen(out[column], src, level_of(band_coverage(static_cast<float>(column) + 0.5f, xc, outer, piece.sine)));
                }
            }
            continue;
        }
        // Pieces i0 .. i1 - 1 reach the band: piece i spans keys line[i] to line[i + 1].
        while (i0 < count && key(i0 + 1) < band_from) ++i0;
        if (i1 < i0) i1 = i0;
        while (i1 < count && key(i1) <= band_to) ++i1;
        if (i0 >= i1) continue;
        const bool near_cap = (row >= cap_rows[0][0] && row <= cap_rows[0][1]) || (row >= cap_rows[1][0] && row <= cap_rows[1][1]);
        const float cap_share[2] = {overlap(caps[0].y0, caps[0].y1, cy - 0.5f, cy + 0.5f),
                                    overlap(caps[1].y0, caps[1].y1, cy - 0.5f, cy + 0.5f)};
        const double x_from = line[static_cast<size_t>(i0)].x() - outer;
        const double x_to = line[static_cast<size_t>(i1)].x() + outer;
        const int column_begin = std::max(0, static_cast<int>(std::ceil(x_from - 0.5)) - origin_x);
        const int column_end = std::min(image_w, static_cast<int>(std::floor(x_to - 0.5)) + 1 - origin_x);
        int j0 = i0;
        for (int column = column_begin; column < column_end; ++column) {
            const float px = static_cast<float>(origin_x + column) + 0.5f;
            while (j0 < i1 - 1 && static_cast<float>(line[static_cast<size_t>(j0) + 1].x()) < px - outer) ++j0;
            float best = outer2;
            for (int k = j0; k < i1 && static_cast<float>(line[static_cast<size_t>(k)].x()) <= px + outer; ++k) {
                best = std::min(best, segment[static_cast<size_t>(k)].distance2(px, cy));
            }
            // A one pixel wide ramp across the band's edge; the caps are
            // covered by their area in the pixel.
            float coverage = best >= outer2 ? 0.0f : (best <= inner2 ? 1.0f : std::min(1.0f, outer - std::sqrt(best)));
            if (near_cap && coverage < 1.0f) {
                for (int c = 0; c < 2; ++c) {
                    coverage = std::max(coverage, cap_share[c] * overlap(caps[c].x0, caps[c].x1, px - 0.5f, px + 0.5f));
                }
            }
            if (coverage <= 0.0f) continue;
            blend_pen(out[column], src, static_cast<uint32_t>(coverage * 255.0f + 0.5f));
        }
    }
}

}  // namespace

void raster_curve_strokes(QImage& image, int origin_x, std::span<const QPointF> points, std::span<const QRgb> pens,
                          double width, StrokeScratch& scratch) {
    if (image.isNull() || points.size() < 2) return;
    const double half = width / 2;
    const double reach_x = half + 0.5;
    const int image_w = image.width();
    const int image_h = image.height();
    // Narrow segments in a row with the same pen add their coverage up, and
    // the run is blended once: the same as blending each in turn, without
    // visiting the pixels they share again and again.
    // Every run leaves the pixels it reached clear again, so a scratch used
    // on an image of this size is clear already.
    std::vector<float>& clear = scratch.clear;
    if (clear.size() != static_cast<size_t>(image_w) * static_cast<size_t>(image_h)) {
        clear.assign(static_cast<size_t>(image_w) * static_cast<size_t>(image_h), 1.0f);
    }
    Reach reach;
    std::optional<uint32_t> run_pen;
    const auto end_run = [&] {
        if (run_pen) blend_run(image, clear, reach, *run_pen);
        run_pen.reset();
        reach = Reach{};
    };
    const size_t count = std::min(points.size() - 1, pens.size());
    for (size_t i = 0; i < count; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[i + 1];
        // Nothing of it within the image's columns.
        if (std::max(a.x(), b.x()) + reach_x < origin_x || std::min(a.x(), b.x()) - reach_x > origin_x + image_w) {
            continue;
        }
        // Pens are opaque: premultiplied, they are themselves.
        const uint32_t pen = pens[i] | 0xff000000u;
        if (std::abs(b.x() - a.x()) < 1.0 && a.x() != b.x()) {
            if (run_pen && *run_pen != pen) end_run();
            run_pen = pen;
            accumulate_narrow_segment(clear, image_w, image_h, origin_x, a, b, static_cast<float>(half), reach);
            continue;
        }
        end_run();
        raster_segment(image, origin_x, a, b, half, pen, scratch);
    }
    end_run();
}

RasterSprite::RasterSprite(const QImage& source) : image(source.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
    rows.resize(static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        Row& row = rows[static_cast<size_t>(y)];
        int run_first = 0;
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            if (alpha != 0) {
                if (row.last < row.first) row.first = x;
                row.last = x;
            }
            if (alpha != 255) {
                run_first = x + 1;
            } else if (x - run_first > row.opaque_last - row.opaque_first) {
                row.opaque_first = run_first;
                row.opaque_last = x;
            }
        }
    }
}

void raster_sprite_over(QImage& image, int x, int y, const RasterSprite& sprite) {
    const QImage& source = sprite.image;
    const int clip_from = std::max(0, -x);
    const int clip_to = std::min(source.width(), image.width() - x) - 1;
    const int from_y = std::max(0, -y);
    const int to_y = std::min(source.height(), image.height() - y);
    if (clip_from > clip_to || from_y >= to_y) return;
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(0));
    const qsizetype source_stride = source.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    const auto* source_pixels = reinterpret_cast<const QRgb*>(source.constScanLine(0));
    const auto blend_part = [](QRgb* out, const QRgb* in, int from, int to) {
        for (int sx = from; sx <= to; ++sx) {
            if (qAlpha(in[sx]) != 0) blend_over(out[sx], in[sx]);
        }
    };
    for (int sy = from_y; sy < to_y; ++sy) {
        const RasterSprite::Row& row = sprite.rows[static_cast<size_t>(sy)];
        const int from = std::max(row.first, clip_from);
        const int to = std::min(row.last, clip_to);
        if (from > to) continue;
        const QRgb* in = source_pixels + sy * source_stride;
        QRgb* out = pixels + (y + sy) * stride + x;
        // Blend left of the opaque run, copy it, blend right of it.
        const int opaque_from = std::max(row.opaque_first, from);
        const int opaque_to = std::min(row.opaque_last, to);
        if (opaque_from > opaque_to) {
            blend_part(out, in, from, to);
            continue;
        }
        blend_part(out, in, from, opaque_from - 1);
        std::memcpy(out + opaque_from, in + opaque_from, static_cast<size_t>(opaque_to - opaque_from + 1) * sizeof(QRgb));
        blend_part(out, in, opaque_to + 1, to);
    }
}

}  // namespace vyx
