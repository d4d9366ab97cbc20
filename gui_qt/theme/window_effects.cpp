#include "gui_qt/theme/window_effects.h"

#include "gui_qt/theme/theme.h"

#include <QWidget>
#include <QWindow>

namespace vyx {

uint32_t colorref(const QColor& color) {
    return (static_cast<uint32_t>(color.blue()) << 16) | (static_cast<uint32_t>(color.green()) << 8) |
           static_cast<uint32_t>(color.red());
}

uint32_t with_click_through(uint32_t extended_style, bool enabled) {
    return enabled ? (extended_style | _WS_EX_TRANSPARENT) : (extended_style & ~_WS_EX_TRANSPARENT);
}

DarkTitlebarWrites dark_titlebar_writes() {
    return DarkTitlebarWrites{{{DWMWA_USE_IMMERSIVE_DARK_MODE, 1},
                               {DWMWA_CAPTION_COLOR, colorref(BG)},
                               {DWMWA_TEXT_COLOR, colorref(TEXT_BRIGHT)}}};
}

BorderRemovalWrites border_removal_writes() {
    return BorderRemovalWrites{{{DWMWA_NCRENDERING_POLICY, 1}, {DWMWA_WINDOW_CORNER_PREFERENCE, 1}}};
}

bool apply_dark_titlebar(QWidget*) { return false; }

bool remove_dwm_border(uintptr_t) { return false; }

bool set_click_through(QWidget* widget, bool enabled) {
    if (widget == nullptr) return false;
    // winId() makes the native window when there is none yet.
    widget->winId();
    QWindow* window = widget->windowHandle();
    if (window == nullptr) return false;
    // On the native window, not through QWidget::setWindowFlag, which would
    // hide the overlay and make a new native window; the widget's own copy
    // of the flags follows, so a later hide and show keeps the setting.
    window->setFlag(Qt::WindowTransparentForInput, enabled);
    widget->overrideWindowFlags(enabled ? widget->windowFlags() | Qt::WindowTransparentForInput
                                        : widget->windowFlags() & ~Qt::WindowTransparentForInput);
    return true;
}

}  // namespace vyx
