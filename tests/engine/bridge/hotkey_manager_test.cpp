/*
 * Checks the hotkey manager from settings file to callback, with a fake platform in place of the
 * system's hotkeys. A start reads the stored strings, grabs the valid ones in a session on its own
 * thread and prints a summary; a press is queued by that thread and its callback runs later, from
 * _poll() or from the Qt timer. Tests that call _poll() directly process no Qt events in between,
 * so the timer cannot empty the queue first. The record of a session stays readable after its
 * thread has ended, which is how the tests see releases.
 */
#include "engine/bridge/hotkey_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge_test_helpers.h"
#include "engine/bridge/hotkey_settings.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using Grab = test::FakeHotkeyPlatform::Grab;
// The first id handed out, 45056 in the decimal form of the console messages.
constexpr int kOverlayId = 0xB000;

// Gives each test a settings directory, a console capture, a fake platform and the list of
// callbacks that ran. The list needs no lock, since callbacks run on the thread that polls, which
// is the test's own.
class HotkeyManagerFake : public ::testing::Test {
protected:
    void SetUp() override { test::ensure_qt_app(); }

    HotkeyCallbacks recording_callbacks() {
        return {
            {"hotkey_overlay", [this] { ran_.push_back("overlay"); }},
            {"hotkey_main", [this] { ran_.push_back("main"); }},
            {"hotkey_reset", [this] { ran_.push_back("reset"); }},
        };
    }
    // Copies the grabs under the record's mutex. The session must exist, as a null record is not
    // handled.
    std::vector<Grab> grabs(size_t session) const {
        auto record = platform_->session(session);
        std::lock_guard lock(record->mutex);
        return record->grabs;
    }
    void write_hotkeys(const std::string& json) { base_.write("settings.json", json); }

    test::TempBaseDir base_;
    test::ConsoleCapture console_;
    std::shared_ptr<test::FakeHotkeyPlatform> platform_ = std::make_shared<test::FakeHotkeyPlatform>();
    std::vector<std::string> ran_;
};

TEST_F(HotkeyManagerFake, DefaultsTakeConsecutiveIdsAndPrintTheSummary) {
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    ASSERT_EQ(platform_->session_count(), 1u);
    // Each entry is id, modifiers, key code: alt+d is modifier 1 with 0x44, and f6 has no modifier
    // and key 0x75.
    EXPECT_EQ(grabs(0), (std::vector<Grab>{{0xB000, 1, 0x44}, {0xB001, 1, 0x45}, {0xB002, 0, 0x75}}));
    EXPECT_EQ(console_.lines(), (std::vector<std::string>{"[HOTKEY] 已註冊: overlay=alt+d, main=alt+e, reset=f6"}));
    manager.stop();
}

// Ids are given only to hotkeys that are grabbed, without gaps: with the overlay string invalid,
// main moves up to 0xB000 and reset to 0xB001. The summary still shows the stored text, even when
// it cannot be parsed.
TEST_F(HotkeyManagerFake, InvalidOrOffHotkeysTakeNoId) {
    const struct {
        const char* name;
        const char* file;
        std::vector<Grab> grabs;
        const char* summary;
    } cases[] = {
        {"invalid overlay", "{\"hotkey_overlay\": \"win+d\"}", {{0xB000, 1, 0x45}, {0xB001, 0, 0x75}},
         "[HOTKEY] 已註冊: overlay=win+d, main=alt+e, reset=f6"},
        {"main off", "{\"hotkey_main\": \"\"}", {{0xB000, 1, 0x44}, {0xB001, 0, 0x75}},
         "[HOTKEY] 已註冊: overlay=alt+d, main=, reset=f6"},
        {"only reset", "{\"hotkey_overlay\": \"alt\", \"hotkey_main\": \"\", \"hotkey_reset\": \"ctrl+f1\"}",
         {{0xB000, 2, 0x70}}, "[HOTKEY] 已註冊: overlay=alt, main=, reset=ctrl+f1"},
    };
    for (const auto& c : cases) {
        // A platform and console per case keep the session count and the printed lines from adding
        // up over the loop.
        auto platform = std::make_shared<test::FakeHotkeyPlatform>();
        test::ConsoleCapture console;
        write_hotkeys(c.file);
        HotkeyManager manager(platform);
        manager.start(recording_callbacks());
        ASSERT_EQ(platform->session_count(), 1u) << c.name;
        auto record = platform->session(0);
        {
            std::lock_guard lock(record->mutex);
            EXPECT_EQ(record->grabs, c.grabs) << c.name;
        }
        EXPECT_EQ(console.lines(), std::vector<std::string>{c.summary}) << c.name;
        manager.stop();
    }
}

TEST_F(HotkeyManagerFake, AllOffStartsNoThreadAndPrintsNothing) {
    write_hotkeys("{\"hotkey_overlay\": \"\", \"hotkey_main\": \"\", \"hotkey_reset\": \"\"}");
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    EXPECT_EQ(platform_->session_count(), 0u);
    EXPECT_TRUE(console_.lines().empty());
    // Stopping has to work, even twice, when no thread was ever started.
    manager.stop();
    manager.stop();
}

TEST_F(HotkeyManagerFake, RefusedGrabIsReportedAndTheOthersWork) {
    // This is the key of alt+e, the default for main.
    platform_->refused_key_codes = {0x45};
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    // 45057 is 0xB001. A grab the platform refuses uses up its id, unlike an invalid string, so
    // reset stays at 0xB002.
    EXPECT_EQ(console_.lines(), (std::vector<std::string>{"[HOTKEY] RegisterHotKey failed for id=45057",
                                                          "[HOTKEY] 已註冊: overlay=alt+d, main=alt+e, reset=f6"}));
    // The fake delivers any id, grabbed or not, so this checks that the manager runs nothing for a
    // refused one.
    ASSERT_TRUE(platform_->press(0, 0xB001));
    ASSERT_TRUE(platform_->press(0, 0xB002));
    manager._poll();
    EXPECT_EQ(ran_, std::vector<std::string>{"reset"});
    manager.stop();
}

TEST_F(HotkeyManagerFake, NoDisplayReportsEveryRegistrationAsFailed) {
    // With no session open, each of the three ids is reported as failed, and the summary follows
    // all the same.
    platform_->open_succeeds = false;
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    EXPECT_EQ(console_.lines(),
              (std::vector<std::string>{"[HOTKEY] RegisterHotKey failed for id=45056",
                                        "[HOTKEY] RegisterHotKey failed for id=45057",
                                        "[HOTKEY] RegisterHotKey failed for id=45058",
                                        "[HOTKEY] 已註冊: overlay=alt+d, main=alt+e, reset=f6"}));
    manager.stop();
}

TEST_F(HotkeyManagerFake, PressesRunOnTheGuiThreadInPressOrderThroughTheTimer) {
    HotkeyManager manager(platform_);
    const auto gui = std::this_thread::get_id();
    std::vector<std::thread::id> threads;
    HotkeyCallbacks callbacks = recording_callbacks();
    // Replaces the recording callback for main with one that also notes its thread.
    callbacks["hotkey_main"] = [&] {
        ran_.push_back("main");
        threads.push_back(std::this_thread::get_id());
    };
    manager.start(callbacks);
    ASSERT_TRUE(platform_->press(0, 0xB001));
    ASSERT_TRUE(platform_->press(0, 0xB000));
    ASSERT_TRUE(platform_->press(0, 0xB001));
    // No direct _poll() here: only the timer, driven by the event loop, can run the callbacks.
    ASSERT_TRUE(test::pump_until([&] { return ran_.size() == 3; }, std::chrono::seconds(2)));
    EXPECT_EQ(ran_, (std::vector<std::string>{"main", "overlay", "main"}));
    // Two entries, one for each press of main; the overlay callback notes no thread.
    EXPECT_EQ(threads, (std::vector<std::thread::id>{gui, gui}));
    manager.stop();
}

TEST_F(HotkeyManagerFake, FailingCallbackEndsThePollSilentlyAndTheRestRunNext) {
    HotkeyManager manager(platform_);
    HotkeyCallbacks callbacks = recording_callbacks();
    callbacks["hotkey_reset"] = [this] {
        ran_.push_back("reset");
        throw std::runtime_error("window gone");
    };
    manager.start(callbacks);
    // Taken after the start, so the summary is included and any later line would show up as a
    // difference.
    const size_t lines = console_.lines().size();
    ASSERT_TRUE(platform_->press(0, 0xB002));
    ASSERT_TRUE(platform_->press(0, 0xB000));
    ASSERT_TRUE(platform_->press(0, 0xB001));
    // The exception from reset ends this poll but does not leave it. Overlay and main stay queued,
    // and the next poll runs both in press order.
    manager._poll();
    EXPECT_EQ(ran_, std::vector<std::string>{"reset"});
    manager._poll();
    EXPECT_EQ(ran_, (std::vector<std::string>{"reset", "overlay", "main"}));
    EXPECT_EQ(console_.lines().size(), lines);
    manager.stop();
}

TEST_F(HotkeyManagerFake, HotkeyWithoutACallbackIsHeldButDoesNothing) {
    HotkeyManager manager(platform_);
    manager.start({{"hotkey_overlay", [this] { ran_.push_back("overlay"); }}});
    // All three are grabbed although only one has a callback.
    EXPECT_EQ(grabs(0).size(), 3u);
    // The press without a callback comes first, to show that it does not hold up the one behind
    // it.
    ASSERT_TRUE(platform_->press(0, 0xB002));
    ASSERT_TRUE(platform_->press(0, kOverlayId));
    manager._poll();
    EXPECT_EQ(ran_, std::vector<std::string>{"overlay"});
    manager.stop();
}

TEST_F(HotkeyManagerFake, RestartReplacesTheThreadAndKeepsCallbacksAndTimer) {
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    // Saved before the restart, which reads the strings anew.
    save_hotkey_settings({{"hotkey_overlay", "ctrl+shift+o"}, {"hotkey_main", ""}, {"hotkey_reset", "f6"}});
    manager.restart();
    ASSERT_EQ(platform_->session_count(), 2u);
    auto old_session = platform_->session(0);
    {
        std::lock_guard lock(old_session->mutex);
        EXPECT_TRUE(old_session->finished);
        // The old session let go of its grabs exactly once, and its loop is over before restart()
        // returns.
        EXPECT_EQ(old_session->release_count, 1);
    }
    EXPECT_FALSE(platform_->press(0, kOverlayId));
    // Modifiers 6 are ctrl (2) plus shift (4), and 0x4F is the O key. Main is off, so reset takes
    // the second id.
    EXPECT_EQ(grabs(1), (std::vector<Grab>{{0xB000, 6, 0x4F}, {0xB001, 0, 0x75}}));
    ASSERT_TRUE(platform_->press(1, 0xB000));
    // Neither callbacks nor timer were set up again; those of the first start serve the new
    // session.
    ASSERT_TRUE(test::pump_until([&] { return !ran_.empty(); }, std::chrono::seconds(2)));
    EXPECT_EQ(ran_, std::vector<std::string>{"overlay"});
    manager.stop();
}

TEST_F(HotkeyManagerFake, SuspendReleasesTheGrabsUntilResume) {
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    manager.suspend();
    manager.suspend();  // a second call changes nothing
    EXPECT_TRUE(manager.suspended());
    ASSERT_EQ(platform_->session_count(), 1u);
    {
        auto record = platform_->session(0);
        std::lock_guard lock(record->mutex);
        EXPECT_TRUE(record->finished);
        EXPECT_EQ(record->release_count, 1);
    }
    EXPECT_FALSE(platform_->press(0, kOverlayId));
    // Saved while suspended: nothing is grabbed until resume, which takes
    // the new strings.
    save_hotkey_settings({{"hotkey_overlay", "ctrl+shift+o"}, {"hotkey_main", ""}, {"hotkey_reset", ""}});
    // A restart while suspended makes no session, so the count stays at 1.
    manager.restart();
    EXPECT_EQ(platform_->session_count(), 1u);
    manager.resume();
    EXPECT_FALSE(manager.suspended());
    ASSERT_EQ(platform_->session_count(), 2u);
    // Only overlay is left on, and ids begin at 0xB000 again.
    EXPECT_EQ(grabs(1), (std::vector<Grab>{{0xB000, 6, 0x4F}}));
    ASSERT_TRUE(platform_->press(1, kOverlayId));
    ASSERT_TRUE(test::pump_until([&] { return !ran_.empty(); }, std::chrono::seconds(2)));
    EXPECT_EQ(ran_, std::vector<std::string>{"overlay"});
    manager.resume();  // not suspended: nothing
    EXPECT_EQ(platform_->session_count(), 2u);
    // Stopped while suspended (the program ends with the dialog recording):
    // a later resume registers nothing.
    manager.suspend();
    manager.stop();
    // The stop has ended the suspension for good, so the count stays at 2.
    manager.resume();
    EXPECT_EQ(platform_->session_count(), 2u);
}

TEST_F(HotkeyManagerFake, StopTwiceEndsTheThreadOnce) {
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    manager.stop();
    manager.stop();
    ASSERT_EQ(platform_->session_count(), 1u);
    auto record = platform_->session(0);
    std::lock_guard lock(record->mutex);
    EXPECT_TRUE(record->finished);
    // The second stop must not release again.
    EXPECT_EQ(record->release_count, 1);
}

TEST_F(HotkeyManagerFake, StoppedManagerRunsNothingMore) {
    HotkeyManager manager(platform_);
    manager.start(recording_callbacks());
    manager.stop();
    EXPECT_FALSE(platform_->press(0, kOverlayId));
    // The condition never holds, so this processes events for the full 120 ms and gives a timer
    // still running the chance to fire.
    test::pump_until([] { return false; }, std::chrono::milliseconds(120));
    EXPECT_TRUE(ran_.empty());
}

}  // namespace
}  // namespace vyx
