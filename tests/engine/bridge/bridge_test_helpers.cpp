/*
 * Lets tests drive the hotkey manager without a real keyboard, either through a scripted platform
 * or through key events sent to a private X server. On the fake side, test and session share one
 * record under its mutex and condition variable: press() queues an id, run() on the session's
 * thread takes it, calls back and counts it as delivered, and that count wakes press(). On the X
 * side, the constructor stops at the first thing it lacks and says why in unavailable_, which a
 * test has to check before it sends keys.
 */
#include "bridge_test_helpers.h"

#include <QCoreApplication>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace vyx::test {

// Qt keeps references to argc and argv for the life of the application, hence the statics. The
// object is never deleted and serves later tests too.
void ensure_qt_app() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "vyx_test_engine_bridge";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

class FakeSession : public platform::HotkeySession {
public:
    FakeSession(std::shared_ptr<FakeHotkeyPlatform::Session> record, bool open_succeeds, std::set<unsigned> refused)
        : record_(std::move(record)), open_succeeds_(open_succeeds), refused_(std::move(refused)) {}

    bool open() override { return open_succeeds_; }

    bool grab(int id, unsigned modifiers, unsigned key_code) override {
        // A refused key leaves no entry in grabs.
        if (refused_.count(key_code) != 0) return false;
        std::lock_guard lock(record_->mutex);
        record_->grabs.push_back({id, modifiers, key_code});
        return true;
    }

    void run(const std::function<void(int id)>& on_press) override {
        std::unique_lock lock(record_->mutex);
        record_->running = true;
        record_->changed.notify_all();
        for (;;) {
            record_->changed.wait(lock, [&] { return record_->stop_requested || !record_->pending.empty(); });
            // Stop goes before queued presses; ids still pending are then never delivered.
            if (record_->stop_requested) break;
            const int id = record_->pending.front();
            record_->pending.pop_front();
            // The mutex is not recursive and is released for the callback, so that on_press or
            // another thread can use the record meanwhile.
            lock.unlock();
            on_press(id);
            lock.lock();
            // Counted only after on_press has returned, so a successful press() means the handler
            // is through.
            ++record_->delivered;
            record_->changed.notify_all();
        }
        record_->running = false;
        record_->finished = true;
        // Wakes a press() that is still waiting, which then sees that the loop has ended.
        record_->changed.notify_all();
    }

    void release_all() override {
        std::lock_guard lock(record_->mutex);
        ++record_->release_count;
    }

    void request_stop() override {
        std::lock_guard lock(record_->mutex);
        record_->stop_requested = true;
        record_->changed.notify_all();
    }

private:
    std::shared_ptr<FakeHotkeyPlatform::Session> record_;
    bool open_succeeds_;
    std::set<unsigned> refused_;
};

}  // namespace

std::unique_ptr<platform::HotkeySession> FakeHotkeyPlatform::make_session() {
    auto record = std::make_shared<Session>();
    {
        std::lock_guard lock(mutex_);
        sessions_.push_back(record);
    }
    // The session gets its own copies of both knobs, so changing them later affects only sessions
    // made afterwards.
    return std::make_unique<FakeSession>(record, open_succeeds, refused_key_codes);
}

size_t FakeHotkeyPlatform::session_count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::shared_ptr<FakeHotkeyPlatform::Session> FakeHotkeyPlatform::session(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < sessions_.size() ? sessions_[index] : nullptr;
}

bool FakeHotkeyPlatform::press(size_t session_index, int id) {
    auto record = session(session_index);
    if (!record) return false;
    std::unique_lock lock(record->mutex);
    // The manager goes on once the grabs are made; the loop may start a
    // moment later.
    record->changed.wait_for(lock, std::chrono::seconds(5), [&] { return record->running || record->finished; });
    if (!record->running) return false;
    // The count at which this very press is done, given those ahead of it: with 2 delivered and 1
    // pending, the target is 4.
    const int target = record->delivered + static_cast<int>(record->pending.size()) + 1;
    record->pending.push_back(id);
    record->changed.notify_all();
    // The wait also ends when the loop stops, so the count is compared once more to tell delivery
    // from a stop.
    return record->changed.wait_for(lock, std::chrono::seconds(5),
                                    [&] { return record->delivered >= target || !record->running; }) &&
           record->delivered >= target;
}


XvfbServer::XvfbServer() {
    xtest_library_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xtest_library_ != nullptr) {
        fake_key_ = reinterpret_cast<int (*)(Display*, unsigned int, int, unsigned long)>(
            ::dlsym(xtest_library_, "XTestFakeKeyEvent"));
    }
    // Covers a missing library as well as a missing symbol.
    if (fake_key_ == nullptr) {
        unavailable_ = "libXtst (XTest) is not installed (scripts/deps.sh installs libxtst-dev)";
        return;
    }
    if (!server_.unavailable().empty()) {
        unavailable_ = server_.unavailable();
        return;
    }
    // Set just before DISPLAY is changed; the destructor takes a non-empty name as the sign that
    // there is something to restore.
    display_name_ = server_.display();
    if (const char* previous = std::getenv("DISPLAY")) {
        previous_display_ = previous;
        had_display_ = true;
    }
    ::setenv("DISPLAY", display_name_.c_str(), 1);
    client_ = XOpenDisplay(display_name_.c_str());
    if (client_ == nullptr) unavailable_ = "cannot connect to Xvfb on " + display_name_;
}

XvfbServer::~XvfbServer() {
    // The server is a member and so outlives this body; the connection closes while it still
    // exists.
    if (client_ != nullptr) XCloseDisplay(client_);
    if (!display_name_.empty()) {
        if (had_display_) {
            ::setenv("DISPLAY", previous_display_.c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    // Unloaded after the connection is closed, because closing can call hooks the library has put
    // on it.
    if (xtest_library_ != nullptr) ::dlclose(xtest_library_);
}

void XvfbServer::press(unsigned long keysym) {
    fake_key_(client_, XKeysymToKeycode(client_, keysym), True, 0);
    // Waits until the server has processed the event, so the next step of the test comes after it.
    XSync(client_, False);
}

void XvfbServer::release(unsigned long keysym) {
    fake_key_(client_, XKeysymToKeycode(client_, keysym), False, 0);
    XSync(client_, False);
}

void XvfbServer::tap(const std::vector<unsigned long>& keysyms) {
    for (unsigned long keysym : keysyms) press(keysym);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) release(*it);
}

}  // namespace vyx::test
