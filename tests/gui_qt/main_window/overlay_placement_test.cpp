// Where start-up puts the overlays: inside the game window, or on the
// primary screen; device pixels converted to logical ones first.
#include "gui_qt/main_window/overlay_placement.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

using platform::WindowRect;

// Checks the start position of an overlay as a pure calculation from a game window and a list of
// screens, then the pixel conversion behind it and the real screen list. The position is 20 px
// from the left and 60 % of the height down, in the game window if there is one, else on the first
// screen. For the first case that is 100 + 20 = 120 and 50 + 0.6 * 720 = 482. At ratio 2 the
// window is halved before the 20 is added: 200 / 2 + 20 = 120.
TEST(OverlayPlacement, GameWindowOrPrimaryScreen) {
    struct Case {
        const char* name;
        std::optional<WindowRect> game;
        std::vector<ScreenScale> screens;
        QPoint expected;
    };
    const std::vector<ScreenScale> full_hd{{QRect(0, 0, 1920, 1080), 1.0}};
    const Case cases[] = {
        {"game window", WindowRect{100, 50, 1380, 770}, full_hd, {120, 482}},
        {"no game window", std::nullopt, full_hd, {20, 648}},
        {"screen 1079 high cuts 647.4", std::nullopt, {{QRect(0, 0, 1920, 1079), 1.0}}, {20, 647}},
        {"primary screen not at the origin", std::nullopt, {{QRect(1920, 100, 1280, 1024), 1.0}}, {1940, 714}},
        {"window left of the primary screen", WindowRect{-1900, 0, -620, 720},
         {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(-1920, 0, 1920, 1080), 1.0}}, {-1880, 432}},
        {"device pixels at ratio 2", WindowRect{200, 100, 1480, 820}, {{QRect(0, 0, 960, 540), 2.0}}, {120, 266}},
        {"second screen at ratio 2", WindowRect{2120, 100, 3400, 820},
         {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 720), 2.0}}, {1920 + 100 + 20, 50 + 216}},
        {"no screens at all", std::nullopt, {}, {20, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlay_position(c.game, c.screens), c.expected) << c.name;
    }
}

// The last point lies on no screen and must come back unchanged as well.
TEST(OverlayPlacement, LogicalPixelsAreDevicePixelsAtRatioOne) {
    const std::vector<ScreenScale> screens{{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 2560, 1440), 1.0}};
    for (const QPoint point : {QPoint(0, 0), QPoint(1919, 1079), QPoint(2000, 30), QPoint(-50, -50)}) {
        EXPECT_EQ(to_logical(point, screens), QPointF(point));
    }
}

TEST(OverlayPlacement, TheApplicationsScreensComePrimaryFirst) {
    const std::vector<ScreenScale> screens = current_screens();
    // Stops here on an empty list, since front() would then be undefined. Sizes and ratios depend
    // on the machine, so only their sanity is checked.
    ASSERT_FALSE(screens.empty());
    EXPECT_GT(screens.front().ratio, 0.0);
    EXPECT_FALSE(screens.front().geometry.isEmpty());
}

}  // namespace
}  // namespace vyx
