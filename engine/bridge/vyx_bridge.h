#pragma once
// VyxBridge: the one reader of the core's event queue and the one place where
// core events cross into the user interface. On the GUI thread, a 33 ms poll
// hands each queued event to the subscribers of its type in subscription
// order, followed by at most one "update" per 200 ms of the wall clock after
// hits; a 1000 ms heartbeat flushes a pending "update" and then runs the
// core's capture health check.
//
// GUI thread only: construct, subscribe, start and stop there; every
// callback is called there. A failing subscriber is printed and the others
// still get the event.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/vyx_core.h"

class QTimer;

namespace vyx {

// What a subscriber receives. Pointers refer to the drained item itself, so
// every subscriber of one event sees the same object; they are valid only
// during the call. Only the members of the event's type are set.
struct BridgeEvent {
    const HitRecord* hit = nullptr;                    // "hit"
    double elapsed = 0.0;                              // "hit": seconds since the fight began
    const std::string* status = nullptr;               // "status": e.g. "sniff:monitoring"
    const SessionTransition* session_event = nullptr;  // "session_event"
    const GachaEvent* gacha_event = nullptr;           // "gacha_event"
};

class VyxBridge {
public:
    static constexpr int _POLL_MS = 33;
    static constexpr int _UPDATE_MS = 200;
    static constexpr int _HEARTBEAT_MS = 1000;

    using Callback = std::function<void(const BridgeEvent&)>;

    // One subscription; off() takes it back. A default token subscribes nothing.
    struct Token {
        std::string event_type;
        uint64_t id = 0;
        friend bool operator==(const Token&, const Token&) = default;
    };

    // Makes both timers (idle); the core is not owned and must outlive the bridge.
    explicit VyxBridge(VyxCore& core);
    ~VyxBridge();
    VyxBridge(const VyxBridge&) = delete;
    VyxBridge& operator=(const VyxBridge&) = delete;

    // Appends a subscription to event_type, any text ("hit", "update",
    // "status", "reset", "session_event", "gacha_event"; other types are kept
    // and never called). The same callable subscribed twice is called twice.
    Token on(const std::string& event_type, Callback callback);
    // Typed forms of on().
    Token on_hit(std::function<void(const HitRecord& hit, double elapsed)> callback);
    Token on_status(std::function<void(const std::string& status)> callback);
    Token on_session_event(std::function<void(const SessionTransition& transition)> callback);
    Token on_gacha_event(std::function<void(const GachaEvent& event)> callback);
    Token on_reset(std::function<void()> callback);
    Token on_update(std::function<void()> callback);
    // Removes that one subscription; an unknown or spent token does nothing.
    void off(const Token& token);

    // Starts (or restarts) both timers.
    void start();
    // Stops both timers: nothing is delivered and no health check runs until
    // start(). Subscriptions and the pending update stay.
    void stop();
    bool is_running() const;

    // The timer handlers, also called directly by tests. They let nothing escape.
    void _poll();
    void _heartbeat();
    // Every item queued now, in queue order.
    std::vector<CoreEvent> _drain_queue();
    // Calls every subscriber of event_type in order, each guarded.
    void _emit(const std::string& event_type, const BridgeEvent& args);

private:
    struct Subscriber {
        uint64_t id = 0;
        std::shared_ptr<const Callback> callback;
    };

    void _deliver(const CoreEvent& item);
    void _emit_update();

    VyxCore& _core;
    std::map<std::string, std::vector<Subscriber>> _subscribers;
    uint64_t _next_id = 1;
    bool _dirty = false;
    double _last_update = 0.0;  // wall-clock seconds of the last "update"; 0: never held back
    std::unique_ptr<QTimer> _poll_timer;
    std::unique_ptr<QTimer> _heartbeat_timer;
};

}  // namespace vyx
