#pragma once
// System-wide hotkeys. One session belongs to one hotkey thread: the thread
// opens it, grabs each combination, waits for presses and releases them all;
// another thread only asks it to stop. On Linux this is X11 (a connection of
// the hotkey thread's own, key grabs on the root window).
#include <functional>
#include <memory>

namespace vyx::platform {

// Modifier bits of a combination.
inline constexpr unsigned kHotkeyAlt = 1;
inline constexpr unsigned kHotkeyCtrl = 2;
inline constexpr unsigned kHotkeyShift = 4;

class HotkeySession {
public:
    virtual ~HotkeySession() = default;

    // Hotkey thread. Connects to the system; false when it cannot (no
    // display), after which every grab fails and run returns at once.
    virtual bool open() = 0;
    // Hotkey thread. Ties modifiers (kHotkey* bits) with a Windows
    // virtual-key code to this session system-wide, whatever the state of
    // Caps Lock and Num Lock. False when the system refuses it (another
    // program holds it, this session already holds it, the key is not on the
    // keyboard) or the session is not open.
    virtual bool grab(int id, unsigned modifiers, unsigned key_code) = 0;
    // Hotkey thread. Calls on_press with the id of each grabbed combination
    // pressed (key repeat included), until request_stop or the connection
    // ends.
    virtual void run(const std::function<void(int id)>& on_press) = 0;
    // Hotkey thread. Releases every grab and the connection.
    virtual void release_all() = 0;

    // Any thread, at any time, more than once: run returns as soon as it
    // sees the request, even when the request came before run started.
    virtual void request_stop() = 0;
};

class HotkeyPlatform {
public:
    virtual ~HotkeyPlatform() = default;
    // Made on the calling thread, with its stop channel ready; never null.
    virtual std::unique_ptr<HotkeySession> make_session() = 0;
};

// The system's hotkeys: X11 through $DISPLAY.
std::shared_ptr<HotkeyPlatform> system_hotkey_platform();

}  // namespace vyx::platform
