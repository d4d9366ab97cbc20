/*
 * Makes the whole and the broken guide by name and counts their child widgets. The whole one must
 * have three tool buttons, one of them checked, and three tables on show; the broken one must
 * still be made but hold neither buttons nor tables.
 */
#include "tools/gallery/gallery.h"

#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace vyx::gallery {
namespace {

std::unique_ptr<QWidget> make_entry(const std::string& name) {
    const std::vector<Entry> list = entries();
    const auto entry = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
    if (entry == list.end()) return nullptr;
    return entry->make();
}

TEST(GalleryCultivation, TheGuideShowsTheFixtureCharactersThreeTables) {
    std::unique_ptr<QWidget> guide = make_entry("cultivation_guide");
    ASSERT_NE(guide, nullptr);
    const QList<QToolButton*> buttons = guide->findChildren<QToolButton*>();
    EXPECT_EQ(buttons.size(), 3);
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](QToolButton* b) { return b->isChecked(); }), 1);
    int tables = 0;
    // The test does not show the guide, so isVisible would be false for its tables. isVisibleTo
    // asks whether a table would appear once the guide is shown, which leaves hidden tables out of
    // the count.
    for (QTableWidget* table : guide->findChildren<QTableWidget*>()) tables += table->isVisibleTo(guide.get()) ? 1 : 0;
    EXPECT_EQ(tables, 3);
}

TEST(GalleryCultivation, TheBrokenGuideIsEmpty) {
    std::unique_ptr<QWidget> guide = make_entry("cultivation_guide_broken");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->findChildren<QToolButton*>().isEmpty());
    EXPECT_TRUE(guide->findChildren<QTableWidget*>().isEmpty());
}

}  // namespace
}  // namespace vyx::gallery
