// The pity map, the stat pills and the item table under the offscreen
// platform: heights, visibility, columns, no-data text and pixels.
#include "gui_qt/gacha/gacha_widgets.h"

#include "gacha_fixture.h"
#include "gui_qt/theme/theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Every entry is the same id at the same distance, since the height tests depend on the number of
// hits alone.
std::vector<PityHit> hits(int count, int64_t distance = 40) {
    std::vector<PityHit> list;
    for (int i = 0; i < count; ++i) list.emplace_back("1001", distance);
    return list;
}

// Ten nodes fit in a row. The first row makes the map 96 high and each further one adds 46: 11
// hits need two rows, 96 + 46 = 142, and 21 need three, 188. Without hits the map collapses to 0
// and hides.
TEST(PityMap, HeightVisibilityAndAverage) {
    const struct {
        int count;
        int height;
    } cases[] = {{0, 0}, {1, 96}, {10, 96}, {11, 142}, {21, 188}};
    for (const auto& c : cases) {
        _PityMap map;
        map.set_data("t", hits(c.count));
        EXPECT_EQ(map.height(), c.height) << c.count;
        EXPECT_EQ(map.isHidden(), c.count == 0) << c.count;
    }
    _PityMap fresh;
    EXPECT_TRUE(fresh.isHidden());
    // No hits give an average of 0, not a division by zero.
    EXPECT_EQ(fresh._avg_dist(), 0.0);
    fresh.set_data("t", {{"1001", 81}, {"1001", 10}});
    // (81 + 10) / 2 = 45.5.
    EXPECT_DOUBLE_EQ(fresh._avg_dist(), 45.5);
}

// The average is 45.5, so the node at 81 must be red and the one at 10 gold.
TEST(PityMap, NodesGoldAtMostTheAverageRedAbove) {
    _PityMap map;
    // Only the width matters here, as it fixes the cell size; set_data sets the height itself.
    map.resize(400, 10);
    map.set_data("S", {{"Unknown_X", 81}, {"Unknown_X", 10}});
    map.show();
    const QImage image = map.grab().toImage();
    // Node ring colours on the left edge of each circle (pad 14, cell 37.2).
    const int pad = 14;
    const double cell = (400 - 2 * pad) / 10.0;
    const int cy = pad + _PityMap::_TITLE_H + 29;
    // Steps 11 pixels left from the circle's centre to meet its ring. Node 0 has its centre at 14
    // + 18.6, cut to 32, and is sampled at x = 21; node 1 is sampled at x = 58.
    const auto ring = [&](int i) { return image.pixelColor(static_cast<int>(pad + i * cell + cell / 2) - 11, cy); };
    // The wide tolerance per channel allows for antialiasing, which blends the thin ring with what
    // lies beside it.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(ring(0), _PityMap::_RED)) << ring(0).name().toStdString();
    EXPECT_TRUE(near(ring(1), _PityMap::_GOLD)) << ring(1).name().toStdString();
    // An empty map paints nothing, not even its frame.
    _PityMap empty;
    empty.resize(100, 50);
    QImage blank(100, 50, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    // The empty flags replace render's defaults, which would draw the window background and make
    // the pixel opaque whatever the map paints.
    empty.render(&blank, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(blank.pixelColor(50, 25).alpha(), 0);
}

TEST(StatBubbles, PillsReplacedAndEscaped) {
    _StatBubbles card;
    card.set_pills({{"Records", "3", "#d2d4dc"}, {"S-Rank", "1", "#fcbe5c"}});
    QHBoxLayout* layout = card._layout_();
    ASSERT_EQ(layout->count(), 3);  // two pills and the stretch
    // QPointer turns null when the widget is destroyed, which lets the test see when the old pill
    // really goes.
    QPointer<QWidget> first = layout->itemAt(0)->widget();
    card.set_pills({{"<b>x</b>", "1 & 2", "#fcbe5c"}});
    ASSERT_EQ(layout->count(), 2);
    EXPECT_FALSE(first.isNull());  // deleted later, not at once
    auto* label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    // Label and value are escaped because the pill is one rich-text label; unescaped, the tag
    // would be read as markup.
    EXPECT_TRUE(label->text().contains("&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_TRUE(label->text().contains("1 &amp; 2"));
    EXPECT_TRUE(label->styleSheet().contains("border: 1px solid #464852"));
    test::flush_deletions();
    EXPECT_TRUE(first.isNull());
    card.set_pills({});
    // Clearing the pills leaves the stretch, a layout item that has no widget.
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), nullptr);
}

// Uses name for both leading texts and count for both numbers, with a null pixmap in place of an
// icon.
ItemRow row(const std::string& name, int64_t count, double pct, QColor colour = QColor(255, 0, 0)) {
    return ItemRow{name, name, count, count, pct, colour, QPixmap()};
}

// A table takes 48 pixels of fixed space, 28 per titled group and 30 per row, with 60 for one that
// has neither. Two bare titles give 48 + 56 = 104; one title and three rows give 48 + 28 + 90 =
// 166. The summary of an untitled group takes no space.
TEST(ItemTable, Heights) {
    const struct {
        const char* name;
        std::vector<ItemGroup> groups;
        int height;
    } cases[] = {
        {"no groups", {}, 60},
        {"one untitled group without rows", {ItemGroup{}}, 60},
        {"titled groups without rows count their headers", {{"A", "", {}}, {"B", "", {}}}, 104},
        {"titled and untitled", {{"A", "s", {row("a", 1, 1), row("b", 2, 2)}}, {"", "ignored", {row("c", 1, 1)}}}, 166},
    };
    for (const auto& c : cases) {
        _ItemTable table;
        table.set_groups(c.groups);
        EXPECT_EQ(table.height(), c.height) << c.name;
        EXPECT_EQ(table.minimumHeight(), c.height) << c.name;
    }
}

TEST(ItemTable, ShareTexts) {
    EXPECT_EQ(_ItemTable::_share_text(-1), QStringLiteral("\u2014"));
    EXPECT_EQ(_ItemTable::_share_text(0), QStringLiteral("0.0%"));
    EXPECT_EQ(_ItemTable::_share_text(12.25), QStringLiteral("12.2%"));  // half to even
    EXPECT_EQ(_ItemTable::_share_text(150), QStringLiteral("150.0%"));
}

QImage paint(_ItemTable& table, int width) {
    // set_groups has already fixed the height, so only the width is chosen here; it must be called
    // before paint.
    table.resize(width, table.height());
    QImage image(table.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    table.render(&image);
    return image;
}

TEST(ItemTable, NoDataTextAndBars) {
    _ItemTable empty;
    // A titled group without rows still counts as no data when painting, although its title adds
    // to the height.
    empty.set_groups({{"Title", "summary", {}}});
    const QImage blank = paint(empty, 400);
    // No header strip: the row-odd colour is nowhere at the strip's place.
    EXPECT_EQ(blank.pixelColor(100, 15), CARD_BG);
    bool text = false;
    // Searches the middle line for any pixel unlike the card, which proves that a text is drawn
    // without depending on its wording or font.
    for (int x = 0; x < 400 && !text; ++x) text = blank.pixelColor(x, blank.height() / 2) != CARD_BG;
    EXPECT_TRUE(text);

    _ItemTable table;
    table.set_groups({{"", "", {row("big", 10, 50), row("small", 5, 25), row("none", 0, 0)}}});
    const QImage image = paint(table, 400);
    // Rows start below 10 pixels of margin and the 24 pixels of column headings.
    const int first_row_y = 10 + 24;
    // The largest count fills the row: its bar reaches near the right end;
    // the zero-count row has none.
    const QColor far_right = image.pixelColor(400 - 10 - 30, first_row_y + 3);
    // The bar tints the row with the item's red, so more red than in the bare row colour means the
    // bar reaches x = 360.
    EXPECT_GT(far_right.red(), _ItemTable::_ROW_EVEN.red());
    // The count 5 is half of the largest, so this bar ends well before x = 360 and the plain row
    // colour shows.
    const QColor half_row = image.pixelColor(400 - 10 - 30, first_row_y + 30 + 3);
    EXPECT_EQ(half_row, _ItemTable::_ROW_ODD);  // zebra: second row odd, no bar out there
    EXPECT_EQ(image.pixelColor(100, first_row_y + 60 + 3), _ItemTable::_ROW_EVEN);
}

TEST(ItemTable, NumberColumnsEndAtTheirRightEdges) {
    test::LocaleScope locale("en");
    _ItemTable table;
    // A zero count draws no bar, so any pixel that differs from the row colour belongs to a text.
    table.set_groups({{"", "", {row("a", 0, 0.0)}}});
    const int w = 400;
    const QImage image = paint(table, w);
    const int top = 10 + 24;
    // The rightmost drawn pixel of the row left of a limit.
    const auto rightmost = [&](int limit) {
        for (int x = limit; x >= 0; --x) {
            // Skips the outer 4 pixels of the 30-pixel row at top and bottom, keeping its edges
            // out of the search.
            for (int y = top + 4; y < top + 26; ++y) {
                if (image.pixelColor(x, y) != _ItemTable::_ROW_EVEN) return x;
            }
        }
        return -1;
    };
    // Share "0.0%" ends at w - 18, hits "0" at w - 78, quantity "0" at w - 138.
    const int share = rightmost(w - 14);  // clear of the row's rounded edge
    EXPECT_LE(share, w - 18);
    EXPECT_GE(share, w - 22);
    // Each search starts in the gap right of its column's edge, past the text of the column
    // before. The 4 pixels of slack allow for the blank margin a glyph has on its right.
    const int hits = rightmost(w - 64);
    EXPECT_LE(hits, w - 78);
    EXPECT_GE(hits, w - 82);
    const int qty = rightmost(w - 124);
    EXPECT_LE(qty, w - 138);
    EXPECT_GE(qty, w - 142);
}

TEST(ItemTable, ZebraRunsAcrossGroups) {
    _ItemTable table;
    table.set_groups({{"G1", "", {row("a", 0, 0)}}, {"G2", "", {row("b", 0, 0)}}});
    const QImage image = paint(table, 400);
    // 3 pixels into the first row, below margin, headings and the first group's title: 65. The
    // second row lies one row and one title further down, at 123.
    const int y1 = 10 + 24 + 28 + 3;
    const int y2 = y1 + 30 + 28;
    EXPECT_EQ(image.pixelColor(200, y1), _ItemTable::_ROW_EVEN);
    // The row index carries on from the first group; restarted per group, this row would have the
    // even colour as well.
    EXPECT_EQ(image.pixelColor(200, y2), _ItemTable::_ROW_ODD);
}

}  // namespace
}  // namespace vyx
