#pragma once
// Where start-up puts both overlays: 20 px right of the game window's left
// edge and 60 % down its height, or the same on the primary screen when the
// game window is not found. The game window comes from the X server in
// device pixels; Qt places windows in logical pixels, so the rectangle is
// converted first (the two are the same at a device pixel ratio of 1).
#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

#include "platform/game_window.h"

namespace vyx {

// The game client's image name, as the lookup matches it.
inline constexpr const char* GAME_WINDOW_IMAGE = "HTGame.exe";

// One screen as Qt reports it: its logical geometry and device pixel ratio.
// Its device-pixel area starts at the same top-left corner.
struct ScreenScale {
    QRect geometry;
    double ratio = 1.0;
};

// The game window's rectangle (frame included) in device pixels, or
// nullopt: no game process, no visible window above 200 x 200, or any
// failure. Blocks while the X server answers; GUI thread at start-up.
std::optional<platform::WindowRect> _find_game_window_rect();

// The screens of the running application, the primary one first.
std::vector<ScreenScale> current_screens();

// A device-pixel point in logical pixels, by the screen whose device area
// holds it (the first screen's mapping when none does; nothing is clamped).
QPointF to_logical(QPoint device, const std::vector<ScreenScale>& screens);

// The overlays' top-left corner: x = left + 20 and y = top + the integer
// part of 60 % of the height, of the game window (converted to logical
// pixels), else of the primary screen's full geometry (screens[0]).
QPoint overlay_position(const std::optional<platform::WindowRect>& game_rect, const std::vector<ScreenScale>& screens);

}  // namespace vyx
