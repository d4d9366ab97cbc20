#pragma once
// The three global hotkeys. A hotkey thread of the manager's own holds the
// system registrations and queues the callback of each pressed hotkey; a
// 50 ms QTimer runs the queued callbacks on the GUI thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/hotkeys.h"

class QTimer;

namespace vyx {

using HotkeyCallback = std::function<void()>;
// Settings key ("hotkey_overlay", "hotkey_main", "hotkey_reset") to action.
using HotkeyCallbacks = std::map<std::string, HotkeyCallback, std::less<>>;

// The first hotkey id; each valid hotkey takes the next one.
inline constexpr int kFirstHotkeyId = 0xB000;

class HotkeyManager {
public:
    // Over the system's hotkeys.
    HotkeyManager();
    // Over another platform (tests).
    explicit HotkeyManager(std::shared_ptr<platform::HotkeyPlatform> platform);
    // Stops (timer and thread).
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // GUI thread, with a running Qt event loop. Keeps the callbacks,
    // registers the stored key strings (waiting at most 2 s for the hotkey
    // thread) and starts the 50 ms timer.
    void start(HotkeyCallbacks callbacks);
    // GUI thread. Stops the timer and the hotkey thread; a second call only
    // repeats the harmless thread step.
    void stop();
    // GUI thread. Replaces the hotkey thread with one over the key strings
    // stored now; the timer, the queue and the callbacks stay. While
    // suspended it only stops the thread: resume registers the new strings.
    void restart();
    // GUI thread. Releases every system grab until resume, so that the
    // hotkey dialog receives the combinations it records; the timer, the
    // queue and the callbacks stay. A second call changes nothing.
    void suspend();
    // GUI thread. After suspend, registers the key strings stored now;
    // otherwise (and after stop) nothing.
    void resume();
    bool suspended() const { return _suspended; }

    // The timer's body: runs every queued callback in press order; a callback
    // that throws ends this poll silently and the rest run at the next one.
    // Public so that a test can drive single polls.
    void _poll();

    struct Queue;
    struct ThreadState;

private:
    void _register();
    void _stop_thread();

    std::shared_ptr<platform::HotkeyPlatform> platform_;
    std::shared_ptr<Queue> _queue;
    HotkeyCallbacks _callbacks;
    std::unique_ptr<QTimer> _timer;
    // The current hotkey thread, its session (the stop channel) and its state.
    std::thread _thread;
    std::shared_ptr<platform::HotkeySession> _session;
    std::shared_ptr<ThreadState> _state;
    bool _suspended = false;
};

}  // namespace vyx
