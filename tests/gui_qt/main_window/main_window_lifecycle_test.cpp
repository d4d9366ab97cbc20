// The fight lifecycle against a recording core: each session transition in
// the live and in the report view, with the core's calls in order and the
// views cleared; a failing save; the reset button; and the real core's
// reset of an empty fight.
#include "gui_qt/main_window/main_window.h"

#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/reports/report_sidebar.h"
#include "gui_qt/theme/theme.h"
#include "main_window_fixture.h"
#include "support/test_support.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using Access = MainWindowAccess;
using test::make_hit;

// The view the window shows when the transition arrives.
enum class View { live, report };

// One transition and the log it must leave. An empty expected log marks an action the window must
// ignore, and the test then checks that the fight is still there.
struct TransitionCase {
    const char* name;
    SessionAction action;
    json::Object meta;
    View view;
    test::CallLog expected;  // the core's calls, then the drawer's signal
};

// GoogleTest prints the parameter with this when a case fails; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& out, const TransitionCase& c) { return out << c.name; }

const json::Object ABYSS_META{{"mode", "abyss"}, {"stage", 3}};

// What a reset logs: the save (when any), the core's reset, the back-to-live
// update's snapshot, then the drawer's "back to live" signal.
const test::CallLog RESET_TAIL{"reset", "snapshot", "report_changed:"};

// Puts the save ahead of the reset, since a core that was reset first would have no fight left to
// save. For "save:abyss" the result is save:abyss, reset, snapshot, report_changed:.
test::CallLog with_save(const std::string& save) {
    test::CallLog log{save};
    log.insert(log.end(), RESET_TAIL.begin(), RESET_TAIL.end());
    return log;
}

// Starts each case from a window that holds a fight and has filled panels, so that every cleared
// value checked later had something to lose.
class TransitionTest : public ::testing::TestWithParam<TransitionCase> {
protected:
    void SetUp() override {
        // The drawer's signal goes into the same log as the core's calls, so its place among them
        // is checked too. An empty path, the return to live, logs as "report_changed:" with
        // nothing after the colon.
        QObject::connect(Access::sidebar(*window), &ReportSidebar::report_changed, window.get(),
                         [this](const std::filesystem::path& path) { log.push_back("report_changed:" + path.string()); });
        bridged.hit(make_hit(test::YUNXIAO, 1.0, 400.0), 1.0);
        bridged.hit(make_hit(test::YUNXIAO, 3.0, 600.0), 3.0);
        // The mob's hit adds a list to the store but is not part of the snapshot's two hits.
        bridged.hit(make_hit("MOB", 3.5, 10.0), 3.5);
        core.snapshot.hit_count = 2;
        core.snapshot.total_f0 = 1000.0;
        core.snapshot.char_stats[test::YUNXIAO] = test::char_stats(2, 1000.0, {{"4660", {2, 1000.0}}});
        bridged.update();
        if (GetParam().view == View::report) {
            const auto path = test::write_report("fields_20250102_000000.json",
                                                 {test::report_hit("1002", "x", 1.0, 50), test::report_hit("1002", "x", 9.0, 50)});
            Access::report_changed(*window, path);
            ASSERT_TRUE(Access::report_mode(*window));
            // The list has to be read again before row 0 exists for the new file. Choosing the row
            // gives the later check for row -1 something to undo, and the second assertion makes
            // sure that the choice did not leave report mode.
            Access::sidebar(*window)->refresh_list();
            Access::sidebar(*window)->list()->setCurrentRow(0);
            ASSERT_TRUE(Access::report_mode(*window));
        }
        // The panels are filled by now. An empty snapshot makes the fake answer the update after
        // the reset as a core without a fight would, and the cleared log leaves only the calls of
        // the transition itself.
        core.snapshot = {};
        log.clear();
    }

    // Order matters: the core keeps a reference to the log, and the window, built on the core and
    // the bridge, comes last so that it is destroyed first.
    test::CallLog log;
    test::RecordingCore core{log};
    test::Bridged bridged;
    std::unique_ptr<VyxMainWindow> window = std::make_unique<VyxMainWindow>(core, *bridged.bridge);
};

TEST_P(TransitionTest, CallsInOrderAndViewsCleared) {
    const TransitionCase& c = GetParam();
    // Compared again after the reset, which has to empty the same store object and not put another
    // in its place.
    const HitStore* store = &window->hit_store();
    // Read after SetUp, so the refresh made there is not counted and the transition must add
    // exactly one.
    const int refreshes = Access::sidebar(*window)->refresh_count();
    const bool ignored = c.expected.empty();
    bridged.session(c.action, c.meta);
    EXPECT_EQ(log, c.expected);
    if (ignored) {
        EXPECT_EQ(Access::report_mode(*window), c.view == View::report);
        EXPECT_FALSE(window->hit_store().empty());
        EXPECT_EQ(core.resets, 0);
        return;
    }
    EXPECT_EQ(&window->hit_store(), store);
    EXPECT_TRUE(window->hit_store().empty());
    EXPECT_EQ(Access::selected(*window), std::nullopt);
    EXPECT_EQ(Access::first_hit_t(*window), std::nullopt);
    EXPECT_EQ(Access::last_hit_t(*window), std::nullopt);
    EXPECT_FALSE(Access::report_mode(*window));
    HeaderBar* header = Access::header(*window);
    EXPECT_EQ(header->hit_count(), 0);
    EXPECT_EQ(header->total_f0(), 0.0);
    EXPECT_EQ(header->dps(), 0.0);
    EXPECT_EQ(header->hps(), 0.0);
    EXPECT_TRUE(RankPanelAccess::order(*Access::rank(*window)).empty());
    EXPECT_EQ(Access::rank(*window)->selected(), std::nullopt);
    EXPECT_EQ(DetailPanelAccess::char_name(*Access::detail(*window)), "");
    EXPECT_FALSE(EcgPanelAccess::has_pending(*Access::ecg(*window)));
    EXPECT_EQ(Access::sidebar(*window)->refresh_count(), refreshes + 1);
    EXPECT_EQ(Access::sidebar(*window)->list()->currentRow(), -1);

    // The next fight counts from nothing.
    bridged.hit(make_hit(test::ZEL, 20.0, 5.0), 20.0);
    // A start left over from the old fight would still be 1.0 and would stretch the new span by 19
    // seconds.
    EXPECT_EQ(Access::first_hit_t(*window), 20.0);
    EXPECT_EQ(Access::selected(*window), test::ZEL);
}

// Both views expect the same log for an action, and only start goes without a save. The values 0
// and 42 stand for actions the window does not handle. The names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, TransitionTest,
    ::testing::Values(
        TransitionCase{"start_live", SessionAction::start, ABYSS_META, View::live, RESET_TAIL},
        TransitionCase{"start_report", SessionAction::start, ABYSS_META, View::report, RESET_TAIL},
        TransitionCase{"save_and_end_live", SessionAction::save_and_end, ABYSS_META, View::live, with_save("save:abyss")},
        TransitionCase{"save_and_end_report", SessionAction::save_and_end, ABYSS_META, View::report,
                       with_save("save:abyss")},
        TransitionCase{"save_and_end_without_meta", SessionAction::save_and_end, {}, View::live,
                       with_save("save:current")},
        TransitionCase{"save_and_new_live", SessionAction::save_and_new, ABYSS_META, View::live,
                       with_save("save:abyss")},
        TransitionCase{"save_and_new_report", SessionAction::save_and_new, ABYSS_META, View::report,
                       with_save("save:abyss")},
        TransitionCase{"unknown_action_live", static_cast<SessionAction>(0), ABYSS_META, View::live, {}},
        TransitionCase{"unknown_action_report", static_cast<SessionAction>(42), ABYSS_META, View::report, {}}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.name); });

// Nothing listens to the drawer's signal here, so the log holds the core's calls alone and a full
// reset ends with "snapshot".
class ResetTest : public ::testing::Test {
protected:
    // Leaves the log empty but the snapshot filled. The update after a reset therefore still
    // receives the old figures, which is why these tests check the store for emptiness and not the
    // header.
    void fight() {
        bridged.hit(make_hit(test::YUNXIAO, 1.0, 400.0), 1.0);
        bridged.hit(make_hit(test::YUNXIAO, 3.0, 600.0), 3.0);
        core.snapshot.hit_count = 2;
        core.snapshot.total_f0 = 1000.0;
        core.snapshot.char_stats[test::YUNXIAO] = test::char_stats(2, 1000.0);
        bridged.update();
        log.clear();
    }
    // Checks the core, the store, the selection, the span and the panels, so a reset that ran only
    // in part would show up.
    void expect_fight_kept() {
        EXPECT_EQ(core.resets, 0);
        EXPECT_EQ(window->hit_store().find(test::YUNXIAO)->size(), 2u);
        EXPECT_EQ(Access::selected(*window), test::YUNXIAO);
        EXPECT_EQ(Access::first_hit_t(*window), 1.0);
        EXPECT_EQ(Access::header(*window)->hit_count(), 2);
        EXPECT_EQ(RankPanelAccess::order(*Access::rank(*window)), (std::vector<std::string>{test::YUNXIAO}));
    }

    test::CallLog log;
    test::RecordingCore core{log};
    test::Bridged bridged;
    std::unique_ptr<VyxMainWindow> window = std::make_unique<VyxMainWindow>(core, *bridged.bridge);
};

TEST_F(ResetTest, FailedSaveKeepsTheFight) {
    fight();
    core.fail_with = "No space left on device";
    test::ConsoleCapture console;
    bridged.session(SessionAction::save_and_end, ABYSS_META);
    // The save is the only call: a failed one must stop both the reset and the update that follows
    // it.
    EXPECT_EQ(log, (test::CallLog{"save:abyss"}));
    expect_fight_kept();
    // The core itself prints its failure; the window adds nothing.
    EXPECT_TRUE(console.lines().empty());

    // The next save includes the kept fight, and then the reset runs.
    core.fail_with.clear();
    // The log was not cleared, so it still begins with the failed attempt. This reset comes
    // without session metadata and therefore logs "save:current".
    window->reset();
    EXPECT_EQ(log.front(), "save:abyss");
    EXPECT_EQ(log[1], "save:current");
    EXPECT_EQ(core.resets, 1);
    EXPECT_TRUE(window->hit_store().empty());
}

// The window has to catch the exception itself, print its text in one line and treat it like a
// save that returned an error.
TEST_F(ResetTest, ThrowingSaveIsOneLineAndKeepsTheFight) {
    fight();
    core.throw_on_save = true;
    test::ConsoleCapture console;
    window->reset();
    EXPECT_EQ(log, (test::CallLog{"save:current"}));
    expect_fight_kept();
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"[!] 戰報儲存失敗: disk on fire"}));
    // A session start saves nothing, so it still resets.
    bridged.session(SessionAction::start, ABYSS_META);
    EXPECT_EQ(core.resets, 1);
}

// Goes through the real button, so its connection to the window's reset is covered along with the
// order of the calls.
TEST_F(ResetTest, ResetButtonSavesWithTheCurrentMetadata) {
    fight();
    Access::header(*window)->btn_reset()->click();
    EXPECT_EQ(log, (test::CallLog{"save:current", "reset", "snapshot"}));
    EXPECT_TRUE(window->hit_store().empty());
}

TEST_F(ResetTest, CompareModeAndDrawerSurviveAReset) {
    // Qt reports a child as visible only while its parents are shown, so the drawer check below
    // needs the window shown.
    window->show();
    fight();
    Access::toggle_compare(*window);
    Access::toggle_sidebar(*window);
    window->reset();
    EXPECT_TRUE(Access::compare_mode(*window));
    EXPECT_TRUE(Access::drawer(*window)->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1100, 500));
}

// The real core: a reset without a kept hit writes no report and still
// clears everything.
TEST(ResetWithRealCore, EmptyFightWritesNoReport) {
    test::Bridged bridged;
    VyxMainWindow window(*bridged.core, *bridged.bridge);
    std::error_code ec;
    // Reports left from other tests would make the check below fail. The error code keeps a failed
    // removal from throwing.
    std::filesystem::remove_all(REPORTS_DIR(), ec);
    window.reset();
    // Passes when the directory is missing and also when it exists but is empty.
    EXPECT_FALSE(std::filesystem::exists(REPORTS_DIR()) && !std::filesystem::is_empty(REPORTS_DIR()));
    EXPECT_EQ(MainWindowAccess::header(window)->hit_count(), 0);
    // The core queued its "reset" for the bridge.
    bool saw_reset = false;
    // Draining takes the events out of the queue. Other events may be among them; one "reset" is
    // enough.
    for (const CoreEvent& event : bridged.core->event_queue.drain()) saw_reset = saw_reset || event.type == "reset";
    EXPECT_TRUE(saw_reset);
}

}  // namespace
}  // namespace vyx
