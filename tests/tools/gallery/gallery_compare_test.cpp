/*
 * Makes three gallery entries by name and looks inside the widget each one gives. make_entry finds
 * and builds the entry, and a dynamic_cast then turns the plain QWidget into the type whose
 * accessors the test reads. The two compare entries are checked for the choice in each group's
 * combo box and for totals that agree with the summary bar, the ranking entry for its table rows
 * and detail text.
 */
#include "tools/gallery/gallery.h"

#include "gui_qt/compare/compare_group.h"
#include "gui_qt/compare/compare_summary_bar.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/skill_ranking/skill_ranking_dialog.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <algorithm>

#include <gtest/gtest.h>

namespace vyx::gallery {
namespace {

// Null for a name that is not in the list. A dynamic_cast of null is null too, so a missing entry
// and one of the wrong type both stop at the test's ASSERT_NE.
std::unique_ptr<QWidget> make_entry(const std::string& name) {
    const std::vector<Entry> list = entries();
    const auto entry = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
    if (entry == list.end()) return nullptr;
    return entry->make();
}

TEST(GalleryCompare, TwoFixtureReportsSideBySide) {
    std::unique_ptr<QWidget> widget = make_entry("compare_reports");
    auto* compare = dynamic_cast<CompareWidget*>(widget.get());
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->group_a()->_combo_box()->currentIndex(), 1);
    EXPECT_EQ(compare->group_b()->_combo_box()->currentIndex(), 2);
    EXPECT_GT(compare->group_a()->total_f0(), 0.0);
    EXPECT_GT(compare->group_b()->total_f0(), 0.0);
    EXPECT_NE(compare->group_a()->total_f0(), compare->group_b()->total_f0());
    // EXPECT_EQ compares exactly: the bar must carry the group's very number, not one rounded for
    // display.
    EXPECT_EQ(compare->summary()->dmg_b(), compare->group_b()->total_f0());
}

TEST(GalleryCompare, AReportBesideTheLiveFight) {
    std::unique_ptr<QWidget> widget = make_entry("compare_live");
    auto* compare = dynamic_cast<CompareWidget*>(widget.get());
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->group_a()->_combo_box()->currentIndex(), 1);
    EXPECT_EQ(compare->group_b()->_combo_box()->currentIndex(), 0);
    EXPECT_GT(compare->group_b()->total_f0(), 0.0);
    EXPECT_EQ(compare->summary()->dmg_a(), compare->group_a()->total_f0());
}

TEST(GalleryCompare, TheRankingDialogOverTheShippedData) {
    std::unique_ptr<QWidget> widget = make_entry("skill_ranking");
    auto* dialog = dynamic_cast<SkillRankingDialog*>(widget.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_GE(dialog->table()->rowCount(), 6);
    EXPECT_FALSE(dialog->detail()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace vyx::gallery
