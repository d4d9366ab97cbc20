/*
 * Fills the bond gift card from small JSON guides and reads the resulting table back cell by cell.
 * The fixture's fill() parses the guide, hands its first character to the card and returns the
 * table that the card built, and the helpers dig labels out of the cell widgets. Texts are
 * resolved while the card is being filled, so each case sets its locale first and then calls
 * fill(). A later fill replaces the table, and pointers from an earlier one should not be used
 * after that.
 */
#include "gui_qt/cultivation/bond_section.h"

#include "cultivation_fixture.h"
#include "engine/settings/locale_util.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "support/each_locale.h"
#include "support/test_support.h"
#include "support/text_layout_check.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

#include <gtest/gtest.h>

namespace vyx::cultivation {
namespace {

// Each gift drops a little more than the one before. The first is complete, the second has no
// English name, the third has no currency or efficiency, the fourth has a tag without a badge and
// a null efficiency, and the fifth has no tag. Their order here is the row order that the cases
// expect.
constexpr std::string_view kGifts = R"({"characters": {"1": {"avatar": "a.png", "breakthrough": [{"materials": []}],
  "bond_top3": [
    {"item_id": "Gift_Box", "name_zh": "音樂盒", "name_cn": "音乐盒", "name_en": "Music Box", "tag": "speed",
     "bond": 300, "price": 12000, "currency": "甲殼幣", "efficiency": 0.025},
    {"item_id": "Gift_Tea", "name_zh": "花茶", "name_cn": "花茶简", "tag": "balanced", "bond": 1.5, "price": 1234.5,
     "currency": "G", "efficiency": 0.01234},
    {"item_id": "Gift_Cake", "name_zh": "桂花糕", "tag": "cheap", "bond": 20, "price": 1234567},
    {"item_id": "Gift_Rock", "tag": "luxury", "bond": 1, "price": 0, "efficiency": null},
    {"item_id": "Gift_Leaf", "bond": 2, "price": 5}
  ]}}})";

// The first gift has a source in all three languages, the second only in Traditional Chinese, and
// the other three have no entry, which must give an empty cell rather than an error.
constexpr std::string_view kSources = R"({
  "Gift_Box": {"source_zh": "商會", "source_cn": "商会", "source_en": "Guild Shop"},
  "Gift_Tea": {"source_zh": "茶館"}
})";

class BondSectionTest : public ::testing::Test {
protected:
    // base_ is a member, so it is already constructed when this body runs. The caches are emptied
    // after that, and pictures cached by an earlier case cannot show up here.
    BondSectionTest() { _clear_image_caches(); }

    // The returned table belongs to the card. It is null when the card holds no table, so callers
    // assert on it where that matters.
    QTableWidget* fill(std::string_view sources = kSources) {
        guide_ = test::guide_of(kGifts, sources);
        card_.populate(guide_.characters.at(0), guide_.materials, guide_.gift_sources);
        return test::table_in(test::layout_widgets(card_));
    }
    // A gift cell holds an icon label and then a name label. Any other number of labels yields
    // "?", which matches no expected name, so a changed cell fails the comparison instead of
    // indexing past the list.
    static QString gift_name(QTableWidget& table, int row) {
        const QList<QLabel*> labels = test::cell_labels(table.cellWidget(row, 1));
        return labels.size() == 2 ? labels[1]->text() : QString("?");
    }
    // Used for rows 0 to 2, whose tags have a badge. The cells of rows 3 and 4 hold a plain item
    // and no widget.
    static QLabel* badge(QTableWidget& table, int row) {
        const QList<QLabel*> labels = test::cell_labels(table.cellWidget(row, 0));
        return labels.size() == 1 ? labels[0] : nullptr;
    }

    test::TempBaseDir base_;
    // Declared before card_, so the card is destroyed first and the guide data outlives it.
    GuideData guide_;
    _BondSection card_;
};

TEST_F(BondSectionTest, WithoutGiftsTheCardShowsItsTitleAndNoData) {
    test::LocaleScope english("en");
    // A character without gifts still gets the card's title, followed by a message in place of the
    // table.
    card_.populate(CultivationCharacter{}, {}, {});
    const QList<QWidget*> widgets = test::layout_widgets(card_);
    EXPECT_EQ(test::label_texts(widgets), (QStringList{"Bond Gift Recommendations", "No data available"}));
    EXPECT_EQ(test::table_in(widgets), nullptr);
}

TEST_F(BondSectionTest, EveryGiftIsARowInFileOrderWithItsBadgeAndFigures) {
    test::LocaleScope english("en");
    QTableWidget* table = fill();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 5);
    ASSERT_EQ(table->columnCount(), 6);
    const QStringList headers{"Strategy", "Gift", "Bond", "Price", "Efficiency", "Source"};
    for (int column = 0; column < 6; ++column) EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);

    const std::tuple<int, const char*, const char*> badges[] = {
        {0, "Fastest", "#fcbe5c"}, {1, "Balanced", "#50dc78"}, {2, "Cheapest", "#64b4ff"}};
    for (const auto& [row, text, colour] : badges) {
        QLabel* label = badge(*table, row);
        ASSERT_NE(label, nullptr) << row;
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->styleSheet(), QString("color: %1; font-size: 8pt; border: 1px solid %1; border-radius: 3px; "
                                               "padding: 1px 4px;")
                                           .arg(colour));
    }
    for (int row : {3, 4}) {  // unknown tag, no tag: a plain empty cell
        EXPECT_EQ(table->cellWidget(row, 0), nullptr) << row;
        ASSERT_NE(table->item(row, 0), nullptr) << row;
        EXPECT_EQ(table->item(row, 0)->text(), "");
    }

    // In English the second gift, which has no English name, falls back to its Simplified name.
    // The third has only a Traditional name and shows its item id instead.
    const QStringList names{"Music Box", "花茶简", "Gift_Cake", "Gift_Rock", "Gift_Leaf"};
    const QStringList bonds{"+300", "+1.5", "+20", "+1", "+2"};
    // Prices get thousands separators and drop a needless fraction. The currency follows after a
    // space, and that space stays when the currency is missing, hence "5 " with a trailing blank.
    const QStringList prices{"12,000 甲殼幣", "1,234.5 G", "1,234,567 ", "0 ", "5 "};
    // Four decimals: 0.01234 becomes 0.0123. A missing efficiency and a null one both read as
    // zero.
    const QStringList efficiencies{"0.0250", "0.0123", "0.0000", "0.0000", "0.0000"};
    const QStringList sources{"Guild Shop", "茶館", "", "", ""};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(gift_name(*table, row), names[row]) << row;
        EXPECT_EQ(table->item(row, 2)->text(), bonds[row]) << row;
        EXPECT_EQ(table->item(row, 3)->text(), prices[row]) << row;
        EXPECT_EQ(table->item(row, 4)->text(), efficiencies[row]) << row;
        // This is the same green as the Balanced badge, #50dc78.
        EXPECT_EQ(table->item(row, 4)->foreground().color(), QColor(80, 220, 120)) << row;
        EXPECT_EQ(table->item(row, 5)->text(), sources[row]) << row;
    }
    const QList<QLabel*> gift = test::cell_labels(table->cellWidget(0, 1));
    // The icon label keeps its 24 by 24 size although this case writes no picture for it.
    EXPECT_EQ(gift[0]->size(), QSize(24, 24));
    EXPECT_EQ(gift[1]->styleSheet(), "color: #d2d4dc; font-size: 9pt;");

    QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_GE(table->columnWidth(0), 80);  // wider where a badge needs it (BondBadgesReadWholeInEveryLocale)
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Stretch);
    for (int column = 2; column < 6; ++column) EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::ResizeToContents);
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 32);
    // The height has to match the five rows just counted.
    EXPECT_EQ(table->height(), test::expected_table_height(*table, 5));
}

TEST_F(BondSectionTest, NamesAndSourcesFollowTheLocale) {
    {
        test::LocaleScope simplified("zh_CN");
        QTableWidget* table = fill();
        EXPECT_EQ(gift_name(*table, 0), "音乐盒");
        // With only a Traditional name present, the Simplified locale converts it. A source gets
        // no such conversion, as the second row shows below.
        EXPECT_EQ(gift_name(*table, 2), QString::fromStdString(t2s("桂花糕")));
        EXPECT_EQ(table->item(0, 5)->text(), "商会");
        EXPECT_EQ(table->item(1, 5)->text(), "茶館");  // Traditional, unconverted
        EXPECT_EQ(badge(*table, 0)->text(), QString::fromStdString(t2s("速度最快")));
    }
    {
        test::LocaleScope traditional("zh_TW");
        QTableWidget* table = fill();
        EXPECT_EQ(gift_name(*table, 1), "花茶");
        EXPECT_EQ(table->item(0, 5)->text(), "商會");
        EXPECT_EQ(table->horizontalHeaderItem(5)->text(), "獲得處");
    }
    {
        test::LocaleScope english("en");
        // An empty source table is valid input: the gifts keep their rows and just the last column
        // is blank.
        QTableWidget* table = fill("{}");
        for (int row = 0; row < 5; ++row) EXPECT_EQ(table->item(row, 5)->text(), "") << row;
    }
}

TEST_F(BondSectionTest, BondBadgesReadWholeInEveryLocale) {
    // A failed ASSERT inside the lambda leaves the lambda and not the whole test, so the remaining
    // locales can still be checked.
    test::in_each_locale([&](const std::string&) {
        QTableWidget* table = fill();
        ASSERT_NE(table, nullptr);
        // The card as wide as the guide's content column at its minimum size.
        card_.resize(960 - 64 - 40, card_.sizeHint().height());
        // The card was resized to 960 - 64 - 40 = 856 px, the tightest width at which the badges
        // must still be readable.
        const QSize size = card_.size();
        const std::vector<std::string> problems = test::layout_problems(card_, size);
        std::string listed;
        for (const std::string& problem : problems) listed += problem + "\n";
        EXPECT_TRUE(problems.empty()) << listed;
        int widest = 0;
        for (int row = 0; row < 3; ++row) {
            QLabel* label = badge(*table, row);
            ASSERT_NE(label, nullptr);
            const int text = label->fontMetrics().horizontalAdvance(label->text());
            // The label's inner width, without border and padding, must hold the full text,
            // otherwise the badge would be cut.
            EXPECT_GE(label->contentsRect().width(), text) << label->text().toStdString();
            EXPECT_LE(label->geometry().right(), table->cellWidget(row, 0)->width()) << label->text().toStdString();
            widest = std::max(widest, table->cellWidget(row, 0)->sizeHint().width());
        }
        // The column keeps its 80 px where every badge fits and grows just
        // enough where one does not: each badge gets its size hint.
        EXPECT_GE(table->columnWidth(0), 80);
        // All cells of a column share one width, so the first row can stand for the other badges.
        const int cell = table->cellWidget(0, 0)->width();
        EXPECT_GE(cell, widest);
        // Growth past 80 px must be exact. If the widest badge asks for 96 px, the cell has to be
        // 96 px wide, neither less nor more.
        if (table->columnWidth(0) > 80) {
            EXPECT_EQ(cell, widest);
        }
    });
}

TEST_F(BondSectionTest, FillingAgainLeavesOneTitleAndOneTable) {
    test::LocaleScope english("en");
    fill();
    fill();
    const QList<QWidget*> widgets = test::layout_widgets(card_);
    EXPECT_EQ(widgets.size(), 2);
    EXPECT_EQ(test::label_texts(widgets), QStringList{"Bond Gift Recommendations"});
    // The replaced table is deleted later and remains a child of the card until then. Counting
    // children before the flush could still find two.
    test::flush_deletions();
    EXPECT_EQ(card_.findChildren<QTableWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

}  // namespace
}  // namespace vyx::cultivation
