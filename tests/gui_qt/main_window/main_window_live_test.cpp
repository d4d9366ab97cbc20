// The live view through the bridge: the hit store and its trim, the fight's
// time span, flashes and the first selection, the status dot, updates from
// one snapshot, character selection, and the freeze while a report is shown.
#include "gui_qt/main_window/main_window.h"

#include "gui_qt/compare/compare_group.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

using Access = MainWindowAccess;
using test::make_hit;

// Hits sent through the bridge fill the window's store and time span but never change the fake
// core's snapshot. A test sets the two sides separately, and the numbers it expects combine them:
// damage and counts from the snapshot, seconds from the hits.
class LiveViewTest : public ::testing::Test {
protected:
    void hit(const std::string& name, double elapsed, double damage = 100.0, HitEvent event = HitEvent::none) {
        bridged.hit(make_hit(name, elapsed, damage, event), elapsed);
    }
    // A character without a list counts as 0, so a test can ask about names that were never hit.
    size_t stored(const std::string& name) {
        const HitList* list = window->hit_store().find(name);
        return list == nullptr ? 0 : list->size();
    }
    // Returns void because ASSERT_TRUE leaves its function with a plain return. A failure ends
    // only this helper, not the test that called it.
    void open_report() {
        const auto path = test::write_report(
            "fields_20250101_000000.json",
            {test::report_hit("1001", "x", 1.0, 500), test::report_hit("1001", "x", 2.0, 500)});
        // Calls the window's handler directly, so no row has to be chosen in the drawer's list.
        Access::report_changed(*window, path);
        ASSERT_TRUE(Access::report_mode(*window));
    }

    test::CallLog log;
    test::RecordingCore core{log};
    test::Bridged bridged;
    // Declared last and so destroyed first, while the core and the bridge it was given still
    // exist.
    std::unique_ptr<VyxMainWindow> window = std::make_unique<VyxMainWindow>(core, *bridged.bridge);
};

// A mob hit is stored, flashes and takes the first selection like any other, but it does not start
// the fight's clock. Without a span both rates are 0.
TEST_F(LiveViewTest, FirstHitIsAMobHit) {
    hit("MOB", 1.5);
    EXPECT_EQ(stored("MOB"), 1u);
    // No events are processed between the hit and this check, so the animation timer cannot have
    // faded the flash yet.
    EXPECT_EQ(RankPanelAccess::flash(*Access::rank(*window), "MOB"), 1.0);
    EXPECT_EQ(Access::selected(*window), "MOB");
    EXPECT_EQ(Access::rank(*window)->selected(), "MOB");
    EXPECT_EQ(Access::first_hit_t(*window), std::nullopt);
    EXPECT_EQ(Access::last_hit_t(*window), std::nullopt);
    core.snapshot.char_stats["MOB"] = test::char_stats(1, 100.0);
    bridged.update();
    EXPECT_EQ(Access::header(*window)->dps(), 0.0);
    EXPECT_EQ(Access::header(*window)->hps(), 0.0);
}

// The records belong to a real character, so it is their event kind alone that keeps them out of
// the span.
TEST_F(LiveViewTest, MarkerRecordsAreStoredButDoNotTime) {
    hit(test::YUNXIAO, 3.0, 0.0, HitEvent::boss_dead);
    hit(test::YUNXIAO, 4.0, 0.0, HitEvent::mob_dead);
    EXPECT_EQ(stored(test::YUNXIAO), 2u);
    EXPECT_EQ(Access::first_hit_t(*window), std::nullopt);
}

// Of the five records only those at 2.0 and 6.0 count. The mob hits at 0.5 and 9.0 and the marker
// at 7.0 lie outside that range and would widen the span if they were taken.
TEST_F(LiveViewTest, CountedHitsMoveTheSpan) {
    hit("MOB", 0.5);
    hit(test::YUNXIAO, 2.0);
    hit("MOB", 9.0);
    hit(test::ZEL, 6.0);
    hit(test::YUNXIAO, 7.0, 0.0, HitEvent::boss_dead);
    EXPECT_EQ(Access::first_hit_t(*window), 2.0);
    EXPECT_EQ(Access::last_hit_t(*window), 6.0);
    // Characters in the order of their first record.
    std::vector<std::string> names;
    for (const auto& [name, list] : window->hit_store()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"MOB", test::YUNXIAO, test::ZEL}));
}

TEST_F(LiveViewTest, HitWithoutNameIsStoredAsQuestionMark) {
    hit("", 1.0);
    EXPECT_EQ(stored("?"), 1u);
    EXPECT_EQ(Access::selected(*window), "?");
}

// The limit applies to each character's list. The 2200th record still fits; the 2201st makes the
// list drop 200 at once, which leaves 2001.
TEST_F(LiveViewTest, ListBeyond2200LosesItsOldest200) {
    for (int i = 0; i < 2200; ++i) hit(test::YUNXIAO, i * 0.01);
    // Sent while the other list is full, to show that neither list counts towards the other's
    // limit.
    hit(test::ZEL, 0.5);
    EXPECT_EQ(stored(test::YUNXIAO), 2200u);
    hit(test::YUNXIAO, 2200 * 0.01);
    EXPECT_EQ(stored(test::YUNXIAO), 2001u);
    const HitList& list = *window->hit_store().find(test::YUNXIAO);
    // Records 0 to 199 are gone, so the oldest left is number 200, at 2.0 seconds.
    EXPECT_DOUBLE_EQ(list.front()->elapsed, 200 * 0.01);
    EXPECT_DOUBLE_EQ(list.back()->elapsed, 2200 * 0.01);
    EXPECT_EQ(stored(test::ZEL), 1u);
    // The span still starts at the first counted hit.
    EXPECT_EQ(Access::first_hit_t(*window), 0.0);
}

TEST_F(LiveViewTest, StoredRecordsAreCopiesOfTheBridgesOwn) {
    HitRecord record = make_hit(test::YUNXIAO, 1.25, 321.0);
    bridged.hit(record, 1.25);
    // Changing the record after the event shows that the window does not hold on to the caller's
    // object, which the event only points at.
    record.char_name = "changed";
    const HitList& list = *window->hit_store().find(test::YUNXIAO);
    EXPECT_EQ(list.front()->char_name, test::YUNXIAO);
    EXPECT_EQ(list.front()->f0_int(), json::Integer::from_int64(321));
}

TEST_F(LiveViewTest, StatusDotIsGreenOnlyWhileMonitoring) {
    // The text has to match as a whole: a trailing space or a missing prefix is not green.
    // "sniff:monitoring" comes twice to show that the dot turns green again after another status.
    const std::pair<std::string, bool> cases[] = {
        {"sniff:monitoring", true},  {"sniff:detecting", false},    {"sniff:monitoring", true},
        {"sniff:waiting", false},    {"sniff:selecting", false},    {"sniff:error:no device", false},
        {"sniff:monitoring ", false}, {"monitoring", false},        {"sniff:stopped", false},
    };
    for (const auto& [text, green] : cases) {
        bridged.status(text);
        EXPECT_EQ(Access::header(*window)->sniffer_active(), green) << text;
    }
    // Report mode does not matter.
    open_report();
    bridged.status("sniff:monitoring");
    EXPECT_TRUE(Access::header(*window)->sniffer_active());
}

// The hits at 10 and 14 give a span of 4 seconds, so 4000 damage is 1000 per second and 8 hits are
// 2 per second. The selected character's own 5 hits give 1.25.
TEST_F(LiveViewTest, UpdateFeedsEverythingFromOneSnapshot) {
    hit(test::YUNXIAO, 10.0);
    hit(test::ZEL, 14.0);
    core.snapshot.hit_count = 8;
    core.snapshot.total_f0 = 4000.0;
    // The smaller total is inserted first, so the expected rank order can come only from sorting
    // by damage.
    core.snapshot.char_stats[test::ZEL] = test::char_stats(3, 1000.0, {{"4660", {3, 1000.0}}});
    core.snapshot.char_stats[test::YUNXIAO] = test::char_stats(5, 3000.0, {{"4660", {4, 2000.0}}, {"4661", {1, 1000.0}}});
    log.clear();
    bridged.update();
    // One call has to serve the header, the ranking and the detail panel; separate snapshots could
    // differ from each other during a fight.
    EXPECT_EQ(log, (test::CallLog{"snapshot"}));

    HeaderBar* header = Access::header(*window);
    EXPECT_EQ(header->hit_count(), 8);
    EXPECT_EQ(header->total_f0(), 4000.0);
    EXPECT_EQ(header->dps(), 1000.0);
    EXPECT_EQ(header->hps(), 2.0);
    RankPanel* rank = Access::rank(*window);
    EXPECT_EQ(RankPanelAccess::order(*rank), (std::vector<std::string>{test::YUNXIAO, test::ZEL}));
    EXPECT_EQ(RankPanelAccess::total(*rank), 4000.0);
    EXPECT_EQ(RankPanelAccess::duration(*rank), 4.0);
    EXPECT_EQ(RankPanelAccess::hps(*rank), 2.0);
    // The first hit selected its character; the detail panel shows it.
    DetailPanel* detail = Access::detail(*window);
    EXPECT_EQ(DetailPanelAccess::char_name(*detail), test::YUNXIAO);
    // One row for each of the two skills, 4660 and 4661.
    EXPECT_EQ(DetailPanelAccess::row_count(*detail), 2u);
    EXPECT_EQ(DetailPanelAccess::hps(*detail), 1.25);
    // The timeline gets the store, "MOB" left out by the panel.
    EXPECT_EQ(EcgPanelAccess::pending_size(*Access::ecg(*window)), 2u);
}

// B is inserted before A, so a tie broken by name would give A first. The sort has to keep equal
// totals in their incoming order.
TEST_F(LiveViewTest, EqualTotalsKeepTheSnapshotOrder) {
    core.snapshot.char_stats["B"] = test::char_stats(1, 500.0);
    core.snapshot.char_stats["A"] = test::char_stats(1, 500.0);
    core.snapshot.char_stats["C"] = test::char_stats(1, 900.0);
    bridged.update();
    EXPECT_EQ(RankPanelAccess::order(*Access::rank(*window)), (std::vector<std::string>{"C", "B", "A"}));
}

// Two counted hits at the same second leave a span of 0. Dividing 200 damage by it would give
// infinity, so every rate has to be 0 instead.
TEST_F(LiveViewTest, OneCountedHitOrEqualTimesGiveZeroRates) {
    hit(test::YUNXIAO, 5.0);
    hit(test::ZEL, 5.0);
    core.snapshot.hit_count = 2;
    core.snapshot.total_f0 = 200.0;
    core.snapshot.char_stats[test::YUNXIAO] = test::char_stats(1, 100.0);
    bridged.update();
    EXPECT_EQ(Access::header(*window)->dps(), 0.0);
    EXPECT_EQ(Access::header(*window)->hps(), 0.0);
    EXPECT_EQ(RankPanelAccess::duration(*Access::rank(*window)), 0.0);
    EXPECT_EQ(DetailPanelAccess::hps(*Access::detail(*window)), 0.0);
    EXPECT_EQ(Access::char_hps(*window, test::YUNXIAO), 0.0);
}

TEST_F(LiveViewTest, SelectedCharacterAbsentFromTheSnapshotKeepsTheDetail) {
    hit(test::YUNXIAO, 1.0);
    hit(test::YUNXIAO, 3.0);
    core.snapshot.char_stats[test::YUNXIAO] = test::char_stats(2, 200.0, {{"4660", {2, 200.0}}});
    bridged.update();
    ASSERT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), test::YUNXIAO);
    core.snapshot.char_stats = {};
    // Takes away what the first update left, so a pending store afterwards proves that the second
    // update still feeds the timeline.
    Access::ecg(*window)->clear();
    bridged.update();
    EXPECT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), test::YUNXIAO);
    EXPECT_EQ(DetailPanelAccess::row_count(*Access::detail(*window)), 1u);
    EXPECT_TRUE(EcgPanelAccess::has_pending(*Access::ecg(*window)));
}

// The first hit selected the other character. No update is sent, so choosing has to fetch the
// statistics itself: 4 hits over the 2 seconds from 1.0 to 3.0 give 2.0.
TEST_F(LiveViewTest, ChoosingACharacterShowsItsLiveSkills) {
    hit(test::YUNXIAO, 1.0);
    hit(test::ZEL, 3.0);
    core.snapshot.char_stats[test::ZEL] = test::char_stats(4, 800.0, {{"4660", {4, 800.0}}});
    Access::char_selected(*window, test::ZEL);
    EXPECT_EQ(Access::selected(*window), test::ZEL);
    EXPECT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), test::ZEL);
    EXPECT_EQ(DetailPanelAccess::hps(*Access::detail(*window)), 2.0);
    EXPECT_EQ(EcgPanelAccess::pending_size(*Access::ecg(*window)), 2u);
}

TEST_F(LiveViewTest, AReportFreezesTheViewButHitsKeepComing) {
    open_report();
    // Taken before the live hits arrive, to compare with what the panels show after them.
    const int64_t report_hits = Access::header(*window)->hit_count();
    const std::vector<std::string> report_order = RankPanelAccess::order(*Access::rank(*window));
    log.clear();
    hit(test::ZEL, 2.0);
    hit(test::ZEL, 5.0);
    core.snapshot.char_stats[test::ZEL] = test::char_stats(2, 99.0);
    core.snapshot.hit_count = 2;
    bridged.update();
    EXPECT_EQ(log, test::CallLog{});  // no snapshot taken
    EXPECT_EQ(stored(test::ZEL), 2u);
    EXPECT_EQ(Access::last_hit_t(*window), 5.0);
    // In the live view this hit would flash its character and, as the first one, select it. With a
    // report open it does neither, yet it is stored and moves the span.
    EXPECT_EQ(RankPanelAccess::flash(*Access::rank(*window), test::ZEL), -1.0);
    EXPECT_NE(Access::selected(*window), test::ZEL);
    EXPECT_EQ(Access::header(*window)->hit_count(), report_hits);
    EXPECT_EQ(RankPanelAccess::order(*Access::rank(*window)), report_order);

    // Back to live: everything collected meanwhile shows.
    Access::report_changed(*window, std::filesystem::path());
    EXPECT_EQ(Access::header(*window)->hit_count(), 2);
    // Two hits over the 3 seconds from 2.0 to 5.0.
    EXPECT_EQ(Access::header(*window)->hps(), 2.0 / 3.0);
    EXPECT_EQ(RankPanelAccess::order(*Access::rank(*window)), (std::vector<std::string>{test::ZEL}));
}

TEST_F(LiveViewTest, CompareWidgetIsFedOnlyInCompareModeAndLiveView) {
    hit(test::YUNXIAO, 1.0);
    Access::toggle_compare(*window);
    CompareWidget* compare = Access::compare(*window);
    ASSERT_NE(compare, nullptr);
    core.snapshot.total_f0 = 77.0;
    bridged.update();
    // Both groups receive the live figures, not just one of them.
    EXPECT_EQ(compare->group_a()->total_f0(), 77.0);
    EXPECT_EQ(compare->group_b()->total_f0(), 77.0);
    open_report();
    core.snapshot.total_f0 = 88.0;
    bridged.update();
    // Still the old value: with a report open, the 88 must not reach the widget even though
    // compare mode is on.
    EXPECT_EQ(compare->group_a()->total_f0(), 77.0);
    // Compare mode has to go off before the return to live, because that return runs an update
    // which would otherwise feed 88 to the groups.
    Access::toggle_compare(*window);
    Access::report_changed(*window, std::filesystem::path());
    EXPECT_EQ(compare->group_a()->total_f0(), 77.0);  // compare mode off
}

}  // namespace
}  // namespace vyx
