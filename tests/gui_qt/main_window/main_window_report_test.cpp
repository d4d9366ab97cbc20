// The report view: opening saved reports from the drawer, the report's hit
// store for the timeline, selection inside a report, and back to live.
#include "gui_qt/main_window/main_window.h"

#include "engine/base/file_io.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/reports/report_sidebar.h"
#include "main_window_fixture.h"

#include <QCoreApplication>
#include <QListWidget>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using Access = MainWindowAccess;
using test::report_hit;

// Writes report files, opens them in a real window built on a recording core and a test bridge,
// and compares what the header, ranking, detail and timeline then show. An opened report replaces
// the live figures and, if it has characters, moves the selection to the first one in its ranking.
// An empty path leads back to the live view, which is filled from the bridge's hits and the core's
// snapshot. The window is declared last, so it is destroyed before the bridge and the core it was
// built with.
class ReportViewTest : public ::testing::Test {
protected:
    // Hands the path straight to the window, without a drawer row in between. A file that cannot
    // be read leaves the view as it was; an empty path means back to live.
    void open(const std::filesystem::path& path) {
        Access::report_changed(*window, path);
    }
    // Keeps the store's own iteration order, so the comparisons below check the order of the names
    // as well as the names themselves.
    std::vector<std::string> store_names(const HitStore& store) {
        std::vector<std::string> names;
        for (const auto& [name, list] : store) names.push_back(name);
        return names;
    }

    test::CallLog log;
    test::RecordingCore core{log};
    test::Bridged bridged;
    std::unique_ptr<VyxMainWindow> window = std::make_unique<VyxMainWindow>(core, *bridged.bridge);
};

// Zel (1002) hits first but Yunxiao (1001) does more damage.
std::filesystem::path two_character_report() {
    // The "None" hit has both the largest amount, 999, and the latest time, 5.0, so a header that
    // counted it would be visibly off. "old name" and "x" match no expected name: a right name can
    // only come from the id.
    return test::write_report("fields_20250103_000000.json",
                              {report_hit("1002", "old name", 1.0, 100, 4660), report_hit("1001", "x", 2.0, 300, 4661),
                               report_hit("1001", "x", 4.0, 50, 4660), report_hit("None", "x", 5.0, 999, 4660)},
                              1.5, json::Object{{test::YUNXIAO, 0.75}, {test::ZEL, 0.25}});
}

TEST_F(ReportViewTest, OpeningAReportShowsItsTopCharacter) {
    // A live hit selects Zel first, so the later change of selection is the report's doing.
    bridged.hit(test::make_hit(test::ZEL, 1.0, 10.0), 1.0);
    ASSERT_EQ(Access::selected(*window), test::ZEL);
    open(two_character_report());
    EXPECT_TRUE(Access::report_mode(*window));

    HeaderBar* header = Access::header(*window);
    // The "None" hit is left out: 100 + 300 + 50 = 450 from three hits, over 4.0 - 1.0 = 3.0
    // seconds. With it the total would be 1449 and the span 4.0.
    EXPECT_EQ(header->hit_count(), 3);
    EXPECT_EQ(header->total_f0(), 450.0);
    EXPECT_EQ(header->dps(), 450.0 / 3.0);
    EXPECT_EQ(header->hps(), 1.5);

    RankPanel* rank = Access::rank(*window);
    // Ranked by total: 999 for "MOB", 300 + 50 = 350 for Yunxiao, 100 for Zel. Here "MOB" does
    // take part, unlike in the header's totals.
    EXPECT_EQ(RankPanelAccess::order(*rank), (std::vector<std::string>{"MOB", test::YUNXIAO, test::ZEL}));
    EXPECT_EQ(RankPanelAccess::duration(*rank), 3.0);
    EXPECT_EQ(RankPanelAccess::hps(*rank), 1.5);
    // "MOB" dealt the most, so it is selected: the report's order decides.
    EXPECT_EQ(Access::selected(*window), "MOB");
    EXPECT_EQ(rank->selected(), "MOB");

    Access::char_selected(*window, test::YUNXIAO);
    DetailPanel* detail = Access::detail(*window);
    EXPECT_EQ(DetailPanelAccess::char_name(*detail), test::YUNXIAO);
    // Yunxiao's two hits carry different handles, 4661 and 4660, and give a row each.
    EXPECT_EQ(DetailPanelAccess::row_count(*detail), 2u);
    EXPECT_EQ(DetailPanelAccess::hps(*detail), 0.75);  // the file's own figure
    // The timeline merges the report's characters; "MOB" stays off it.
    EXPECT_EQ(EcgPanelAccess::pending_size(*Access::ecg(*window)), 3u);
}

TEST_F(ReportViewTest, ReportHitStoreFollowsTheFile) {
    open(two_character_report());
    const HitStore store = Access::report_hit_store(*window);
    // Names come in the order of their first hit in the file, not by damage: Zel at 1.0, Yunxiao
    // at 2.0, "MOB" at 5.0.
    EXPECT_EQ(store_names(store), (std::vector<std::string>{test::ZEL, test::YUNXIAO, "MOB"}));
    EXPECT_EQ(store.find(test::YUNXIAO)->size(), 2u);
    const HitRecord& first = *store.find(test::ZEL)->front();
    EXPECT_EQ(first.char_name, test::ZEL);  // re-resolved from char_id
    EXPECT_EQ(first.elapsed, 1.0);
    EXPECT_EQ(first.f0_int(), json::Integer::from_int64(100));
    EXPECT_EQ(first.ge_handle, 4660);

    // Names missing altogether are listed under "?"; markers are kept.
    json::Value marker = report_hit("1001", "x", 6.0, 0);
    // The marker carries no damage, yet it must stay in the character's list: the count of 2 below
    // is this marker plus the hit at 7.0.
    marker.as_object()->set("_event", "boss_dead");
    open(test::write_report("fields_20250104_000000.json",
                            {report_hit(std::nullopt, std::nullopt, 1.0, 10), marker, report_hit("1001", "x", 7.0, 20)}));
    const HitStore second = Access::report_hit_store(*window);
    EXPECT_EQ(store_names(second), (std::vector<std::string>{"?", test::YUNXIAO}));
    EXPECT_EQ(second.find(test::YUNXIAO)->size(), 2u);
    EXPECT_EQ(second.find(test::YUNXIAO)->front()->event, HitEvent::boss_dead);
    EXPECT_EQ(second.find(test::ZEL), nullptr);  // nothing of the first report is left
    // This report is written without an hps figure, so the 1.5 of the first one must not linger in
    // the header.
    EXPECT_EQ(Access::header(*window)->hps(), 0.0);
}

// A drawer row whose file name is not UTF-8 opens its report: the path
// keeps the name's bytes on its way from the index to the window.
TEST_F(ReportViewTest, DrawerRowWithANameThatIsNotUtf8Opens) {
    // The literal is split after \xff because a hex escape takes in every hex digit that follows;
    // unsplit, it would swallow the "101". The byte 0xFF never occurs in valid UTF-8.
    const auto path = test::write_report("fields_2025\xff" "101_000000.json",
                                         {report_hit("1001", "x", 1.0, 100), report_hit("1001", "x", 2.0, 200)});
    ReportSidebar* sidebar = Access::sidebar(*window);
    sidebar->refresh_list();
    // The index is built while events are processed, so the loop has to turn the event queue. The
    // deadline makes a build that never ends fail at the assertion below instead of hanging the
    // run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sidebar->_index_building && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(sidebar->_index_building);
    // The row is found by comparing whole paths, so the test does not depend on where the list
    // puts this file. List rows and _listbox_paths share the same index.
    const auto row = std::find(sidebar->_listbox_paths.begin(), sidebar->_listbox_paths.end(), path);
    ASSERT_NE(row, sidebar->_listbox_paths.end());
    // The label shows U+FFFD for the undecodable byte, so it could not be turned back into the
    // file's name; the stored path is what opens the report.
    EXPECT_TRUE(sidebar->list()->item(static_cast<int>(row - sidebar->_listbox_paths.begin()))->text().startsWith(
        QChar(0xFFFD)));
    // Selecting the row is enough to open the report; the test makes no call to the window itself.
    sidebar->list()->setCurrentRow(static_cast<int>(row - sidebar->_listbox_paths.begin()));
    EXPECT_TRUE(Access::report_mode(*window));
    EXPECT_EQ(Access::header(*window)->hit_count(), 2);
}

TEST_F(ReportViewTest, UnreadableFilesChangeNothing) {
    open(two_character_report());
    // Three ways to fail: JSON cut off in the middle, a file that is no JSON, and a path where
    // nothing was written.
    const std::filesystem::path broken = test::fixture_base_dir() / "reports" / "fields_broken.json";
    write_file_atomic(broken, "{\"version\": 4, \"hits\": [");
    const std::filesystem::path text = test::fixture_base_dir() / "reports" / "notes.txt";
    write_file_atomic(text, "not json at all");
    for (const auto& path : {broken, text, test::fixture_base_dir() / "reports" / "missing.json"}) {
        open(path);
        EXPECT_TRUE(Access::report_mode(*window)) << path;
        EXPECT_EQ(Access::header(*window)->hit_count(), 3) << path;
        EXPECT_EQ(Access::selected(*window), "MOB") << path;
    }
    // In the live view too.
    Access::report_changed(*window, std::filesystem::path());
    open(broken);
    EXPECT_FALSE(Access::report_mode(*window));
}

TEST_F(ReportViewTest, ReportWithoutCharactersClearsDetailAndTimeline) {
    bridged.hit(test::make_hit(test::ZEL, 1.0, 10.0), 1.0);
    // The detail panel takes its figures from the core's snapshot, so the snapshot must be filled
    // before the update that shows Zel.
    core.snapshot.char_stats[test::ZEL] = test::char_stats(1, 10.0, {{"4660", {1, 10.0}}});
    bridged.update();
    ASSERT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), test::ZEL);
    // With no hits there is no top character to select: the panels are emptied, but the old
    // selection stays.
    open(test::write_report("fields_20250105_000000.json", {}));
    EXPECT_TRUE(Access::report_mode(*window));
    EXPECT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), "");
    EXPECT_FALSE(EcgPanelAccess::has_pending(*Access::ecg(*window)));
    EXPECT_EQ(Access::selected(*window), test::ZEL);  // kept
    EXPECT_TRUE(Access::report_hit_store(*window).empty());
}

TEST_F(ReportViewTest, BackToLiveWithTheSelectionAbsentLeavesThePanelsEmpty) {
    bridged.hit(test::make_hit(test::ZEL, 1.0, 10.0), 1.0);
    open(two_character_report());
    Access::char_selected(*window, test::YUNXIAO);
    // Cleared here so that the log holds only what the return to live calls, which must be exactly
    // one snapshot.
    log.clear();
    Access::report_changed(*window, std::filesystem::path());
    EXPECT_FALSE(Access::report_mode(*window));
    EXPECT_EQ(log, (test::CallLog{"snapshot"}));
    // Yunxiao exists in the report only. The selection survives the switch, but neither panel may
    // fall back to Zel, who does have a live hit.
    EXPECT_EQ(Access::selected(*window), test::YUNXIAO);
    EXPECT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), "");
    EXPECT_FALSE(EcgPanelAccess::has_pending(*Access::ecg(*window)));
}

TEST_F(ReportViewTest, BackToLiveWithLiveHitsShowsTheSelectedCharacter) {
    bridged.hit(test::make_hit(test::ZEL, 1.0, 10.0), 1.0);
    bridged.hit(test::make_hit(test::ZEL, 3.0, 10.0), 3.0);
    open(two_character_report());
    Access::char_selected(*window, test::ZEL);
    // Set while the report is open; the return to live has to fetch it, as no bridge update
    // follows.
    core.snapshot.char_stats[test::ZEL] = test::char_stats(2, 20.0, {{"4660", {2, 20.0}}});
    Access::report_changed(*window, std::filesystem::path());
    EXPECT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), test::ZEL);
    // The report gave Zel 0.25, so 1.0 shows that the live figure has replaced the file's.
    EXPECT_EQ(DetailPanelAccess::hps(*Access::detail(*window)), 1.0);
    // The two live hits, at 1.0 and 3.0; the report has just one for Zel.
    EXPECT_EQ(EcgPanelAccess::pending_size(*Access::ecg(*window)), 2u);
    EXPECT_EQ(Access::char_hps(*window, test::ZEL), 1.0);
}

}  // namespace
}  // namespace vyx
