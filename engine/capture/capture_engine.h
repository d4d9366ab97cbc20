#pragma once
// What the combat core uses of the capture engine, as an interface so the
// core can be driven by a fake in tests and by SniffEngine in the program.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/capture/packet.h"
#include "engine/json/json.h"

namespace vyx {

// The capture status map. state: "stopped", "detecting", "monitoring",
// "waiting", "selecting" or "error"; the empty text when a map carries none.
struct CaptureStatus {
    std::string state;
    json::Value detection;                      // map, filled by the capture engine
    json::Value health;                         // map, filled by the capture engine
    std::optional<std::string> error;           // set with the state "error"
    std::optional<json::Value> probed_interfaces;  // only with "selecting"

    // The map in its key order: state, detection, health, error, [probed_interfaces].
    json::Value to_value() const;
};

class CaptureEngine {
public:
    // Called on the capture thread once per captured packet, one at a time.
    // It must let nothing escape.
    using PacketCallback = std::function<void(const Packet&)>;
    // Called on the GUI thread at every change of capture state.
    using StatusCallback = std::function<void(const CaptureStatus&)>;

    virtual ~CaptureEngine() = default;

    // GUI thread. Runs the first detection before returning and reports each
    // state change through the status callback.
    virtual void start() = 0;
    // GUI thread. Stops the capture thread (waiting at most 3 s), reports "stopped".
    virtual void stop() = 0;
    // GUI thread, every 1000 ms: applies worker results, rotates or resets.
    virtual void check_health() = 0;
    // The local IPv4 text of the current capture target, or nullopt. Any thread.
    virtual std::optional<std::string> local_ip() const = 0;
    // Capture thread: a valid client packet arrived now.
    virtual void update_packet_time() = 0;
};

using CaptureEngineFactory =
    std::function<std::unique_ptr<CaptureEngine>(CaptureEngine::PacketCallback, CaptureEngine::StatusCallback)>;

}  // namespace vyx
