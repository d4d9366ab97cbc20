/*
 * Draws _LineChart off screen and judges it by single pixels, next to direct checks of its value
 * range and number format. The drawing tests give a chart its series and colours through set_data,
 * render it at a fixed size and compare chosen pixels with the line colour or the background.
 * Those pixels follow from the plot's margins: 60 left, 20 right, 20 above and 36 below.
 */
#include "gui_qt/dashboard/line_chart.h"

#include <QImage>

#include <gtest/gtest.h>

#include "gui_qt/theme/theme.h"

namespace vyx::dashboard {
namespace {

// The transparent fill makes alpha 0 mean that the chart drew nothing there. DrawChildren alone
// leaves out the widget's window background, which would otherwise cover that.
QImage paint(_LineChart& chart, int w, int h) {
    chart.resize(w, h);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    chart.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Compares each channel on its own and ignores alpha, since antialiasing blends a line with what
// lies under it.
bool near(QColor a, QColor b, int tol = 12) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

TEST(LineChart, ValueRange) {
    struct Case {
        ChartSeries series;
        double lo, hi;
    } cases[] = {
        {{}, 0, 1},
        {{{"a", {}}}, 0, 1},
        {{{"a", {{"t", 0}, {"t", 0}}}}, 0, 1},
        {{{"a", {{"t", -5}, {"t", -2}}}}, 0, 1},
        {{{"a", {{"t", 5000}}}}, 0, 5000},
        {{{"a", {{"t", 1200000}, {"t", 3400000}}}}, 1200000, 3400000},
        {{{"a", {{"t", -10}}}, {"b", {{"t", 30}}}}, 0, 30},
    };
    // Equal values pull the low end to 0, so a lone 5000 gives 0 to 5000. Negative values do not
    // take the range below 0, and without a positive value it is 0 to 1.
    for (auto& c : cases) {
        _LineChart chart;
        chart.set_data(c.series, {});
        EXPECT_EQ(chart.y_min(), c.lo);
        EXPECT_EQ(chart.y_max(), c.hi);
    }
    _LineChart chart;
    EXPECT_EQ(chart.minimumHeight(), 240);
    EXPECT_EQ(chart.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // A quarter of the way from 1.2M to 3.4M is 1750000, which rounds to 1.8M at one decimal.
    EXPECT_EQ(_LineChart::_fmt(1200000 + 2200000 * 0.25), "1.8M");
}

TEST(LineChart, EmptyPaintsNothingAndEmptySeriesPaintsBackgroundOnly) {
    _LineChart chart;
    QImage none = paint(chart, 300, 240);
    EXPECT_EQ(qAlpha(none.pixel(150, 120)), 0);
    chart.set_data({{"a", {}}}, {});
    QImage grid = paint(chart, 300, 240);
    EXPECT_EQ(QColor(grid.pixel(150, 100)), _CHART_BG);
    EXPECT_EQ(qAlpha(grid.pixel(0, 0)), 0);  // rounded corner
    _LineChart narrow;
    // At 80 pixels the side margins of 60 and 20 leave a plot of no width, so no line may be
    // drawn.
    narrow.set_data({{"a", {{"20250101_000000", 5}, {"20250101_000000", 9}}}}, {{"a", "#ff0000"}});
    QImage n = paint(narrow, 80, 240);
    for (int x = 0; x < 80; ++x) ASSERT_FALSE(near(QColor(n.pixel(x, 120)), Qt::red, 60)) << x;
}

TEST(LineChart, PointsSpreadByIndexAcrossThePlot) {
    const int w = 420, h = 276;  // plot 60..400 x 20..240
    _LineChart chart;
    ChartPoints pts = {{"20250101_000000", 100}, {"20250102_000000", 200}, {"20250103_000000", 300}};
    chart.set_data({{"s", pts}}, {{"s", "#ff0000"}});
    QImage img = paint(chart, w, h);
    // Range 100..300: first point bottom-left, middle centred, last top-right.
    EXPECT_TRUE(near(QColor(img.pixel(60, 240)), Qt::red, 40));
    // 200 is halfway through 100..300, so the point lies at x = 60 + 340 / 2 = 230 and y = 20 +
    // 220 / 2 = 130.
    EXPECT_TRUE(near(QColor(img.pixel(230, 130)), Qt::red, 40));
    EXPECT_TRUE(near(QColor(img.pixel(400, 20)), Qt::red, 40));
    // A lone point sits in the horizontal middle on the top grid line.
    _LineChart lone;
    lone.set_data({{"s", {{"x", 5000}}}}, {{"s", "#00ff00"}});
    QImage l = paint(lone, w, h);
    EXPECT_TRUE(near(QColor(l.pixel(230, 20)), Qt::green, 40));
    // A line drawn from the left edge to the lone point would colour this pixel.
    EXPECT_FALSE(near(QColor(l.pixel(100, 20)), Qt::green, 60));
    // A series without a colour is drawn in #ccc.
    _LineChart grey;
    grey.set_data({{"s", {{"x", 1}}}}, {});
    EXPECT_TRUE(near(QColor(paint(grey, w, h).pixel(230, 20)), QColor("#ccc"), 30));
}

TEST(LineChart, GradientOnlyUnderTotalOrLoneSeries) {
    const int w = 420, h = 276;
    ChartPoints flat = {{"a", 10}, {"b", 10}};
    ChartPoints low = {{"a", 0}, {"b", 0}};
    // The flat line at 10 tops the range 0..10 in all three cases and so runs at y 20. The sample
    // 40 pixels below it can only differ from the background through the fill.
    auto under_line = [&](const ChartSeries& s) {
        _LineChart c;
        c.set_data(s, {{"_total", "#ffffff"}, {"x", "#ffffff"}, {"y", "#ffffff"}});
        return QColor(paint(c, w, h).pixel(230, 60));
    };
    QColor lone = under_line({{"x", flat}});
    QColor two = under_line({{"x", flat}, {"y", low}});
    QColor total = under_line({{"_total", flat}, {"y", low}});
    EXPECT_NE(lone, _CHART_BG);
    EXPECT_EQ(two, _CHART_BG);
    EXPECT_NE(total, _CHART_BG);
}

}  // namespace
}  // namespace vyx::dashboard
