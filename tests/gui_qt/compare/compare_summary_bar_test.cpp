/*
 * Checks the bar that sums up side A against side B in two steps. compare_summary_texts is tested
 * as a plain function, from four numbers to two pill texts and three flags. The widget is then fed
 * the same kind of numbers through update_stats, grabbed into an image and probed at single
 * pixels. The probe positions are rebuilt from font metrics, so the bar's margins, gaps, fonts and
 * language all have to agree with the arithmetic here.
 */
#include "gui_qt/compare/compare_summary_bar.h"

#include "compare_fixture.h"
#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(CompareSummaryTexts, FiguresHighlightAndVerdict) {
    struct Case {
        const char* name;
        double dmg_a, dps_a, dmg_b, dps_b;
        bool empty;
        const char* dmg;
        const char* dps;
        // In these cases the flag is set exactly when the damage change is larger in size than the
        // DPS change, compared before rounding. Thus -0.04% beats -0.00025% although both read
        // -0%, while a tie such as -100% against -100% leaves it false.
        bool dmg_highlighted;
        // The verdict follows DPS alone and counts a tie as up: damage down 40% with DPS up 10% is
        // still up, and 40 against 40.0001 is down.
        bool up;
    };
    // Differences are A minus B, and percentages are relative to B: 1500 against 1000 gives +500
    // and 500 / 1000 = +50%. When B is zero the percentage reads +0%. Rounding sends halves to the
    // even neighbour, so 2.5 becomes +2 and 3.5 becomes +4. The sign comes from the unrounded
    // difference, which is why a loss of 0.3 reads -0. The texts are empty when neither side has
    // damage above zero, whatever the DPS values are.
    const Case cases[] = {
        {"new bar", 0, 0, 0, 0, true, "", "", false, true},
        {"no damage, differing dps", 0, 50, -3, 10, true, "", "", false, true},
        {"A ahead", 1500, 50, 1000, 40, false, "DMG +500 (+50%)", "DPS +10/s (+25%)", true, true},
        {"A behind", 1000, 40, 1500, 50, false, "DMG -500 (-33%)", "DPS -10/s (-20%)", true, false},
        {"B without damage", 500, 10, 0, 0, false, "DMG +500 (+0%)", "DPS +10/s (+0%)", false, true},
        {"equal sides", 800, 20, 800, 20, false, "DMG +0 (+0%)", "DPS +0/s (+0%)", false, true},
        {"damage down, dps up", 600, 44, 1000, 40, false, "DMG -400 (-40%)", "DPS +4/s (+10%)", true, true},
        {"tiny loss reads -0", 1000, 39.7, 1000, 40, false, "DMG +0 (+0%)", "DPS -0/s (-1%)", false, false},
        {"tiny loss in both", 1000, 40, 1000.4, 40.0001, false, "DMG -0 (-0%)", "DPS -0/s (-0%)", true, false},
        {"halves go to even", 1002.5, 41.5, 1000, 40, false, "DMG +2 (+0%)", "DPS +2/s (+4%)", false, true},
        {"halves go to even, odd", 1003.5, 40.5, 1000, 40, false, "DMG +4 (+0%)", "DPS +0/s (+1%)", false, true},
        {"no thousands separators", 2500000, 12000, 1000000, 6000, false, "DMG +1500000 (+150%)",
         "DPS +6000/s (+100%)", true, true},
        {"a side without damage but negative zero", -0.0, 0, 0.0, 0, true, "", "", false, true},
        {"negative zero difference", 0.0, -0.0, -0.0, 0.0, true, "", "", false, true},
        {"A without damage against B", 0, 0, 100, 10, false, "DMG -100 (-100%)", "DPS -10/s (-100%)", false, false},
    };
    for (const Case& c : cases) {
        const CompareSummaryTexts texts = compare_summary_texts(c.dmg_a, c.dps_a, c.dmg_b, c.dps_b);
        EXPECT_EQ(texts.empty, c.empty) << c.name;
        // For an empty result the remaining columns of the row are placeholders and are not
        // compared.
        if (c.empty) continue;
        EXPECT_EQ(texts.dmg_pill, c.dmg) << c.name;
        EXPECT_EQ(texts.dps_pill, c.dps) << c.name;
        EXPECT_EQ(texts.dmg_highlighted, c.dmg_highlighted) << c.name;
        EXPECT_EQ(texts.efficiency_up, c.up) << c.name;
    }
}

// A signed zero difference with damage on one side: never "+-0".
TEST(CompareSummaryTexts, NegativeZeroIsWrittenAsZero) {
    // -0.0 minus 0.0 is -0.0, which compares equal to zero but would keep its minus sign when
    // formatted. The damage of 100 keeps the result from being empty, so a DPS text is really
    // produced.
    const CompareSummaryTexts texts = compare_summary_texts(100.0, -0.0, 100.0, 0.0);
    EXPECT_EQ(texts.dps_pill, "DPS +0/s (+0%)");
    EXPECT_TRUE(texts.efficiency_up);
}

class CompareSummaryBarPaint : public ::testing::Test {
protected:
    // The locale is shared by the whole process, so a case that switched to English must not leave
    // it behind for the next one.
    void TearDown() override { set_locale("zh_TW"); }

    // The fixed width of 900 makes the pixel coordinates in the cases meaningful. They assume that
    // one widget pixel is one image pixel.
    QImage grab(CompareSummaryBar& bar) {
        bar.resize(900, CompareSummaryBar::HEIGHT);
        return bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

TEST_F(CompareSummaryBarPaint, StoresItsNumbersAndStartsEmpty) {
    CompareSummaryBar bar;
    EXPECT_EQ(bar.height(), 28);
    EXPECT_EQ(bar.dmg_a(), 0.0);
    bar.update_stats(1.0, 2.0, 3.0, -4.0);
    EXPECT_EQ(bar.dmg_a(), 1.0);
    EXPECT_EQ(bar.dps_a(), 2.0);
    EXPECT_EQ(bar.dmg_b(), 3.0);
    EXPECT_EQ(bar.dps_b(), -4.0);  // unchanged, not clamped
}

// The grabbed bar: the background everywhere, pills tinted in their
// colours at their measured places, the bottom rule only with figures.
TEST_F(CompareSummaryBarPaint, PillsAndRuleWherePainted) {
    // The verdict text is translated, and its pill is measured below with the English words.
    set_locale("en");
    CompareSummaryBar bar;
    const QImage empty = grab(bar);
    const QRgb background = empty.pixel(600, 5);
    EXPECT_EQ(empty.pixel(450, 27), background);  // no rule in the empty state
    EXPECT_EQ(empty.pixel(450, 14), background);

    bar.update_stats(1500, 50, 1000, 40);
    const QImage shown = grab(bar);
    EXPECT_NE(shown.pixel(450 + 300, 27), background);  // the rule, inset 12 px
    EXPECT_EQ(shown.pixel(5, 27), background);
    EXPECT_EQ(shown.pixel(900 - 6, 27), background);

    const QFont pill_font(QStringLiteral("JetBrains Mono"), 10);
    const int dmg_w = QFontMetrics(pill_font).horizontalAdvance(QStringLiteral("DMG +500 (+50%)")) + 14;
    const int dps_w = QFontMetrics(pill_font).horizontalAdvance(QStringLiteral("DPS +10/s (+25%)")) + 14;
    // Pills start 12 px from the left with 10 px between them, and each is its text width plus 14
    // px of padding. With widths of 120 and 130 the verdict would start at 12 + 120 + 10 + 130 +
    // 10 = 282.
    const int verdict_x = 12 + dmg_w + 10 + dps_w + 10;
    // The verdict is measured in FONT_ZH, not in the monospaced font of the two figures.
    const int verdict_w = QFontMetrics(*FONT_ZH).horizontalAdvance(QStringLiteral("Efficiency Up")) + 14;
    // Just inside each pill's left end, on its mid row, before its text.
    const QColor dmg_tint(shown.pixel(12 + 5, 14));
    const QColor dps_tint(shown.pixel(12 + dmg_w + 10 + 5, 14));
    const QColor verdict_tint(shown.pixel(verdict_x + 5, 14));
    const QColor after(shown.pixel(verdict_x + verdict_w + 5, 14));
    EXPECT_EQ(after.rgb(), QColor(background).rgb());
    // ACCENT tints red above blue; TEXT_DIM stays grey; GREEN tints green.
    EXPECT_GT(dmg_tint.red() - dmg_tint.blue(), 3);
    // Less red than blue could also hold for a bluish background, so the next check is needed to
    // show that a pill is there at all.
    EXPECT_LT(dps_tint.red() - dps_tint.blue(), 0);
    EXPECT_NE(dps_tint.rgb(), QColor(background).rgb());
    EXPECT_GT(verdict_tint.green() - verdict_tint.red(), 3);

    bar.update_stats(1000, 40, 1500, 50);
    const QImage behind = grab(bar);
    // The new texts have their own widths, so the verdict's position has to be worked out again.
    const int behind_dmg_w = QFontMetrics(pill_font).horizontalAdvance(QStringLiteral("DMG -500 (-33%)")) + 14;
    const int behind_dps_w = QFontMetrics(pill_font).horizontalAdvance(QStringLiteral("DPS -10/s (-20%)")) + 14;
    const QColor red_tint(behind.pixel(12 + behind_dmg_w + 10 + behind_dps_w + 10 + 5, 14));
    EXPECT_GT(red_tint.red() - red_tint.green(), 3);
}

// A bar narrower than its pills cuts them at its edge; nothing is shrunk.
TEST_F(CompareSummaryBarPaint, NarrowBarCutsThePills) {
    CompareSummaryBar bar;
    bar.update_stats(2500000, 12000, 1000000, 6000);
    bar.resize(60, CompareSummaryBar::HEIGHT);
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Column 59 is the last one of a 60 px bar and lies 47 px into the first pill, which starts at
    // 12. The other probe, at x = 5, is in the left margin.
    const QColor tint(image.pixel(59, 14));
    const QColor background(image.pixel(5, 2));
    EXPECT_NE(tint.rgb(), background.rgb());  // still inside the first pill
}

}  // namespace
}  // namespace vyx
