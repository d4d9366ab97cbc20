#pragma once
// Shared by the bridge tests: the Qt core application the timers need, a
// fake hotkey platform and an Xvfb server with XTest.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hotkeys.h"
#include "support/test_support.h"

typedef struct _XDisplay Display;

namespace vyx::test {

// One QCoreApplication for the whole test program (made on first call).
void ensure_qt_app();
// Processes Qt events until done() or the time limit; true when done.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Records what the hotkey manager asks of the platform and lets a test press
// grabbed combinations.
class FakeHotkeyPlatform : public platform::HotkeyPlatform {
public:
    struct Grab {
        int id = 0;
        unsigned modifiers = 0;
        unsigned key_code = 0;
        friend bool operator==(const Grab&, const Grab&) = default;
    };

    // One session's record, shared with the session object.
    struct Session {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Grab> grabs;  // accepted ones
        std::deque<int> pending;  // pressed, not yet delivered
        int delivered = 0;
        bool stop_requested = false;
        bool running = false;
        bool finished = false;
        int release_count = 0;
    };

    std::unique_ptr<platform::HotkeySession> make_session() override;

    // Knobs, set before start.
    bool open_succeeds = true;
    std::set<unsigned> refused_key_codes;

    size_t session_count() const;
    std::shared_ptr<Session> session(size_t index) const;
    // Presses id on the session and waits until its thread has handled it.
    // False when the session is not running (or the wait timed out).
    bool press(size_t session_index, int id);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Session>> sessions_;
};

// A private X server for one test: Xvfb on a free display (chosen by Xvfb
// itself), no TCP. Sets DISPLAY while it lives. XTest is loaded at run time,
// since only these tests need it.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Empty when the server runs; otherwise why it does not (for GTEST_SKIP).
    const std::string& unavailable() const { return unavailable_; }
    const std::string& display_name() const { return display_name_; }

    // The test's own client connection.
    Display* client() const { return client_; }
    // Presses the keys in order and releases them in reverse (key symbols).
    void tap(const std::vector<unsigned long>& keysyms);
    void press(unsigned long keysym);
    void release(unsigned long keysym);

private:
    PrivateXServer server_{"640x480x24"};
    Display* client_ = nullptr;
    void* xtest_library_ = nullptr;
    int (*fake_key_)(Display*, unsigned int, int, unsigned long) = nullptr;
    std::string display_name_;
    std::string unavailable_;
    std::string previous_display_;
    bool had_display_ = false;
};

}  // namespace vyx::test
