/*
 * Checks the ascension materials card from its smallest part upwards. _build_mat_widget is tested
 * alone for the icon, name and count labels of a single cell, then whole cards are filled from
 * JSON guides to see which levels become rows and how they are formatted. Filling a card twice
 * shows how the old table is retired. cell_shape reduces a cell to a list of strings, so layouts
 * can be compared at a glance.
 */
#include "gui_qt/cultivation/breakthrough_section.h"

#include "cultivation_fixture.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/theme/theme.h"
#include "support/test_support.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTableWidget>

#include <memory>

#include <gtest/gtest.h>

namespace vyx::cultivation {
namespace {

// Names are listed as Traditional, Simplified, English. An id that is missing here, such as
// "Unnamed", is shown as it stands.
const MaterialTable MATERIALS{{"OrdinaryMon_A_lv1", {"甲殘片", "甲残片", "A Fragment"}},
                              {"Growth", {"成長結晶", "成长结晶", "Growth Crystal"}}};

// "a" for an icon label, the text for a text label, "_" for a spacer.
QStringList cell_shape(QWidget* cell) {
    QStringList shape;
    for (QLabel* label : test::cell_labels(cell)) {
        // A spacer is a label holding two blanks, so it is not empty and has to be told apart
        // before the text branch would report it as a name.
        if (label->text() == "  ") {
            shape << "_";
        } else if (label->text().isEmpty()) {
            shape << "a";
        } else {
            shape << label->text();
        }
    }
    return shape;
}

// The English locale lasts for the whole case. A case may nest another LocaleScope inside it for a
// while.
class BreakthroughSectionTest : public ::testing::Test {
protected:
    BreakthroughSectionTest() { _clear_image_caches(); }
    test::TempBaseDir base_;
    test::LocaleScope locale_{"en"};
};

TEST_F(BreakthroughSectionTest, MaterialCellsListIconNameAndCountWithSpacersBetween) {
    struct Case {
        std::vector<MaterialEntry> list;
        QStringList shape;
    };
    // Spacers stand between entries and not after the last, so n entries give 3n - 1 labels: three
    // materials make eight. An empty list makes a cell without labels.
    const Case cases[] = {
        {{}, {}},
        {{{"Growth", 12}}, {"a", "Growth Crystal \u00d712"}},
        {{{"OrdinaryMon_A_lv1", 4}, {"Growth", 2}, {"Unnamed", 1}},
         {"a", "A Fragment \u00d74", "_", "a", "Growth Crystal \u00d72", "_", "a", "Unnamed \u00d71"}},
    };
    for (const Case& c : cases) {
        // The builder returns a widget without a parent, so the caller owns it. The next check
        // matters for the unique_ptr, since a parent would delete the cell as well.
        std::unique_ptr<QWidget> cell(_build_mat_widget(c.list, MATERIALS));
        EXPECT_EQ(cell->parent(), nullptr);
        EXPECT_EQ(cell_shape(cell.get()), c.shape);
        auto* row = qobject_cast<QHBoxLayout*>(cell->layout());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->contentsMargins(), QMargins(4, 0, 4, 0));
        EXPECT_EQ(row->spacing(), 2);
        // The entries sit at the left: the last item is the stretch.
        ASSERT_GT(row->count(), 0);
        EXPECT_NE(row->itemAt(row->count() - 1)->spacerItem(), nullptr);
    }
    // The same id twice stays two entries. The labels are therefore icon, text, spacer, and index
    // 2 is the gap between them.
    std::unique_ptr<QWidget> cell(_build_mat_widget({{"Growth", 1}, {"Growth", 2}}, MATERIALS));
    const QList<QLabel*> labels = test::cell_labels(cell.get());
    EXPECT_EQ(labels[0]->size(), QSize(24, 24));
    EXPECT_EQ(labels[1]->styleSheet(), "color: #d2d4dc; font-size: 9pt;");
    EXPECT_EQ(labels[2]->maximumWidth(), 8);
}

TEST_F(BreakthroughSectionTest, WithoutLevelsTheCardShowsItsTitleAndNoData) {
    _BreakthroughSection card;
    // A default character has no levels at all, which is a different state from having levels
    // without materials. The latter gets a table with zero rows, as a later case shows.
    card.populate(CultivationCharacter{}, MATERIALS);
    const QList<QWidget*> widgets = test::layout_widgets(card);
    EXPECT_EQ(test::label_texts(widgets), (QStringList{"Character Ascension Materials", "No data available"}));
    EXPECT_EQ(test::table_in(widgets), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(widgets[1])->styleSheet(), "color: #8c8e96;");
}

TEST_F(BreakthroughSectionTest, LevelsWithMaterialsBecomeRowsInFileOrder) {
    // Levels 0 and 9 have no materials and are dropped, even though level 9 costs gold. Level 3
    // stands before level 1 and must stay there, since rows are not sorted by level.
    const GuideData guide = test::guide_of(R"({"characters": {"1": {"avatar": "a.png", "breakthrough": [
        {"level": 0, "materials": []},
        {"level": 3, "max_char_level": 50, "materials": [{"id": "OrdinaryMon_A_lv1", "count": 6}], "gold": 40000},
        {"level": 9, "materials": [], "gold": 1},
        {"level": 1, "max_char_level": 30, "materials": [{"id": "Growth", "count": 2}, {"id": "Growth", "count": 3}],
         "gold": 1500000}
    ]}}})");
    _BreakthroughSection card;
    card.populate(guide.characters.at(0), MATERIALS);
    QTableWidget* table = test::table_in(test::layout_widgets(card));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    ASSERT_EQ(table->columnCount(), 4);
    const QStringList headers{"Ascension", "Max Level", "Materials", "Shell Credits"};
    for (int column = 0; column < 4; ++column) EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);
    EXPECT_EQ(table->item(0, 0)->text(), "\u26053");
    EXPECT_EQ(table->item(0, 1)->text(), "Lv.50");
    EXPECT_EQ(cell_shape(table->cellWidget(0, 2)), (QStringList{"a", "A Fragment \u00d76"}));
    // Amounts are shortened: 40000 becomes 40K, and 1500000 in the next row becomes 1.5M.
    EXPECT_EQ(table->item(0, 3)->text(), "40K");
    EXPECT_EQ(table->item(0, 3)->foreground().color(), _GOLD);
    EXPECT_EQ(table->item(1, 0)->text(), "\u26051");
    EXPECT_EQ(table->item(1, 3)->text(), "1.5M");
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 32);
    QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::ResizeToContents);
    // The materials column takes the spare width while the other three shrink to their contents.
    EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Stretch);
    EXPECT_EQ(header->sectionResizeMode(3), QHeaderView::ResizeToContents);
    EXPECT_EQ(table->height(), test::expected_table_height(*table, 2));
}

TEST_F(BreakthroughSectionTest, TableHeightFollowsTheSelectedRows) {
    struct Case {
        int with_materials;
        int without;
    };
    // The first case has three levels and none with materials, so it expects a table without rows.
    // The second expects five rows from six levels.
    for (const Case c : {Case{0, 3}, Case{5, 1}}) {
        std::string levels;
        for (int i = 0; i < c.with_materials + c.without; ++i) {
            // JSON allows no comma before the first element, so it is added once something is
            // already there.
            if (!levels.empty()) levels += ",";
            levels += i < c.with_materials
                          ? R"({"level": 1, "max_char_level": 2, "gold": 3, "materials": [{"id": "Growth", "count": 1}]})"
                          : R"({"materials": []})";
        }
        const GuideData guide =
            test::guide_of(R"({"characters": {"1": {"avatar": "a.png", "breakthrough": [)" + levels + "]}}}");
        _BreakthroughSection card;
        card.populate(guide.characters.at(0), MATERIALS);
        QTableWidget* table = test::table_in(test::layout_widgets(card));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->rowCount(), c.with_materials);
        EXPECT_EQ(table->height(), test::expected_table_height(*table, c.with_materials));
    }
}

TEST_F(BreakthroughSectionTest, FillingAgainLeavesOneTitleAndOneTableAndDeletesTheOld) {
    const GuideData guide = test::guide_of(R"({"characters": {"1": {"avatar": "a.png", "breakthrough": [
        {"level": 1, "max_char_level": 30, "materials": [{"id": "Growth", "count": 2}], "gold": 5}]}}})");
    _BreakthroughSection card;
    card.populate(guide.characters.at(0), MATERIALS);
    // A QPointer becomes null when its object is deleted, which lets the checks below see when
    // that happens.
    QPointer<QTableWidget> first = test::table_in(test::layout_widgets(card));
    {
        // This scope ends before the checks, yet they expect Chinese texts. The card keeps the
        // words it was filled with and does not follow the locale by itself.
        test::LocaleScope chinese("zh_TW");
        card.populate(guide.characters.at(0), MATERIALS);
    }
    const QList<QWidget*> widgets = test::layout_widgets(card);
    ASSERT_EQ(widgets.size(), 2);
    EXPECT_EQ(test::label_texts(widgets), QStringList{"角色突破材料"});
    // The old table is still alive at this point, so a different address proves a new object.
    // After the flush this comparison would say nothing, because the pointer would be null.
    EXPECT_NE(test::table_in(widgets), first.data());
    EXPECT_EQ(test::table_in(widgets)->horizontalHeaderItem(0)->text(), "突破");
    EXPECT_FALSE(first.isNull());  // deletion waits for the event loop
    EXPECT_TRUE(first->isHidden());  // but it no longer paints
    test::flush_deletions();
    EXPECT_TRUE(first.isNull());
}

TEST_F(BreakthroughSectionTest, CardMarginsKeepContentInsideTheRing) {
    _BreakthroughSection card;
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(16, 12, 16, 12));
    EXPECT_EQ(card.layout()->spacing(), 4);
    // The card carries a graphics effect from construction on, before anything is filled in.
    EXPECT_NE(card.graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace vyx::cultivation
