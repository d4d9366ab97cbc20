#include "engine/bridge/hotkey_manager.h"

#include "engine/base/console.h"
#include "engine/bridge/hotkey_settings.h"

#include <QTimer>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyx {

// Callbacks queued by the hotkey thread, taken by _poll. Shared with the
// thread, which may outlive the manager when it had to be abandoned.
struct HotkeyManager::Queue {
    std::mutex mutex;
    std::deque<std::shared_ptr<const HotkeyCallback>> entries;

    void push(std::shared_ptr<const HotkeyCallback> callback) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(callback));
    }
    std::optional<std::shared_ptr<const HotkeyCallback>> try_pop() {
        std::lock_guard lock(mutex);
        if (entries.empty()) return std::nullopt;
        auto front = std::move(entries.front());
        entries.pop_front();
        return front;
    }
};

// Ready after the registrations, finished when the thread body has left.
struct HotkeyManager::ThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    bool finished = false;

    void mark(bool HotkeyManager::ThreadState::*flag) {
        {
            std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
    bool wait(bool HotkeyManager::ThreadState::*flag, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return this->*flag; });
    }
};

namespace {

struct HotkeyDef {
    int id = 0;
    unsigned modifiers = 0;
    unsigned key_code = 0;
    std::string key;
};

constexpr std::chrono::milliseconds kReadyWait{2000};
constexpr std::chrono::milliseconds kJoinWait{1000};
constexpr int kPollIntervalMs = 50;

constexpr const char* kHotkeyKeys[] = {"hotkey_overlay", "hotkey_main", "hotkey_reset"};

static_assert(MOD_ALT == platform::kHotkeyAlt && MOD_CTRL == platform::kHotkeyCtrl &&
              MOD_SHIFT == platform::kHotkeyShift);

void failed_line(int id) { console_line("[HOTKEY] RegisterHotKey failed for id=" + std::to_string(id)); }

// The hotkey thread. Catches everything: a failure here must neither end the
// process nor keep the GUI thread waiting.
void thread_main(std::shared_ptr<platform::HotkeySession> session, std::vector<HotkeyDef> defs,
                 std::unordered_map<int, std::shared_ptr<const HotkeyCallback>> callbacks,
                 std::shared_ptr<HotkeyManager::Queue> queue, std::shared_ptr<HotkeyManager::ThreadState> state) {
    pthread_setname_np(pthread_self(), "HotkeyThread");
    bool opened = false;
    try {
        opened = session->open();
        std::unordered_map<int, std::shared_ptr<const HotkeyCallback>> cb_map;
        for (const HotkeyDef& def : defs) {
            if (opened && session->grab(def.id, def.modifiers, def.key_code)) {
                cb_map[def.id] = callbacks[def.id];
            } else {
                failed_line(def.id);
            }
        }
        state->mark(&HotkeyManager::ThreadState::ready);
        session->run([&](int id) {
            auto found = cb_map.find(id);
            if (found != cb_map.end() && found->second) queue->push(found->second);
        });
    } catch (...) {
    }
    try {
        if (opened) session->release_all();
    } catch (...) {
    }
    state->mark(&HotkeyManager::ThreadState::ready);
    state->mark(&HotkeyManager::ThreadState::finished);
}

}  // namespace

HotkeyManager::HotkeyManager() : HotkeyManager(platform::system_hotkey_platform()) {}

HotkeyManager::HotkeyManager(std::shared_ptr<platform::HotkeyPlatform> platform)
    : platform_(std::move(platform)), _queue(std::make_shared<Queue>()) {}

HotkeyManager::~HotkeyManager() { stop(); }

void HotkeyManager::start(HotkeyCallbacks callbacks) {
    _callbacks = std::move(callbacks);
    _register();
    _timer = std::make_unique<QTimer>();
    QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(), [this] { _poll(); });
    _timer->start(kPollIntervalMs);
}

void HotkeyManager::stop() {
    _suspended = false;  // a dialog closing after the end registers nothing
    if (_timer) {
        _timer->stop();
        _timer.reset();
    }
    _stop_thread();
}

void HotkeyManager::restart() {
    _stop_thread();
    if (!_suspended) _register();
}

void HotkeyManager::suspend() {
    if (_suspended) return;
    _suspended = true;
    _stop_thread();  // the thread releases its grabs as it ends
}

void HotkeyManager::resume() {
    if (!_suspended) return;
    _suspended = false;
    _register();
}

void HotkeyManager::_register() {
    _stop_thread();
    const HotkeySettings settings = load_hotkey_settings();

    std::vector<HotkeyDef> defs;
    int next_id = kFirstHotkeyId;
    for (const char* key : kHotkeyKeys) {
        const std::string text = hotkey_string(settings, key).value_or("");
        if (text.empty()) continue;
        const auto parsed = _parse_hotkey_string(text);
        if (!parsed) continue;
        defs.push_back(HotkeyDef{next_id, parsed->modifiers, parsed->key_code, key});
        ++next_id;
    }
    if (defs.empty()) return;

    // The thread gets its own copies: the callbacks are shared, never copied
    // off the GUI thread.
    std::unordered_map<int, std::shared_ptr<const HotkeyCallback>> callbacks;
    for (const HotkeyDef& def : defs) {
        auto found = _callbacks.find(def.key);
        if (found != _callbacks.end() && found->second) {
            callbacks[def.id] = std::make_shared<const HotkeyCallback>(found->second);
        }
    }

    // The session, and so its stop channel, exists before the thread does.
    std::shared_ptr<platform::HotkeySession> session = platform_->make_session();
    auto state = std::make_shared<ThreadState>();
    try {
        _thread = std::thread(thread_main, session, defs, std::move(callbacks), _queue, state);
        _session = std::move(session);
        _state = state;
        state->wait(&ThreadState::ready, kReadyWait);
    } catch (const std::system_error&) {
        for (const HotkeyDef& def : defs) failed_line(def.id);
    }

    console_line("[HOTKEY] 已註冊: overlay=" + hotkey_string(settings, "hotkey_overlay").value_or("") +
                 ", main=" + hotkey_string(settings, "hotkey_main").value_or("") +
                 ", reset=" + hotkey_string(settings, "hotkey_reset").value_or(""));
}

void HotkeyManager::_stop_thread() {
    if (_session) _session->request_stop();
    if (_thread.joinable()) {
        if (_state && _state->wait(&ThreadState::finished, kJoinWait)) {
            _thread.join();
        } else {
            // Still running after the wait: abandoned. It owns shares of
            // everything it touches, so it may end whenever it likes.
            _thread.detach();
        }
    }
    _thread = std::thread();
    _session.reset();
    _state.reset();
}

void HotkeyManager::_poll() {
    try {
        while (auto entry = _queue->try_pop()) {
            if (*entry && **entry) (**entry)();
        }
    } catch (...) {
        // A failing callback ends this poll; the rest run at the next one.
    }
}

}  // namespace vyx
