/*
 * Carries events from the core's queue to subscribers, driven by two Qt timers. Each poll drains
 * the queue, and _deliver wraps every item of a known type in a BridgeEvent for _emit, which calls
 * the subscribers of that type. Hits also set _dirty, which both timer handlers read: the poll
 * sends "update" once enough time has passed since the last one, and the heartbeat sends a pending
 * one without looking at the interval. Nothing flows until start() is called.
 */
#include "engine/bridge/vyx_bridge.h"

#include <QTimer>

#include <exception>
#include <utility>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/failure.h"

namespace vyx {
VyxBridge::VyxBridge(VyxCore& core)
    : _core(core), _poll_timer(std::make_unique<QTimer>()), _heartbeat_timer(std::make_unique<QTimer>()) {
    // The timers are their own context objects: the connections die with them.
    QObject::connect(_poll_timer.get(), &QTimer::timeout, _poll_timer.get(), [this] { _poll(); });
    QObject::connect(_heartbeat_timer.get(), &QTimer::timeout, _heartbeat_timer.get(), [this] { _heartbeat(); });
}

// Defined here because the header only forward-declares QTimer, and unique_ptr needs the complete
// type to delete it.
VyxBridge::~VyxBridge() = default;

VyxBridge::Token VyxBridge::on(const std::string& event_type, Callback callback) {
    // Ids are unique across all event types and start at 1, so a default token with id 0 matches
    // no subscription.
    const uint64_t id = _next_id++;
    _subscribers[event_type].push_back(Subscriber{id, std::make_shared<const Callback>(std::move(callback))});
    return Token{event_type, id};
}

VyxBridge::Token VyxBridge::on_hit(std::function<void(const HitRecord&, double)> callback) {
    // The pointer is null when a "hit" item carries another payload type, or when _emit is called
    // directly without one; the callback is then skipped. The other typed forms with a payload
    // work the same way.
    return on("hit", [callback = std::move(callback)](const BridgeEvent& event) {
        if (event.hit != nullptr) {
            callback(*event.hit, event.elapsed);
        }
    });
}

VyxBridge::Token VyxBridge::on_status(std::function<void(const std::string&)> callback) {
    return on("status", [callback = std::move(callback)](const BridgeEvent& event) {
        if (event.status != nullptr) {
            callback(*event.status);
        }
    });
}

VyxBridge::Token VyxBridge::on_session_event(std::function<void(const SessionTransition&)> callback) {
    return on("session_event", [callback = std::move(callback)](const BridgeEvent& event) {
        if (event.session_event != nullptr) {
            callback(*event.session_event);
        }
    });
}

VyxBridge::Token VyxBridge::on_gacha_event(std::function<void(const GachaEvent&)> callback) {
    return on("gacha_event", [callback = std::move(callback)](const BridgeEvent& event) {
        if (event.gacha_event != nullptr) {
            callback(*event.gacha_event);
        }
    });
}

VyxBridge::Token VyxBridge::on_reset(std::function<void()> callback) {
    return on("reset", [callback = std::move(callback)](const BridgeEvent&) { callback(); });
}

VyxBridge::Token VyxBridge::on_update(std::function<void()> callback) {
    return on("update", [callback = std::move(callback)](const BridgeEvent&) { callback(); });
}

void VyxBridge::off(const Token& token) {
    auto list = _subscribers.find(token.event_type);
    if (list == _subscribers.end()) {
        return;
    }
    // The list stays in the map even when it becomes empty, so the iterator that a running _emit
    // holds remains valid if a callback unsubscribes.
    std::erase_if(list->second, [&](const Subscriber& subscriber) { return subscriber.id == token.id; });
}

void VyxBridge::start() {
    _poll_timer->start(_POLL_MS);
    _heartbeat_timer->start(_HEARTBEAT_MS);
}

void VyxBridge::stop() {
    _poll_timer->stop();
    _heartbeat_timer->stop();
}

bool VyxBridge::is_running() const { return _poll_timer->isActive(); }

std::vector<CoreEvent> VyxBridge::_drain_queue() { return _core.event_queue.drain(); }

void VyxBridge::_emit(const std::string& event_type, const BridgeEvent& args) {
    auto list = _subscribers.find(event_type);
    if (list == _subscribers.end()) {
        return;
    }
    // By index with a held reference to each callback: a subscriber that
    // subscribes or unsubscribes meanwhile cannot pull the callback away.
    for (size_t i = 0; i < list->second.size(); ++i) {
        // The copy of the shared pointer keeps the callable alive even if the vector reallocates
        // or drops its entry during the call. The loop reads the size afresh on each pass, so a
        // callback added to this type meanwhile also receives the current event.
        const std::shared_ptr<const Callback> callback = list->second[i].callback;
        try {
            (*callback)(args);
        } catch (...) {
            console_line("[BRIDGE] \"" + event_type + "\" subscriber failed: " + failure_text(std::current_exception()));
        }
    }
}

// The payload pointers lead into the item, which must stay alive until _emit returns. An item of
// an unlisted type is dropped without a message.
void VyxBridge::_deliver(const CoreEvent& item) {
    BridgeEvent args;
    if (item.type == "hit") {
        args.hit = std::get_if<HitRecord>(&item.payload);
        args.elapsed = item.elapsed;
        _emit("hit", args);
        _dirty = true;
    } else if (item.type == "reset") {
        _emit("reset", args);
    } else if (item.type == "status") {
        args.status = std::get_if<std::string>(&item.payload);
        _emit("status", args);
    } else if (item.type == "session_event") {
        args.session_event = std::get_if<SessionTransition>(&item.payload);
        _emit("session_event", args);
    } else if (item.type == "gacha_event") {
        args.gacha_event = std::get_if<GachaEvent>(&item.payload);
        _emit("gacha_event", args);
    }
}

void VyxBridge::_emit_update() {
    _emit("update", BridgeEvent{});
    _dirty = false;
    // The time is read after the subscribers have run, so the next interval counts from the end of
    // their work; _poll instead stores the time it took before emitting.
    _last_update = wall_s();
}

void VyxBridge::_poll() {
    try {
        // The batch owns the items that the BridgeEvent pointers refer to, so it has to live
        // through the whole loop.
        const std::vector<CoreEvent> batch = _drain_queue();
        for (const CoreEvent& item : batch) {
            _deliver(item);
        }
        const double now = wall_s();
        // After an update at 10.00 s, a hit polled at 10.10 s waits because 100 ms is under 200; a
        // poll at 10.21 s sends it. Several hits in between share that one update.
        if (_dirty && (now - _last_update) * 1000.0 >= _UPDATE_MS) {
            _emit("update", BridgeEvent{});
            _dirty = false;
            _last_update = now;
        }
    } catch (...) {
        console_line("[BRIDGE] poll failed: " + failure_text(std::current_exception()));
    }
}

void VyxBridge::_heartbeat() {
    try {
        if (_dirty) {
            _emit_update();
        }
        _core.check_sniff_health();
    } catch (...) {
        console_line("[BRIDGE] heartbeat failed: " + failure_text(std::current_exception()));
    }
}

}  // namespace vyx
