/*
 * Feeds skill maps to a DetailPanel and checks both the rows it builds and what it paints. A test
 * fills a map, hands it over with show_char, may scroll it with wheel events, and then reads the
 * private rows and sums or a recording of the paint calls. Recorded texts are found by their
 * baseline: 22 for the title line, 48 for the column titles and row_baseline(k) for the k-th
 * visible row. The locale is global, so tests that switch to English set zh_TW again before they
 * end.
 */
#include "gui_qt/panels/detail_panel.h"

#include "engine/settings/i18n.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

#include "panel_fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vyx {

// Reaches the panel's private members for the tests. offset hands out a reference, so a test can
// also set the scroll position; the others only read.
struct DetailPanelAccess {
    static const std::vector<DetailPanel::Row>& rows(DetailPanel& panel) { return panel._groups; }
    static int64_t total_hits(DetailPanel& panel) { return panel._total_hits; }
    static double total_dmg(DetailPanel& panel) { return panel._total_dmg; }
    static int& offset(DetailPanel& panel) { return panel._scroll_offset; }
};

namespace {

using Access = DetailPanelAccess;
using test::LYNN;
using test::YUNXIAO;
using test::ZEL;

using Skills = OrderedMap<SkillStats>;

// Keeps the order of the list, which matters for ties in the sort. A repeated key would overwrite
// the earlier entry.
Skills skills_of(std::initializer_list<std::tuple<std::string, int64_t, double>> entries) {
    Skills skills;
    for (const auto& [key, hits, total] : entries) skills[key] = SkillStats{hits, total};
    return skills;
}

// The totals fall by 1 per entry, so the sort leaves the keys in order and row 17 of the list is
// "s17".
Skills many_skills(int count) {
    Skills skills;
    for (int i = 0; i < count; ++i) {
        std::string key = std::to_string(i);
        key.insert(key.begin(), 's');
        skills[key] = SkillStats{1, 1000.0 - i};
    }
    return skills;
}

// Takes the vertical delta first, while QPoint wants the horizontal one first. A negative dy
// scrolls down the list.
void wheel(QWidget& widget, int dy, int dx = 0) {
    QWheelEvent event(QPointF(50, 80), widget.mapToGlobal(QPointF(50, 80)), QPoint(), QPoint(dx, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// Rows start at y = 58 and are 26 px apart, so the baseline lies 16 px below the top of its row.
double row_baseline(int k) { return 74 + 26 * k; }

// The largest total comes first, and "a" stays ahead of "c" because equal totals keep the order of
// the map. An unstable sort could swap such rows from one refresh to the next.
TEST(DetailPanelRows, StableSortByTotalWithSumsAndShares) {
    DetailPanel panel;
    panel.resize(400, 300);
    const Skills skills = skills_of({{"a", 3, 100}, {"b", 1, 300}, {"c", 2, 100}});
    panel.show_char(YUNXIAO, &skills);
    const auto& rows = Access::rows(panel);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].key, "b");
    EXPECT_EQ(rows[1].key, "a");
    EXPECT_EQ(rows[2].key, "c");
    EXPECT_EQ(Access::total_hits(panel), 6);
    EXPECT_EQ(Access::total_dmg(panel), 500);

    const test::PaintRecord record = test::record_paint(panel);
    const QString shares[] = {"60.0%", "20.0%", "20.0%"};
    std::vector<test::RecordedShape> bars;
    // Bars are picked out by their gradient brush, since the row backgrounds are painted with
    // solid ones.
    for (const auto& shape : record.shapes) {
        if (shape.brush.style() == Qt::LinearGradientPattern) bars.push_back(shape);
    }
    ASSERT_EQ(bars.size(), 3u);
    const double bar_w = 400 - 20;
    // A bar is measured against the largest row, the share against the sum. A total of 100 thus
    // fills 100 / 300 of the width but reads 100 / 500 = 20.0%.
    const double fills[] = {bar_w, bar_w / 3, bar_w / 3};
    for (int k = 0; k < 3; ++k) {
        // The texts of a row come as name, hits, damage, crit and share. The four number columns
        // are right-aligned at fixed distances from the panel's right edge.
        const auto texts = record.texts_on(row_baseline(k));
        ASSERT_EQ(texts.size(), 5u) << k;
        EXPECT_EQ(texts[0].text, q(rows[static_cast<size_t>(k)].key));
        EXPECT_EQ(texts[0].baseline.x(), 16);
        EXPECT_EQ(texts[4].text, shares[k]);
        EXPECT_EQ(texts[4].right(), 400 - 44);
        EXPECT_EQ(texts[4].pen, ACCENT);
        EXPECT_EQ(texts[3].text, "N/A");
        EXPECT_EQ(texts[3].right(), 400 - 98);
        EXPECT_EQ(texts[3].pen, QColor(80, 82, 95));
        EXPECT_EQ(texts[2].right(), 400 - 158);
        EXPECT_EQ(texts[2].pen, TEXT_BRIGHT);
        EXPECT_EQ(texts[1].right(), 400 - 242);
        EXPECT_EQ(texts[1].pen, TEXT_DIM);
        EXPECT_EQ(bars[static_cast<size_t>(k)].bounds, QRectF(10, 58 + 26 * k, fills[k], 24)) << k;
    }
    EXPECT_EQ(record.texts_on(row_baseline(0))[1].text, "1x");
    EXPECT_EQ(record.texts_on(row_baseline(1))[2].text, "100");
    const auto* gradient = static_cast<const QLinearGradient*>(bars[0].brush.gradient());
    // The bar fades from left to right in the character's colour, from an alpha of 0.25 down to
    // 0.075.
    QColor start = char_color(YUNXIAO);
    start.setAlphaF(0.25);
    QColor end = char_color(YUNXIAO);
    end.setAlphaF(0.075);
    EXPECT_EQ(gradient->stops().front().second, start);
    EXPECT_EQ(gradient->stops().back().second, end);
}

TEST(DetailPanelRows, CopiesTheMapAndCountsMissingAsNone) {
    DetailPanel panel;
    panel.resize(400, 300);
    {
        Skills skills = skills_of({{"x", 2, 10}});
        panel.show_char(ZEL, &skills);
        // Changed after the call, and the map is gone after the block, so the panel must hold its
        // own copy of the values.
        skills["x"].total = 99999;
    }
    EXPECT_EQ(Access::rows(panel)[0].total, 10);
    panel.show_char(ZEL, nullptr);
    EXPECT_TRUE(Access::rows(panel).empty());
    EXPECT_EQ(Access::total_hits(panel), 0);
    const test::PaintRecord record = test::record_paint(panel);
    const auto title = record.texts_on(22);
    ASSERT_EQ(title.size(), 2u);  // name and "0 hits", no hps, no range
    EXPECT_EQ(title[1].text, "0 hits");
    EXPECT_EQ(record.texts_on(48).size(), 5u);  // column titles
    EXPECT_TRUE(record.texts_on(row_baseline(0)).empty());
}

// A refresh for the same character keeps the scroll position, so a live update doesn't throw the
// reader back to the top. A shorter list pulls it back to the last full page, 15 - 13 = 2, and
// another character starts at 0.
TEST(DetailPanelRows, ScrollKeptForTheSameNameClampedWhenShorter) {
    DetailPanel panel;
    panel.resize(400, 420);
    ASSERT_EQ(panel._visible_rows(), 13);
    Skills skills = many_skills(30);
    panel.show_char(YUNXIAO, &skills);
    wheel(panel, -120);
    wheel(panel, -120);
    EXPECT_EQ(Access::offset(panel), 6);
    panel.show_char(YUNXIAO, &skills);
    EXPECT_EQ(Access::offset(panel), 6);
    skills = many_skills(15);
    panel.show_char(YUNXIAO, &skills);
    EXPECT_EQ(Access::offset(panel), 2);  // its last rows fill the panel
    panel.show_char(ZEL, &skills);
    EXPECT_EQ(Access::offset(panel), 0);
}

TEST(DetailPanelRows, RowsThatFit) {
    // The cases fit (height - 70) / 26 rounded down, with at least 1. 122 gives 52 / 26 = 2 and
    // 121 only 1, while 60 and 0 are lifted to 1.
    const std::pair<int, int> cases[] = {{420, 13}, {96, 1}, {60, 1}, {0, 1}, {121, 1}, {122, 2}};
    for (const auto& [height, rows] : cases) {
        DetailPanel panel;
        panel.resize(300, height);
        EXPECT_EQ(panel._visible_rows(), rows) << height;
    }
}

TEST(DetailPanelScroll, ThreeRowsPerEventClampedWithTheRangeIndicator) {
    DetailPanel panel;
    panel.resize(400, 420);
    const Skills skills = many_skills(30);
    panel.show_char(YUNXIAO, &skills);
    // Finds the range indicator by its fixed x position, as the name and the hit count share its
    // baseline. An empty text comes back when none is drawn.
    const auto range_text = [&] {
        for (const auto& text : test::record_paint(panel).texts_on(22)) {
            if (text.baseline.x() == 400 - 90) return text;
        }
        return test::RecordedText{};
    };
    EXPECT_EQ(range_text().text, "1-13/30");
    EXPECT_EQ(range_text().pen, QColor(80, 82, 95));
    // With 13 of 30 rows visible the largest offset is 17, so the sixth step is cut from 18 to 17
    // and the seventh changes nothing.
    for (const int expected : {3, 6, 9, 12, 15, 17, 17}) {
        wheel(panel, -120);
        EXPECT_EQ(Access::offset(panel), expected);
    }
    // The range counts from 1: offset 17 shows rows 18 to 30.
    EXPECT_EQ(range_text().text, "18-30/30");
    // The first drawn row keeps the colour of its index in the whole list.
    const test::PaintRecord record = test::record_paint(panel);
    bool odd_row_first = false;
    for (const auto& shape : record.shapes) {
        // The solid brush tells the row background from a bar, which can cover the same rectangle.
        // Striping by list index lets a row keep its colour while the list scrolls.
        if (shape.bounds == QRectF(10, 58, 380, 24) && shape.brush.style() == Qt::SolidPattern) {
            odd_row_first = shape.brush.color() == DetailPanel::_ROW_ODD;
            break;
        }
    }
    EXPECT_TRUE(odd_row_first);  // row 17
    EXPECT_EQ(record.texts_on(row_baseline(0)).front().text, "s17");
    EXPECT_EQ(record.texts_on(row_baseline(12)).front().text, "s29");
    EXPECT_TRUE(record.texts_on(row_baseline(13)).empty());

    // Only 2 rows lie above, so the upward step of 3 must stop at 0 and not reach -1.
    Access::offset(panel) = 2;
    wheel(panel, 120);
    EXPECT_EQ(Access::offset(panel), 0);
    wheel(panel, 0, 120);  // no vertical delta: downward
    EXPECT_EQ(Access::offset(panel), 3);
    wheel(panel, 1);  // any size moves three rows
    EXPECT_EQ(Access::offset(panel), 0);
}

TEST(DetailPanelScroll, NoRowsNoChangeAndTheWheelNeverReachesTheParent) {
    // Counts the wheel events that get through. Qt passes a wheel event on to the parent if the
    // widget doesn't accept it, so the panel must accept it even when it has nothing to scroll.
    struct Parent : QWidget {
        int wheels = 0;
        void wheelEvent(QWheelEvent*) override { ++wheels; }
    } parent;
    // Made on the heap because the parent owns it after setParent and deletes it with itself.
    auto* panel = new DetailPanel();
    panel->setParent(&parent);
    panel->resize(300, 300);
    panel->show_char(LYNN, nullptr);
    wheel(*panel, -120);
    EXPECT_EQ(Access::offset(*panel), 0);
    const Skills skills = many_skills(30);
    panel->show_char(LYNN, &skills);
    wheel(*panel, -120);
    EXPECT_EQ(parent.wheels, 0);
}

TEST(DetailPanelPaint, TitleLine) {
    DetailPanel panel;
    panel.resize(400, 300);
    const Skills skills = skills_of({{"a", 4, 100}, {"b", 3, 200}});
    // One decimal is shown, and the exact tie 0.25 goes to the even digit, 0.2. Zero and negative
    // rates are left out altogether, which makes the title one text shorter.
    const std::pair<double, QString> cases[] = {{12.34, "12.3 hps"}, {0.25, "0.2 hps"}, {0.0, ""}, {-1.0, ""}};
    for (const auto& [hps, shown] : cases) {
        panel.show_char(YUNXIAO, &skills, hps);
        const auto title = test::record_paint(panel).texts_on(22);
        ASSERT_EQ(title.size(), shown.isEmpty() ? 2u : 3u) << hps;
        EXPECT_EQ(title[0].text, q(YUNXIAO));
        EXPECT_EQ(title[0].baseline.x(), 10);
        EXPECT_EQ(title[0].pen, char_color(YUNXIAO));
        EXPECT_EQ(title[1].text, "7 hits");
        // Each part starts 8 px after the right edge of the one before, so the positions follow
        // the measured widths and not a fixed column.
        EXPECT_EQ(title[1].baseline.x(), title[0].right() + 8);
        EXPECT_EQ(title[1].pen, TEXT_DIM);
        if (!shown.isEmpty()) {
            EXPECT_EQ(title[2].text, shown);
            EXPECT_EQ(title[2].baseline.x(), title[1].right() + 8);
            EXPECT_EQ(title[2].pen, ACCENT);
        }
    }
}

TEST(DetailPanelPaint, ColumnTitlesOnTheirEdgesInTheLocale) {
    DetailPanel panel;
    panel.resize(500, 300);
    const Skills skills = skills_of({{"a", 1, 1}});
    panel.show_char(ZEL, &skills);
    // The right edges are the same distances the row values use, 242, 158, 98 and 44, so a title
    // stands above its numbers. An ASSERT in here leaves only the lambda, not the test.
    const auto check = [&](std::vector<QString> expected) {
        const auto titles = test::record_paint(panel).texts_on(48);
        ASSERT_EQ(titles.size(), 5u);
        EXPECT_EQ(titles[0].baseline.x(), 16);
        const int rights[] = {0, 500 - 242, 500 - 158, 500 - 98, 500 - 44};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(titles[i].text, expected[i]);
            EXPECT_EQ(titles[i].pen, QColor(110, 112, 125));
            if (i > 0) {
                EXPECT_EQ(titles[i].right(), rights[i]) << i;
            }
        }
    };
    check({"技能ID", "次數", "傷害", "暴擊", "占比"});
    set_locale("en");
    panel.refresh_locale();
    check({"Skill ID", "Hits", "Damage", "Crit%", "Share"});
    // Put back for the tests that run later in the same process.
    set_locale("zh_TW");
}

TEST(DetailPanelPaint, SkillNamesAndTheirFonts) {
    DetailPanel panel;
    panel.resize(400, 300);
    // The falling totals fix the rows: a translated skill, an empty key, an unknown key and a
    // skill with an untranslated name.
    const Skills skills = skills_of({{"4660", 1, 50}, {"", 1, 40}, {"9999", 1, 30}, {"4662", 1, 20}});
    panel.show_char(YUNXIAO, &skills);
    auto record = test::record_paint(panel);
    // Reads record by reference, so the calls after the second painting see the new one.
    const auto name_at = [&](int k) { return record.texts_on(row_baseline(k)).front(); };
    EXPECT_EQ(name_at(0).text, "普通攻擊");
    EXPECT_EQ(name_at(0).font.family(), FONT_ZH->family());
    EXPECT_EQ(name_at(0).pen, TEXT_BRIGHT);
    EXPECT_EQ(name_at(1).text, "—");
    EXPECT_EQ(name_at(1).font.family(), FONT_NUM->family());
    EXPECT_EQ(name_at(1).pen, TEXT_DIM);
    EXPECT_EQ(name_at(2).text, "9999");  // no entry: the key itself
    EXPECT_EQ(name_at(2).font.family(), FONT_NUM->family());
    EXPECT_EQ(name_at(3).text, "Yunxiao_Ult");
    EXPECT_EQ(name_at(3).font.family(), FONT_NUM->family());
    set_locale("en");
    // Neither show_char nor refresh_locale is called after the switch, so the name and its font
    // have to be chosen while painting.
    record = test::record_paint(panel);
    set_locale("zh_TW");
    EXPECT_EQ(name_at(0).text, "Basic Attack");
    EXPECT_EQ(name_at(0).font.family(), FONT_NUM->family());
}

// The two sides of a comparison, one with far more hits than the other:
// linked, their skill names have the same room at every width, so a name
// cut on one side is cut alike on the other, and their columns line up.
TEST(DetailPanelPaint, PartnersGiveTheirSkillNamesTheSameRoom) {
    set_locale("en");
    // "4660" has the largest total in both maps, so row 0 shows the same skill on both sides while
    // the number columns need very different widths.
    const Skills many = skills_of({{"4660", 21804, 58226412}, {"4663", 3, 100}});
    const Skills few = skills_of({{"4660", 87, 539620}, {"4662", 12, 4000}});
    bool cut_somewhere = false;
    for (int width = 280; width <= 520; width += 10) {
        DetailPanel a;
        DetailPanel b;
        a.resize(width, 300);
        b.resize(width, 300);
        // Linked once, from one side, and before either panel has rows. The shared widths must
        // therefore follow the data that arrives later, in both directions.
        a.share_columns_with(b);
        a.show_char(YUNXIAO, &many);
        b.show_char(ZEL, &few);
        const auto row_a = test::record_paint(a).texts_on(row_baseline(0));
        const auto row_b = test::record_paint(b).texts_on(row_baseline(0));
        ASSERT_EQ(row_a.size(), 5u);
        ASSERT_EQ(row_b.size(), 5u);
        EXPECT_EQ(row_a[0].text, row_b[0].text) << width << " px";
        for (size_t c = 1; c < 5; ++c) EXPECT_EQ(row_a[c].right(), row_b[c].right()) << width << " px, column " << c;
        // A cut name ends in an ellipsis, U+2026. Without noting that one was seen, the test would
        // also pass if no width ever forced a cut.
        cut_somewhere = cut_somewhere || row_a[0].text.endsWith(QChar(0x2026));
    }
    set_locale("zh_TW");
    EXPECT_TRUE(cut_somewhere) << "the narrow widths cut the name";
}

// The largest total is shown without decimals and with its thousands grouped. A bar is painted
// only if it is wider than 2 px, so of the three rows only the largest gets one, at the full 280
// px.
TEST(DetailPanelPaint, NumbersAndNarrowBars) {
    DetailPanel panel;
    panel.resize(300, 300);
    // bar_w 280: 0.5 of 2000 is 0.07 px, 7 of 2000 is 0.98 px... 15 is 2.1 px.
    const Skills skills = skills_of({{"big", 12, 1234567.4}, {"tiny", 1, 4000}, {"edge", 2, 8818.3}});
    panel.show_char(LYNN, &skills);
    const test::PaintRecord record = test::record_paint(panel);
    EXPECT_EQ(record.texts_on(row_baseline(0))[2].text, "1,234,567");
    EXPECT_EQ(record.texts_on(row_baseline(0))[1].text, "12x");
    int bars = 0;
    for (const auto& shape : record.shapes) {
        if (shape.brush.style() == Qt::LinearGradientPattern) {
            ++bars;
            EXPECT_GT(shape.bounds.width(), 2);
        }
    }
    // 4000 / 1234567.4 * 280 = 0.9 px: no bar; 8818.3 gives exactly 2.0 px: no bar.
    EXPECT_EQ(bars, 1);
}

// With a sum of 0 the share must read 0.0% and not the result of 0 / 0. The largest total is 0 as
// well, so no bar may be drawn either.
TEST(DetailPanelPaint, ZeroTotalsShareAgainstOneAndDrawNoBar) {
    DetailPanel panel;
    panel.resize(400, 300);
    const Skills skills = skills_of({{"a", 1, 0}, {"b", 1, 0}});
    panel.show_char(ZEL, &skills);
    const test::PaintRecord record = test::record_paint(panel);
    EXPECT_EQ(record.texts_on(row_baseline(0))[4].text, "0.0%");
    for (const auto& shape : record.shapes) EXPECT_NE(shape.brush.style(), Qt::LinearGradientPattern);
}

TEST(DetailPanelPaint, EmptyHintCentred) {
    DetailPanel panel;
    // The odd height shows that the middle is rounded down: 301 / 2 gives a baseline of 150.
    panel.resize(400, 301);
    const auto check = [&] {
        const test::PaintRecord record = test::record_paint(panel);
        // The hint is the only text, so the title line and the column titles must be left out too.
        ASSERT_EQ(record.texts.size(), 1u);
        const auto& hint = record.texts[0];
        EXPECT_EQ(hint.text, "← 選擇角色查看技能細節");
        EXPECT_EQ(hint.pen, TEXT_DIM);
        EXPECT_EQ(hint.baseline.y(), 150);
        EXPECT_EQ(hint.baseline.x(), (400 - QFontMetrics(*FONT_ZH).horizontalAdvance(hint.text)) / 2);
        // Background and the left border only.
        ASSERT_EQ(record.shapes.size(), 2u);
        EXPECT_EQ(record.shapes[0].brush.color(), QColor(30, 31, 36, 240));
        EXPECT_EQ(record.shapes[0].bounds, QRectF(0, 0, 400, 301));
        EXPECT_EQ(record.shapes[1].pen.color(), BG_BORDER);
    };
    check();
    const Skills skills = skills_of({{"a", 1, 5}});
    panel.show_char(ZEL, &skills, 2.0);
    // Has to drop the character as well as the rows, since without rows alone the panel would
    // still paint its title and columns.
    panel.clear();
    EXPECT_EQ(Access::offset(panel), 0);
    EXPECT_TRUE(Access::rows(panel).empty());
    check();
    panel.show_char("", &skills);  // rows built, hint shown
    check();
}

// Checks real pixels, not recorded calls. In row 1 the bar is 1 / 100 x 280 = 2.8 px wide, so x =
// 250 shows the plain stripe, while in row 0 the full bar tints the same spot. The samples lie 3
// px below the row's top, well above the text baseline.
TEST(DetailPanelPaint, RenderedRowColours) {
    DetailPanel panel;
    panel.resize(300, 200);
    const Skills skills = skills_of({{"a", 1, 100}, {"b", 1, 1}});
    panel.show_char(ZEL, &skills);
    const QImage image = test::render_image(panel);
    // Row 1 (odd) right of its tiny bar, and the bar-less part of row 0 does
    // not exist: row 0 is all bar.
    EXPECT_EQ(image.pixelColor(250, 58 + 26 + 3), DetailPanel::_ROW_ODD);
    EXPECT_NE(image.pixelColor(250, 58 + 3), DetailPanel::_ROW_EVEN);
    EXPECT_EQ(panel.minimumWidth(), 280);
}

}  // namespace
}  // namespace vyx
