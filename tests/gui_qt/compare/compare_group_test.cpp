// The sides of the comparison with their real panels: construction, live
// and report transitions, clicks, refresh and the locale, and the widget's
// summary over both sides.
#include "gui_qt/compare/compare_group.h"

#include "compare_fixture.h"
#include "engine/settings/i18n.h"
#include "gui_qt/compare/compare_summary_bar.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::report_hit;
using test::YUNXIAO;
using test::ZEL;

CharStats stats_of(int64_t hits, double total, const std::string& skill = "4660") {
    CharStats entry;
    entry.hits = hits;
    entry.total_f0 = total;
    entry.skills[skill] = SkillStats{hits, total};
    return entry;
}

class CompareGroupTest : public ::testing::Test {
protected:
    CompareGroupTest() {
        // Two fights: A's report has Yunxiao ahead of Zel, with the file's
        // own hps figures; an empty one; and one that does not parse.
        test::write_report(folder(), "fields_20250103_100000.json",
                           {report_hit("1001", 1.0, 3000), report_hit("1002", 2.0, 1000),
                            report_hit("1001", 5.0, 3000, 4661), json::Object{{"_event", "boss_dead"}}},
                           R"({"mode": "advvision", "boss_key": "AV_Magma", "stage": 3})", 1.25,
                           json::Object{{YUNXIAO, 0.5}, {"澤爾", 0.25}});
        test::write_report(folder(), "fields_20250102_100000.json", {});
        test::write_report(folder(), "fields_20250101_100000.json", {});
        std::filesystem::resize_file(folder() / "fields_20250101_100000.json", 20);  // cut off: no JSON
        live_stats[YUNXIAO] = stats_of(6, 600.0);
        live_stats[ZEL] = stats_of(2, 400.0);
        live_stats["MOB"] = stats_of(2, 50.0);
        live_order = {YUNXIAO, ZEL, "MOB"};
        live_store[YUNXIAO].push_back(std::make_shared<const HitRecord>());
    }
    void TearDown() override { set_locale("zh_TW"); }

    std::filesystem::path folder() const { return std::filesystem::path(dir_.path().toStdString()); }
    std::unique_ptr<_CompareGroup> make_group() {
        return std::make_unique<_CompareGroup>(QStringLiteral("A"), std::vector<std::filesystem::path>{folder()});
    }
    void feed(_CompareGroup& group, double duration = 4.0) {
        group.feed_live(live_stats, live_order, 1000.0, 250.0, duration, live_store);
    }

    QTemporaryDir dir_;
    CharStatsMap live_stats;
    std::vector<std::string> live_order;
    HitStore live_store;
};

TEST_F(CompareGroupTest, StartsLiveWithEmptyPanelsAndTheListedReports) {
    set_locale("en");
    auto group = make_group();
    QComboBox* combo = group->_combo_box();
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("A ● Live"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("2025-01-03 10:00:00  |  Magma Colossus III"));
    EXPECT_FALSE(combo->itemIcon(1).isNull());
    EXPECT_TRUE(combo->itemIcon(2).isNull());
    EXPECT_EQ(group->_paths().size(), 3u);
    EXPECT_EQ(group->total_f0(), 0.0);
    EXPECT_EQ(group->dps(), 0.0);
    EXPECT_TRUE(RankPanelAccess::order(*group->_rank_panel()).empty());
    EXPECT_TRUE(DetailPanelAccess::char_name(*group->_detail_panel()).empty());
    EXPECT_FALSE(group->_data());
}

TEST_F(CompareGroupTest, NoReportFoldersListOnlyTheLiveItem) {
    set_locale("en");
    _CompareGroup group(QStringLiteral("B"), std::vector<std::filesystem::path>{folder() / "none"});
    ASSERT_EQ(group._combo_box()->count(), 1);
    EXPECT_EQ(group._combo_box()->itemText(0), QStringLiteral("B ● Live"));
}

TEST_F(CompareGroupTest, LiveUpdatesFillThePanelsWhileLive) {
    auto group = make_group();
    QSignalSpy changed(group.get(), &_CompareGroup::stats_changed);
    feed(*group);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(group->total_f0(), 1000.0);
    EXPECT_EQ(group->dps(), 250.0);
    EXPECT_EQ(RankPanelAccess::order(*group->_rank_panel()), live_order);
    EXPECT_EQ(RankPanelAccess::hps(*group->_rank_panel()), 10.0 / 4.0);  // MOB's hits count too
    EXPECT_EQ(EcgPanelAccess::pending_size(*group->_ecg_panel()), 1u);
    // Nobody selected: the detail panel stays empty; a click alone changes
    // nothing until the next update.
    EXPECT_TRUE(DetailPanelAccess::char_name(*group->_detail_panel()).empty());
    group->_rank_panel()->set_selected(ZEL);
    group->_on_char_selected(QString::fromStdString(ZEL));
    EXPECT_TRUE(DetailPanelAccess::char_name(*group->_detail_panel()).empty());
    feed(*group);
    EXPECT_EQ(DetailPanelAccess::char_name(*group->_detail_panel()), ZEL);
    EXPECT_EQ(DetailPanelAccess::hps(*group->_detail_panel()), 2.0 / 4.0);
    EXPECT_EQ(changed.count(), 2);

    // A fight without duration: hits per second 0 everywhere.
    feed(*group, 0.0);
    EXPECT_EQ(RankPanelAccess::hps(*group->_rank_panel()), 0.0);
    EXPECT_EQ(DetailPanelAccess::hps(*group->_detail_panel()), 0.0);
    // A selected name missing from the update: the detail panel keeps it.
    live_stats = CharStatsMap();
    live_stats[YUNXIAO] = stats_of(1, 10.0);
    feed(*group);
    EXPECT_EQ(DetailPanelAccess::char_name(*group->_detail_panel()), ZEL);
}

TEST_F(CompareGroupTest, ChoosingAReportShowsItsFirstCharacterAndIgnoresLiveUpdates) {
    auto group = make_group();
    feed(*group);
    QSignalSpy changed(group.get(), &_CompareGroup::stats_changed);
    group->_combo_box()->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(group->_data());
    EXPECT_EQ(group->total_f0(), 7000.0);
    EXPECT_EQ(group->dps(), 7000.0 / 4.0);
    const RankPanel& rank = *group->_rank_panel();
    EXPECT_EQ(RankPanelAccess::order(rank), (std::vector<std::string>{YUNXIAO, ZEL}));
    EXPECT_EQ(RankPanelAccess::hps(rank), 1.25);  // the file's own figure
    EXPECT_EQ(RankPanelAccess::duration(rank), 4.0);
    EXPECT_EQ(rank.selected(), YUNXIAO);
    const DetailPanel& detail = *group->_detail_panel();
    EXPECT_EQ(DetailPanelAccess::char_name(detail), YUNXIAO);
    EXPECT_EQ(DetailPanelAccess::row_count(detail), 2u);
    EXPECT_EQ(DetailPanelAccess::hps(detail), 0.5);  // stored, not counted again
    // Every record goes to the timeline, the marker included.
    const HitStore store = group->_build_hit_store();
    ASSERT_NE(store.find(YUNXIAO), nullptr);
    EXPECT_EQ(store.find(YUNXIAO)->size(), 2u);
    EXPECT_EQ(store.find(ZEL)->size(), 1u);
    EXPECT_EQ(store.find("?")->size(), 1u);
    EXPECT_EQ(EcgPanelAccess::pending_size(*group->_ecg_panel()), 4u);  // the timeline skips the marker itself

    // Live updates are ignored while a report is shown.
    feed(*group);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(group->total_f0(), 7000.0);
    EXPECT_EQ(RankPanelAccess::order(rank), (std::vector<std::string>{YUNXIAO, ZEL}));

    // A click shows that character at once, with the file's hps.
    group->_on_char_selected(QString::fromStdString(ZEL));
    EXPECT_EQ(DetailPanelAccess::char_name(detail), ZEL);
    EXPECT_EQ(DetailPanelAccess::hps(detail), 0.25);
    EXPECT_EQ(changed.count(), 1);
    // A name the report lacks: no skills, hps 0.
    group->_on_char_selected(QStringLiteral("nobody"));
    EXPECT_EQ(DetailPanelAccess::row_count(detail), 0u);
    EXPECT_EQ(DetailPanelAccess::hps(detail), 0.0);

    // Back to live: emptied at once, totals 0, filled by the next update.
    group->_combo_box()->setCurrentIndex(0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(group->_data());
    EXPECT_EQ(group->total_f0(), 0.0);
    EXPECT_TRUE(RankPanelAccess::order(rank).empty());
    EXPECT_FALSE(rank.selected());
    EXPECT_TRUE(DetailPanelAccess::char_name(detail).empty());
    EXPECT_FALSE(EcgPanelAccess::has_pending(*group->_ecg_panel()));
    feed(*group);
    EXPECT_EQ(group->total_f0(), 1000.0);
}

TEST_F(CompareGroupTest, AnEmptyReportClearsThePanelsAndStillSignals) {
    auto group = make_group();
    feed(*group);
    group->_rank_panel()->set_selected(YUNXIAO);
    feed(*group);
    QSignalSpy changed(group.get(), &_CompareGroup::stats_changed);
    group->_combo_box()->setCurrentIndex(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(RankPanelAccess::order(*group->_rank_panel()).empty());
    EXPECT_TRUE(DetailPanelAccess::char_name(*group->_detail_panel()).empty());
    EXPECT_EQ(group->total_f0(), 0.0);
    EXPECT_EQ(EcgPanelAccess::pending_size(*group->_ecg_panel()), 0u);
}

TEST_F(CompareGroupTest, AReportThatDoesNotLoadChangesOnlyTheSelection) {
    auto group = make_group();
    feed(*group);
    QSignalSpy changed(group.get(), &_CompareGroup::stats_changed);
    group->_combo_box()->setCurrentIndex(3);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(group->_combo_box()->currentIndex(), 3);
    EXPECT_EQ(group->total_f0(), 1000.0);  // the last live values stand still
    EXPECT_FALSE(group->_data());
    feed(*group);  // not live any more
    EXPECT_EQ(changed.count(), 0);

    // Over a loaded report, a broken one keeps the report shown.
    group->_combo_box()->setCurrentIndex(1);
    group->_combo_box()->setCurrentIndex(3);
    EXPECT_EQ(group->total_f0(), 7000.0);
    EXPECT_TRUE(group->_data());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CompareGroupTest, RefreshReturnsToLiveWithAFreshList) {
    auto group = make_group();
    group->_combo_box()->setCurrentIndex(1);
    test::write_report(folder(), "fields_20250104_100000.json", {report_hit("1002", 1.0, 10)});
    QSignalSpy changed(group.get(), &_CompareGroup::stats_changed);
    group->refresh();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(group->_combo_box()->currentIndex(), 0);
    EXPECT_EQ(group->_combo_box()->count(), 5);
    EXPECT_EQ(group->_paths().front().filename(), "fields_20250104_100000.json");
    EXPECT_FALSE(group->_data());
    EXPECT_EQ(group->total_f0(), 0.0);
    EXPECT_TRUE(RankPanelAccess::order(*group->_rank_panel()).empty());
}

// The list is rebuilt in the new language and selects the live item; a
// side that showed a report returns to live with it, so list, panels and
// totals agree.
TEST_F(CompareGroupTest, ALocaleChangeRelabelsAndReturnsAReportToLive) {
    set_locale("en");
    auto group = make_group();
    group->_combo_box()->setCurrentIndex(1);
    QSignalSpy changed(group.get(), &_CompareGroup::stats_changed);
    set_locale("zh_TW");
    group->refresh_locale();
    EXPECT_EQ(group->_combo_box()->itemText(0), QStringLiteral("A ● 即時"));
    EXPECT_EQ(group->_combo_box()->itemText(1), QStringLiteral("2025-01-03 10:00:00  |  熔岩巨像 III"));
    EXPECT_EQ(group->_combo_box()->currentIndex(), 0);
    EXPECT_FALSE(group->_data());
    EXPECT_EQ(group->total_f0(), 0.0);
    EXPECT_TRUE(RankPanelAccess::order(*group->_rank_panel()).empty());
    EXPECT_EQ(changed.count(), 1);
    feed(*group);
    EXPECT_EQ(group->total_f0(), 1000.0);

    // A live side keeps its panels.
    group->refresh_locale();
    EXPECT_EQ(changed.count(), 2);  // only the feed above
    EXPECT_EQ(RankPanelAccess::order(*group->_rank_panel()), live_order);
}

class CompareWidgetTest : public CompareGroupTest {
protected:
    CompareWidget widget{std::vector<std::filesystem::path>{folder()}};
    CompareSummaryBar& bar() { return *widget.summary(); }
};

TEST_F(CompareWidgetTest, TheSummaryFollowsBothSides) {
    EXPECT_EQ(bar().dmg_a(), 0.0);  // a new widget shows the empty state
    EXPECT_EQ(bar().dmg_b(), 0.0);
    // Both live: the live fight against itself.
    widget.feed_live(live_stats, live_order, 1000.0, 250.0, 4.0, live_store);
    EXPECT_EQ(bar().dmg_a(), 1000.0);
    EXPECT_EQ(bar().dmg_b(), 1000.0);
    const CompareSummaryTexts same = compare_summary_texts(bar().dmg_a(), bar().dps_a(), bar().dmg_b(), bar().dps_b());
    EXPECT_EQ(same.dmg_pill, "DMG +0 (+0%)");
    EXPECT_EQ(same.dps_pill, "DPS +0/s (+0%)");
    EXPECT_TRUE(same.efficiency_up);

    // A on a report, B live as the baseline.
    widget.group_a()->_combo_box()->setCurrentIndex(1);
    EXPECT_EQ(bar().dmg_a(), 7000.0);
    EXPECT_EQ(bar().dps_a(), 1750.0);
    EXPECT_EQ(bar().dmg_b(), 1000.0);
    EXPECT_EQ(compare_summary_texts(bar().dmg_a(), bar().dps_a(), bar().dmg_b(), bar().dps_b()).dmg_pill,
              "DMG +6000 (+600%)");
    widget.feed_live(live_stats, live_order, 2000.0, 500.0, 4.0, live_store);
    EXPECT_EQ(bar().dmg_a(), 7000.0);
    EXPECT_EQ(bar().dmg_b(), 2000.0);

    // Neither live: live updates change nothing.
    widget.group_b()->_combo_box()->setCurrentIndex(2);
    widget.feed_live(live_stats, live_order, 3000.0, 600.0, 4.0, live_store);
    EXPECT_EQ(bar().dmg_a(), 7000.0);
    EXPECT_EQ(bar().dmg_b(), 0.0);

    // Refresh: both live, both zero, until the next update.
    widget.refresh();
    EXPECT_EQ(widget.group_a()->_combo_box()->currentIndex(), 0);
    EXPECT_EQ(widget.group_b()->_combo_box()->currentIndex(), 0);
    EXPECT_EQ(bar().dmg_a(), 0.0);
    EXPECT_EQ(bar().dmg_b(), 0.0);
}

TEST_F(CompareWidgetTest, RefreshLocaleRepaintsTheBarAndRelabelsBothSides) {
    set_locale("en");
    widget.refresh_locale();
    EXPECT_EQ(widget.group_a()->_combo_box()->itemText(0), QStringLiteral("A ● Live"));
    EXPECT_EQ(widget.group_b()->_combo_box()->itemText(0), QStringLiteral("B ● Live"));
    widget.feed_live(live_stats, live_order, 1000.0, 250.0, 4.0, live_store);
    widget.refresh_locale();  // both live: the numbers stay
    EXPECT_EQ(bar().dmg_a(), 1000.0);
    EXPECT_EQ(bar().dmg_b(), 1000.0);
}

}  // namespace
}  // namespace vyx
