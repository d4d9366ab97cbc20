/*
 * Turns the game window's device-pixel rectangle into the logical point where an overlay goes.
 * overlay_position picks the screen by the window's top-left corner, maps both corners through it
 * and adds the offsets; without a window it uses the first screen in the list. That list must
 * therefore start with the primary screen, as current_screens builds it.
 */
#include "gui_qt/main_window/overlay_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vyx {

namespace {

constexpr int kOverlayInset = 20;
constexpr double kOverlayDepth = 0.6;

// Only the size is multiplied by the ratio: 1920 x 1080 at 1.5 covers 2880 x 1620 device pixels.
// The first match wins, and the result points into the caller's vector.
const ScreenScale* screen_of(QPoint device, const std::vector<ScreenScale>& screens) {
    for (const ScreenScale& screen : screens) {
        const QRectF area(QPointF(screen.geometry.topLeft()), QSizeF(screen.geometry.size()) * screen.ratio);
        if (area.contains(QPointF(device))) return &screen;
    }
    return screens.empty() ? nullptr : &screens.front();
}

// Scales the distance from the screen's origin, not the raw coordinate: with origin (1920, 0) and
// ratio 2, (2120, 100) becomes (2020, 50). Without a screen or a positive ratio the point passes
// unchanged.
QPointF map(QPoint device, const ScreenScale* screen) {
    if (screen == nullptr || screen->ratio <= 0) return QPointF(device);
    const QPointF origin(screen->geometry.topLeft());
    return origin + (QPointF(device) - origin) / screen->ratio;
}

}  // namespace

std::optional<platform::WindowRect> _find_game_window_rect() {
    return platform::find_game_window_rect(GAME_WINDOW_IMAGE);
}

std::vector<ScreenScale> current_screens() {
    std::vector<ScreenScale> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) screens.push_back({primary->geometry(), primary->devicePixelRatio()});
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) screens.push_back({screen->geometry(), screen->devicePixelRatio()});
    }
    return screens;
}

QPointF to_logical(QPoint device, const std::vector<ScreenScale>& screens) {
    return map(device, screen_of(device, screens));
}

QPoint overlay_position(const std::optional<platform::WindowRect>& game_rect, const std::vector<ScreenScale>& screens) {
    double left = 0;
    double top = 0;
    double height = 0;
    if (game_rect) {
        // Both corners through the screen of the top-left one, so the size
        // scales with the position.
        const QPoint top_left(game_rect->left, game_rect->top);
        const ScreenScale* screen = screen_of(top_left, screens);
        const QPointF logical_top_left = map(top_left, screen);
        const QPointF logical_bottom_right = map(QPoint(game_rect->right, game_rect->bottom), screen);
        left = logical_top_left.x();
        top = logical_top_left.y();
        height = logical_bottom_right.y() - logical_top_left.y();
    } else if (!screens.empty()) {
        const QRect& primary = screens.front().geometry;
        left = primary.x();
        top = primary.y();
        height = primary.height();
    }
    // Top 100 and height 1001 give 100 + 600 = 700, the fraction being cut. With neither window
    // nor screen the result is (20, 0).
    return QPoint(static_cast<int>(std::trunc(left)) + kOverlayInset,
                  static_cast<int>(std::trunc(top)) + static_cast<int>(std::trunc(height * kOverlayDepth)));
}

}  // namespace vyx
