#pragma once
// What the combat core uses of the capture engine, as an interface so the
// core can be driven by a fake in tests and by SniffEngine in the program.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/direction.h"
#include "engine/capture/packet.h"
#include "engine/json/json.h"

namespace vyx {

// One entry of the capture interface list offered for a manual choice.
// Keys in this order: name, description, ip, pppoe, is_loopback, port.
struct InterfaceEntry {
    std::string name;         // the device a capture or probe opens
    std::string description;  // empty when the device has none
    std::string ip;           // IPv4 text, empty when none
    bool pppoe = false;       // capture inside PPPoE sessions
    bool is_loopback = false;
    int port = 0;             // the TCP port of the entry's filter

    json::Object to_value() const;
    friend bool operator==(const InterfaceEntry&, const InterfaceEntry&) = default;
};

// The local proxy behind the current candidate.
struct CaptureProxy {
    std::optional<std::string> name;  // accelerator label, else the process name
    std::optional<std::string> pid;   // decimal text

    friend bool operator==(const CaptureProxy&, const CaptureProxy&) = default;
};

// One candidate as the status map lists it: type, port, process,
// connections, accelerator, server_ips.
struct CaptureCandidateSummary {
    std::string type;
    int port = 0;
    std::optional<std::string> process;
    int connections = 0;
    std::optional<std::string> accelerator;
    std::vector<std::string> server_ips;

    friend bool operator==(const CaptureCandidateSummary&, const CaptureCandidateSummary&) = default;
};

// Keys in this order: mode, interface, port, game_pid, proxy, candidates,
// selected_index, failed_indices.
struct CaptureDetection {
    std::optional<std::string> mode;       // the current candidate's type
    std::optional<std::string> interface;  // the device being captured
    int port = 0;                          // the port being captured
    std::optional<std::string> game_pid;   // of the detection in force
    std::optional<CaptureProxy> proxy;     // only for a proxy candidate
    std::vector<CaptureCandidateSummary> candidates;
    int selected_index = 0;
    std::vector<int> failed_indices;

    json::Object to_value() const;
    friend bool operator==(const CaptureDetection&, const CaptureDetection&) = default;
};

// Keys in this order: packets_since_start, seconds_since_last_packet,
// reconnect_count.
struct CaptureHealth {
    int64_t packets_since_start = 0;
    // One decimal; nullopt before the first start, written as the integer 0.
    std::optional<double> seconds_since_last_packet;
    int64_t reconnect_count = 0;

    json::Object to_value() const;
    friend bool operator==(const CaptureHealth&, const CaptureHealth&) = default;
};

// The capture status map. state: "stopped", "detecting", "monitoring",
// "waiting", "selecting" or "error"; the empty text when a map carries none.
struct CaptureStatus {
    std::string state;
    CaptureDetection detection;
    CaptureHealth health;
    std::optional<std::string> error;                           // set with the state "error"
    std::optional<std::vector<InterfaceEntry>> probed_interfaces;  // only with "selecting"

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
    // Capture thread: the side of a packet as the capture knows it by
    // itself. While a proxy candidate is captured, a packet between two
    // loopback addresses has the side loopback_direction gives it by the
    // game's UDP ports; any other packet is unknown here, and the core's
    // address rule decides. No lock, no allocation.
    virtual PacketDirection direction_of(const Packet& /*pkt*/) const { return PacketDirection::unknown; }

    // The manual interface choice of the user interface. An engine without
    // interfaces of its own (a replay, a test fake) keeps these defaults:
    // nothing to reset, no interfaces, every probe fails, no choice.
    // GUI thread: re-detection on a worker; a later check_health reports
    // "selecting" with the interface list, or "error".
    virtual void reset() {}
    // GUI thread: the choice after a reset was left without one; capture
    // resumes on what the reset found (at once, or when its outcome comes).
    virtual void resume_after_reset() {}
    // The interfaces the user can choose from. Any thread.
    virtual std::vector<InterfaceEntry> list_all_interfaces() const { return {}; }
    // Frames matching the port filter on a device during timeout_s seconds;
    // -1 when the capture fails. port 0 means the game port. Blocks its
    // caller; any thread, several at once.
    virtual int probe_interface(const std::string& /*iface_name*/, bool /*pppoe*/ = false, int /*port*/ = 0,
                                double /*timeout_s*/ = 3.0) const {
        return -1;
    }
    // GUI thread: capture on the chosen device with the port filter; lock
    // turns the silence rule off until the next reset.
    virtual void select_candidate_manual(const std::string& /*iface_name*/, bool /*pppoe*/ = false,
                                         int /*port*/ = 0, bool /*lock*/ = false) {}
};

using CaptureEngineFactory =
    std::function<std::unique_ptr<CaptureEngine>(CaptureEngine::PacketCallback, CaptureEngine::StatusCallback)>;

}  // namespace vyx
