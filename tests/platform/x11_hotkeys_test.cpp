/*
 * Checks that a hotkey session without a reachable X display fails softly: open and grab return
 * false, run comes back without a press, and the closing calls can still be made.
 */
#include "platform/hotkeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vyx::platform {
namespace {

// Points DISPLAY at a display that does not exist for the fixture's life.
class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY")) {
            saved_ = display;
            had_ = true;
        }
        ::setenv("DISPLAY", ":65001", 1);
    }
    void TearDown() override {
        if (had_) {
            ::setenv("DISPLAY", saved_.c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    std::string saved_;
    // Tells an unset DISPLAY from an empty one, so that teardown unsets it again.
    bool had_ = false;
};

TEST_F(NoDisplay, SessionFailsEveryGrabAndRunReturnsAtOnce) {
    auto session = system_hotkey_platform()->make_session();
    EXPECT_FALSE(session->open());
    EXPECT_FALSE(session->grab(0xB000, kHotkeyAlt, 0x44));
    int presses = 0;
    // Runs on the test's own thread, so a run that waited for events would hang here.
    session->run([&](int) { ++presses; });
    session->release_all();
    session->request_stop();
    EXPECT_EQ(presses, 0);
}

}  // namespace
}  // namespace vyx::platform
