/*
 * Covers the window effects at two levels: the numbers prepared for the window manager, and what
 * the calls do to real Qt widgets. The arithmetic tests need no window, since they compare packed
 * colours, attribute writes and style bits with literals. The widget tests expect the title bar
 * and border calls to report false and change no flags, while click-through must really reach the
 * native window and last until it is switched off.
 */
#include "gui_qt/theme/window_effects.h"

#include "gui_qt/theme/theme.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(WindowEffectsArithmetic, ColourReferencesPutBlueHighAndRedLow) {
    EXPECT_EQ(colorref(BG), 0x00292423u);
    EXPECT_EQ(colorref(TEXT_BRIGHT), 0x00DCD4D2u);
    // The layout is 0x00BBGGRR, so red 1, green 2 and blue 3 become 0x00030201, and the alpha of 4
    // is dropped.
    EXPECT_EQ(colorref(QColor(1, 2, 3, 4)), 0x00030201u);

    // The writes are compared by index, so their order is fixed too. The second and third values
    // are the packed BG and TEXT_BRIGHT from above.
    const DarkTitlebarWrites dark = dark_titlebar_writes();
    EXPECT_EQ(dark.writes[0].attribute, 20);
    EXPECT_EQ(dark.writes[0].value, 1u);
    EXPECT_EQ(dark.writes[1].attribute, 35);
    EXPECT_EQ(dark.writes[1].value, 0x00292423u);
    EXPECT_EQ(dark.writes[2].attribute, 36);
    EXPECT_EQ(dark.writes[2].value, 0x00DCD4D2u);

    const BorderRemovalWrites border = border_removal_writes();
    EXPECT_EQ(border.writes[0].attribute, 2);
    EXPECT_EQ(border.writes[0].value, 1u);
    EXPECT_EQ(border.writes[1].attribute, 33);
    EXPECT_EQ(border.writes[1].value, 1u);
}

TEST(WindowEffectsArithmetic, ClickThroughTouchesOnlyItsBit) {
    EXPECT_EQ(_GWL_EXSTYLE, -20);
    EXPECT_EQ(_WS_EX_TRANSPARENT, 0x20u);
    struct Case {
        uint32_t style;
        bool enabled;
        uint32_t expected;
    };
    // Setting ORs in 0x20 and clearing masks it out, so 0x00080008 becomes 0x00080028 and back,
    // and clearing 0xFFFFFFFF leaves 0xFFFFFFDF with the other 31 bits intact.
    const Case cases[] = {
        {0x0, true, 0x20},
        {0x20, true, 0x20},  // twice: still set once
        {0x00080008, true, 0x00080028},
        {0x00080028, false, 0x00080008},
        {0x00080008, false, 0x00080008},
        {0xFFFFFFFF, false, 0xFFFFFFDF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(with_click_through(c.style, c.enabled), c.expected) << std::hex << c.style << " " << c.enabled;
    }
    EXPECT_EQ(with_click_through(with_click_through(0x8, true), true), 0x28u);
}

TEST(WindowEffects, WindowManagerEffectsReportThatNothingWasApplied) {
    QWidget dialog;
    dialog.setWindowFlags(Qt::Dialog);
    // Kept for the comparison at the end: a call that reports false must also have left the flags
    // alone.
    const Qt::WindowFlags before = dialog.windowFlags();
    EXPECT_FALSE(apply_dark_titlebar(&dialog));
    EXPECT_FALSE(apply_dark_titlebar(nullptr));
    // winId() creates the native window if needed, so this handle is a real one, while the next
    // line tries zero.
    EXPECT_FALSE(remove_dwm_border(static_cast<uintptr_t>(dialog.winId())));
    EXPECT_FALSE(remove_dwm_border(0));
    EXPECT_EQ(dialog.windowFlags(), before);
}

TEST(WindowEffects, ClickThroughOnTheNativeWindow) {
    QWidget overlay(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    overlay.resize(120, 80);
    // Showing the widget creates its native window; windowHandle() is null before that.
    overlay.show();
    ASSERT_EQ(overlay.windowHandle() == nullptr, false);
    // The baseline is read from the native window, so the comparisons below also notice a lost or
    // added flag other than click-through.
    const Qt::WindowFlags others = overlay.windowHandle()->flags();

    EXPECT_TRUE(set_click_through(&overlay, true));
    // Repeating the call must succeed and change nothing more.
    EXPECT_TRUE(set_click_through(&overlay, true));
    EXPECT_EQ(overlay.windowHandle()->flags(), others | Qt::WindowTransparentForInput);
    EXPECT_TRUE(overlay.isVisible());

    // Hiding and showing the overlay again keeps it click-through.
    overlay.hide();
    overlay.show();
    EXPECT_TRUE(overlay.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    // The widget keeps its own flags beside those of the native window, and both have to agree.
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::WindowTransparentForInput));

    EXPECT_TRUE(set_click_through(&overlay, false));
    EXPECT_EQ(overlay.windowHandle()->flags(), others);
    // Switching off must survive a hide and show as well, or the overlay would return
    // click-through.
    overlay.hide();
    overlay.show();
    EXPECT_EQ(overlay.windowHandle()->flags(), others);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_FALSE(set_click_through(nullptr, true));
}

TEST(WindowEffects, ClickThroughMakesTheNativeWindowFirst) {
    QWidget overlay(nullptr, Qt::FramelessWindowHint);
    // Constructing a QWidget makes no native window, so the call below has to create one before it
    // can set the flag. The overlay is never shown, and its frameless hint must carry over to the
    // new window.
    ASSERT_EQ(overlay.windowHandle(), nullptr);
    EXPECT_TRUE(set_click_through(&overlay, true));
    ASSERT_NE(overlay.windowHandle(), nullptr);
    EXPECT_TRUE(overlay.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(overlay.windowHandle()->flags().testFlag(Qt::FramelessWindowHint));
}

}  // namespace
}  // namespace vyx
