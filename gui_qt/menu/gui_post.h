#pragma once
// A way back to the GUI thread for worker threads whose target object may
// be destroyed while they run. A post checks the target under a lock that
// the target's destructor also takes (through close), so a call is either
// queued while the target lives, or dropped; Qt drops the queued calls of
// an object when it is destroyed.
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace vyx {

class GuiPost {
public:
    explicit GuiPost(QObject* target) : _state(std::make_shared<State>()) { _state->target = target; }

    // Any thread: runs fn on the target's thread, later, if the target
    // still exists then.
    void post(std::function<void()> fn) const {
        std::lock_guard<std::mutex> guard(_state->mutex);
        if (_state->target != nullptr) QMetaObject::invokeMethod(_state->target, std::move(fn), Qt::QueuedConnection);
    }
    // The target's destructor: every later post is dropped. Copies share this.
    void close() const {
        std::lock_guard<std::mutex> guard(_state->mutex);
        _state->target = nullptr;
    }

private:
    struct State {
        std::mutex mutex;
        QObject* target = nullptr;
    };
    std::shared_ptr<State> _state;
};

}  // namespace vyx
