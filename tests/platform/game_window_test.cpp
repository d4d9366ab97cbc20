// The game window lookup: the process by image name from a fixture /proc
// tree, the choice among top-level windows, and the X11 walk on a private
// Xvfb server (no window manager, then a client list as one would set it).
#include "platform/game_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proc_tree_helpers.h"
#include "support/test_support.h"

namespace vyx::platform {

// Lets GoogleTest print a rectangle as (left, top, right, bottom) in failures. It is found through
// the namespace of WindowRect, so it has to stay outside the unnamed namespace below.
inline void PrintTo(const WindowRect& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
}

namespace {

using namespace std::string_literals;

// Sets or clears DISPLAY for the object's life.
class DisplayVariable {
public:
    // A null value removes the variable instead of setting it empty.
    explicit DisplayVariable(const char* value) {
        // The old value is copied into a string first, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* previous = std::getenv("DISPLAY")) previous_ = previous;
        if (value != nullptr) {
            ::setenv("DISPLAY", value, 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    ~DisplayVariable() {
        if (previous_) {
            ::setenv("DISPLAY", previous_->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }

private:
    // Empty when DISPLAY was not set at all, so the destructor removes the variable again instead
    // of leaving an empty one.
    std::optional<std::string> previous_;
};

// Xvfb on a display it picks itself, with DISPLAY pointing at it.
class Xvfb {
public:
    // Each step that fails returns early with ready_ still false, which makes the fixture skip its
    // tests. DISPLAY is set before connecting because xcb_connect(nullptr, ...) reads it, and the
    // code under test finds the same server through it.
    Xvfb() {
        if (server_.display().empty()) return;
        display_.emplace(server_.display().c_str());
        connection_ = xcb_connect(nullptr, nullptr);
        // xcb_connect does not return null on failure but a connection in an error state, which
        // the destructor still has to disconnect.
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        ready_ = true;
    }
    // Closes the connection while the server is still running, then restores DISPLAY. The server
    // itself goes last, because it is the first member declared.
    ~Xvfb() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
        display_.reset();
    }

    bool ready() const { return ready_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const std::string& name) {
        // The 0 asks the server to create the atom if the name is new. This waits for a reply,
        // which the caller must free; without a reply the result is 0, the atom None.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    // The size excludes the border, as X11 defines it. Without a pid no _NET_WM_PID property is
    // written, and an unmapped window still exists on the server but is not visible.
    xcb_window_t window(int x, int y, int width, int height, std::optional<uint32_t> pid, bool mapped,
                        uint16_t border = 0) {
        const xcb_window_t id = xcb_generate_id(connection_);
        const uint32_t override_redirect = 0;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root_, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                          border, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &override_redirect);
        if (pid) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                                1, &*pid);
        }
        if (mapped) xcb_map_window(connection_, id);
        sync();
        return id;
    }

    // Replaces the whole property with 32-bit items. The type is a parameter because client lists
    // hold WINDOW values and frame extents hold CARDINAL ones.
    void cardinals(xcb_window_t window, const std::string& property, xcb_atom_t type,
                   const std::vector<uint32_t>& values) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            static_cast<uint32_t>(values.size()), values.data());
        sync();
    }

    // A round trip: the server handles a connection's requests in order, so once this reply
    // arrives the earlier ones have taken effect. The code under test reads over its own
    // connection and could otherwise miss a window just created.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    test::PrivateXServer server_;
    std::optional<DisplayVariable> display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool ready_ = false;
};

// A visible window with a fixed id of 1, for cases where only the pid and the rectangle decide.
TopLevelWindow shown(uint32_t pid, WindowRect rect) { return {1, pid, true, rect}; }

TEST(PickGameWindowTest, FirstVisibleWindowOfTheProcessLargerThan200) {
    struct Case {
        const char* name;
        std::vector<TopLevelWindow> windows;
        std::optional<WindowRect> expected;
    };
    // 1280 by 720, from 1380 - 100 and 770 - 50.
    const WindowRect main_window{100, 50, 1380, 770};
    const Case cases[] = {
        {"one game window", {shown(7, main_window)}, main_window},
        {"splash ahead of the main window",
         {shown(7, {0, 0, 160, 120}), shown(7, {0, 0, 1920, 1080})},
         WindowRect{0, 0, 1920, 1080}},
        {"windows of other processes skipped", {shown(8, {0, 0, 800, 600}), shown(7, main_window)}, main_window},
        {"a window without a pid is nobody's", {{1, std::nullopt, true, {0, 0, 800, 600}}}, std::nullopt},
        {"only hidden windows", {{1, 7, false, main_window}, {2, 7, false, {0, 0, 800, 600}}}, std::nullopt},
        {"exactly 200 wide is too small", {shown(7, {0, 0, 200, 600})}, std::nullopt},
        {"exactly 200 high is too small", {shown(7, {0, 0, 600, 200})}, std::nullopt},
        {"201 by 201 is enough", {shown(7, {10, 10, 211, 211})}, WindowRect{10, 10, 211, 211}},
        {"left of the primary screen", {shown(7, {-1900, 0, -620, 720})}, WindowRect{-1900, 0, -620, 720}},
        {"no windows", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Every case looks for pid 7. Both sides must exceed 200: {10, 10, 211, 211} measures 201
        // by 201 and passes, while a width or height of exactly 200 does not. Negative coordinates
        // are fine, as -620 - (-1900) is still 1280.
        EXPECT_EQ(pick_game_window(c.windows, 7), c.expected) << c.name;
    }
}

TEST(FindProcessPidTest, ImageNameIgnoringCaseLowestPidFirst) {
    test::ProcTree proc;
    proc.write("12/cmdline", "/usr/bin/bash\0"s);
    // The arguments in cmdline end in NUL bytes, which the s suffix keeps in the string. The name
    // is what follows the last slash or backslash of the first argument, here htgame.EXE, and the
    // option after it must not matter.
    proc.write("345/cmdline", "Z:\\Games\\Game\\htgame.EXE\0-dx12\0"s);
    proc.write("901/cmdline", "C:\\Games\\HTGame.exe\0"s);
    // Processes 345 and 901 both match when case is ignored, and the lower pid wins.
    EXPECT_EQ(find_process_pid("HTGame.exe", proc.root()), 345u);
    EXPECT_EQ(find_process_pid("bash", proc.root()), 12u);
    // The extension is part of the name, so leaving it off finds nothing.
    EXPECT_EQ(find_process_pid("HTGame", proc.root()), std::nullopt);
}

TEST(FindProcessPidTest, GameNotRunning) {
    test::ProcTree proc;
    proc.write("12/cmdline", "/usr/bin/bash\0"s);
    EXPECT_EQ(find_process_pid("HTGame.exe", proc.root()), std::nullopt);
    EXPECT_EQ(find_game_window_rect("HTGame.exe", proc.root()), std::nullopt);
    // A process tree that cannot be opened gives the same empty result as a game that is not
    // running.
    EXPECT_EQ(find_process_pid("HTGame.exe", proc.root() / "missing"), std::nullopt);
}

TEST(TopLevelWindowsTest, NoDisplayGivesNothing) {
    {
        DisplayVariable none(nullptr);
        EXPECT_TRUE(list_top_level_windows().empty());
    }
    {
        // Here DISPLAY is set but no server should answer, so the connection fails; in the block
        // above there is no display to try.
        DisplayVariable absent(":65001");
        EXPECT_TRUE(list_top_level_windows().empty());
    }
}

class XvfbWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no test uses a connection
        // that is not ready.
        if (!x_.ready()) GTEST_SKIP() << "Xvfb could not be started (scripts/deps.sh installs the xvfb package)";
    }

    // The pointer refers into the given vector and is valid only as long as that vector is
    // unchanged.
    static const TopLevelWindow* find(const std::vector<TopLevelWindow>& windows, xcb_window_t id) {
        for (const auto& window : windows) {
            if (window.window == id) return &window;
        }
        return nullptr;
    }

    Xvfb x_;
};

TEST_F(XvfbWindowsTest, WithoutWindowManagerTheRootChildrenTopmostFirst) {
    // New windows go on top of their siblings, so the list below must come out in reverse order of
    // creation, with the unmapped window still in it.
    const xcb_window_t splash = x_.window(10, 20, 160, 120, 4242, true);
    const xcb_window_t game = x_.window(50, 40, 600, 400, 4242, true, 2);
    const xcb_window_t hidden = x_.window(0, 0, 800, 600, 4242, false);
    const xcb_window_t anonymous = x_.window(0, 0, 300, 300, std::nullopt, true);

    const std::vector<TopLevelWindow> windows = list_top_level_windows();
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[0].window, anonymous);
    EXPECT_EQ(windows[1].window, hidden);
    EXPECT_EQ(windows[2].window, game);
    EXPECT_EQ(windows[3].window, splash);

    EXPECT_EQ(windows[0].pid, std::nullopt);
    EXPECT_FALSE(windows[1].visible);
    EXPECT_TRUE(windows[2].visible);
    EXPECT_EQ(windows[2].pid, 4242u);
    // The border belongs to the window.
    EXPECT_EQ(windows[2].rect, (WindowRect{50, 40, 654, 444}));
    EXPECT_EQ(windows[3].rect, (WindowRect{10, 20, 170, 140}));

    // The topmost window has no pid and the next is hidden, so the choice falls on the third.
    EXPECT_EQ(pick_game_window(windows, 4242), (WindowRect{50, 40, 654, 444}));
}

TEST_F(XvfbWindowsTest, ClientListOrderAndFrameExtents) {
    const xcb_window_t game = x_.window(100, 80, 800, 600, 4242, true);
    const xcb_window_t dialog = x_.window(300, 300, 190, 150, 4242, true);
    const xcb_window_t unlisted = x_.window(0, 0, 1000, 1000, 4242, true);
    // Bottom to top: the dialog is the topmost client; the frame of 5 px on
    // three sides and a 30 px title bar makes it 200 x 185, still too small.
    x_.cardinals(x_.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {game, dialog});
    x_.cardinals(dialog, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {5, 5, 30, 5});
    x_.cardinals(game, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {4, 4, 24, 4});

    const std::vector<TopLevelWindow> windows = list_top_level_windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].window, dialog);
    EXPECT_EQ(windows[1].window, game);
    // A child of the root that the client list does not name is left out, even though it is
    // visible and on top.
    EXPECT_EQ(find(windows, unlisted), nullptr);
    // The extents are left, right, top, bottom and widen the client area: 300 - 5 = 295, 300 - 30
    // = 270, 300 + 190 + 5 = 495 and 300 + 150 + 5 = 455.
    EXPECT_EQ(windows[0].rect, (WindowRect{295, 270, 495, 455}));
    EXPECT_EQ(windows[1].rect, (WindowRect{96, 56, 904, 684}));
    EXPECT_EQ(pick_game_window(windows, 4242), (WindowRect{96, 56, 904, 684}));
}

TEST_F(XvfbWindowsTest, PlainClientListWhenNoStackingOrder) {
    const xcb_window_t first = x_.window(0, 0, 400, 300, 7, true);
    const xcb_window_t second = x_.window(0, 0, 400, 300, 7, true);
    // The list is read from its end, so {second, first} gives first, then second. Stacking order
    // would give the opposite, since second was created last, so the result shows that the
    // property was used.
    x_.cardinals(x_.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {second, first});
    const std::vector<TopLevelWindow> windows = list_top_level_windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].window, first);
    EXPECT_EQ(windows[1].window, second);
}

TEST_F(XvfbWindowsTest, WindowsThatNoLongerExistAreLeftOut) {
    const xcb_window_t game = x_.window(0, 0, 400, 300, 7, true);
    // The second id names no window and stands on top of the list. It must be dropped without
    // losing the entry after it.
    x_.cardinals(x_.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {game, 0x7fffff0u});
    const std::vector<TopLevelWindow> windows = list_top_level_windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].window, game);
}

TEST_F(XvfbWindowsTest, GameWindowOfTheGameProcess) {
    test::ProcTree proc;
    proc.write("4242/cmdline", "C:\\Games\\HTGame.exe\0"s);
    proc.write("5000/cmdline", "/usr/bin/xterm\0"s);
    x_.window(0, 0, 900, 700, 5000, true);
    x_.window(100, 50, 1280, 720, 4242, true);
    // Created last and so topmost, but 160 by 120 is too small. The search goes on to the 1280 by
    // 720 window below it, giving 100 + 1280 = 1380 and 50 + 720 = 770.
    x_.window(20, 20, 160, 120, 4242, true);
    EXPECT_EQ(find_game_window_rect("HTGame.exe", proc.root()), (WindowRect{100, 50, 1380, 770}));
    // No process has this name, so there is no result although windows are open.
    EXPECT_EQ(find_game_window_rect("other.exe", proc.root()), std::nullopt);
}

}  // namespace
}  // namespace vyx::platform
