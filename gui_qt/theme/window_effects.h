#pragma once
// Native window effects: a title bar in the theme's colours, no system
// border or rounded corners on frameless floating windows, and an overlay
// that lets every click through to the game below.
//
// The first two are desktop-window-manager attributes that only Windows
// has; here the window manager owns decorations, so they change nothing
// and say so by returning false. Click-through is Qt's
// Qt::WindowTransparentForInput on the widget's native window. None of the
// three raises or reports an error. GUI thread only.
#include <cstdint>

class QColor;
class QWidget;

namespace vyx {

// Extended window style index and its mouse-transparent bit.
inline constexpr int _GWL_EXSTYLE = -20;
inline constexpr uint32_t _WS_EX_TRANSPARENT = 0x20;

// Desktop window manager attributes and the values written to them.
inline constexpr int DWMWA_NCRENDERING_POLICY = 2;       // 1: disabled
inline constexpr int DWMWA_USE_IMMERSIVE_DARK_MODE = 20;  // 1: dark
inline constexpr int DWMWA_WINDOW_CORNER_PREFERENCE = 33;  // 1: do not round
inline constexpr int DWMWA_CAPTION_COLOR = 35;             // colour reference of BG
inline constexpr int DWMWA_TEXT_COLOR = 36;                // colour reference of TEXT_BRIGHT

// A colour reference: blue in bits 16-23, green in 8-15, red in 0-7.
uint32_t colorref(const QColor& color);
// The extended style with _WS_EX_TRANSPARENT set (enabled) or cleared,
// every other bit as given.
uint32_t with_click_through(uint32_t extended_style, bool enabled);

// One attribute write of the window manager: attribute and 32-bit value.
struct DwmAttributeWrite {
    int attribute = 0;
    uint32_t value = 0;
};
// The writes each operation makes, in order.
struct DarkTitlebarWrites {
    DwmAttributeWrite writes[3];
};
DarkTitlebarWrites dark_titlebar_writes();
struct BorderRemovalWrites {
    DwmAttributeWrite writes[2];
};
BorderRemovalWrites border_removal_writes();

// Call after the window's flags are set (changing them makes a new native
// window without the attributes). Returns whether anything was applied:
// always false here.
bool apply_dark_titlebar(QWidget* widget);
// hwnd: the integer value of the widget's winId. Always false here.
bool remove_dwm_border(uintptr_t hwnd);
// enabled: clicks pass through the widget's native window (made first
// when it has none); false: it catches the mouse again. Returns false only
// for a null widget or one whose native window could not be made.
bool set_click_through(QWidget* widget, bool enabled);

}  // namespace vyx
