#include "gui_qt/panels/timeline_raster.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vyx {
namespace {

const QColor BACKGROUND(30, 31, 36);
const QColor STROKES[] = {QColor(63, 185, 80), QColor(85, 89, 96), QColor(248, 81, 73)};

void add_segment(QPainterPath& path, QPointF from, QPointF to) {
    const double mx = (from.x() + to.x()) / 2;
    path.cubicTo(mx, from.y(), mx, to.y(), to.x(), to.y());
}

// The picture as QPainter draws it: one filled path under the curve, then
// one stroked path per segment.
QImage painter_picture(const std::vector<QPointF>& points, int width) {
    QImage image(width, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(BACKGROUND);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath curve;
    curve.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) add_segment(curve, points[i - 1], points[i]);
    QPainterPath fill = curve;
    fill.lineTo(points.back().x(), 94);
    fill.lineTo(points.front().x(), 94);
    fill.closeSubpath();
    QLinearGradient gradient(0, 0, 0, 96);
    gradient.setColorAt(0.0, QColor(63, 185, 80, 35));
    gradient.setColorAt(1.0, QColor(63, 185, 80, 5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(fill);
    painter.setBrush(Qt::NoBrush);
    for (size_t i = 1; i < points.size(); ++i) {
        QPainterPath segment;
        segment.moveTo(points[i - 1]);
        add_segment(segment, points[i - 1], points[i]);
        QPen pen(STROKES[i % 3]);
        pen.setWidthF(1.5);
        painter.setPen(pen);
        painter.drawPath(segment);
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage raster_picture(const std::vector<QPointF>& points, int width, int origin_x = 0) {
    QImage image(width, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(BACKGROUND);
    raster_curve_fill(image, origin_x, points, 94, {0, 96, QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
    std::vector<QRgb> pens;
    for (size_t i = 1; i < points.size(); ++i) pens.push_back(STROKES[i % 3].rgb());
    StrokeScratch scratch;
    raster_curve_strokes(image, origin_x, points, pens, 1.5, scratch);
    return image.convertToFormat(QImage::Format_ARGB32);
}

struct Difference {
    double mean = 0;  // per channel, over all pixels
    int max = 0;
    double share_over_48 = 0;  // pixels with a channel differing by more than 48
};

Difference compare(const QImage& a, const QImage& b) {
    Difference result;
    long long total = 0;
    long long over = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int d[] = {std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())};
            int worst = 0;
            for (int c : d) {
                total += c;
                worst = std::max(worst, c);
            }
            result.max = std::max(result.max, worst);
            if (worst > 48) ++over;
        }
    }
    const double pixels = static_cast<double>(a.width()) * a.height();
    result.mean = total / pixels / 3;
    result.share_over_48 = over / pixels;
    return result;
}

std::vector<QPointF> curve(int count, double spacing, unsigned seed) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double height = 2 + 90 * ((seed >> 16) % 1000) / 1000.0;
        points.emplace_back(40 + i * spacing + ((seed >> 8) & 7) * 0.1, 94 - height);
    }
    return points;
}

// The rasteriser against QPainter drawing the same shapes: the same picture
// up to antialiasing at the edges (the pen's sharp turns at each point and
// its square caps are where the two differ most, by parts of a pixel).
TEST(TimelineRaster, MatchesThePainterPicture) {
    constexpr double MEAN_LIMIT = 2.0;    // levels per channel
    constexpr double SHARE_LIMIT = 0.02;  // pixels off by more than 48 levels
    struct Case {
        const char* name;
        int count;
        double spacing;
        bool shift_shows = true;  // a flat line looks the same one pixel over
    };
    const Case cases[] = {
        {"sparse, 30 px apart", 20, 30.0},
        {"a hit every 2 px", 250, 2.2},
        {"several hits per px", 600, 0.4},
        {"flat line", 2, 500.0, false},
    };
    for (const Case& c : cases) {
        const auto points = curve(c.count, c.spacing, 11);
        const int width = static_cast<int>(points.back().x()) + 40;
        const QImage painted = painter_picture(points, width);
        const Difference d = compare(painted, raster_picture(points, width));
        EXPECT_LT(d.mean, MEAN_LIMIT) << c.name;
        EXPECT_LT(d.share_over_48, SHARE_LIMIT) << c.name;
        // The limits are tight enough to see the picture one pixel off.
        const Difference shifted = compare(painted, raster_picture(points, width, 1));
        if (c.shift_shows) {
            EXPECT_TRUE(shifted.mean > MEAN_LIMIT || shifted.share_over_48 > SHARE_LIMIT) << c.name;
        }
    }
}

int channel_distance(QColor p, QColor q) {
    return std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
}

// A square cap reaches half the pen's width past a segment's end, no more:
// each segment's own colour shows at its middle, and the pixels just before
// the first point and after the last are the painter's. Points sit on pixel
// centres so that the midpoints do too.
TEST(TimelineRaster, SegmentsEndWhereThePaintersDo) {
    struct Case {
        const char* name;
        double spacing;
        std::vector<double> heights;  // y of the points, repeated along the curve
    };
    const Case cases[] = {
        {"flat, 100 ms at 30 px/s", 3.0, {2.5}},
        {"flat, 4 px", 4.0, {40.5}},
        {"zigzag, 4 px", 4.0, {10.5, 80.5}},
        {"steps, 10 px", 10.0, {20.5, 30.5, 60.5}},
        {"steep, 2 px", 2.0, {5.5, 90.5, 45.5}},
    };
    for (const Case& c : cases) {
        std::vector<QPointF> points;
        for (int i = 0; i < 12; ++i) points.emplace_back(40.5 + i * c.spacing, c.heights[i % c.heights.size()]);
        const int width = static_cast<int>(points.back().x()) + 40;
        const QImage painted = painter_picture(points, width);
        const QImage rastered = raster_picture(points, width);
        for (size_t i = 1; i < points.size(); ++i) {
            const QPointF mid = (points[i - 1] + points[i]) / 2;
            const QPoint pixel(static_cast<int>(std::floor(mid.x())), static_cast<int>(std::floor(mid.y())));
            EXPECT_LE(channel_distance(painted.pixelColor(pixel), rastered.pixelColor(pixel)), 8)
                << c.name << ", segment " << i << " at " << pixel.x() << "," << pixel.y();
        }
        // Two columns before the first point and after the last, every row.
        const int first = static_cast<int>(points.front().x());
        const int last = static_cast<int>(points.back().x());
        for (const int x : {first - 2, first - 1, last + 1, last + 2}) {
            for (int y = 0; y < 96; ++y) {
                EXPECT_LE(channel_distance(painted.pixelColor(x, y), rastered.pixelColor(x, y)), 12)
                    << c.name << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(rastered.pixelColor(first - 2, static_cast<int>(points.front().y())), BACKGROUND) << c.name;
        EXPECT_EQ(rastered.pixelColor(last + 2, static_cast<int>(points.back().y())), BACKGROUND) << c.name;
    }
}

// Every window computes each pixel as the whole picture does, also far
// into a long fight and with several hits per pixel.
TEST(TimelineRaster, WindowsOfTheContentAreThePictureInPieces) {
    struct Case {
        double spacing;
        double start;  // content x of the picture's column 0
    };
    for (const Case c : {Case{3.1, 0}, Case{0.37, 0}, Case{0.12, 0}, Case{3.1, 400000}, Case{0.12, 123456}}) {
        auto points = curve(static_cast<int>(700 / c.spacing), c.spacing, 5);  // about 700 px
        for (QPointF& point : points) point.rx() += c.start;
        const int start = static_cast<int>(c.start);
        const int width = static_cast<int>(points.back().x()) - start + 40;
        const QImage whole = raster_picture(points, width, start);
        for (const int origin : {0, 17, 30, 41, 57, width - 200}) {
            const QImage piece = raster_picture(points, 200, start + origin);
            EXPECT_EQ(piece, whole.copy(origin, 0, 200, 120)) << c.spacing << " from " << c.start << " at " << origin;
        }
    }
}

// A sprite drawn as a painter draws the image: opaque runs, holes and
// partly covered pixels in any order, clipped at every edge.
TEST(TimelineRaster, SpritesAreDrawnAsThePainterDrawsTheImage) {
    QImage source(9, 7, QImage::Format_ARGB32);
    uint32_t seed = 3;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int alphas[] = {0, 0, 255, 255, 255, 128, 37};
            source.setPixelColor(x, y, QColor(seed >> 24, (seed >> 16) & 0xff, (seed >> 8) & 0xff, alphas[(seed >> 4) % 7]));
        }
    }
    const RasterSprite sprite(source);
    for (const QPoint at : {QPoint(5, 5), QPoint(-4, 3), QPoint(16, -2), QPoint(-8, 14), QPoint(19, 18)}) {
        QImage drawn(24, 20, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(BACKGROUND);
        QImage expected = drawn;
        raster_sprite_over(drawn, at.x(), at.y(), sprite);
        QPainter painter(&expected);
        painter.drawImage(at, sprite.image);
        painter.end();
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor a = drawn.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                ASSERT_LE(std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}), 1)
                    << at.x() << "," << at.y() << " at " << x << "," << y;
            }
        }
    }
}

TEST(TimelineRaster, FillStaysBetweenTheEndsAndAboveTheBaseline) {
    const std::vector<QPointF> points = {{20.0, 50.0}, {60.0, 10.0}, {100.0, 50.0}};
    QImage image(140, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(BACKGROUND);
    raster_curve_fill(image, 0, points, 94, {0, 96, QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
    EXPECT_EQ(image.pixelColor(10, 80), BACKGROUND);
    EXPECT_EQ(image.pixelColor(110, 80), BACKGROUND);
    EXPECT_EQ(image.pixelColor(60, 100), BACKGROUND);  // below the baseline
    EXPECT_EQ(image.pixelColor(60, 5), BACKGROUND);    // above the curve
    EXPECT_NE(image.pixelColor(60, 20), BACKGROUND);
    EXPECT_GT(image.pixelColor(60, 20).green(), image.pixelColor(60, 90).green());  // fainter downwards
    // One point, or none, fills nothing.
    QImage untouched = image;
    raster_curve_fill(untouched, 0, std::span<const QPointF>(points.data(), 1), 94,
                      {0, 96, QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
    EXPECT_EQ(untouched, image);
}

TEST(TimelineRaster, SegmentsOutsideTheImageDrawNothing) {
    QImage image(50, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(BACKGROUND);
    const QImage before = image;
    StrokeScratch scratch;
    const QRgb red[] = {qRgb(255, 0, 0)};
    const auto stroke = [&](int origin_x, QPointF a, QPointF b) {
        const QPointF ends[] = {a, b};
        raster_curve_strokes(image, origin_x, ends, red, 1.5, scratch);
    };
    stroke(1000, {10, 10}, {40, 80});
    stroke(0, {-80, 10}, {-10, 80});
    stroke(0, {-80, 10}, {-79.5, 80});  // narrow
    raster_curve_fill(image, 0, std::vector<QPointF>{{60, 10}, {90, 40}}, 94,
                      {0, 96, QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
    EXPECT_EQ(image, before);
    // Two points at the same x: a vertical stroke, no fill.
    stroke(0, {25, 20}, {25, 70});
    EXPECT_EQ(image.pixelColor(24, 45).red(), std::lround(30 + (255 - 30) * 0.75));  // three quarters covered
    raster_curve_fill(image, 0, std::vector<QPointF>{{10, 20}, {10, 70}}, 94,
                      {0, 96, QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)});
    EXPECT_EQ(image.pixelColor(10, 80), BACKGROUND);
}

}  // namespace
}  // namespace vyx
