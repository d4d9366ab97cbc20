/*
 * Sets lists of hits on a canvas and checks the chain behind its picture: layout turns shown hits
 * into bars with a position, height and colour, rendering draws grid, curve and character marks
 * into a buffer, and painting copies the visible slice. The buffer tests compare slices with the
 * whole content drawn in one piece, after scrolling, appending and zooming. Navigation runs on a
 * fake clock so that drag speeds are exact, and tooltips are read back from Qt. Setting a list
 * moves the view to the newest hit, so tests that need another place set the offset afterwards.
 */
#include "gui_qt/panels/heartbeat_canvas.h"

#include "gui_qt/panels/timeline_raster.h"

#include "engine/settings/i18n.h"
#include "gui_qt/theme/display_tables.h"
#include "support/test_support.h"

#include "panel_fixture.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vyx {

// Reaches into the canvas's state. Accessors that return a reference let a test put the canvas
// into a state directly, such as an offset, a speed or a stale buffer; the others are for reading.
struct CanvasAccess {
    static double& offset(_HeartbeatCanvas& c) { return c._offset_x; }
    // Writing the scale does not lay anything out. It takes effect with the next set_hits or zoom,
    // so tests set it before they hand over hits.
    static double& pps(_HeartbeatCanvas& c) { return c._px_per_sec; }
    static double base(_HeartbeatCanvas& c) { return c._base_elapsed; }
    static std::optional<QImage>& buffer(_HeartbeatCanvas& c) { return c._buffer; }
    // The content column that the buffer's first column shows; content column c is found at c -
    // buffer_x0 in the buffer.
    static int buffer_x0(_HeartbeatCanvas& c) { return c._buffer_x0; }
    // True when the buffer's columns no longer match the layout. Painting renders them again and
    // resets it, so a test has to read it before it paints.
    static bool& dirty(_HeartbeatCanvas& c) { return c._buffer_dirty; }
    static auto& avatar_cache(_HeartbeatCanvas& c) { return c._avatar_cache; }
    static bool dragging(_HeartbeatCanvas& c) { return c._dragging; }
    static double& vel(_HeartbeatCanvas& c) { return c._vel_x; }
    static QTimer& inertia(_HeartbeatCanvas& c) { return c._inertia_timer; }
    static int& tooltip_idx(_HeartbeatCanvas& c) { return c._last_tooltip_idx; }
    static void inertia_step(_HeartbeatCanvas& c) { c._inertia_step(); }
    static void render_content(_HeartbeatCanvas& c, QImage& image, int x0) { c._render_content(image, x0); }
    // The part drawn with a painter: the grid and its labels.
    static void paint_content(_HeartbeatCanvas& c, QPainter& p, int x0, int x1) { c._paint_grid(p, x0, x1); }
    static std::vector<_HeartbeatCanvas::Mark> marks(_HeartbeatCanvas& c, int x0, int x1) { return c._marks(x0, x1); }
    // The points the curve is drawn through. There can be fewer of them than bars when many hits
    // crowd into one pixel column.
    static const std::vector<uint32_t>& curve(_HeartbeatCanvas& c) { return c._curve; }
    static void draw_marks(_HeartbeatCanvas& c, QImage& image, int x0) { c._draw_marks(image, x0); }
};

namespace {

using Access = CanvasAccess;
using test::FakeClock;
using test::LYNN;
using test::make_hit;
using test::YUNXIAO;
using test::ZEL;

const QColor BACKGROUND(30, 31, 36);

// Runs a real paint and returns the result. Painting also fills the buffer and clears the dirty
// flag, and several tests call this for that effect alone. The transparent ground makes a pixel
// the canvas failed to paint differ from the background colour.
QImage image_of(_HeartbeatCanvas& canvas) {
    QImage image(canvas.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The whole content painted in one piece, as a reference picture.
QImage full_content(_HeartbeatCanvas& canvas) {
    // Content without shown hits is 0 px wide, and a QImage of width 0 is a null image that cannot
    // be painted on; hence at least one column.
    QImage image(std::max(canvas.content_width(), 1), _TOTAL_H, QImage::Format_ARGB32_Premultiplied);
    Access::render_content(canvas, image, 0);
    // Brought to the same format as image_of, so that the two can be compared with ==.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The grid, drawn with a painter, through the recording device.
test::PaintRecord record_content(_HeartbeatCanvas& canvas) {
    struct Target : QWidget {
        _HeartbeatCanvas* canvas = nullptr;
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            Access::paint_content(*canvas, painter, 0, width());
        }
    } target;
    target.canvas = &canvas;
    target.resize(std::max(canvas.content_width(), 1), _TOTAL_H);
    return test::record_paint(target);
}

HitList steady_hits(int count, double step_s, const std::string& name = YUNXIAO, double start_s = 0.0) {
    HitList hits;
    // Damage varies between 100 and 999 in a fixed pattern (100, 137, 174 and so on). It stays
    // positive, so each hit gets a bar, and runs are repeatable.
    for (int i = 0; i < count; ++i) hits.push_back(make_hit(name, start_s + i * step_s, 100 + (i * 37) % 900));
    return hits;
}

// Qt keeps apart the button that caused an event and the buttons held during it. A drag move
// therefore passes NoButton as the cause and leaves the left button held.
void mouse(QWidget& widget, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::MouseButtons held = Qt::LeftButton) {
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A move with no button held, which the canvas answers with a tooltip lookup instead of a drag.
void hover(QWidget& widget, QPointF pos) { mouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }

// Qt counts wheel angles in eighths of a degree, so 120 is one notch of a common mouse. The pixel
// delta is left empty, which leaves the angle to decide.
void wheel(QWidget& widget, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPointF pos = {100, 50}) {
    QWheelEvent event(pos, widget.mapToGlobal(pos), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

bool is_background(QColor colour) { return colour == BACKGROUND; }

// Which of the stroke colours a pixel drawn over the background shows.
int nearest_stroke(QColor pixel, const QColor (&strokes)[3]) {
    int best = -1;
    double best_distance = 1e9;
    for (int i = 0; i < 3; ++i) {
        // The pixel is background + coverage * (stroke - background).
        double distance = 0;
        // A 1.5 px line centred on the border between two pixel rows covers 0.75 of each. For a
        // green of 185 over a background of 31 the expected value is 31 + 0.75 * 154 = 146.5.
        const double coverage = 0.75;
        distance += std::pow(pixel.red() - (BACKGROUND.red() + coverage * (strokes[i].red() - BACKGROUND.red())), 2);
        distance += std::pow(pixel.green() - (BACKGROUND.green() + coverage * (strokes[i].green() - BACKGROUND.green())), 2);
        distance += std::pow(pixel.blue() - (BACKGROUND.blue() + coverage * (strokes[i].blue() - BACKGROUND.blue())), 2);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    // The distances are squared, so the limit is 20 levels of colour distance. A pixel further
    // away than that from all three strokes gives -1 rather than a misleading best guess.
    return best_distance < 20 * 20 ? best : -1;
}

// ---- layout ----

TEST(CanvasTiming, BoundsAreInclusive) {
    // The limits themselves belong to the outer classes: exactly 100 ms is still fast and exactly
    // 500 ms is already slow. A negative interval, from times out of order, counts as fast.
    const std::pair<double, std::string_view> cases[] = {
        {0, _COLOR_FAST},      {100, _COLOR_FAST},    {100.5, _COLOR_NORMAL}, {499.9, _COLOR_NORMAL},
        {500, _COLOR_SLOW},    {60000, _COLOR_SLOW},  {-5, _COLOR_FAST},
    };
    for (const auto& [delta, colour] : cases) EXPECT_EQ(_timing_color(delta), colour) << delta;
    EXPECT_EQ(_COLOR_FAST, "#3fb950");
    EXPECT_EQ(_COLOR_NORMAL, "#555960");
    EXPECT_EQ(_COLOR_SLOW, "#f85149");
    EXPECT_EQ(_TOTAL_H, 120);
}

TEST(CanvasLayout, NothingToShowLeavesTheBackgroundOnly) {
    const std::pair<const char*, HitList> cases[] = {
        {"empty", {}},
        {"markers only", {make_hit("MOB", 1, 500, HitEvent::mob_dead), make_hit(YUNXIAO, 2, 900, HitEvent::boss_dead)}},
        {"zero and negative damage", {make_hit(YUNXIAO, 1, 0), make_hit(ZEL, 2, -50), make_hit(ZEL, 3, 0.5)}},
    };
    for (const auto& [name, hits] : cases) {
        _HeartbeatCanvas canvas;
        canvas.resize(300, _TOTAL_H);
        // Starts from a filled, scrolled canvas, so that the checks below prove a reset and not
        // just the initial state.
        canvas.set_hits(steady_hits(3, 1.0));
        Access::offset(canvas) = 20;
        canvas.set_hits(hits);
        EXPECT_TRUE(canvas.bars().empty()) << name;
        EXPECT_EQ(canvas.content_width(), 0) << name;
        EXPECT_EQ(canvas.offset_x(), 0) << name;
        EXPECT_FALSE(Access::buffer(canvas).has_value()) << name;
        const QImage image = image_of(canvas);
        EXPECT_TRUE(is_background(image.pixelColor(40, 2)) && is_background(image.pixelColor(150, 60))) << name;
    }
}

TEST(CanvasLayout, OneHit) {
    _HeartbeatCanvas canvas;
    canvas.resize(300, _TOTAL_H);
    canvas.set_hits({make_hit(LYNN, 7.5, 1234)});
    ASSERT_EQ(canvas.bars().size(), 1u);
    const auto& bar = canvas.bars()[0];
    EXPECT_EQ(bar.x, 40);
    // 92 is the full height: the base line lies at y 94, so the tallest bar reaches y 2. A single
    // hit is its own maximum and gets there whatever its damage.
    EXPECT_EQ(bar.bar_h, 92);
    // The first point has no hit before it to measure an interval from and takes the middle
    // colour.
    EXPECT_EQ(bar.color, _COLOR_NORMAL);
    EXPECT_EQ(bar.char_name, LYNN);
    EXPECT_EQ(bar.idx, 0);
    // 40 px of margin on either side of a span of zero seconds.
    EXPECT_EQ(canvas.content_width(), 80);
    EXPECT_EQ(Access::base(canvas), 7.5);

    const test::PaintRecord record = record_content(canvas);
    ASSERT_EQ(record.texts.size(), 1u);  // one grid label
    EXPECT_EQ(record.texts[0].text, "00:00");
    EXPECT_NEAR(record.texts[0].baseline.x(), 42, 0.01);
    // Grid lines are told apart from the other recorded shapes by their pen colour.
    int lines = 0;
    for (const auto& shape : record.shapes) {
        if (shape.pen.color() == QColor(60, 62, 70, 100)) {
            ++lines;
            EXPECT_EQ(shape.bounds.left(), 40);
        }
    }
    EXPECT_EQ(lines, 1);
    // Lynn has no avatar: a dot in the bar's grey at x 40.
    const auto marks = Access::marks(canvas, 0, canvas.content_width());
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].x, 40);
    EXPECT_EQ(marks[0].avatar, nullptr);
    EXPECT_EQ(marks[0].bar->color, _COLOR_NORMAL);
    // No curve and no fill: the chart beside the grid line is background.
    const QImage image = full_content(canvas);
    // The columns leave out x 40, where the grid line runs; the rows stay above the mark at the
    // bottom.
    for (const int x : {20, 37, 43, 60, 79}) {
        for (const int y : {2, 30, 60}) EXPECT_TRUE(is_background(image.pixelColor(x, y))) << x << "," << y;
    }
}

TEST(CanvasLayout, HeightsAndColoursByInterval) {
    _HeartbeatCanvas canvas;
    canvas.resize(300, _TOTAL_H);
    canvas.set_hits({make_hit(YUNXIAO, 10.0, 1000), make_hit(YUNXIAO, 10.05, 500), make_hit(ZEL, 10.3, 250),
                     make_hit(ZEL, 10.8, 1000), make_hit(ZEL, 10.9, 0), make_hit(YUNXIAO, 11.4, 1000)});
    const auto& bars = canvas.bars();
    ASSERT_EQ(bars.size(), 5u);
    // 50 ms at 30 px per second is 1.5 px after the left margin of 40; positions are not rounded
    // to whole pixels.
    EXPECT_DOUBLE_EQ(bars[1].x, 41.5);
    EXPECT_EQ(bars[0].bar_h, 92);  // the largest: y 2
    EXPECT_EQ(bars[1].bar_h, 47);  // half of it: y 47
    // Heights are 2 + 90 * damage / largest: a quarter of the maximum gives 2 + 22.5 = 24.5, and
    // half of it gives 47.
    EXPECT_EQ(bars[2].bar_h, 24.5);
    EXPECT_EQ(bars[0].color, _COLOR_NORMAL);
    EXPECT_EQ(bars[1].color, _COLOR_FAST);    // 50 ms
    EXPECT_EQ(bars[2].color, _COLOR_NORMAL);  // 250 ms, across characters
    EXPECT_EQ(bars[3].color, _COLOR_SLOW);    // 500 ms
    EXPECT_EQ(bars[4].color, _COLOR_SLOW);    // 600 ms: the zero hit is not a point
    // The index counts shown points, so the sixth record in the list has index 4.
    EXPECT_EQ(bars[4].idx, 4);

    _HeartbeatCanvas two;
    two.set_hits({make_hit(YUNXIAO, 0, 10), make_hit(YUNXIAO, 0.05, 10)});
    // 40 + 1.5 + 40 is 81.5, cut to whole pixels.
    EXPECT_EQ(two.content_width(), 81);
}

TEST(CanvasLayout, GridEveryTenSecondsAndContentWidth) {
    _HeartbeatCanvas canvas;
    canvas.resize(1000, _TOTAL_H);
    canvas.set_hits({make_hit(YUNXIAO, 3, 100), make_hit(YUNXIAO, 28, 100)});
    // The hits lie 25 s apart: 25 * 30 = 750 px plus the two margins.
    EXPECT_EQ(canvas.content_width(), 830);
    const test::PaintRecord record = record_content(canvas);
    std::vector<QString> labels;
    for (const auto& text : record.texts) labels.push_back(text.text);
    EXPECT_EQ(labels, (std::vector<QString>{"00:00", "00:10", "00:20"}));
    std::vector<double> lines;
    for (const auto& shape : record.shapes) {
        if (shape.pen.color() == QColor(60, 62, 70, 100)) lines.push_back(shape.bounds.left());
    }
    // Grid time starts at the first hit, not at fight time zero: the hit at 3 s carries the label
    // 00:00 at x 40, and the lines follow every 300 px.
    EXPECT_EQ(lines, (std::vector<double>{40, 340, 640}));
    // The last line may be up to one second after the last hit.
    _HeartbeatCanvas later;
    // The line at 10 s needs a last hit at 9 s or later. With 9.0 it is drawn; with 8.9 the grid
    // ends at 9.9 and the label 00:10 is missing.
    later.set_hits({make_hit(YUNXIAO, 0, 100), make_hit(YUNXIAO, 9.0, 100)});
    EXPECT_EQ(record_content(later).texts.size(), 2u);
    _HeartbeatCanvas earlier;
    earlier.set_hits({make_hit(YUNXIAO, 0, 100), make_hit(YUNXIAO, 8.9, 100)});
    EXPECT_EQ(record_content(earlier).texts.size(), 1u);
}

TEST(CanvasLayout, LongFightLabels) {
    _HeartbeatCanvas canvas;
    canvas.resize(400, _TOTAL_H);
    Access::pps(canvas) = 10;
    canvas.set_hits({make_hit(YUNXIAO, 0, 100), make_hit(YUNXIAO, 6000, 100)});
    // Only the window's neighbourhood is drawn: ask for the two ticks by range.
    struct Target : QWidget {
        _HeartbeatCanvas* canvas = nullptr;
        int x0 = 0;
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            Access::paint_content(*canvas, painter, x0, x0 + width());
        }
    };
    // At 10 px per second 6000 px are 600 s and 60000 px are 6000 s. The second label shows that
    // minutes run on past 59 and are not turned into hours.
    const std::pair<int, QString> cases[] = {{6000, "10:00"}, {60000, "100:00"}};
    for (const auto& [tick_x, label] : cases) {
        Target target;
        target.canvas = &canvas;
        // Starts the window 10 px left of the grid line, since content begins at a margin of 40.
        // The line then lies at x 10 in the window.
        target.x0 = tick_x + 40 - 10;
        target.resize(30, _TOTAL_H);
        const test::PaintRecord record = test::record_paint(target);
        ASSERT_FALSE(record.texts.empty()) << label.toStdString();
        EXPECT_EQ(record.texts.back().text, label);
        EXPECT_NEAR(record.texts.back().baseline.x(), 12, 0.01);  // tx + 2 in window coordinates
    }
}

TEST(CanvasLayout, MarksAtEveryChangeOfCharacter) {
    _HeartbeatCanvas canvas;
    canvas.resize(600, _TOTAL_H);
    // A hit with an empty character name is still shown; it goes under "?" and counts as a
    // character of its own.
    auto nameless = make_hit("", 4, 100);
    canvas.set_hits({make_hit(YUNXIAO, 0, 100), make_hit(YUNXIAO, 1, 100), make_hit(LYNN, 2, 100),
                     make_hit(YUNXIAO, 3, 100), nameless});
    EXPECT_EQ(canvas.bars()[4].char_name, "?");
    // Yunxiao has an avatar (16 x 16) at the first and fourth points; Lynn
    // and "?" get dots in their bar's colour.
    const auto marks = Access::marks(canvas, 0, canvas.content_width());
    ASSERT_EQ(marks.size(), 4u);
    // The points lie at 40, 70, 100, 130 and 160. The one at 70 has no mark because it continues
    // Yunxiao's run.
    const int xs[] = {40, 100, 130, 160};
    const bool avatars[] = {true, false, true, false};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(marks[i].x, xs[i]) << i;
        EXPECT_EQ(marks[i].avatar != nullptr, avatars[i]) << i;
    }
    ASSERT_NE(marks[0].avatar, nullptr);
    EXPECT_EQ(marks[0].avatar->image.size(), QSize(16, 16));
    EXPECT_EQ(marks[1].bar->color, _COLOR_SLOW);  // a second after the one before
    // A window sees the marks that reach into it, and the change of
    // character before it: none at the fifth point's window.
    const auto late = Access::marks(canvas, 152, 300);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].x, 160);
    EXPECT_TRUE(Access::marks(canvas, 172, 300).empty());
}

// The avatar row drawn into the buffer is what a painter draws: each avatar
// at its own size at (x - 8, 98), each dot a filled 10 px circle about
// (x, 106) without an outline.
TEST(CanvasLayout, MarksAsThePainterDrawsThem) {
    _HeartbeatCanvas canvas;
    canvas.resize(600, _TOTAL_H);
    // At 30 px per second some marks are a pixel or two apart, such as 0 s and 0.05 s, so they
    // overlap. The order of drawing then matters, as well as the shape of each mark.
    canvas.set_hits({make_hit(YUNXIAO, 0, 100), make_hit(LYNN, 0.05, 100), make_hit(ZEL, 1, 100),
                     make_hit(YUNXIAO, 1.3, 100), make_hit(LYNN, 1.4, 100), make_hit(ZEL, 2.5, 100),
                     make_hit(LYNN, 2.53, 100)});
    const QImage content = full_content(canvas);
    QImage expected(content.size(), QImage::Format_ARGB32_Premultiplied);
    // The reference has no grid, curve or fill. It can be compared just in the rows under the
    // chart, where nothing but marks is drawn.
    expected.fill(BACKGROUND);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (const auto& mark : Access::marks(canvas, 0, canvas.content_width())) {
            if (mark.avatar != nullptr) {
                painter.drawImage(QPoint(mark.x - 8, 98), mark.avatar->image);
            } else {
                painter.setBrush(QColor(QString::fromUtf8(mark.bar->color.data(), mark.bar->color.size())));
                painter.drawEllipse(QPointF(mark.x, 106), 5, 5);
            }
        }
    }
    const QImage painted = expected.convertToFormat(QImage::Format_ARGB32);
    // Tracks the largest difference of any channel. One level is allowed, because blending
    // premultiplied colours may round differently.
    int worst = 0;
    for (int y = 97; y < _TOTAL_H; ++y) {  // below the chart: the marks alone
        for (int x = 0; x < content.width(); ++x) {
            const QColor a = content.pixelColor(x, y);
            const QColor b = painted.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_NE(content.pixelColor(70, 106), BACKGROUND);  // Lynn's dot in fast green, overlapping
    EXPECT_EQ(content.pixelColor(70, 106), painted.pixelColor(70, 106));
}

TEST(CanvasLayout, MissingAvatarIsLookedForOnce) {
    test::TempBaseDir base;  // no avatar files at all
    _HeartbeatCanvas canvas;
    canvas.resize(300, _TOTAL_H);
    canvas.set_hits({make_hit(YUNXIAO, 0, 100), make_hit(ZEL, 1, 100), make_hit(YUNXIAO, 2, 100)});
    const auto no_avatars = [&] {
        const auto marks = Access::marks(canvas, 0, canvas.content_width());
        return std::all_of(marks.begin(), marks.end(), [](const auto& mark) { return mark.avatar == nullptr; });
    };
    EXPECT_TRUE(no_avatars());
    // The cache keeps an entry without an image for a character whose file was not found. That is
    // different from having no entry, which would mean a fresh look at the disk.
    ASSERT_TRUE(Access::avatar_cache(canvas).contains(YUNXIAO));
    EXPECT_FALSE(Access::avatar_cache(canvas)[YUNXIAO].has_value());
    // The file turns up after the failed lookup. The marks still have no avatar, which shows that
    // the remembered miss is used and the disk is not asked on each paint.
    test::write_png(base.path() / "assets" / "char" / "yunxiao.png", 16, 16, Qt::cyan);
    EXPECT_TRUE(no_avatars());
    canvas.clear();  // keeps the cache and the zoom
    // A zoom other than the default of 30, so that a clear which reset it would be noticed.
    Access::pps(canvas) = 60;
    canvas.clear();
    EXPECT_EQ(canvas.px_per_sec(), 60);
    EXPECT_TRUE(Access::avatar_cache(canvas).contains(YUNXIAO));
}

TEST(CanvasLayout, FollowsTheNewestHitOnEveryLayout) {
    _HeartbeatCanvas canvas;
    canvas.resize(500, _TOTAL_H);
    canvas.set_hits(steady_hits(10, 1.0));  // content 350 px: narrower
    // Ten hits need 40 + 270 + 40 = 350 px, less than the window's 500, so there is nothing to
    // scroll and the offset stays at 0.
    EXPECT_EQ(canvas.offset_x(), 0);
    const QImage image = image_of(canvas);
    EXPECT_TRUE(is_background(image.pixelColor(420, 50)));  // right of the content
    canvas.set_hits(steady_hits(100, 1.0));
    EXPECT_EQ(canvas.content_width(), 40 + 99 * 30 + 40);
    // The content is now 3050 px wide, which puts the window at 2550, flush with the right end.
    EXPECT_EQ(canvas.offset_x(), canvas.content_width() - 500);
    Access::offset(canvas) = 100;  // scrolled back
    canvas.set_hits(steady_hits(101, 1.0));
    // A new list moves the view to the end even when the user had scrolled back.
    EXPECT_EQ(canvas.offset_x(), canvas.content_width() - 500);
}

TEST(CanvasLayout, TimeZeroMovesWithTheFirstShownHit) {
    _HeartbeatCanvas canvas;
    canvas.resize(2000, _TOTAL_H);
    // The window is wider than both lists, so no scrolling mixes with the shift of the time
    // origin.
    canvas.set_hits(steady_hits(20, 1.0, YUNXIAO, 5.0));
    canvas.set_hits(steady_hits(15, 1.0, YUNXIAO, 10.0));  // the oldest dropped
    // Positions and labels are counted from the first shown hit. When it goes from 5.0 to 10.0,
    // all bars move and the grid starts at 00:00 again.
    EXPECT_EQ(Access::base(canvas), 10.0);
    EXPECT_EQ(canvas.bars()[0].x, 40);
    EXPECT_EQ(record_content(canvas).texts.front().text, "00:00");
}

TEST(CanvasPaint, CurveColouredByIntervalWithTheFillBelow) {
    _HeartbeatCanvas canvas;
    canvas.resize(300, _TOTAL_H);
    Access::pps(canvas) = 120;
    // Equal damage: a flat curve at y 2. Points at x 40, 52, 88, 160.
    canvas.set_hits({make_hit(ZEL, 0, 500), make_hit(ZEL, 0.1, 500), make_hit(ZEL, 0.4, 500), make_hit(ZEL, 1.0, 500)});
    const QImage image = image_of(canvas);
    // The 1.5 px stroke covers three quarters of the pixel rows beside y 2.
    const QColor strokes[] = {QColor(63, 185, 80), QColor(85, 89, 96), QColor(248, 81, 73)};
    // Each sample is the middle of a segment and the index of the colour it should have. A segment
    // takes the colour of the point it leads to.
    const std::pair<int, int> samples[] = {{46, 0}, {70, 1}, {124, 2}};
    for (const auto& [x, expected] : samples) {
        EXPECT_EQ(nearest_stroke(image.pixelColor(x, 2), strokes), expected) << x;
        EXPECT_EQ(nearest_stroke(image.pixelColor(x, 1), strokes), expected) << x;
    }
    // Under the curve the green fill, fainter downwards; outside it none.
    const QColor high = image.pixelColor(100, 10);
    const QColor low = image.pixelColor(100, 85);
    EXPECT_GT(high.green(), low.green());
    EXPECT_GT(low.green(), BACKGROUND.green());
    // x 30 lies before the first point at 40 and x 180 after the last at 160, so the fill must not
    // reach either.
    EXPECT_TRUE(is_background(image.pixelColor(30, 50)));
    EXPECT_TRUE(is_background(image.pixelColor(180, 50)));
}

// The whole content drawn through every shown hit, as reference: the grid,
// the fill and the strokes of all points, the marks.
QImage full_detail(_HeartbeatCanvas& canvas, bool painter) {
    QImage image(canvas.content_width(), _TOTAL_H, QImage::Format_ARGB32_Premultiplied);
    image.fill(BACKGROUND);
    {
        QPainter grid(&image);
        Access::paint_content(canvas, grid, 0, image.width());
    }
    std::vector<QPointF> points;
    std::vector<QRgb> pens;
    for (const auto& bar : canvas.bars()) {
        // Image rows grow downwards, so a bar of height 92 puts its point at 94 - 92 = 2.
        points.emplace_back(bar.x, 94 - bar.bar_h);
        // A stroke joins two points and takes the colour of the later one. The first point brings
        // no pen, which leaves pens one shorter than points.
        if (points.size() > 1) pens.push_back(QColor(QString::fromUtf8(bar.color.data(), bar.color.size())).rgb());
    }
    const VerticalGradient gradient{0, 96, QColor(63, 185, 80, 35), QColor(63, 185, 80, 5)};
    // Two independent references: QPainter's own antialiasing, and the raster functions fed with
    // every point. The first checks the drawing itself, the second checks what leaving out points
    // changes.
    if (painter) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const auto add = [](QPainterPath& path, QPointF from, QPointF to) {
            // Both control points sit halfway between the ends in x and each keeps the height of
            // its own end. The curve so leaves and reaches every point level, without a kink.
            const double mx = (from.x() + to.x()) / 2;
            path.cubicTo(mx, from.y(), mx, to.y(), to.x(), to.y());
        };
        QPainterPath fill(points.front());
        for (size_t i = 1; i < points.size(); ++i) add(fill, points[i - 1], points[i]);
        // Takes the outline down to the base line and back under the first point, which closes the
        // area below the curve.
        fill.lineTo(points.back().x(), 94);
        fill.lineTo(points.front().x(), 94);
        fill.closeSubpath();
        QLinearGradient brush(0, 0, 0, 96);
        brush.setColorAt(0.0, gradient.top);
        brush.setColorAt(1.0, gradient.bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        p.drawPath(fill);
        p.setBrush(Qt::NoBrush);
        for (size_t i = 1; i < points.size(); ++i) {
            QPainterPath segment(points[i - 1]);
            add(segment, points[i - 1], points[i]);
            QPen pen{QColor(pens[i - 1])};
            pen.setWidthF(1.5);
            p.setPen(pen);
            p.drawPath(segment);
        }
    } else {
        raster_curve_fill(image, 0, points, 94, gradient);
        StrokeScratch scratch;
        raster_curve_strokes(image, 0, points, pens, 1.5, scratch);
    }
    // The marks go on last, so that they cover the curve and the grid wherever they overlap.
    Access::draw_marks(canvas, image, 0);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Where many hits fall on one pixel column the curve runs through four of
// them: the picture is the one drawn through every hit, within the
// antialiasing tolerance of the raster tests (mean difference under 2
// levels per channel, under 2 % of the pixels off by more than 48).
TEST(CanvasPaint, CrowdedColumnsLookAsIfDrawnThroughEveryHit) {
    struct Case {
        const char* name;
        double pps;
        double step_s;  // between hits; 0 for bursts, -1 for a mixed pace
    };
    // The crowding follows from scale and pace: 0.012 s at 10 px per second is 0.12 px, about
    // eight hits to a column; 0.002 s gives 50.
    const Case cases[] = {
        {"8 hits per px at 10 px/s", 10, 0.012},
        {"7 per px at 30 px/s", 30, 0.005},
        {"50 per px at 10 px/s", 10, 0.002},
        {"bursts at 30 px/s", 30, 0.0},
        {"bursts at 10 px/s", 10, 0.0},
        {"mixed pace at 10 px/s", 10, -1.0},
        {"mixed pace at 30 px/s", 30, -1.0},
    };
    for (const Case& c : cases) {
        _HeartbeatCanvas canvas;
        canvas.resize(600, _TOTAL_H);
        Access::pps(canvas) = c.pps;
        HitList hits;
        // A fixed start value makes the sequence the same on every run. The unsigned
        // multiplication wraps around by definition, so overflow is harmless here.
        uint32_t seed = 7;
        double t = 0;
        for (int i = 0; i < 6000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Bursts: 12 hits 4 ms apart, then a pause of up to 0.6 s. Mixed:
            // mostly 1 to 8 ms apart, now and then up to 0.3 s.
            if (c.step_s > 0) {
                t += c.step_s;
            } else if (c.step_s == 0) {
                // The first hit of each group of twelve follows a pause of 0 to 599 ms, and the
                // other eleven come 4 ms apart.
                t += i % 12 == 0 ? ((seed >> 8) % 600) / 1000.0 : 0.004;
            } else {
                t += (seed >> 8) % 10 < 7 ? (1 + (seed >> 12) % 8) / 1000.0 : ((seed >> 12) % 300) / 1000.0;
            }
            // The character changes every twelve hits, so the marks crowd together as well and are
            // part of the comparison.
            const std::string& name = (i / 12) % 3 == 0 ? YUNXIAO : (i / 12) % 3 == 1 ? ZEL : LYNN;
            hits.push_back(make_hit(name, t, 10 + (seed >> 16) % 5000));
        }
        canvas.set_hits(hits);
        // Guards the test itself: if no points had been left out, both pictures would be drawn
        // alike and the comparison would prove nothing.
        ASSERT_LT(Access::curve(canvas).size(), canvas.bars().size()) << c.name;  // summaries in use
        const QImage shown = full_content(canvas);
        for (const bool painter : {false, true}) {
            const QImage reference = full_detail(canvas, painter);
            double total = 0;
            long over = 0;
            for (int y = 0; y < _TOTAL_H; ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor a = shown.pixelColor(x, y);
                    const QColor b = reference.pixelColor(x, y);
                    const int d[] = {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                     std::abs(a.blue() - b.blue())};
                    total += d[0] + d[1] + d[2];
                    // Counts a pixel once, by its worst channel. The mean alone would hide a few
                    // badly wrong pixels, and this count alone would hide a slight shift of the
                    // whole picture.
                    if (std::max({d[0], d[1], d[2]}) > 48) ++over;
                }
            }
            const double pixels = static_cast<double>(shown.width()) * _TOTAL_H;
            // Divided by three because the total adds up the three channels of each pixel.
            EXPECT_LT(total / pixels / 3, 2.0) << c.name << (painter ? " against the painter" : "");
            EXPECT_LT(over / pixels, 0.02) << c.name << (painter ? " against the painter" : "");
        }
    }
}

TEST(CanvasPaint, WindowedBufferShowsTheSamePictureAsTheWholeContent) {
    _HeartbeatCanvas canvas;
    canvas.resize(400, _TOTAL_H);
    HitList hits;
    for (int i = 0; i < 400; ++i) {
        const std::string& name = (i / 7) % 3 == 0 ? YUNXIAO : (i / 7) % 3 == 1 ? ZEL : LYNN;
        // The uneven steps still rise: the smallest is 0.37 - 0.08 = 0.29 s, after every fifth
        // hit. The content comes to roughly 4500 px, more than ten windows.
        hits.push_back(make_hit(name, i * 0.37 + (i % 5) * 0.02, 50 + (i * 71) % 1000));
    }
    canvas.set_hits(hits);
    const QImage reference = full_content(canvas);
    ASSERT_GT(canvas.content_width(), 4000);
    for (const double offset : {0.0, 123.7, 1500.0, 2222.2, double(canvas.content_width() - 400)}) {
        Access::offset(canvas) = offset;
        // Forces a fresh rendering at each offset; otherwise columns kept from the offset before
        // could hide an error at the window's edges.
        Access::dirty(canvas) = true;
        const QImage shown = image_of(canvas);
        // A fractional offset is cut, not rounded: 123.7 shows the content from column 123.
        const QImage expected = reference.copy(static_cast<int>(offset), 0, 400, _TOTAL_H);
        // Equal up to one step of rounding per channel (pixmap and image
        // formats differ, and the fill is a shorter path).
        int differing = 0;
        for (int y = 0; y < _TOTAL_H; ++y) {
            for (int x = 0; x < 400; ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) > 1 || std::abs(a.green() - b.green()) > 1 ||
                    std::abs(a.blue() - b.blue()) > 1) {
                    ++differing;
                }
            }
        }
        EXPECT_EQ(differing, 0) << offset;
        // The buffer may hold the window and a margin on both sides, but never more, wherever the
        // window stands.
        EXPECT_LE(Access::buffer(canvas)->width(), 400 + 2 * _BUFFER_MARGIN);
    }
    // Dragged across the fight: columns rendered in strips as they appear
    // are the same picture as the whole.
    Access::dirty(canvas) = true;
    // The buffer is not marked stale inside this loop, so columns already rendered are reused
    // while the view moves left in uneven steps. The comparison is exact this time, so a seam
    // between old and new columns would show at once.
    for (double offset = 3000; offset > 100; offset -= 37.25) {
        Access::offset(canvas) = offset;
        const QImage shown = image_of(canvas);
        ASSERT_EQ(shown, reference.copy(static_cast<int>(offset), 0, 400, _TOTAL_H)) << offset;
    }
}

TEST(CanvasPaint, BufferSizeIndependentOfTheFightsLength) {
    _HeartbeatCanvas canvas;
    canvas.resize(800, _TOTAL_H);
    Access::pps(canvas) = 120;
    // 7199 intervals of half a second at 120 px per second make 431,940 px before the margins. An
    // image of the whole fight would need memory in step with its length.
    canvas.set_hits(steady_hits(7200, 0.5));  // an hour at full zoom: 432,000 px of content
    ASSERT_GT(canvas.content_width(), 400000);
    image_of(canvas);
    ASSERT_TRUE(Access::buffer(canvas).has_value());
    EXPECT_EQ(Access::buffer(canvas)->width(), 800);  // the window after a layout
    EXPECT_EQ(Access::buffer(canvas)->height(), _TOTAL_H);
    // Each step is wider than the 800 px window, so no two windows in a row overlap.
    for (double offset = canvas.offset_x(); offset > 0; offset -= 997) {
        Access::offset(canvas) = offset;
        image_of(canvas);
        ASSERT_LE(Access::buffer(canvas)->width(), 800 + 2 * _BUFFER_MARGIN);
    }
}

TEST(CanvasPaint, ScrollingKeepsTheRenderedColumns) {
    _HeartbeatCanvas canvas;
    canvas.resize(400, _TOTAL_H);
    canvas.set_hits(steady_hits(300, 0.5));
    Access::offset(canvas) = 2000;
    Access::dirty(canvas) = true;
    const QImage first = image_of(canvas);
    // A rendering after a layout covers just the window and starts at the offset; the margins come
    // with the first scroll.
    EXPECT_EQ(Access::buffer_x0(canvas), 2000);
    EXPECT_EQ(Access::buffer(canvas)->width(), 400);
    EXPECT_FALSE(Access::dirty(canvas));
    // One pixel on: a buffer with margins, its middle copied from the old one.
    Access::offset(canvas) = 2001;
    const QImage moved = image_of(canvas);
    EXPECT_EQ(Access::buffer_x0(canvas), 2001 - _BUFFER_MARGIN);
    EXPECT_EQ(Access::buffer(canvas)->width(), 400 + 2 * _BUFFER_MARGIN);
    // The view moved one pixel right, so column 0 now shows what column 1 showed before. The last
    // column is new and is left out.
    EXPECT_EQ(moved.copy(0, 0, 399, _TOTAL_H), first.copy(1, 0, 399, _TOTAL_H));
    // Within the margin: blits of the same buffer.
    const qint64 key = Access::buffer(canvas)->cacheKey();
    // The first two offsets are the furthest at which the window still lies wholly inside the
    // buffer; one pixel beyond, the buffer has to change.
    for (const double offset : {2001.0 - _BUFFER_MARGIN, 2001.0 + _BUFFER_MARGIN, 1900.5}) {
        Access::offset(canvas) = offset;
        image_of(canvas);
        EXPECT_EQ(Access::buffer(canvas)->cacheKey(), key) << offset;
    }
    Access::offset(canvas) = 2001.0 + _BUFFER_MARGIN + 1;
    image_of(canvas);
    EXPECT_NE(Access::buffer(canvas)->cacheKey(), key);
    // A jump far away renders the new place whole; a resize repaints without
    // a new layout.
    Access::offset(canvas) = 100;
    const QImage jumped = image_of(canvas);
    EXPECT_EQ(jumped, full_content(canvas).copy(100, 0, 400, _TOTAL_H));
    // Setting hits would move the view to the end, so an unchanged offset after the resize shows
    // that no new layout followed it.
    const double offset = canvas.offset_x();
    canvas.resize(500, _TOTAL_H);
    image_of(canvas);
    EXPECT_EQ(canvas.offset_x(), offset);
}

// A live fight: each delivery is the old list plus new hits. Only what the
// new hits change is drawn again; the picture is the whole one.
TEST(CanvasPaint, NewHitsAfterTheSameOnesRedrawOnlyTheirColumns) {
    _HeartbeatCanvas canvas;
    canvas.resize(400, _TOTAL_H);
    HitList hits;
    // The first hit is by far the largest. Heights are relative to the maximum, so later hits up
    // to 999 leave the old bars as they are and the rendered columns stay valid.
    for (int i = 0; i < 60; ++i) hits.push_back(make_hit(i % 7 < 3 ? YUNXIAO : ZEL, i * 0.37, i == 0 ? 5000 : 100 + (i * 53) % 900));
    canvas.set_hits(hits);
    image_of(canvas);
    ASSERT_FALSE(Access::dirty(canvas));
    // One change to the list; kept tells whether the columns rendered before it may be used again.
    struct Step {
        const char* name;
        std::function<void(HitList&)> change;
        bool kept;
    };
    // The steps that lose the buffer change old columns: a hit of 9000 lowers every other bar,
    // dropping the oldest hits moves the time origin, and a hit further back in the list alters
    // the curve between its neighbours.
    const Step steps[] = {
        {"two more hits", [](HitList& h) { h.push_back(make_hit(ZEL, 22.5, 300)); h.push_back(make_hit(LYNN, 22.6, 200)); }, true},
        {"a marker and a zero hit", [](HitList& h) { h.push_back(make_hit("MOB", 23, 0, HitEvent::boss_dead)); }, true},
        {"a hit with the same time", [](HitList& h) { h.push_back(make_hit(LYNN, 22.6, 900)); }, true},
        {"a new largest hit", [](HitList& h) { h.push_back(make_hit(ZEL, 24, 9000)); }, false},
        {"the oldest hits dropped", [](HitList& h) { h.erase(h.begin(), h.begin() + 5); }, false},
        {"a hit between old ones", [](HitList& h) { h.insert(h.end() - 3, make_hit(YUNXIAO, 21.0, 10)); }, false},
    };
    for (const Step& step : steps) {
        step.change(hits);
        canvas.set_hits(hits);
        // Read before image_of, because painting clears the flag.
        EXPECT_EQ(Access::dirty(canvas), !step.kept) << step.name;
        const QImage shown = image_of(canvas);
        // The exact comparison catches the opposite mistake: keeping columns that the change did
        // affect.
        EXPECT_EQ(shown, full_content(canvas).copy(static_cast<int>(canvas.offset_x()), 0, 400, _TOTAL_H)) << step.name;
    }
    // A zoom lays out anew on another scale.
    wheel(canvas, {0, 120}, Qt::ControlModifier);
    EXPECT_TRUE(Access::dirty(canvas));
}

// Appending hits is setting the longer list, without its copy.
TEST(CanvasPaint, AppendedHitsAreTheLongerList) {
    HitList hits;
    // Gaps of 90 ms and runs of two or three hits per character put both strokes and marks at the
    // seam where the appended part begins.
    for (int i = 0; i < 300; ++i) hits.push_back(make_hit(i % 5 < 2 ? YUNXIAO : LYNN, i * 0.09, 100 + (i * 61) % 900));
    _HeartbeatCanvas whole;
    _HeartbeatCanvas appended;
    for (_HeartbeatCanvas* canvas : {&whole, &appended}) canvas->resize(400, _TOTAL_H);
    whole.set_hits(hits);
    appended.set_hits(HitList(hits.begin(), hits.begin() + 200));
    // Without this paint there would be no rendered buffer, and the check that it stays valid
    // would have nothing to check.
    image_of(appended);
    // The version has to change with the list, since it lets a caller notice that the canvas no
    // longer holds what it was given.
    const uint64_t version = appended.hits_version();
    appended.append_hits(HitList(hits.begin() + 200, hits.end()));
    EXPECT_NE(appended.hits_version(), version);
    EXPECT_EQ(appended.hits(), whole.hits());
    EXPECT_FALSE(Access::dirty(appended));  // only the new columns are drawn again
    ASSERT_EQ(appended.bars().size(), whole.bars().size());
    for (size_t i = 0; i < whole.bars().size(); ++i) {
        EXPECT_EQ(appended.bars()[i].x, whole.bars()[i].x) << i;
        EXPECT_EQ(appended.bars()[i].color, whole.bars()[i].color) << i;
    }
    EXPECT_EQ(appended.offset_x(), whole.offset_x());
    EXPECT_EQ(image_of(appended), image_of(whole));
}

TEST(CanvasPaint, ConstructionAndClose) {
    _HeartbeatCanvas canvas;
    // Without tracking, Qt sends move events just while a button is held, and hovering would bring
    // up no tooltip.
    EXPECT_TRUE(canvas.hasMouseTracking());
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    // A minimum of 0 lets the canvas be shrunk away completely.
    EXPECT_EQ(canvas.minimumHeight(), 0);
    EXPECT_EQ(Access::inertia(canvas).interval(), 16);
    Access::inertia(canvas).start();
    canvas.close();
    EXPECT_FALSE(Access::inertia(canvas).isActive());
}

// ---- navigation ----

struct NavigationFixture : ::testing::Test {
    // Time stands still unless a test advances it, so speeds come out exact. It starts at 100 and
    // not at 0, which leaves room for a test to turn it back.
    FakeClock clock{100.0};
    _HeartbeatCanvas canvas;
    void SetUp() override {
        canvas.resize(400, _TOTAL_H);
        canvas.set_hits(steady_hits(200, 0.5));  // content 40 + 2985 + 40 = 3065 px
    }
    // The furthest scroll position, with the content's right end at the window's right edge: 3065
    // - 400 = 2665.
    double max_offset() const { return canvas.content_width() - 400.0; }
};

// Moving the hand left by 10 px shows content 10 px further right, so the offset grows while the
// pointer's x falls. The speed is a running mix, 0.6 of the old value and 0.4 of the new sample.
TEST_F(NavigationFixture, DragMovesTheSliceWithTheHand) {
    Access::offset(canvas) = 1000;
    mouse(canvas, QEvent::MouseButtonPress, {200, 50});
    EXPECT_TRUE(Access::dragging(canvas));
    EXPECT_EQ(canvas.cursor().shape(), Qt::ClosedHandCursor);
    FakeClock::advance(0.010);
    mouse(canvas, QEvent::MouseMove, {190, 70}, Qt::NoButton);
    EXPECT_DOUBLE_EQ(canvas.offset_x(), 1010);
    // The sample is 10 px / 0.010 s = 1000 px/s. The old speed is 0 after the press, so 0.4 of the
    // sample is what remains.
    EXPECT_NEAR(Access::vel(canvas), 0.4 * 1000, 1e-6);  // 10 px in 10 ms
    FakeClock::advance(0.020);
    mouse(canvas, QEvent::MouseMove, {200, 70}, Qt::NoButton);
    EXPECT_DOUBLE_EQ(canvas.offset_x(), 1000);
    // Back by 10 px in 20 ms is a sample of -500: 240 - 200 = 40.
    EXPECT_NEAR(Access::vel(canvas), 400 * 0.6 + (-500) * 0.4, 1e-6);
    // Moves less than 1 ms apart move the slice and keep the velocity.
    FakeClock::advance(0.0005);
    mouse(canvas, QEvent::MouseMove, {150, 70}, Qt::NoButton);
    EXPECT_DOUBLE_EQ(canvas.offset_x(), 1050);
    // Dividing 50 px by half a millisecond would give a sample of 100,000 px/s and ruin the glide.
    EXPECT_NEAR(Access::vel(canvas), 40, 1e-6);
    // A clock that steps back spoils no sample.
    FakeClock::advance(-5.0);
    mouse(canvas, QEvent::MouseMove, {140, 70}, Qt::NoButton);
    EXPECT_NEAR(Access::vel(canvas), 40, 1e-6);
    // Purely vertical: dx 0, the slice stays and the velocity is zeroed.
    FakeClock::advance(5.1);
    mouse(canvas, QEvent::MouseMove, {140, 10}, Qt::NoButton);
    EXPECT_DOUBLE_EQ(canvas.offset_x(), 1060);
    // Zeroed outright and not mixed: a sample of 0 would have left 0.6 * 40 = 24.
    EXPECT_EQ(Access::vel(canvas), 0);
}

TEST_F(NavigationFixture, ReleaseVelocityDecidesTheGlide) {
    // A glide needs a speed above 30 in either direction, 30 itself being too slow, and starts
    // with at most 200.
    const std::pair<double, std::optional<double>> cases[] = {
        {25, std::nullopt}, {30, std::nullopt}, {31, 31}, {-500, -200}, {500, 200}, {-31, -31}};
    for (const auto& [velocity, glide] : cases) {
        Access::offset(canvas) = 1000;
        mouse(canvas, QEvent::MouseButtonPress, {200, 50});
        // Set after the press, because a press resets the speed to 0.
        Access::vel(canvas) = velocity;
        mouse(canvas, QEvent::MouseButtonRelease, {200, 50}, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(Access::dragging(canvas));
        EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
        EXPECT_EQ(Access::inertia(canvas).isActive(), glide.has_value()) << velocity;
        if (glide) {
            EXPECT_EQ(Access::vel(canvas), *glide) << velocity;
        }
        // Stopped by hand, so that the next case starts without a glide left over from this one.
        Access::inertia(canvas).stop();
    }
}

TEST_F(NavigationFixture, GlideDeceleratesAndStops) {
    Access::offset(canvas) = 1000;
    mouse(canvas, QEvent::MouseButtonPress, {200, 50});
    Access::vel(canvas) = 200;
    mouse(canvas, QEvent::MouseButtonRelease, {200, 50}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(Access::inertia(canvas).isActive());
    std::vector<double> moves;
    int ticks = 0;
    // The event loop does not run here, so the steps are counted exactly; the limit of 100 ends
    // the loop if the glide never stops.
    while (Access::inertia(canvas).isActive() && ticks < 100) {
        const double before = canvas.offset_x();
        Access::inertia_step(canvas);
        ++ticks;
        if (canvas.offset_x() != before) moves.push_back(canvas.offset_x() - before);
    }
    // Each tick moves by speed * 0.016 s and keeps 0.92 of the speed. The 45th move is made at
    // about 5.10 px/s; the speed has then dropped to about 4.69, and the 46th tick stops without
    // moving.
    ASSERT_EQ(moves.size(), 45u);
    EXPECT_EQ(ticks, 46);
    EXPECT_NEAR(moves[0], 3.2, 1e-9);
    EXPECT_NEAR(moves[1], 2.944, 1e-9);
    EXPECT_NEAR(moves[2], 2.70848, 1e-9);
    // The moves form a geometric series: 3.2 * (1 - 0.92^45) / 0.08 is about 39.06 px.
    EXPECT_NEAR(canvas.offset_x() - 1000, 39, 0.5);
    EXPECT_EQ(Access::vel(canvas), 0);
}

TEST_F(NavigationFixture, EdgesHoldTheSliceAndEndTheGlide) {
    Access::offset(canvas) = max_offset();
    mouse(canvas, QEvent::MouseButtonPress, {200, 50});
    FakeClock::advance(0.01);
    // The drag would give a speed of 0.4 * 5000 = 2000 px/s. As the slice cannot move, the speed
    // is set to 0, and the release below starts no glide against the edge.
    mouse(canvas, QEvent::MouseMove, {150, 50}, Qt::NoButton);  // further right: nothing to show
    EXPECT_EQ(canvas.offset_x(), max_offset());
    EXPECT_EQ(Access::vel(canvas), 0);
    mouse(canvas, QEvent::MouseButtonRelease, {150, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Access::inertia(canvas).isActive());

    // A glide into the left edge ends one tick after reaching it.
    Access::offset(canvas) = 2;
    Access::vel(canvas) = -200;
    Access::inertia(canvas).start();
    // At -200 px/s the step would be 3.2 px, but 2 px are left, so the offset is held at 0. The
    // next step finds that nothing moves and clears the speed, and the one after it stops the
    // timer.
    Access::inertia_step(canvas);
    EXPECT_EQ(canvas.offset_x(), 0);
    Access::inertia_step(canvas);
    EXPECT_EQ(Access::vel(canvas), 0);
    Access::inertia_step(canvas);
    EXPECT_FALSE(Access::inertia(canvas).isActive());
}

TEST_F(NavigationFixture, NarrowContentStaysAtZero) {
    // Five hits make 40 + 120 + 40 = 200 px in a window of 400, so the scroll range is empty.
    // Drag, wheel and glide each have to respect that on their own.
    canvas.set_hits(steady_hits(5, 1.0));
    mouse(canvas, QEvent::MouseButtonPress, {200, 50});
    FakeClock::advance(0.01);
    mouse(canvas, QEvent::MouseMove, {100, 50}, Qt::NoButton);
    EXPECT_EQ(canvas.offset_x(), 0);
    mouse(canvas, QEvent::MouseButtonRelease, {100, 50}, Qt::LeftButton, Qt::NoButton);
    wheel(canvas, {0, -240});
    EXPECT_EQ(canvas.offset_x(), 0);
    Access::vel(canvas) = 150;
    Access::inertia_step(canvas);
    EXPECT_EQ(canvas.offset_x(), 0);
}

TEST_F(NavigationFixture, OtherButtonsDoNotDrag) {
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        mouse(canvas, QEvent::MouseButtonPress, {200, 50}, button, button);
        EXPECT_FALSE(Access::dragging(canvas));
        EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    }
    // 150 is fast enough for a glide, so what prevents one is that no drag was under way. The
    // release leaves the speed as it was, too.
    Access::vel(canvas) = 150;
    mouse(canvas, QEvent::MouseButtonRelease, {200, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Access::inertia(canvas).isActive());
    EXPECT_EQ(Access::vel(canvas), 150);
    // A press ends a glide.
    Access::inertia(canvas).start();
    mouse(canvas, QEvent::MouseButtonPress, {200, 50});
    EXPECT_FALSE(Access::inertia(canvas).isActive());
    EXPECT_EQ(Access::vel(canvas), 0);
}

TEST_F(NavigationFixture, WheelScrollsHorizontalFirst) {
    Access::offset(canvas) = 1000;
    wheel(canvas, {0, 120});  // away from the user: earlier hits
    // A notch of 120 moves by 60 px, half a pixel per unit.
    EXPECT_EQ(canvas.offset_x(), 940);
    wheel(canvas, {0, -120});
    EXPECT_EQ(canvas.offset_x(), 1000);
    wheel(canvas, {-40, 120});  // a tilt wins
    // The horizontal delta of -40 moves by 20 px and the vertical one is ignored; the two are not
    // added up.
    EXPECT_EQ(canvas.offset_x(), 1020);
    wheel(canvas, {0, 100000});
    // The step would be 50,000 px to the left and is cut off at the start of the content.
    EXPECT_EQ(canvas.offset_x(), 0);
}

TEST_F(NavigationFixture, ZoomStepsAndLimits) {
    double expected = 30;
    for (int step = 1; step <= 9; ++step) {
        wheel(canvas, {0, 120}, Qt::ControlModifier);
        // Each notch multiplies the scale by 1.2. Seven notches give 30 * 1.2^7 = 107.5; the
        // eighth would give 129 and is held at 120.
        expected = std::min(120.0, expected * 1.2);
        EXPECT_DOUBLE_EQ(canvas.px_per_sec(), expected) << step;
        if (step == 7) {
            EXPECT_NEAR(canvas.px_per_sec(), 107.495424, 1e-9);
        }
        if (step >= 8) {
            EXPECT_EQ(canvas.px_per_sec(), 120);
        }
    }
    Access::pps(canvas) = 30;
    for (int step = 1; step <= 8; ++step) {
        wheel(canvas, {0, -120}, Qt::ControlModifier);
        // Six notches out lead to 30 / 1.2^6 = 10.05, still above the lower limit; the seventh
        // would give 8.4 and is held at 10.
        if (step < 7) {
            EXPECT_GT(canvas.px_per_sec(), 10);
        } else {
            EXPECT_EQ(canvas.px_per_sec(), 10);
        }
    }
    // The last of the 200 hits lies at 99.5 s, so its bar is at 1035.
    EXPECT_NEAR(canvas.bars().back().x, 40 + 99.5 * 10, 1e-9);  // laid out at the new scale
    // Ctrl with no vertical delta does nothing.
    Access::offset(canvas) = 50;
    wheel(canvas, {120, 0}, Qt::ControlModifier);
    EXPECT_EQ(canvas.px_per_sec(), 10);
    EXPECT_EQ(canvas.offset_x(), 50);
}

TEST_F(NavigationFixture, ZoomKeepsTheTimeUnderThePointer) {
    Access::offset(canvas) = 1200;
    const double pointer_x = 123.0;
    // The time under the pointer, from window position to content position to seconds: (123 + 1200
    // - 40) / 30 = 42.77 s. At 36 px per second the same time needs an offset of about 1456.6.
    const double before = (pointer_x + canvas.offset_x() - 40) / canvas.px_per_sec();
    wheel(canvas, {0, 120}, Qt::ControlModifier, {pointer_x, 40});
    const double after = (pointer_x + canvas.offset_x() - 40) / canvas.px_per_sec();
    EXPECT_NEAR(after, before, 1e-9);
    EXPECT_TRUE(Access::dirty(canvas));
    wheel(canvas, {0, -120}, Qt::ControlModifier, {pointer_x, 40});
    EXPECT_NEAR((pointer_x + canvas.offset_x() - 40) / canvas.px_per_sec(), before, 1e-9);
    // Near the start the offset is held at 0.
    Access::offset(canvas) = 0;
    // The pointer is at 160 / 30 = 5.33 s. At 25 px per second, keeping that time in place would
    // need an offset of about -26.7, which does not exist.
    wheel(canvas, {0, -120}, Qt::ControlModifier, {200, 40});
    EXPECT_EQ(canvas.offset_x(), 0);
    // Without entries the scale changes and nothing else.
    _HeartbeatCanvas empty;
    empty.resize(300, _TOTAL_H);
    wheel(empty, {0, 120}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(empty.px_per_sec(), 36);
    EXPECT_EQ(empty.offset_x(), 0);
    empty.set_hits({make_hit(ZEL, 0, 1), make_hit(ZEL, 1, 1)});
    // The zoom made on the empty canvas is used by the first layout: 40 + 1 * 36.
    EXPECT_DOUBLE_EQ(empty.bars()[1].x, 76);
}

// ---- tooltip ----

struct TooltipFixture : ::testing::Test {
    _HeartbeatCanvas canvas;
    void SetUp() override {
        canvas.resize(400, _TOTAL_H);
        // The marker in between gets no bar, so the tooltip indices are 0 for Yunxiao, 1 for Zel
        // and 2 for Lynn.
        canvas.set_hits({make_hit(YUNXIAO, 2.0, 80), make_hit("MOB", 2.5, 10, HitEvent::mob_dead),
                         make_hit(ZEL, 67.25, 1234567), make_hit(LYNN, 3602.0, 5)});
        Access::offset(canvas) = 0;
        // The tooltip belongs to the whole application, so text left by an earlier test could
        // otherwise pass for this one's.
        QToolTip::hideText();
    }
};

TEST_F(TooltipFixture, ThreeLinesForTheNearestHit) {
    // Zel's point: 40 + 65.25 * 30 = 1997.5.
    Access::offset(canvas) = 1900;
    // With the view at 1900 Zel's point is at 97.5 in the window. The pointer is 10 px to its
    // right, the greatest distance that still counts.
    hover(canvas, {97.5 + 10, 50});
    EXPECT_EQ(Access::tooltip_idx(canvas), 1);
    EXPECT_EQ(QToolTip::text(), "澤爾\n1,234,567\n+01:05.250");
    Access::offset(canvas) = 40 + 3600 * 30 - 200;
    hover(canvas, {200, 50});
    // The offset is counted from the first shown hit: 3602 - 2 = 3600 s. It reads as 60 minutes,
    // without an hours field.
    EXPECT_EQ(QToolTip::text(), "琳恩\n5\n+60:00.000");
    set_locale("en");
    // The pointer is still over the same hit, which would not be shown again. Clearing the index
    // makes the next hover build the text anew in the other language.
    Access::tooltip_idx(canvas) = -1;
    hover(canvas, {200, 50});
    set_locale("zh_TW");
    EXPECT_EQ(QToolTip::text(), "Lynn\n5\n+60:00.000");
}

// Elapsed times are stored to the millisecond; their difference is not
// exact in binary and must still read as the exact offset.
TEST_F(TooltipFixture, OffsetOfMillisecondTimesReadsExactly) {
    // 5.137 - 0.014 should read 5.123, but neither time is exact in binary and the difference may
    // fall just below. Cutting it to milliseconds could then show 5.122.
    canvas.set_hits({make_hit(YUNXIAO, 0.014, 80), make_hit(ZEL, 5.137, 5), make_hit(LYNN, 60.3, 7)});
    Access::offset(canvas) = 0;
    hover(canvas, {40 + 5.123 * 30, 50});
    EXPECT_EQ(QToolTip::text(), "澤爾\n5\n+00:05.123");
    Access::offset(canvas) = 1400;
    hover(canvas, {40 + 60.286 * 30 - 1400, 50});
    EXPECT_EQ(QToolTip::text(), "琳恩\n7\n+01:00.286");
}

TEST_F(TooltipFixture, ReachIsTenPixels) {
    // The first point is at x 40. The reach includes its limit on both sides, 30 and 50, and half
    // a pixel more on either side finds nothing.
    hover(canvas, {50, 50});  // 10 px right of the first point
    EXPECT_EQ(Access::tooltip_idx(canvas), 0);
    hover(canvas, {50.5, 50});
    EXPECT_EQ(Access::tooltip_idx(canvas), -1);
    hover(canvas, {29.5, 50});
    EXPECT_EQ(Access::tooltip_idx(canvas), -1);
    hover(canvas, {30, 50});
    EXPECT_EQ(Access::tooltip_idx(canvas), 0);
}

TEST_F(TooltipFixture, SameHitIsNotShownAgainUntilTheCanvasIsLeft) {
    hover(canvas, {41, 50});
    ASSERT_EQ(QToolTip::text(), "雲霄\n80\n+00:00.000");
    // Puts a foreign text in place of the hit's own. If the canvas showed the same hit again, this
    // text would disappear.
    QToolTip::showText(QPoint(10, 10), "other");
    hover(canvas, {39, 60});
    EXPECT_EQ(QToolTip::text(), "other");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&canvas, &leave);
    // Leaving the canvas forgets the last hit, so coming back to it brings the tooltip up once
    // more.
    EXPECT_EQ(Access::tooltip_idx(canvas), -1);
    hover(canvas, {39, 60});
    EXPECT_EQ(QToolTip::text(), "雲霄\n80\n+00:00.000");
    // New data keeps the index: the same index is not shown again.
    QToolTip::showText(QPoint(10, 10), "other");
    canvas.set_hits({make_hit(LYNN, 0, 5)});
    Access::offset(canvas) = 0;
    hover(canvas, {40, 60});
    // The new list's first hit also has index 0. The comparison is by index and not by record, so
    // Lynn's hit is taken for the one already shown.
    EXPECT_EQ(QToolTip::text(), "other");
}

TEST_F(TooltipFixture, NoTooltipWorkDuringADragOrWithoutEntries) {
    mouse(canvas, QEvent::MouseButtonPress, {100, 50});
    EXPECT_EQ(Access::tooltip_idx(canvas), -1);
    // The pointer passes within reach of the first point, but a held button makes this a drag, and
    // no hit is looked up.
    mouse(canvas, QEvent::MouseMove, {41, 50}, Qt::NoButton);
    EXPECT_EQ(Access::tooltip_idx(canvas), -1);
    mouse(canvas, QEvent::MouseButtonRelease, {41, 50}, Qt::LeftButton, Qt::NoButton);
    canvas.clear();
    // A value that no lookup on this canvas would give. It is still there after the hover, so the
    // move returned before it touched the index, even to reset it.
    Access::tooltip_idx(canvas) = 3;
    hover(canvas, {41, 50});
    EXPECT_EQ(Access::tooltip_idx(canvas), 3);
}

}  // namespace
}  // namespace vyx
