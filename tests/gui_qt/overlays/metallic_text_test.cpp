// Metallic text and sprite digits: the colour functions, the metallic
// renderer's layers and result, the digit sheet's loading (prefix in sorted
// order, missing digits) and the sprite layout (overlap, commas, text).
#include "gui_qt/overlays/metallic_text.h"

#include "overlay_fixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::near;
using test::write_png;

// Lightening moves a channel towards 255 by the factor, darkening multiplies it by one minus the
// factor, and both cut the fraction off. For 190 that is 190 + 65 x 0.4 = 216 and 190 x 0.65 =
// 123.5, kept as 123. The alpha of the input is replaced by 255.
TEST(MetallicColours, LightenAndDarkenPerChannelAlwaysOpaque) {
    struct Case {
        const char* name;
        QColor input;
        bool lighten;
        double factor;
        QColor expected;
    };
    const Case cases[] = {
        {"accent lightened", QColor(252, 190, 92), true, 0.4, QColor(253, 216, 157)},
        {"accent darkened", QColor(252, 190, 92), false, 0.35, QColor(163, 123, 59)},
        {"white darkened 0.35", QColor(255, 255, 255), false, 0.35, QColor(165, 165, 165)},
        {"white darkened 0.55", QColor(255, 255, 255), false, 0.55, QColor(114, 114, 114)},
        {"white lightened stays white", QColor(255, 255, 255), true, 0.4, QColor(255, 255, 255)},
        {"alpha dropped", QColor(252, 190, 92, 128), true, 0.4, QColor(253, 216, 157, 255)},
        {"darken by 0 keeps the channels", QColor(10, 20, 30, 40), false, 0.0, QColor(10, 20, 30)},
        {"darken by 1 is black", QColor(10, 20, 30), false, 1.0, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const QColor result = c.lighten ? _lighten(c.input, c.factor) : _darken(c.input, c.factor);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(result.alpha(), 255) << c.name;
    }
}

// The fill is needed because a new QImage has undefined pixels, and the tests below read untouched
// pixels as alpha 0.
QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Large enough that fill, shadow and outline each cover whole pixels and can be told apart by
// reading single ones.
QFont big_font() { return QFont(QStringLiteral("JetBrains Mono"), 60, QFont::Bold); }

// The return value is the plain advance of the text, without shadow or outline, so a caller can
// place the next text by it. The painter is not restored: it keeps the given font, no pen and the
// gradient brush, so a caller has to set its own pen before drawing anything else.
TEST(MetallicText, ReturnsTheAdvanceAndLeavesThePainterAsDocumented) {
    QImage image = blank(300, 120);
    QPainter painter(&image);
    const QFont font = big_font();
    // A visible pen beforehand, so that finding no pen afterwards shows that the call changed it.
    painter.setPen(Qt::red);
    EXPECT_EQ(_draw_metallic(painter, 10, 90, QStringLiteral("12"), font, QColor(Qt::white)),
              QFontMetrics(font).horizontalAdvance(QStringLiteral("12")));
    EXPECT_EQ(painter.font(), font);
    EXPECT_EQ(painter.pen().style(), Qt::NoPen);
    EXPECT_EQ(painter.brush().style(), Qt::LinearGradientPattern);
    EXPECT_EQ(_draw_metallic(painter, 10, 90, QString(), font, QColor(Qt::white)), 0);
}

TEST(MetallicText, EmptyTextDrawsNothing) {
    QImage image = blank(100, 100);
    {
        // The block ends the painter before the pixels are read, so that all drawing has reached
        // the image.
        QPainter painter(&image);
        _draw_metallic(painter, 10, 60, QString(), big_font(), QColor(Qt::white));
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
    }
}

// The columns and rows a drawn image has ink in.
QRect ink_of(const QImage& image, int min_alpha) {
    // Starts as a null rectangle, which a union ignores, so the first pixel found sets the box. A
    // picture without ink gives an empty box, which callers check before they use its edges.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= min_alpha) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Reads single pixels of one large letter to tell the layers apart: the gradient inside the glyph,
// the shadow beyond its edges, and the outline as the difference between two drawings.
TEST(MetallicText, GradientFillShadowDownRightAndOutline) {
    // An "I": one tall bar, so the fill's top and bottom are easy to find.
    const QFont font = big_font();
    QImage plain = blank(200, 140);
    QImage outlined = blank(200, 140);
    {
        QPainter painter(&plain);
        // A stroke of 0 leaves the outline out but keeps the shadow, so the gradient can be
        // measured up to the edge of the glyph.
        _draw_metallic(painter, 40, 110, QStringLiteral("I"), font, QColor(Qt::white), 0);
    }
    {
        QPainter painter(&outlined);
        _draw_metallic(painter, 40, 110, QStringLiteral("I"), font, QColor(Qt::white));
    }
    // Converted from premultiplied to plain ARGB, where the colour channels are not scaled by
    // alpha and can be compared with the expected colours.
    const QImage fill_only = plain.convertToFormat(QImage::Format_ARGB32);
    // Alpha 250 and above picks out the solid fill and leaves the fainter shadow outside the box.
    // The search with 1 further down takes in both, and comparing the two boxes gives the
    // direction of the shadow.
    const QRect opaque = ink_of(fill_only, 250);
    ASSERT_FALSE(opaque.isEmpty());
    const int centre_x = opaque.center().x();
    // White at the top, through white at 55 %, to (165, 165, 165) at the bottom.
    const QRgb top = fill_only.pixel(centre_x, opaque.top() + 1);
    const QRgb bottom = fill_only.pixel(centre_x, opaque.bottom() - 1);
    EXPECT_GE(qRed(top), 250);
    EXPECT_LE(qRed(bottom), 175);
    EXPECT_GE(qRed(bottom), 160);
    // The shadow lies down and to the right: faint ink past the right and
    // bottom edges of the glyph, none past the left and top ones.
    const QRect faint = ink_of(fill_only, 1);
    EXPECT_GT(faint.right(), opaque.right());
    EXPECT_GT(faint.bottom(), opaque.bottom());
    // One pixel is allowed on these sides for the smoothed edge of the glyph itself, which is
    // faint ink too but no shadow.
    EXPECT_LE(opaque.left() - faint.left(), 1);
    EXPECT_LE(opaque.top() - faint.top(), 1);
    // The outline adds a dark grey rim: the two pictures differ, at the edge only.
    EXPECT_NE(plain, outlined);
    // The middle of the bar must be the same with and without the outline, which shows that the
    // rim does not reach into the fill.
    EXPECT_EQ(outlined.convertToFormat(QImage::Format_ARGB32).pixel(centre_x, opaque.center().y()),
              fill_only.pixel(centre_x, opaque.center().y()));
}

// The largest difference of one channel between two pictures of one size.
int largest_difference(const QImage& a, const QImage& b) {
    // Both pictures go into one format first, so that pixels are compared like with like whatever
    // format they arrive in. They must have the same size, as the loops follow the first.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// The passes drawn directly: recorded into a picture (not a raster device,
// so nothing comes from the cache), then replayed onto an image.
QImage drawn_directly(const std::function<void(QPainter&)>& draw, QSize size) {
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    QImage image = blank(size.width(), size.height());
    QPainter painter(&image);
    painter.drawPicture(0, 0, picture);
    return image;
}

// The counterpart of drawn_directly: the same drawing on a raster image, where the cached pictures
// are used. The render hint has to match the one recorded there, or the edges would differ for
// another reason.
QImage drawn_on_raster(const std::function<void(QPainter&)>& draw, QSize size) {
    QImage image = blank(size.width(), size.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// Draws each case by both routes and compares the results. The positions are whole or quarter
// pixels, also after the translation, where 4 + 16.5 = 20.5 and 6 + 24.25 = 30.25, so rounding the
// position plays no part here.
TEST(MetallicText, PicturesFromTheCacheMatchTheDirectPasses) {
    const QFont label(QStringLiteral("JetBrains Mono"), 11, QFont::Normal);
    const QFont stats(QStringLiteral("JetBrains Mono"), 13, QFont::Bold);
    struct Case {
        const char* name;
        double x;
        double y;
        const char* text;
        const QFont* font;
        QColor colour;
        double stroke;
        double opacity;
        QPointF translation;
        // The largest channel difference allowed. A case that leaves it out gets 3, enough for
        // rounding when layers are blended in a different order.
        int tolerance = 3;
    };
    // The order matters for the case drawn twice: it repeats the first one exactly, so that its
    // pictures already exist by then.
    const Case cases[] = {
        {"whole pixels", 20, 30, "19,214/s", &label, QColor(Qt::white), 0.8, 1.0, {}},
        {"quarter pixels", 20.25, 30.75, "305", &stats, QColor(252, 190, 92), 0.8, 1.0, {}},
        {"half opacity, no outline: each pass at it", 20.5, 30, "1:05", &label, QColor(Qt::white), 0.0, 0.5, {}},
        // Drawn directly, the thin outline's segments overlap at their joins
        // at the lowered alpha; from the picture at full alpha, then lowered.
        {"half opacity with the outline", 20.5, 30, "1:05", &label, QColor(Qt::white), 0.8, 0.5, {}, 12},
        {"no outline", 20, 30, "44.4%", &label, QColor(Qt::white), 0.0, 1.0, {}},
        {"a translated painter", 4, 6, "98.7%", &label, QColor(Qt::white), 0.8, 1.0, {16.5, 24.25}},
        {"drawn twice: the second from the cache", 20, 30, "19,214/s", &label, QColor(Qt::white), 0.8, 1.0, {}},
        {"bold digits whose shadows meet", 20.75, 30, "1,234,567", &stats, QColor(Qt::white), 0.8, 1.0, {}},
        {"signs and a dash", 20.5, 30.5, ">60:00 \u2014", &label, QColor(Qt::white), 0.8, 1.0, {}},
        {"Chinese from a fallback font", 20, 30, "\u96f2\u9704 12", &label, QColor(Qt::white), 0.8, 1.0, {}},
    };
    for (const Case& c : cases) {
        // One function serves both routes, so they cannot drift apart. Translation and opacity are
        // set on the painter, outside the call, because the cached route has to honour the state
        // it is given.
        const auto draw = [&](QPainter& painter) {
            painter.translate(c.translation);
            painter.setOpacity(c.opacity);
            _draw_metallic(painter, c.x, c.y, QString::fromUtf8(c.text), *c.font, c.colour, c.stroke);
        };
        const QImage direct = drawn_directly(draw, {220, 60});
        const QImage raster = drawn_on_raster(draw, {220, 60});
        // Guards the comparison: two blank pictures would agree perfectly, so the direct one must
        // contain some ink.
        EXPECT_FALSE(ink_of(direct.convertToFormat(QImage::Format_ARGB32), 1).isEmpty()) << c.name;
        EXPECT_LE(largest_difference(direct, raster), c.tolerance) << c.name;
    }
}

// The cached route rounds x to the nearest quarter: 20.3 goes to 20.25, and 20.9 goes to 21.0, as
// it is 0.1 away from that and 0.15 from 20.75. The second case shows that rounding can carry over
// into the next whole pixel.
TEST(MetallicText, PositionsBetweenQuarterPixelsAreRoundedToTheNearest) {
    const QFont label(QStringLiteral("JetBrains Mono"), 11, QFont::Normal);
    const auto at = [&](double x) {
        // The position is captured by value, since the parameter is gone by the time the returned
        // function runs. The font outlives it and can be held by reference.
        return [&label, x](QPainter& painter) {
            _draw_metallic(painter, x, 30, QStringLiteral("7"), label, QColor(Qt::white));
        };
    };
    EXPECT_LE(largest_difference(drawn_on_raster(at(20.3), {60, 50}), drawn_directly(at(20.25), {60, 50})), 3);
    EXPECT_LE(largest_difference(drawn_on_raster(at(20.9), {60, 50}), drawn_directly(at(21.0), {60, 50})), 3);
}

// Builds digit sheets in a temporary folder that goes away with the test. Width and colour differ
// from digit to digit, so a size or a single pixel tells which glyph was loaded or drawn.
class SpriteFontTest : public ::testing::Test {
protected:
    // Gives the path without creating the folder, which lets tests pass a name that does not exist
    // to get a font without glyphs.
    std::filesystem::path folder(const std::string& name) const { return std::filesystem::path(dir_.path().toStdString()) / name; }

    // Digits 0..9 (except those in missing) as solid pictures of width
    // 10 + digit, height 20, in the colour of the digit.
    std::filesystem::path sheet(const std::string& name, const std::string& prefix, std::set<int> missing = {}) const {
        const std::filesystem::path path = folder(name);
        for (int digit = 0; digit <= 9; ++digit) {
            if (missing.count(digit) == 0) {
                write_png(path / (prefix + "_" + std::to_string(digit) + ".png"), 10 + digit, 20, colour(digit));
            }
        }
        return path;
    }
    // Red rises and blue falls by 20 with each digit: 0 is (10, 200, 255), 1 is (30, 200, 235) and
    // 9 is (190, 200, 75), so the channels stay in range.
    static QColor colour(int digit) { return QColor(20 * digit + 10, 200, 255 - 20 * digit); }

    QTemporaryDir dir_;
};

// The first name in sorted order that ends in _0.png decides the prefix, and the digits are then
// read under that prefix alone. Files are taken away one by one, so each new font settles on the
// next candidate: the empty prefix, then a, then b.
TEST_F(SpriteFontTest, LoadsTheFirstPrefixInSortedOrderScaledToItsHeight) {
    const std::filesystem::path path = sheet("sheet", "b");
    write_png(path / "a_0.png", 4, 8, QColor(1, 2, 3));  // another sheet holding only a 0
    write_png(path / "z_0.jpg", 4, 8, QColor(1, 2, 3));  // not a name ending in _0.png
    write_png(path / "_0.png", 4, 8, QColor(1, 2, 3));   // sorts first, with an empty prefix
    const _SpriteFont font(path, 30);
    // The search stops at "_0.png", whose prefix is empty: no glyphs at all.
    for (int digit = 0; digit <= 9; ++digit) EXPECT_TRUE(font.glyph(digit).isNull()) << digit;

    std::filesystem::remove(path / "_0.png");
    const _SpriteFont sorted(path, 30);
    ASSERT_FALSE(sorted.glyph(0).isNull());
    EXPECT_EQ(sorted.glyph(0).size(), QSize(15, 30)) << "a_0.png, 4 x 8 at height 30";
    // The complete b sheet lies in the same folder, but gaps in the chosen sheet are not filled
    // from another one.
    EXPECT_TRUE(sorted.glyph(1).isNull()) << "the a sheet has no 1";

    std::filesystem::remove(path / "a_0.png");
    const _SpriteFont b(path, 30);
    for (int digit = 0; digit <= 9; ++digit) {
        ASSERT_FALSE(b.glyph(digit).isNull()) << digit;
        EXPECT_EQ(b.glyph(digit).height(), 30);
        // Aspect kept: (10 + digit) x 20 at height 30, the width rounded.
        EXPECT_EQ(b.glyph(digit).width(), ((10 + digit) * 3 + 1) / 2) << digit;
    }
}

// The overlap is negative so that it can simply be added to the drawing position. It follows the
// height of the glyphs, 11 at 30 and 7 at 20, and a factor of 0 as the third argument turns it
// off.
TEST_F(SpriteFontTest, OverlapIsMinusTheIntegerPartOfHeightTimesKern) {
    const std::filesystem::path path = sheet("sheet", "d");
    EXPECT_EQ(_SpriteFont(path, 30).kern(), -11);
    EXPECT_EQ(_SpriteFont(path, 20).kern(), -7);
    EXPECT_EQ(_SpriteFont(path, 30, 0.0).kern(), 0);
    EXPECT_EQ(_SpriteFont(path, 30).height(), 30);
}

// Loading must not fail as a whole: a missing folder leaves all ten glyphs null, and one bad file
// leaves just its own digit null. A null glyph is what makes draw use text for that digit.
TEST_F(SpriteFontTest, MissingFolderOrUnreadableDigitsFallBackToText) {
    const _SpriteFont missing(folder("nothing here"), 30);
    for (int digit = 0; digit <= 9; ++digit) EXPECT_TRUE(missing.glyph(digit).isNull());
    const std::filesystem::path path = sheet("broken", "d", {4});
    // The sheet was made without a 4, and this file takes its place: it exists under the right
    // name but cannot be decoded, which is a different case from a missing file.
    std::ofstream(path / "d_4.png") << "not a picture";
    const _SpriteFont broken(path, 20);
    EXPECT_TRUE(broken.glyph(4).isNull());
    EXPECT_FALSE(broken.glyph(5).isNull());
}

struct DrawCase {
    const char* name;
    const char* text;
    std::set<int> missing;
};

// Checks the returned width, the sum of glyph widths and text advances. The overlap is added when
// the character before was a glyph too. Commas take no space and do not break the run, while a
// character drawn as text does.
TEST_F(SpriteFontTest, DrawLaysGlyphsOutWithOverlapSkippingCommas) {
    const QFont font(QStringLiteral("JetBrains Mono"), 13, QFont::Bold);
    QImage scratch = blank(10, 10);
    // The metrics come from a painter on an image, the kind of device used below, because text
    // widths depend on the resolution of the device.
    QPainter probe(&scratch);
    probe.setFont(font);
    const QFontMetrics metrics = probe.fontMetrics();
    // Advances are taken character by character, as draw places text that way. Measuring "/s" in
    // one go could give another width because of kerning.
    const auto adv = [&](const char* text) { return double(metrics.horizontalAdvance(QString::fromUtf8(text))); };
    probe.end();

    const _SpriteFont full(sheet("full", "d"), 20);
    const _SpriteFont no_seven(sheet("no7", "d", {7}), 20);
    const auto w = [&](int digit) { return double(full.glyph(digit).width()); };
    const int k = full.kern();  // -7
    struct Case {
        const char* name;
        const _SpriteFont* sprite;
        const char* text;
        double expected;
    };
    // At height 20 the pictures keep their own size, so a digit is 10 plus its value wide. For
    // 1,234 that is 11 + 12 + 13 + 14 = 50 less three overlaps of 7, so 29; for 9,999,999 it is 7
    // x 19 = 133 less 42, so 91.
    const Case cases[] = {
        {"1,234: four glyphs, three overlaps, the comma invisible", &full, "1,234", w(1) + w(2) + w(3) + w(4) + 3.0 * k},
        {"12/s: two glyphs, one overlap, then text", &full, "12/s", w(1) + w(2) + k + adv("/") + adv("s")},
        {"9,999,999: seven glyphs and six overlaps", &full, "9,999,999", 7.0 * w(9) + 6.0 * k},
        {"707 without a 7 glyph: text, glyph, text, no overlap", &no_seven, "707",
         adv("7") + no_seven.glyph(0).width() + adv("7")},
        {"a glyph after text is not overlapped", &full, "x1", adv("x") + w(1)},
        {"a comma between glyphs keeps the overlap", &full, "1,,1", 2.0 * w(1) + k},
        {"a leading comma is nothing", &full, ",5", w(5)},
        {"empty", &full, "", 0.0},
    };
    for (const Case& c : cases) {
        QImage image = blank(400, 60);
        QPainter painter(&image);
        // The result is a width and not an end position, so the start at x = 5 does not appear in
        // the expected values.
        EXPECT_DOUBLE_EQ(c.sprite->draw(painter, 5, 30, QString::fromUtf8(c.text), font, QColor(Qt::red)), c.expected)
            << c.name;
        // The font is left set on the painter in all cases, even for the empty text and for those
        // drawn from glyphs alone.
        EXPECT_EQ(painter.font(), font) << c.name;
    }
}

// Draws two overlapping glyphs from a fractional start and probes the pixels at their borders.
// This fixes the rounding of both coordinates, the size of the overlap and which glyph lies on
// top.
TEST_F(SpriteFontTest, GlyphsAreCentredOnTheMiddleLineAtIntegerPositions) {
    const _SpriteFont sprite(sheet("full", "d"), 20);
    const QFont font(QStringLiteral("JetBrains Mono"), 13, QFont::Bold);
    QImage image = blank(200, 80);
    {
        QPainter painter(&image);
        painter.setPen(Qt::blue);
        sprite.draw(painter, 10.7, 40.5, QStringLiteral("10"), font, QColor(Qt::red));
        // Only glyphs drawn: the pen is untouched.
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // "1": 16 x 20 at (10, int(40.5 - 10) = 30); "0": 15 x 20 from 10.7 + 16 - 7 = 19.7 -> 19.
    const int one_w = sprite.glyph(1).width();
    // The glyph starts at 40.5 - 10 = 30.5, cut to 30, and is 20 rows high, so rows 30 and 49 are
    // its first and last. The rows just outside, 29 and 50, must stay transparent.
    EXPECT_TRUE(near(argb.pixel(10, 30), colour(1)));
    EXPECT_TRUE(near(argb.pixel(10, 49), colour(1)));
    EXPECT_EQ(qAlpha(argb.pixel(10, 29)), 0);
    EXPECT_EQ(qAlpha(argb.pixel(10, 50)), 0);
    EXPECT_EQ(qAlpha(argb.pixel(9, 35)), 0);
    // The 1 is 11 wide and the overlap is -7, so the 0 starts at 10.7 + 11 - 7 = 14.7, cut to 14.
    // The fraction is carried along and cut when a glyph is placed; cutting it at the start could
    // shift later glyphs by a pixel.
    const int zero_x = static_cast<int>(10.7 + one_w + sprite.kern());
    EXPECT_TRUE(near(argb.pixel(zero_x, 35), colour(0))) << "the 0 is drawn over the end of the 1";
    EXPECT_TRUE(near(argb.pixel(zero_x - 1, 35), colour(1)));
    EXPECT_TRUE(near(argb.pixel(zero_x + sprite.glyph(0).width() - 1, 35), colour(0)));
    EXPECT_EQ(qAlpha(argb.pixel(zero_x + sprite.glyph(0).width(), 35)), 0);
}

// The folder does not exist, so the font has no glyphs and even a digit is drawn as text. Unlike
// glyphs, text leaves its colour in the painter's pen.
TEST_F(SpriteFontTest, TextCharactersUseTheColourOnTheCentredBaseline) {
    const _SpriteFont sprite(folder("none"), 20);
    const QFont font(QStringLiteral("JetBrains Mono"), 13, QFont::Bold);
    QImage image = blank(200, 80);
    {
        QPainter painter(&image);
        sprite.draw(painter, 10, 40, QStringLiteral("8"), font, QColor(0, 255, 0));
        EXPECT_EQ(painter.pen().color(), QColor(0, 255, 0));
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Half alpha and above leaves out the faint smoothed pixels, so the box follows the visible
    // strokes.
    const QRect ink = ink_of(argb, 128);
    ASSERT_FALSE(ink.isEmpty());
    // The point lies in the upper curve of the 8, near the middle of its width. The tolerance is
    // wide because a thin stroke may cover that pixel only in part.
    EXPECT_TRUE(near(argb.pixel(ink.center().x(), ink.top() + 1), QColor(0, 255, 0), 100));
    // The digit's box sits about the middle line 40.
    EXPECT_LT(std::abs((ink.top() + ink.bottom()) / 2.0 - 40), 4.0);
}

}  // namespace
}  // namespace vyx
