// The card overlay's paint, probed on rendered images of solid-colour
// fixture pictures and on a recording of the painter's calls: the idle
// badge, the avatar stage with its punch, flash and ring, the value rows
// with their icons, sprite digits and bars, the party rows, and the texts.
#include "gui_qt/overlays/vyx_overlay.h"

#include "overlay_fixture.h"

#include <QImage>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using A = VyxOverlayAccess;
using O = VyxOverlay;
using test::CardTest;
using test::near;
using test::PaintRecord;
using test::RecordedPixmap;

constexpr double PI = std::numbers::pi;
// Phases at which the ring image breathes at 0 and at 0.8.
constexpr double RING_OFF_PHASE = 3 * PI / 4;
constexpr double RING_FULL_PHASE = PI / 4;

// The filled part of the damage and hits bars; the next colour is the part beyond the fill.
const QColor ACCENT_COLOUR(252, 190, 92);
const QColor TRACK_COLOUR(50, 52, 58);

class CardPaintTest : public CardTest {
protected:
    // The open card of Yunxiao at full frame.
    void open_card(int height = 146) {
        // The hit makes Yunxiao current and loads the avatar. The state is then forced to combat,
        // which skips the opening, the shake is cleared so that probes hit fixed pixels, and the
        // phase keeps the ring image invisible over the avatar. The default height is the card
        // without party rows; each row needs 40 px more.
        world.hit(test::YUNXIAO, 0.0);
        A::state(card) = O::STATE_COMBAT;
        A::dmg_shake_t(card) = 0.0;
        A::anim_phase(card) = RING_OFF_PHASE;
        card.resize(476, height);
    }
    // The pixmaps of one size that were drawn.
    static std::vector<RecordedPixmap> drawn(const PaintRecord& record, QSize size) {
        // Pictures are told apart by their own pixel size, not by the size they are painted at: a
        // punched avatar is still found as 90 x 90 although its target is wider. Pictures of equal
        // size come back together, in painting order.
        std::vector<RecordedPixmap> found;
        for (const RecordedPixmap& pixmap : record.pixmaps) {
            if (pixmap.size == size) found.push_back(pixmap);
        }
        return found;
    }
};

TEST_F(CardPaintTest, IdleBadgeCircleAndTurningParticles) {
    const QImage image = test::render_image(card);
    // The circle: 76 px from (2, 2) at 0.8 opacity.
    EXPECT_TRUE(near(image.pixel(3, 40), QColor(255, 0, 0, 204), 3));
    EXPECT_TRUE(near(image.pixel(76, 40), QColor(255, 0, 0, 204), 3));
    EXPECT_EQ(qAlpha(image.pixel(1, 40)), 0);
    EXPECT_EQ(qAlpha(image.pixel(78, 40)), 0);
    EXPECT_EQ(qAlpha(image.pixel(40, 1)), 0);
    // The particles: 45 px drawn at (-23, -23) about the centre, not turned
    // at phase 0, at the breath's 0.5.
    EXPECT_GT(qBlue(image.pixel(18, 40)), 100);
    // The upright square starts at 40 - 23 = 17, so column 16 is just outside it and row 10 well
    // above it.
    EXPECT_EQ(qBlue(image.pixel(16, 40)), 0);
    EXPECT_EQ(qBlue(image.pixel(40, 10)), 0);
    const PaintRecord record = test::record_paint(card);
    const auto circles = drawn(record, QSize(76, 76));
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].target, QRectF(2, 2, 76, 76));
    EXPECT_DOUBLE_EQ(circles[0].opacity, 0.8);
    const auto particles = drawn(record, QSize(45, 45));
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].target, QRectF(17, 17, 45, 45));
    EXPECT_DOUBLE_EQ(particles[0].opacity, 0.5);

    // Turned by 8 x phase degrees: 45 degrees makes a diamond reaching 31.8 px up.
    A::anim_phase(card) = 45.0 / 8;
    const QImage turned = test::render_image(card);
    // Row 10 is 30 px above the centre: within the diamond's reach of 31.8 but outside the upright
    // square. The corner at (19, 19) is the reverse case, covered by the square and left free by
    // the diamond.
    EXPECT_GT(qBlue(turned.pixel(40, 10)), 50);
    EXPECT_EQ(qBlue(turned.pixel(19, 19)), 0);
    // Several paints at two angles have run by now, so turning the particles must not add scaled
    // copies to the cache.
    EXPECT_EQ(A::idle_scaled_count(card), 2u) << "one cached picture per kind and side";
}

// The flash replaces the usual opacity of 0.8 by 1.0, hence an alpha of 255 where the resting
// badge has 204.
TEST_F(CardPaintTest, AClickFlashLightsTheCircleFully) {
    A::click_flash(card) = true;
    const QImage image = test::render_image(card);
    EXPECT_TRUE(near(image.pixel(3, 40), QColor(255, 0, 0, 255), 1));
}

// The side of the badge, int(0.95 x 1), is 0 here; the paint has to cope with that and draw
// nothing.
TEST_F(CardPaintTest, ATinyWidgetDrawsNoBadge) {
    card.resize(1, 1);
    const PaintRecord record = test::record_paint(card);
    EXPECT_TRUE(record.pixmaps.empty());
    EXPECT_TRUE(record.shapes.empty());
}

// The badge follows the shorter side of the widget, 138 of 432 x 138. It fades over the first 15 %
// of the opening: at 0.1 a third of its 0.8 is left, about 0.27.
TEST_F(CardPaintTest, TheBadgeFadesOutWhileTheCardBeginsToOpen) {
    A::state(card) = O::STATE_EXPAND;
    A::transition_t(card) = 0.1;
    card.resize(432, 138);
    const PaintRecord record = test::record_paint(card);
    const auto circles = drawn(record, QSize(131, 131));  // int(0.95 x 138)
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(circles[0].opacity, (1 - 0.1 / 0.15) * 0.8, 1e-9);
    // Frame only: no avatar and no values before 15 % of the opening.
    EXPECT_TRUE(drawn(record, QSize(90, 90)).empty());
}

// The avatar square runs from (23, 28) to (113, 118), so its circle has the centre (68, 73) and a
// radius of 45. Column 30 is 38 px from the centre and inside, column 16 is 52 px away and
// outside. The point (24, 30) is within the square but about 61 px from the centre, so a missing
// clip would show the avatar there.
TEST_F(CardPaintTest, AvatarHeadAndOutlineOfTheOpenCard) {
    open_card();
    const QImage image = test::render_image(card);
    EXPECT_TRUE(near(image.pixel(68, 73), test::YUNXIAO_COLOUR)) << "avatar centre";
    EXPECT_TRUE(near(image.pixel(30, 73), test::YUNXIAO_COLOUR)) << "inside the circle";
    EXPECT_TRUE(near(image.pixel(16, 73), test::HEAD_COLOUR)) << "the halo around it";
    EXPECT_TRUE(near(image.pixel(24, 30), test::HEAD_COLOUR)) << "square corner: clipped to the circle";
    // The 2.5 px outline in the character's colour on the circle's edge.
    EXPECT_TRUE(near(image.pixel(22, 73), QColor(test::YUNXIAO.colour), 40));
    const PaintRecord record = test::record_paint(card);
    const auto avatars = drawn(record, QSize(90, 90));
    ASSERT_EQ(avatars.size(), 1u);
    EXPECT_EQ(avatars[0].target, QRectF(23, 28, 90, 90));
    const auto rings = drawn(record, QSize(120, 120));
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_NEAR(rings[0].opacity, 0.0, 1e-9) << "the ring breathes at 0 at this phase";
}

TEST_F(CardPaintTest, WithoutAvatarThePlaceholderWithoutOutline) {
    open_card();
    A::avatar_pix(card).reset();
    A::current_char(card).reset();
    const QImage image = test::render_image(card);
    EXPECT_TRUE(near(image.pixel(68, 73), test::UNKNOWN_COLOUR));
    const PaintRecord record = test::record_paint(card);
    // Recorded shapes carry no name, so the outline is recognised by its pen width of 2.5.
    for (const auto& shape : record.shapes) {
        EXPECT_NE(shape.pen.widthF(), 2.5) << "no outline";
    }
    // And without the placeholder nothing is drawn in the circle: the halo
    // under it shows through; it still turns around it.
    A::avatar_unknown(card).reset();
    const QImage empty = test::render_image(card);
    EXPECT_TRUE(near(empty.pixel(68, 73), test::HEAD_COLOUR));
    EXPECT_TRUE(near(empty.pixel(16, 73), test::HEAD_COLOUR));
    EXPECT_TRUE(drawn(test::record_paint(card), QSize(90, 90)).empty());
}

// The cases fit a punch of 1 + 0.25 x flash, a badge scale of 1 + 0.5 x (1 - flash) and an opacity
// of flash squared. At 0.5 that makes 1.125, 1.25 and 0.25. While the avatar shrinks back, the
// badge grows and fades, and each keeps its own centre.
TEST_F(CardPaintTest, ASwitchFlashPunchesTheAvatarAndShowsTheBadge) {
    open_card();
    struct Case {
        double flash;
        double punch;
        double badge_scale;
        double opacity;
    };
    for (const Case& c : {Case{1.0, 1.25, 1.0, 1.0}, Case{0.5, 1.125, 1.25, 0.25}}) {
        A::switch_flash_t(card) = c.flash;
        const PaintRecord record = test::record_paint(card);
        const auto avatars = drawn(record, QSize(90, 90));
        ASSERT_EQ(avatars.size(), 1u) << c.flash;
        EXPECT_NEAR(avatars[0].target.width(), 90 * c.punch, 1e-9);
        EXPECT_NEAR(avatars[0].target.center().x(), 68, 1e-9);
        EXPECT_NEAR(avatars[0].target.center().y(), 73, 1e-9);
        const auto heads = drawn(record, QSize(110, 110));
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_NEAR(heads[0].target.center().x(), 68, 1e-6) << "punched about the avatar centre";
        const auto badges = drawn(record, QSize(180, 90));
        ASSERT_EQ(badges.size(), 1u);
        EXPECT_NEAR(badges[0].target.width(), 180 * c.badge_scale, 1e-9);
        EXPECT_NEAR(badges[0].target.center().x(), 113, 1e-9) << "at the avatar square's top right";
        EXPECT_NEAR(badges[0].target.center().y(), 28, 1e-9);
        EXPECT_DOUBLE_EQ(badges[0].opacity, c.opacity);
        // The expanding ring: radius 45 growing to 81, width down to 1.
        bool ring = false;
        // At a flash of 0.5 the radius is 45 + 0.5 x 36 = 63 and the pen 1.25 px wide. The lower
        // bound of 1 keeps the line visible as the flash runs out.
        const double radius = 45 + (1 - c.flash) * 45 * 0.8;
        for (const auto& shape : record.shapes) {
            if (std::abs(shape.bounds.width() - 2 * radius) < 0.01 && shape.opacity == c.opacity) {
                ring = true;
                EXPECT_DOUBLE_EQ(shape.pen.widthF(), std::max(1.0, 2.5 * c.flash));
            }
        }
        EXPECT_TRUE(ring) << c.flash;
    }
    A::switch_flash_t(card) = 1.0;
    const QImage image = test::render_image(card);
    EXPECT_TRUE(near(image.pixel(113, 10), test::SWITCH_COLOUR)) << "the badge over nothing else";
}

TEST_F(CardPaintTest, TheRingImageFadesInAfterHalfTheAvatarStage) {
    open_card();
    A::anim_phase(card) = RING_FULL_PHASE;
    A::state(card) = O::STATE_EXPAND;
    A::trans_duration(card) = 1.0;
    // blend -> content_t -> avatar_t: 0.15 + 0.85 x 0.35 x avatar_t.
    struct Case {
        double avatar_t;
        std::optional<double> opacity;
    };
    for (const Case& c : {Case{0.5, std::nullopt}, Case{0.625, 0.4}, Case{0.75, 0.8}}) {
        // Works backwards from the stage wanted to the time of the opening: the first 15 % shows
        // the frame alone, the content takes the other 85 %, and the avatar stage is the first 35
        // % of the content. An avatar_t of 0.5 thus lies at 0.29875. From there the ring gains its
        // full 0.8 by 0.75, which makes 0.4 halfway, at 0.625.
        A::transition_t(card) = 0.15 + 0.85 * 0.35 * c.avatar_t;
        const auto rings = drawn(test::record_paint(card), QSize(120, 120));
        if (!c.opacity) {
            EXPECT_TRUE(rings.empty()) << c.avatar_t;
            continue;
        }
        ASSERT_EQ(rings.size(), 1u) << c.avatar_t;
        EXPECT_NEAR(rings[0].opacity, *c.opacity, 1e-6) << c.avatar_t;
        // Centred on the avatar: 68 - 60 = 8 and 73 - 60 = 13.
        EXPECT_EQ(rings[0].target, QRectF(8, 13, 120, 120));
    }
}

TEST_F(CardPaintTest, ValueRowsIconsDigitsAndBars) {
    open_card();
    A::char_damage(card) = 1234567.0;
    A::char_dmg_ratio(card) = 50.0;
    A::char_hit_ratio(card) = 150.0;
    const QImage image = test::render_image(card);
    struct Probe {
        const char* name;
        QPoint at;
        QColor colour;
    };
    // The bars start at x 133 and are 193 px long, so their last column is 325. Half of that ends
    // at 229.5, which is why 228 shows the fill and 231 the track. A share of 150 % is held to the
    // full length.
    const Probe probes[] = {
        {"damage icon at (133, 16)", {140, 25}, test::DMG_ICON_COLOUR},
        {"hits icon at (133, 56)", {140, 65}, test::HIT_ICON_COLOUR},
        {"clear-time icon at (133, 96)", {140, 105}, test::ECT_ICON_COLOUR},
        {"hits-per-second icon at (215, 96)", {222, 105}, test::HPS_ICON_COLOUR},
        {"damage-per-second icon at (310, 96)", {317, 105}, test::DPS_ICON_COLOUR},
        {"first digit glyph from (174, 18)", {175, 19}, test::MAIN_DIGIT_COLOUR},
        {"last of seven overlapping glyphs ends at 248", {247, 47}, test::MAIN_DIGIT_COLOUR},
        {"damage bar filled half of 193 px", {228, 54}, ACCENT_COLOUR},
        {"damage bar track beyond", {231, 54}, TRACK_COLOUR},
        {"damage bar track end", {325, 54}, TRACK_COLOUR},
        {"hits bar filled whole above 100 %", {325, 94}, ACCENT_COLOUR},
    };
    for (const Probe& probe : probes) {
        EXPECT_TRUE(near(image.pixel(probe.at), probe.colour, 8))
            << probe.name << ": " << std::hex << image.pixel(probe.at);
    }
    EXPECT_EQ(qAlpha(image.pixel(249, 30)), 0) << "nothing after the digits";
    EXPECT_EQ(qAlpha(image.pixel(174, 17)), 0) << "above the glyphs";
}

// Half a percent of 193 px is 0.97 px, less than one pixel, and so is not drawn; a negative share
// would give a negative width. The probe sits at the left end of the bar, where a fill would
// begin.
TEST_F(CardPaintTest, SmallFillsDrawTheTrackAlone) {
    open_card();
    for (const double ratio : {0.5, 0.0, -20.0}) {
        A::char_dmg_ratio(card) = ratio;
        const QImage image = test::render_image(card);
        EXPECT_TRUE(near(image.pixel(134, 54), TRACK_COLOUR, 8)) << ratio;
    }
}

TEST_F(CardPaintTest, TheValuesSlideInFromTheRight) {
    open_card();
    A::state(card) = O::STATE_EXPAND;
    // content_t 0.45: text_t 0.5, eased 0.75, slide 5 px.
    A::transition_t(card) = 0.15 + 0.85 * 0.45;
    const PaintRecord record = test::record_paint(card);
    const auto icons = drawn(record, QSize(33, 33));
    // Damage, hits, clear time and the two rates have an icon each; the first one painted belongs
    // to the damage row.
    ASSERT_EQ(icons.size(), 5u);
    EXPECT_EQ(icons[0].target.topLeft(), QPointF(138, 16));
    EXPECT_DOUBLE_EQ(icons[0].opacity, 0.75);
}

TEST_F(CardPaintTest, PartyRowsBelowTheCardSkippingTheCurrentCharacter) {
    open_card(226);
    // Hits would normally teach the card these codenames. Kenmei and Lynn have not hit here, so
    // the entries that lead to their pictures are written by hand.
    A::name_to_codename(card)[test::KENMEI.name] = "kenmei";
    A::name_to_codename(card)[test::LYNN.name] = "lynn";
    // The current character stands in the middle on purpose: if the skipped entry still took up a
    // row, Lynn's would start 40 px lower than the 184 probed below.
    A::party_stats(card) = {{test::KENMEI.name, 2000.0, 44.4},
                            {test::YUNXIAO.name, 1500.0, 33.3},
                            {test::LYNN.name, 1000.0, 22.2}};
    const QImage image = test::render_image(card);
    struct Probe {
        const char* name;
        QPoint at;
        QColor colour;
    };
    const Probe probes[] = {
        {"Kenmei's mini avatar in the box from (23, 140)", {41, 158}, test::KENMEI_COLOUR},
        {"Kenmei's damage icon at (65, 144)", {78, 158}, test::DMG_ICON_COLOUR},
        {"Kenmei's digits from x 99", {100, 158}, test::WAIT_DIGIT_COLOUR},
        {"Lynn, without avatar: a 10 px dot in her colour", {36, 198}, QColor(test::LYNN.colour)},
        {"Lynn's damage icon at (65, 184), no gap for the skipped row", {78, 198}, test::DMG_ICON_COLOUR},
    };
    for (const Probe& probe : probes) {
        EXPECT_TRUE(near(image.pixel(probe.at), probe.colour, 8))
            << probe.name << ": " << std::hex << image.pixel(probe.at);
    }
    // The dot is centred at x 41 and covers 36 to 45, so 46 is the first column beyond it.
    EXPECT_EQ(qAlpha(image.pixel(46, 198)), 0) << "the dot is 10 px";
    EXPECT_EQ(qAlpha(image.pixel(41, 218)), 0) << "no third row";
    // Looked up once per codename, misses kept.
    ASSERT_EQ(A::mini_avatar_cache(card).size(), 2u);
    ASSERT_TRUE(A::mini_avatar_cache(card).at("kenmei"));
    EXPECT_EQ(A::mini_avatar_cache(card).at("kenmei")->size(), QSize(36, 36));
    // The entry exists, as at() would throw otherwise, but holds no picture: this is how a miss is
    // remembered, so that later paints need not look for the file again.
    EXPECT_FALSE(A::mini_avatar_cache(card).at("lynn"));

    // One entry only: no party rows.
    A::party_stats(card) = {{test::YUNXIAO.name, 1500.0, 100.0}};
    // The cleared pixel is where the first row's damage icon was painted above.
    const QImage alone = test::render_image(card);
    EXPECT_EQ(qAlpha(alone.pixel(78, 158)), 0);
}

// The empty base directory has to be in place before the card is built, or the card could load the
// fixture's pictures. The figures are written straight into the card, and its timer is stopped so
// that no tick alters them before the paint.
TEST_F(CardPaintTest, AFullCardWithoutAnyPicturePaintsItsValuesAsText) {
    test::TempBaseDir empty;
    test::OverlayWorld other;
    VyxOverlay bare(other.fake, *other.bridge);
    VyxOverlayAccess::timer(bare).stop();
    A::state(bare) = O::STATE_COMBAT;
    A::char_damage(bare) = 987.0;
    A::party_stats(bare) = {{test::KENMEI.name, 2.0, 1.0}, {test::LYNN.name, 1.0, 0.5}};
    bare.resize(476, 226);
    const PaintRecord record = test::record_paint(bare);
    EXPECT_TRUE(record.pixmaps.empty());
    // Digits without glyphs are drawn as text in the stats font.
    bool digits = false;
    for (const auto& text : record.texts) {
        // The first digit of 987: without sprite glyphs the digits are painted as separate texts,
        // so it is looked for on its own.
        if (text.text == QStringLiteral("9")) digits = true;
    }
    EXPECT_TRUE(digits);
}

TEST(CardTexts, ValueTexts) {
    struct EctCase {
        std::optional<double> seconds;
        const char* expected;
    };
    const EctCase ects[] = {
        {std::nullopt, "\u2014"}, {0.0, "0:00"}, {65.9, "1:05"}, {3599.9, "59:59"}, {3600.0, ">60:00"},
        {98765.0, ">60:00"}, {INFINITY, ">60:00"},
    };
    for (const EctCase& c : ects) {
        EXPECT_EQ(VyxOverlay::_ect_text(c.seconds), QString::fromUtf8(c.expected)) << c.expected;
    }
    EXPECT_EQ(VyxOverlay::_hps_text(2.0), QStringLiteral("2.0/s"));
    // 0.25 is exact in binary and so a true tie between 0.2 and 0.3.
    EXPECT_EQ(VyxOverlay::_hps_text(0.25), QStringLiteral("0.2/s")) << "half to even";
    EXPECT_EQ(VyxOverlay::_dps_text(12345.6), QStringLiteral("12,346/s"));
    EXPECT_EQ(VyxOverlay::_dps_text(2.5), QStringLiteral("2/s"));
    EXPECT_EQ(VyxOverlay::_damage_text(1234567.0), QStringLiteral("1,234,567"));
    EXPECT_EQ(VyxOverlay::_damage_text(0.5), QStringLiteral("0"));
    EXPECT_EQ(VyxOverlay::_hits_text(1234), QStringLiteral("1,234"));
}

}  // namespace
}  // namespace vyx
