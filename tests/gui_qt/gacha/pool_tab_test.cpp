// The pool page in its three modes over fixture statistics; and the
// category bar.
#include "gui_qt/gacha/pool_tab.h"

#include "gacha_fixture.h"
#include "gui_qt/gacha/category_bar.h"
#include "gui_qt/gacha/gacha_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Fills the pool page with hand-built statistics and reads back the pills, item groups, period
// line and pity sections, then drives the category bar by clicks. A block built here goes through
// populate together with a mode name and, where a test needs them, a featured id, pity lists and
// cross-pool totals. The two readers below then turn the widgets into plain values that can be
// compared whole. The same tab is filled twice in two tests, so leftovers of the first fill would
// show. Texts are compared in a fixed locale, which has to be set before the tab or bar is built.
GachaStatsBlock block(int64_t rolls, std::vector<std::pair<std::string, int64_t>> counts) {
    GachaStatsBlock b;
    b.rolls = rolls;
    // The second value is ten times the count, so a test can tell which of the two a row shows:
    // three records give a quantity of 30.
    for (const auto& [id, count] : counts) b.items[id] = ItemTally{count, count * 10};
    // Without items the ticks keep their defaults, and the page then shows no period line.
    if (!counts.empty()) {
        b.first_ticks = gacha::DOTNET_EPOCH_DIFF;
        // Ticks are 100 ns long, so 36000000000 of them are 3600 s: the period runs from 00:00:00
        // to 01:00:00.
        b.last_ticks = gacha::DOTNET_EPOCH_DIFF + 36000000000;
    }
    return b;
}

// Reads the pills in layout order. Layout items without a widget, or with one that is not a label,
// are passed over. Markup is stripped and the non-breaking entity becomes a plain space, so
// expectations hold only the visible words.
std::vector<std::string> pill_texts(_PoolTab& tab) {
    std::vector<std::string> texts;
    QHBoxLayout* layout = tab._bubbles_()->_layout_();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) {
            texts.push_back(QString(label->text()).remove(QRegularExpression("<[^>]*>")).replace("&nbsp;", " ").toStdString());
        }
    }
    return texts;
}

struct GroupView {
    std::string title;
    std::string summary;
    std::vector<std::string> ids;
    friend bool operator==(const GroupView&, const GroupView&) = default;
};

// Keeps title, summary and the order of ids, so one comparison covers both grouping and sorting.
// Names, shares, quantities and colours are left out and need checks of their own.
std::vector<GroupView> groups_of(_PoolTab& tab) {
    std::vector<GroupView> out;
    for (const ItemGroup& group : tab._table_()->_groups_()) {
        GroupView view{group.title, group.summary, {}};
        for (const ItemRow& row : group.rows) view.ids.push_back(row.item_id);
        out.push_back(view);
    }
    return out;
}

TEST(PoolTab, CharacterPage) {
    test::LocaleScope locale("en");
    _PoolTab tab;
    // The counts add up to 13 while rolls is 250: shares are taken from rolls, not from the sum of
    // the items, so 3 records give 3/250 = 1.2%.
    const GachaStatsBlock stats = block(250, {{"Relic_S", 4}, {"Fashion_Plain", 3}, {"1001", 3}, {"1002", 3}});
    PityLists pity;
    pity.char_hits = {{"1001", 81}};
    tab.populate(stats, "char", std::nullopt, &pity);
    EXPECT_EQ(pill_texts(tab), (std::vector<std::string>{"Records 250", "Gifts 0", "Compensation 0", "Total Rolls 250",
                                                         "S-Rank 3", "Fashion 3"}));
    // Equal counts by id: "1001" before "1002" before "Fashion_Plain"; the S item sits under Other.
    EXPECT_EQ(groups_of(tab), (std::vector<GroupView>{
                                  {"S-Rank Characters", "Total 3  \u00b7  Rate 3/250 (1.2%)", {"1001"}},
                                  {"Fashion", "Total 3  \u00b7  Rate 3/250 (1.2%)", {"Fashion_Plain"}},
                                  {"Other", "", {"Relic_S", "1002"}},
                              }));
    const ItemRow& first = tab._table_()->_groups_()[0].rows[0];
    EXPECT_EQ(first.name, "Yunxiao");
    EXPECT_DOUBLE_EQ(first.pct, 1.2);
    EXPECT_EQ(first.qty, 30);
    EXPECT_EQ(tab._table_()->_groups_()[2].rows[0].color, QColor("#ffaa00"));  // rarity S
    EXPECT_EQ(tab._range_()->text().toStdString(),
              "Period: 1970-01-01 00:00:00 ~ 1970-01-01 01:00:00  \u00b7  UTC (matches in-game display)");
    EXPECT_FALSE(tab._pity_char_()->isHidden());
    EXPECT_EQ(tab._pity_char_()->_title(), QStringLiteral("S-Rank Character Distance"));
    EXPECT_TRUE(tab._pity_fashion_()->isHidden());
    EXPECT_TRUE(tab._pity_weapon_()->isHidden());

    // A refill replaces everything; no items: no groups, the no-data state.
    tab.populate(block(0, {}), "char");
    EXPECT_TRUE(groups_of(tab).empty());
    EXPECT_TRUE(tab._range_()->text().isEmpty());
    EXPECT_TRUE(tab._pity_char_()->isHidden());
    EXPECT_EQ(tab._table_()->height(), 60);
}

TEST(PoolTab, WeaponPage) {
    test::LocaleScope locale("en");
    _PoolTab tab;
    // Both sources list the same two ids with different numbers, so each expected text reveals its
    // source: S-Rank 2/6 is the page's own count before the cross-pool one, and the group's rate
    // is 6/400 = 1.5%, not 2/80.
    const GachaStatsBlock stats = block(80, {{"fork_Kite", 2}, {"fork_Lance", 5}});
    CrossPoolStats cross;
    cross.rolls = 400;
    cross.items["fork_Kite"] = 6;
    cross.items["fork_Lance"] = 20;
    PityLists pity;
    pity.weapon_hits = {{"fork_Kite", 30}, {"fork_Kite", 50}};
    // The featured id comes in upper case while the item is fork_Kite; the Featured pill must
    // still find it.
    tab.populate(stats, "weapon", std::string("FORK_KITE"), &pity, &cross);
    EXPECT_EQ(pill_texts(tab), (std::vector<std::string>{"Total Pulls 80/400", "S-Rank 2/6", "Featured 2"}));
    EXPECT_EQ(groups_of(tab), (std::vector<GroupView>{
                                  {"S-Rank Weapons", "Total 2  \u00b7  Rate 6/400 (1.5%)", {"fork_Kite"}},
                                  {"Other", "", {"fork_Lance"}},
                              }));
    // 5 of the page's 80 rolls is 6.25%; the cross-pool figures would give 20/400 = 5%.
    EXPECT_DOUBLE_EQ(tab._table_()->_groups_()[1].rows[0].pct, 6.25);  // shares over the page's own rolls
    EXPECT_FALSE(tab._pity_weapon_()->isHidden());
    EXPECT_TRUE(tab._pity_char_()->isHidden());
}

TEST(PoolTab, AllPage) {
    test::LocaleScope locale("en");
    _PoolTab tab;
    // An empty block in this mode still yields one group, with no title and no rows, unlike the
    // character page, which yields none.
    tab.populate(GachaStatsBlock{}, "all");
    EXPECT_EQ(pill_texts(tab), (std::vector<std::string>{"Total Rolls 0", "Gifts 0", "Compensation 0", "Records 0",
                                                         "S-Rank 0"}));
    EXPECT_EQ(groups_of(tab), (std::vector<GroupView>{{"", "", {}}}));
    EXPECT_TRUE(tab._range_()->text().isEmpty());
    // Items with zero rolls: a share would divide by zero, so the rows carry -1.0 in its place.
    GachaStatsBlock stats = block(0, {{"1001", 2}, {"Fashion_Star", 1}});
    stats.gifts = 3;
    stats.kind = "monopoly";
    // A mode name other than the three pages' own gives the single-group layout as well. The last
    // pill counts the two records of 1001 and leaves the fashion item out.
    tab.populate(stats, "anything");
    EXPECT_EQ(pill_texts(tab).back(), "S-Rank 2");
    ASSERT_EQ(tab._table_()->_groups_().size(), 1u);
    for (const ItemRow& row : tab._table_()->_groups_()[0].rows) EXPECT_EQ(row.pct, -1.0);
}

TEST(CategoryBar, SelectionStyleAndLabels) {
    test::LocaleScope locale("en");
    _CategoryBar bar;
    QSignalSpy spy(&bar, &_CategoryBar::changed);
    // Held by reference across the clicks and the relabelling, so the later checks read the bar's
    // current buttons.
    const auto& buttons = bar._buttons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(bar.current(), 0);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[1]->isChecked());
    EXPECT_TRUE(buttons[0]->styleSheet().contains("color: #fcbe5c"));
    buttons[0]->click();  // the selected one: stays checked, nothing emitted
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(spy.count(), 0);
    // Choosing another button must do three things together: move the index, emit once with the
    // new index, and take check mark and highlight from the old button.
    buttons[2]->click();
    EXPECT_EQ(bar.current(), 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_TRUE(buttons[0]->styleSheet().contains("color: #8c8e96"));
    EXPECT_TRUE(buttons[2]->styleSheet().contains("2px solid #fcbe5c"));
    EXPECT_TRUE(buttons[2]->styleSheet().contains("font-weight: bold"));
    EXPECT_EQ(buttons[1]->text(), "Character");
    {
        test::LocaleScope zh("zh_TW");
        // The bar is relabelled by this explicit call after the locale changes; the selection must
        // survive it.
        bar.refresh_labels();
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("全部"));
    }
    EXPECT_EQ(bar.current(), 2);
}

}  // namespace
}  // namespace vyx
