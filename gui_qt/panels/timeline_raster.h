#pragma once
// Antialiased rasterisation of the timeline's curve straight into an image:
// the area under the curve with a vertical gradient, and the curve's
// segments as strokes. The curve is made of S-shaped cubic segments, from
// (x0, y0) to (x1, y1) with both control points at x = (x0 + x1) / 2 and
// the end points' heights, so it is flat at every point and a function of x.
//
// QPainter's antialiased path filling costs tens of milliseconds for the
// thousand spiky segments a window of a long fight holds (it emits many
// spans per scan line); these do the same picture in well under one. GUI
// thread or any thread that owns the image.
#include <QColor>
#include <QImage>
#include <QPointF>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace vyx {

// The vertical gradient of the fill: colour at stop 0 (top_y) and stop 1
// (bottom_y), interpolated as Qt interpolates a linear gradient, padded
// beyond the stops.
struct VerticalGradient {
    double top_y = 0.0;
    double bottom_y = 1.0;
    QColor top;
    QColor bottom;
};

// Fills the region between the curve through points (content coordinates,
// x ascending) and baseline_y, between the first and the last point, into
// image (Format_ARGB32_Premultiplied) whose column 0 is content x origin_x.
// Fewer than two points fill nothing.
void raster_curve_fill(QImage& image, int origin_x, std::span<const QPointF> points, double baseline_y,
                       const VerticalGradient& gradient);

// A straight piece of a flattened stroke, ready for distance queries.
struct StrokePiece {
    float ax = 0;
    float ay = 0;
    float dx = 0;
    float dy = 0;
    float inverse_length2 = 0;  // 0 for a point
    // For a steep piece (at least 2 px down per px across): x per y, and the
    // sine of its angle with the rows and its inverse.
    bool steep = false;
    float slope = 0;
    float sine = 0;
    float cosecant = 0;

    StrokePiece(QPointF a, QPointF b)
        : ax(static_cast<float>(a.x())), ay(static_cast<float>(a.y())), dx(static_cast<float>(b.x() - a.x())),
          dy(static_cast<float>(b.y() - a.y())) {
        const float length2 = dx * dx + dy * dy;
        inverse_length2 = length2 > 0 ? 1.0f / length2 : 0.0f;
        steep = dy != 0 && std::abs(dy) >= 2 * std::abs(dx);
        if (steep) {
            slope = dx / dy;
            sine = std::abs(dy) * std::sqrt(inverse_length2);
            cosecant = 1.0f / sine;
        }
    }

    // Squared distance from (px, py).
    float distance2(float px, float py) const {
        float t = ((px - ax) * dx + (py - ay) * dy) * inverse_length2;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float ex = ax + t * dx - px;
        const float ey = ay + t * dy - py;
        return ex * ex + ey * ey;
    }
};

// Memory reused across strokes.
struct StrokeScratch {
    std::vector<QPointF> line;
    std::vector<StrokePiece> pieces;
    // Per pixel of the image: the share a run of narrow segments has left
    // uncovered so far; 1 everywhere between calls.
    std::vector<float> clear;
};

// Strokes the curve's segments in order, segment i from points[i] to
// points[i + 1] in the opaque pens[i], with a solid pen of width and square
// caps: each segment blended over what the ones before it left, as a
// painter draws one path per segment.
void raster_curve_strokes(QImage& image, int origin_x, std::span<const QPointF> points, std::span<const QRgb> pens,
                          double width, StrokeScratch& scratch);

// An image drawn over others many times (a mark of the avatar row), with
// each row's part that is not transparent and the opaque run in it found
// once.
struct RasterSprite {
    struct Row {
        int first = 0;  // columns, inclusive; last < first for an empty row
        int last = -1;
        int opaque_first = 0;  // the longest run of opaque pixels
        int opaque_last = -1;
    };
    QImage image;  // Format_ARGB32_Premultiplied
    std::vector<Row> rows;

    explicit RasterSprite(const QImage& source);
};

// Draws the sprite over image with its top-left corner at (x, y), as a
// painter draws an image at whole pixels; the parts outside the image are
// left out.
void raster_sprite_over(QImage& image, int x, int y, const RasterSprite& sprite);

}  // namespace vyx
