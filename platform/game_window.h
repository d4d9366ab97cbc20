#pragma once
// The game client's window: where the overlays go at start-up. The game's
// process comes from the process list (the image name matched ignoring
// case), its window from the X server: the window manager's client list
// (EWMH), or the root window's children when no window manager runs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vyx::platform {

// Screen rectangle in device pixels, frame included: edges, not a size.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// One top-level window as the X server reports it.
struct TopLevelWindow {
    uint32_t window = 0;
    std::optional<uint32_t> pid;  // _NET_WM_PID; nullopt when the window has none
    bool visible = false;         // mapped and viewable
    WindowRect rect;
};

// A window must be larger than this in both directions (a splash screen or
// a tool window is not the game's window).
inline constexpr int kMinGameWindowSide = 200;

// The pid of the first process (lowest pid) whose image name equals
// image_name ignoring ASCII case; nullopt when none runs.
std::optional<uint32_t> find_process_pid(std::string_view image_name,
                                         const std::filesystem::path& proc_root = "/proc");

// The first window of the list that is visible, belongs to pid and is
// wider and higher than kMinGameWindowSide.
std::optional<WindowRect> pick_game_window(const std::vector<TopLevelWindow>& windows, uint32_t pid);

// The top-level windows of the display named by DISPLAY, topmost first:
// _NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST, else the root window's
// children. Empty when there is no display or anything fails. Blocks for
// one round trip per window; any thread.
std::vector<TopLevelWindow> list_top_level_windows();

// find_process_pid, then pick_game_window over list_top_level_windows.
// nullopt when the process or a suitable window is missing, or on any
// failure; never throws, prints nothing.
std::optional<WindowRect> find_game_window_rect(std::string_view image_name,
                                                const std::filesystem::path& proc_root = "/proc");

}  // namespace vyx::platform
