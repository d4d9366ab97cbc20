// The hotkey manager over the real X11 hotkeys, on a private Xvfb server with
// keys typed through XTest.
#include "engine/bridge/hotkey_manager.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bridge_test_helpers.h"
#include "engine/bridge/hotkey_settings.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using Clock = std::chrono::steady_clock;
using Keys = std::vector<unsigned long>;

// The actions do nothing but append to ran_ and threads_, which have no lock. That is sound only
// because they run on the thread that pumps events in tap_and_wait() and tap_and_settle(); the
// first test asserts this.
class X11Hotkeys : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensure_qt_app();
        // A skip in SetUp() also keeps the test body from running, so no test goes on without its
        // X server.
        if (!server_.unavailable().empty()) GTEST_SKIP() << server_.unavailable();
    }

    // The keys are the names of the settings, the same ones that save_hotkey_settings() and
    // settings.json use. The recorded names are shorter labels used only in these tests.
    HotkeyCallbacks callbacks() {
        return {
            {"hotkey_overlay", [this] { record("overlay"); }},
            {"hotkey_main", [this] { record("main"); }},
            {"hotkey_reset", [this] { record("reset"); }},
        };
    }
    void record(const std::string& name) {
        ran_.push_back(name);
        threads_.push_back(std::this_thread::get_id());
    }
    // Types the keys and waits for the count of actions to reach `expected`.
    bool tap_and_wait(const Keys& keys, size_t expected) {
        // `expected` is the total since ran_ was last empty, not the number of new actions. More
        // actions than that also end the wait, so tests that care about extras compare ran_
        // afterwards. The result is false after three seconds without enough actions.
        server_.tap(keys);
        return test::pump_until([&] { return ran_.size() >= expected; }, std::chrono::seconds(3));
    }
    // Types the keys and lets enough time pass for an action that must not come.
    void tap_and_settle(const Keys& keys) {
        server_.tap(keys);
        // The condition is never true, so this pumps events for the full 300 ms and an unwanted
        // action has time to be recorded.
        test::pump_until([] { return false; }, std::chrono::milliseconds(300));
    }
    void write_settings(const std::string& json) { base_.write("settings.json", json); }

    test::TempBaseDir base_;
    test::XvfbServer server_;
    test::ConsoleCapture console_;
    std::vector<std::string> ran_;
    std::vector<std::thread::id> threads_;
};

TEST_F(X11Hotkeys, AltDRunsTheOverlayActionOnTheGuiThread) {
    HotkeyManager manager;
    manager.start(callbacks());
    // With no settings file the default combinations are registered. Comparing the whole console
    // output also shows that no failure line came before the summary.
    EXPECT_EQ(console_.lines(), (std::vector<std::string>{"[HOTKEY] 已註冊: overlay=alt+d, main=alt+e, reset=f6"}));

    const auto pressed = Clock::now();
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 1));
    const auto latency_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
    // The time is only recorded in the test report, not checked, so a slow machine does not fail
    // here as long as the action comes within the wait.
    RecordProperty("alt_d_latency_ms", static_cast<int>(latency_ms));
    EXPECT_EQ(ran_, std::vector<std::string>{"overlay"});
    EXPECT_EQ(threads_, std::vector<std::thread::id>{std::this_thread::get_id()});

    // The bare key and another modifier set are not the hotkey.
    tap_and_settle({XK_d});
    // Control is held in addition to Alt, so a match on "Alt is down" alone would wrongly run the
    // action. The modifier set has to be equal, not just contained.
    tap_and_settle({XK_Control_L, XK_Alt_L, XK_d});
    EXPECT_EQ(ran_.size(), 1u);

    // The expected counts go on from the one action already recorded: F6 makes two, Alt+E makes
    // three.
    ASSERT_TRUE(tap_and_wait({XK_F6}, 2));
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_e}, 3));
    EXPECT_EQ(ran_, (std::vector<std::string>{"overlay", "reset", "main"}));
    manager.stop();
}

// X11 reports the lock keys as modifier bits of a key event, and a grab matches one exact modifier
// state. A grab for Alt alone would therefore miss Alt+D while a lock is on.
TEST_F(X11Hotkeys, WorksWhateverTheStateOfCapsLockAndNumLock) {
    HotkeyManager manager;
    manager.start(callbacks());
    // Each tap toggles one lock. Starting with both off, the three rounds run with Caps Lock only,
    // with both, and with Num Lock only.
    server_.tap({XK_Caps_Lock});
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 1));
    server_.tap({XK_Num_Lock});
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 2));
    server_.tap({XK_Caps_Lock});
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 3));
    server_.tap({XK_Num_Lock});
    EXPECT_EQ(ran_.size(), 3u);
    manager.stop();
}

TEST_F(X11Hotkeys, AfterRestartTheOldCombinationDoesNothingAndTheNewOneWorks) {
    HotkeyManager manager;
    manager.start(callbacks());
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 1));

    save_hotkey_settings({{"hotkey_overlay", "ctrl+shift+o"}, {"hotkey_main", "alt+e"}, {"hotkey_reset", "f6"}});
    manager.restart();
    // The old combination is tried first and given time to settle, so a leftover grab would show
    // as a second action here and not be mistaken for the new combination below.
    tap_and_settle({XK_Alt_L, XK_d});
    EXPECT_EQ(ran_.size(), 1u);
    ASSERT_TRUE(tap_and_wait({XK_Control_L, XK_Shift_L, XK_o}, 2));
    // It is the same action twice, once through the old keys and once through the new ones.
    EXPECT_EQ(ran_, (std::vector<std::string>{"overlay", "overlay"}));
    // The registrations of the new thread did not collide with the old one's.
    for (const auto& line : console_.lines()) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
    manager.stop();
}

// The hotkey dialog suspends the grabs while it records: the combination
// reaches no action then, and works again after resume.
TEST_F(X11Hotkeys, SuspendedGrabsLetTheCombinationThrough) {
    HotkeyManager manager;
    manager.start(callbacks());
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 1));
    manager.suspend();
    tap_and_settle({XK_Alt_L, XK_d});
    // F6 is tried as well because suspending must cover every registered combination, not only the
    // one used before.
    tap_and_settle({XK_F6});
    EXPECT_EQ(ran_.size(), 1u);
    manager.resume();
    // The total of two is one action from before the suspension and one from after it.
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 2));
    for (const auto& line : console_.lines()) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
    manager.stop();
}

TEST_F(X11Hotkeys, KeyStringsReachTheirKeys) {
    // Each text is paired with the keys to type, modifiers first. "alt+!" is typed as Alt+1
    // without Shift: the character only names the key that carries it. XK_Next is X11's name for
    // Page Down, and "control" and "esc" are accepted spellings of the modifier and the key.
    const struct {
        const char* text;
        Keys keys;
    } cases[] = {
        {"ctrl+shift+f12", {XK_Control_L, XK_Shift_L, XK_F12}},
        {"alt+!", {XK_Alt_L, XK_1}},
        {"shift+alt+space", {XK_Shift_L, XK_Alt_L, XK_space}},
        {"control+esc", {XK_Control_L, XK_Escape}},
        {"ctrl+;", {XK_Control_L, XK_semicolon}},
        {"alt+pagedown", {XK_Alt_L, XK_Next}},
        {"ctrl+7", {XK_Control_L, XK_7}},
        {"alt+[", {XK_Alt_L, XK_bracketleft}},
    };
    for (const auto& c : cases) {
        // Emptying the list lets each round wait for a total of one.
        ran_.clear();
        save_hotkey_settings({{"hotkey_overlay", c.text}, {"hotkey_main", ""}, {"hotkey_reset", ""}});
        // A new manager in each round makes start() read the combination that was just saved.
        HotkeyManager manager;
        manager.start(callbacks());
        EXPECT_TRUE(tap_and_wait(c.keys, 1)) << c.text;
        EXPECT_EQ(ran_, std::vector<std::string>{"overlay"}) << c.text;
        manager.stop();
    }
}

// X11 lets only one client hold a grab for a given key and modifier set on a window. The second
// client's request is refused with an error, which the manager has to report and survive.
TEST_F(X11Hotkeys, CombinationHeldByAnotherClientIsAFailedRegistration) {
    Display* other = server_.client();
    const KeyCode e = XKeysymToKeycode(other, XK_e);
    XGrabKey(other, e, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests. Without this sync the manager could get its grab in first, and the
    // other client's would be the one refused.
    XSync(other, False);

    HotkeyManager manager;
    manager.start(callbacks());
    // The ids count up from 45056 in the order overlay, main, reset, so 45057 is the main action.
    // The summary still lists main with its combination although the registration failed.
    EXPECT_EQ(console_.lines(), (std::vector<std::string>{"[HOTKEY] RegisterHotKey failed for id=45057",
                                                          "[HOTKEY] 已註冊: overlay=alt+d, main=alt+e, reset=f6"}));
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 1));
    // These keys go to the other client's grab. The overlay hotkey above still works, so one
    // failed registration does not take the others down.
    tap_and_settle({XK_Alt_L, XK_e});
    EXPECT_EQ(ran_, std::vector<std::string>{"overlay"});
    manager.stop();
    XUngrabKey(other, e, Mod1Mask, DefaultRootWindow(other));
    XSync(other, False);
}

TEST_F(X11Hotkeys, SameCombinationTwiceFailsTheSecondAsTheSystemWould) {
    // The two texts differ in case and spaces but name the same combination. The reset key is left
    // out of the file and gets its default, f6.
    write_settings("{\"hotkey_overlay\": \"alt+d\", \"hotkey_main\": \"ALT + D\"}");
    HotkeyManager manager;
    manager.start(callbacks());
    // The summary repeats the text as it stands in the file, while the registration works with the
    // parsed combination.
    EXPECT_EQ(console_.lines(), (std::vector<std::string>{"[HOTKEY] RegisterHotKey failed for id=45057",
                                                          "[HOTKEY] 已註冊: overlay=alt+d, main=ALT + D, reset=f6"}));
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 1));
    EXPECT_EQ(ran_, std::vector<std::string>{"overlay"});
    manager.stop();
}

TEST_F(X11Hotkeys, StoppedManagerReleasesItsCombinations) {
    {
        HotkeyManager first;
        first.start(callbacks());
        first.stop();
    }
    // A second capture, started after the first manager is gone, holds only the lines of the
    // second one. A grab left behind would show as a failure line before the summary.
    test::ConsoleCapture console;
    HotkeyManager second;
    second.start(callbacks());
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"[HOTKEY] 已註冊: overlay=alt+d, main=alt+e, reset=f6"}));
    ASSERT_TRUE(tap_and_wait({XK_Alt_L, XK_d}, 1));
    second.stop();
}

// Three actions are the first press and two repeats, which fits well within the three seconds
// after the server's delay.
TEST_F(X11Hotkeys, HoldingTheCombinationRepeatsTheAction) {
    HotkeyManager manager;
    manager.start(callbacks());
    server_.press(XK_Alt_L);
    server_.press(XK_d);
    // The server's auto-repeat starts after its delay (660 ms by default).
    const bool repeated = test::pump_until([&] { return ran_.size() >= 3; }, std::chrono::seconds(3));
    // The keys are released before the result is checked, so they do not stay down on the server
    // if the repeats did not come.
    server_.release(XK_d);
    server_.release(XK_Alt_L);
    EXPECT_TRUE(repeated) << "actions: " << ran_.size();
    manager.stop();
}

// The stop channel exists before the hotkey thread: a stop asked before its
// loop began, or while it waits, ends it.
TEST_F(X11Hotkeys, SessionStopsWhetherAskedBeforeOrDuringItsLoop) {
    for (bool stop_first : {true, false}) {
        auto session = platform::system_hotkey_platform()->make_session();
        // Here the request comes before the thread even exists. It has to be remembered until
        // run() begins, or the loop would wait for a stop that is already past.
        if (stop_first) session->request_stop();
        std::atomic<bool> opened{false};
        std::atomic<bool> ended{false};
        std::thread thread([&] {
            opened = session->open();
            EXPECT_TRUE(session->grab(kFirstHotkeyId, platform::kHotkeyAlt, 0x44));
            session->run([](int) {});
            session->release_all();
            ended = true;
        });
        if (!stop_first) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The pause gives the thread time to enter its loop. That it has not ended shows run()
            // blocks until asked to stop, and does not return by itself.
            EXPECT_FALSE(ended);
            session->request_stop();
        }
        // A lost stop request would show as a test that hangs here.
        thread.join();
        EXPECT_TRUE(opened) << stop_first;
    }
}

// Without a display every registration fails and the program goes on.
TEST(X11HotkeysWithoutDisplay, EveryRegistrationFailsAndStopStillWorks) {
    test::ensure_qt_app();
    test::TempBaseDir base;
    test::ConsoleCapture console;
    const char* previous = std::getenv("DISPLAY");
    // The text is copied because setenv() may invalidate the pointer that getenv() returned. After
    // that, `previous` is only compared with null.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("DISPLAY", ":65000", 1);
    {
        HotkeyManager manager;
        manager.start({});
        manager.restart();
        manager.stop();
        // A second stop has to be harmless and print nothing; the exact comparison of lines below
        // covers both.
        manager.stop();
    }
    if (previous != nullptr) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
    // One start without a display prints a failure for each of the three ids, then the usual
    // summary.
    const std::vector<std::string> one_round = {"[HOTKEY] RegisterHotKey failed for id=45056",
                                                "[HOTKEY] RegisterHotKey failed for id=45057",
                                                "[HOTKEY] RegisterHotKey failed for id=45058",
                                                "[HOTKEY] 已註冊: overlay=alt+d, main=alt+e, reset=f6"};
    std::vector<std::string> expected = one_round;
    // start() and restart() each print a full round, so the expected output is the same four lines
    // twice, eight in all.
    expected.insert(expected.end(), one_round.begin(), one_round.end());
    EXPECT_EQ(console.lines(), expected);
}

}  // namespace
}  // namespace vyx
