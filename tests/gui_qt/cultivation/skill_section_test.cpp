/*
 * Checks the skill card from JSON text to table cells. step writes one upgrade step,
 * guide_with_skills wraps the skills in a guide with a single character, and the fixture's fill
 * parses that, populates the card and returns its table, which column reads back as text. Each
 * test fixes the locale first, because titles and headers follow it.
 */
#include "gui_qt/cultivation/skill_section.h"

#include "cultivation_fixture.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/theme/theme.h"
#include "support/test_support.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace vyx::cultivation {
namespace {

const MaterialTable MATERIALS{{"SkillUp_A_lv1", {"甲·入門", "甲·入门", "A Primer"}}};

// extra is pasted in before the closing brace, so it must bring its own leading comma. step(3) has
// level 3, two of the one known material and 3000 gold.
std::string step(int level, std::string_view extra = "") {
    return R"({"level": )" + std::to_string(level) + R"(, "materials": [{"id": "SkillUp_A_lv1", "count": 2}], "gold": )" +
           std::to_string(level * 1000) + std::string(extra) + "}";
}

GuideData guide_with_skills(std::string_view skills) {
    return test::guide_of(R"({"characters": {"1": {"avatar": "a.png", "skills": )" + std::string(skills) + "}}}");
}

class SkillSectionTest : public ::testing::Test {
protected:
    SkillSectionTest() { _clear_image_caches(); }

    QTableWidget* fill(std::string_view skills) {
        // The guide is stored in the fixture so that the character handed to populate stays alive
        // after this call.
        guide_ = guide_with_skills(skills);
        card_.populate(guide_.characters.at(0), MATERIALS);
        return test::table_in(test::layout_widgets(card_));
    }

    test::TempBaseDir base_;
    GuideData guide_;
    _SkillSection card_;
};

QStringList column(QTableWidget& table, int index) {
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row) {
        // A cell without an item reads as "<widget>" whether or not a widget sits there; the tests
        // ask cellWidget for the content.
        texts << (table.item(row, index) != nullptr ? table.item(row, index)->text() : QString("<widget>"));
    }
    return texts;
}

TEST_F(SkillSectionTest, WithoutSkillsTheCardShowsItsTitleAndNoData) {
    test::LocaleScope english("en");
    // A default character has no skills, and the card then shows a text in place of a table.
    card_.populate(CultivationCharacter{}, MATERIALS);
    const QList<QWidget*> widgets = test::layout_widgets(card_);
    EXPECT_EQ(test::label_texts(widgets), (QStringList{"Skill Upgrade / Breakthrough Materials", "No data available"}));
    EXPECT_EQ(test::table_in(widgets), nullptr);
}

TEST_F(SkillSectionTest, TypesComeInTheFixedOrderUnderTitleRows) {
    test::LocaleScope english("en");
    // The types are given in another order than the rows expected below, and "custom" must produce
    // no row at all.
    QTableWidget* table = fill(R"({
        "passive_2": {"levels": [)" + step(1, R"(, "require_breakthrough": 4)") + R"(]},
        "custom": {"levels": [)" + step(1) + R"(]},
        "qte": {"levels": []},
        "melee": {"levels": [)" + step(1) + "," + step(2, R"(, "require_breakthrough": 0)") + "," +
                                   step(3, R"(, "require_breakthrough": 3)") + R"(]}
    })");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columnCount(), 5);
    const QStringList headers{"Skill", "Level", "Req. Ascension", "Materials", "Shell Credits"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(table->horizontalHeaderItem(c)->text(), headers[c]);
    // Seven rows: the melee title with three steps, the QTE title alone because its list is empty,
    // and the passive title with one step.
    EXPECT_EQ(column(*table, 0), (QStringList{"Normal ATK", "", "", "", "QTE", "Passive 2", ""}));
    // A step of level N is shown as going from N to N + 1.
    EXPECT_EQ(column(*table, 1), (QStringList{"", "Lv.1 \u2192 2", "Lv.2 \u2192 3", "Lv.3 \u2192 4", "", "",
                                              "Lv.1 \u2192 2"}));
    // A missing require_breakthrough and one of 0 both give a dash; 3 gives a star and the number.
    EXPECT_EQ(column(*table, 2), (QStringList{"", "\u2014", "\u2014", "\u26053", "", "", "\u26054"}));
    EXPECT_EQ(column(*table, 3),
              (QStringList{"", "<widget>", "<widget>", "<widget>", "", "", "<widget>"}));
    EXPECT_EQ(column(*table, 4), (QStringList{"", "1K", "2K", "3K", "", "", "1K"}));
    EXPECT_EQ(table->item(1, 4)->foreground().color(), _GOLD);
    // The second label of the cell joins the material's name in the current locale with the step's
    // count of 2.
    EXPECT_EQ(test::cell_labels(table->cellWidget(1, 3)).value(1)->text(), "A Primer \u00d72");

    for (int row : {0, 4, 5}) {
        QTableWidgetItem* title = table->item(row, 0);
        EXPECT_EQ(title->foreground().color(), ACCENT) << row;
        EXPECT_TRUE(title->font().bold()) << row;
        EXPECT_EQ(title->font().pointSize(), 9) << row;
        EXPECT_EQ(title->font().family(), QString::fromUtf8(CJK_FAMILY.data(), CJK_FAMILY.size())) << row;
        // Title rows are not merged across the columns; their other cells hold empty texts.
        EXPECT_EQ(table->columnSpan(row, 0), 1) << row;
    }
    QHeaderView* header = table->horizontalHeader();
    for (int c : {0, 1, 2, 4}) EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::ResizeToContents) << c;
    EXPECT_EQ(header->sectionResizeMode(3), QHeaderView::Stretch);
    EXPECT_EQ(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 32);
    EXPECT_EQ(table->height(), test::expected_table_height(*table, 7));
}

TEST_F(SkillSectionTest, RowCountsAndHeights) {
    test::LocaleScope english("en");
    struct Case {
        const char* name;
        std::string skills;
        int rows;
    };
    // Each type adds one title row plus one row per step, so two types of three steps make 2 * (1
    // + 3) = 8. A table with 0 rows is still made when only unlisted types are present.
    const std::string three = step(1) + "," + step(2) + "," + step(3);
    const Case cases[] = {
        {"only other types", R"({"custom": {"levels": [)" + step(1) + "]}}", 0},
        {"two types of three steps", R"({"skill": {"levels": [)" + three + R"(]}, "ultra": {"levels": [)" + three + "]}}",
         8},
        {"an empty step list", R"({"passive_1": {"levels": []}})", 1},
    };
    for (const Case& c : cases) {
        QTableWidget* table = fill(c.skills);
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->rowCount(), c.rows) << c.name;
        EXPECT_EQ(table->height(), test::expected_table_height(*table, c.rows)) << c.name;
    }
}

TEST_F(SkillSectionTest, AStepWithoutMaterialsKeepsItsGoldAndTitlesFollowTheLocale) {
    test::LocaleScope traditional("zh_TW");
    // "ultra" comes first in the text, yet the row for "skill" is expected above it.
    QTableWidget* table = fill(R"({"ultra": {"levels": [{"level": 4, "materials": [], "gold": 999}]},
                                   "skill": {"levels": []}})");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(column(*table, 0), (QStringList{"E 技能", "Q 大招", ""}));
    // Below 1000 the amount is written out, without the K.
    EXPECT_EQ(table->item(2, 4)->text(), "999");
    EXPECT_TRUE(test::cell_labels(table->cellWidget(2, 3)).isEmpty());
    // Once there is a table, the title is the only label left and the no-data text is gone.
    EXPECT_EQ(test::label_texts(test::layout_widgets(card_)), QStringList{"技能升級 / 突破材料"});
}

}  // namespace
}  // namespace vyx::cultivation
