#pragma once
// SniffEngine: the program's capture engine. It finds the game's connection,
// captures on the best candidate's device with a BPF filter on a capture
// thread that hands every frame to the core, keeps the capture healthy (a
// silent capture rotates to the next candidate, then resets), and offers the
// interface list, probes and the manual choice to the user interface.
//
// Threads: the GUI thread calls start, stop, check_health, reset and
// select_candidate_manual, and every status push happens there. One current
// capture thread calls the packet callback; a replaced one may still deliver
// the frame it is handling. The waiting loop and each reset run on worker
// threads that hand their results to the GUI thread only through the command
// queue, which check_health drains. stop() and the destructor join every
// thread the engine started.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/capture/capture_backend.h"
#include "engine/capture/capture_engine.h"
#include "engine/capture/net_detect.h"
#include "engine/capture/port_set.h"

namespace vyx {

// What the engine reads of the machine. live_sniff_environment() is this
// machine; tests pass scripted detection and a fake capture backend.
struct SniffEnvironment {
    // The game's pid (decimal text), or nullopt when it does not run.
    std::function<std::optional<std::string>(std::string_view game_exe)> find_game_pid;
    // The ranked candidates of the game's process.
    std::function<DetectionResult(const std::optional<std::string>& game_pid, int game_port)> classify_connections;
    // The local ports of the game's own UDP sockets; empty reads as none.
    std::function<std::vector<uint16_t>(const std::optional<std::string>& game_pid)> game_udp_ports;
    // The capture interface table; nullptr reads as an empty table.
    const CaptureConf* capture_conf = nullptr;
    std::shared_ptr<CaptureBackend> backend;
    // Seconds between two passes of the waiting loop.
    double wait_poll_interval_s = 5.0;
};

SniffEnvironment live_sniff_environment();

// One result of a worker thread, applied by check_health on the GUI thread.
// Kinds: "wait_detected" (result), "reset_complete" (result, interfaces),
// "reset_failed" (error), "capture_failed" (capture_id, error: the capture
// thread of that capture ended on a failure). Other kinds are dropped. The
// reset kinds carry in capture_id the id the next capture had when the reset
// was asked for (0: none known): a capture from that id on, still running,
// outlives the reset.
struct WorkerCommand {
    std::string kind;
    std::shared_ptr<const DetectionResult> result;
    std::vector<InterfaceEntry> interfaces;
    std::string error;
    uint64_t capture_id = 0;
};

class SniffEngine final : public CaptureEngine {
public:
    static constexpr double _HEALTH_CHECK_INTERVAL = 10.0;  // seconds of silence before recovery acts
    static constexpr double _WAIT_POLL_INTERVAL = 5.0;      // seconds between waiting-loop passes
    static constexpr double _STOP_WAIT_S = 3.0;             // the longest a stop waits for a capture thread

    SniffEngine(PacketCallback packet_callback, StatusCallback on_status_change = {},
                std::string game_exe = GAME_EXE, int game_port = GAME_PORT,
                SniffEnvironment environment = live_sniff_environment());
    ~SniffEngine() override;
    SniffEngine(const SniffEngine&) = delete;
    SniffEngine& operator=(const SniffEngine&) = delete;

    // --- What the core uses ---------------------------------------------
    // GUI thread. Pushes "detecting", runs the first detection on this
    // thread, then starts capture ("monitoring"), or "waiting" / "error"
    // with a waiting loop in the background.
    void start() override;
    // GUI thread. Ends capture and every worker (each bounded), pushes "stopped".
    void stop() override;
    // GUI thread, once per heartbeat: applies worker commands, reads the
    // drop statistics and applies the 10-second silence rule.
    void check_health() override;
    // The current candidate's local IPv4 text, or nullopt. Any thread.
    std::optional<std::string> local_ip() const override;
    // Capture thread: a valid client packet arrived now. No lock, no allocation.
    void update_packet_time() override;
    // Capture thread: loopback_direction by the game's UDP ports as read
    // when the proxy candidate in capture was started; unknown while no
    // proxy candidate is captured. No lock, no allocation.
    PacketDirection direction_of(const Packet& pkt) const override;

    // --- Recovery and manual choice (GUI thread) ------------------------
    // A fresh detection and interface list on a worker thread; ends in
    // "selecting" (or "error") at a later check_health. Lifts a manual lock.
    // The worker stops the capture running now; a capture started before
    // its result is taken (a manual choice) keeps running and "monitoring".
    void reset() override;
    // The user left the choice that follows a reset without choosing:
    // capture resumes on the reset's detection as start() would (its best
    // candidate, else waiting for the game), or waits for the game after a
    // failed reset. While resets asked for are still out, this happens
    // when the last one's outcome is taken, in place of "selecting".
    // Nothing when a capture started since the outcome (a choice, the
    // waiting loop, a rotation) or the engine is stopped.
    void resume_after_reset() override;
    // Capture devices worth offering: each usable device, a PPPoE variant of
    // ordinary devices without IPv4, and after each loopback device one entry
    // per local proxy port of the detection in force. Any thread.
    std::vector<InterfaceEntry> list_all_interfaces() const override;
    // Counts the frames matching the port filter on a device for timeout_s
    // seconds; -1 when the device or filter cannot be used. port 0 means the
    // game port. Blocks its caller; any thread, several at once.
    int probe_interface(const std::string& iface_name, bool pppoe = false, int port = 0,
                        double timeout_s = 3.0) const override;
    // Captures on the chosen device with the port filter; lock turns the
    // silence rule off until the next reset. port 0 means the game port.
    void select_candidate_manual(const std::string& iface_name, bool pppoe = false, int port = 0,
                                 bool lock = false) override;

    // --- State -----------------------------------------------------------
    bool running() const { return _running.load(); }
    // The last status map built (GUI thread).
    const CaptureStatus& status() const { return _status; }
    // Drops summed over the engine's life (diagnostic only). GUI thread.
    int64_t pcap_drop_total() const;
    // Any thread: a worker command for the next check_health.
    void post_command(WorkerCommand command);
    // Threads of the engine still alive or not yet joined (captures and
    // workers); 0 after stop().
    size_t live_thread_count() const;

    // The filter text for a candidate.
    std::string _build_bpf(const CandidateTarget& candidate, bool pppoe = false) const;
    // Console text for a candidate.
    static std::string _describe_candidate(const CandidateTarget& candidate);

private:
    struct CaptureRun;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Start and status (sniff_engine.cpp).
    void _start_sniff();
    void _detect_and_start();
    // What start() does once the detection in force is set: capture on its
    // best candidate, else "waiting" (or "error") with the waiting loop.
    void _start_from_detection();
    DetectionResult _run_detection() const;
    void _apply_detection(DetectionResult result);
    std::optional<CandidateTarget> _select_current_candidate() const;
    // The one start of a capture, on a candidate of the detection in force
    // (the first detection, the waiting loop's result, a rotation) or, with
    // no candidate, on the device the user chose: the device and port in
    // capture, the silence clock restarted, the thread on iface with the
    // filter, then "monitoring". The loopback rule is on exactly for a
    // proxy candidate, with the game's UDP ports read afresh.
    void _start_capture(const std::string& iface, int port, const std::string& bpf,
                        const CandidateTarget* candidate = nullptr);
    void _start_capture(const CandidateTarget& candidate);
    CaptureStatus _build_status(const std::string& state, std::optional<std::string> error = std::nullopt,
                                std::optional<std::vector<InterfaceEntry>> probed_interfaces = std::nullopt) const;
    void _push_status(const std::string& state, std::optional<std::string> error = std::nullopt,
                      std::optional<std::vector<InterfaceEntry>> probed_interfaces = std::nullopt);
    void _start_wait_loop();
    void _wait_loop();
    // Sleeps up to seconds; false when the engine stopped meanwhile.
    bool _sleep_while_running(double seconds);
    void _start_worker(std::function<void()> body);
    void _reap_workers();
    void _join_workers();

    // Capture threads (sniff_engine_capture.cpp).
    void _start_sniff_thread(const std::string& iface, const std::string& bpf);
    void _signal_stop_current();
    void _stop_sniff_thread();
    // Stops that capture, waiting at most _STOP_WAIT_S.
    void _stop_capture(const std::shared_ptr<CaptureRun>& run);
    void _capture_loop(const std::shared_ptr<CaptureRun>& run);
    void _reap_captures();
    void _join_all_captures();
    bool _is_current_capture(uint64_t capture_id) const;
    // The current capture has an id of at least first_later_id (not 0) and
    // is not told to stop.
    bool _capture_started_since(uint64_t first_later_id) const;

    // Recovery (sniff_engine_health.cpp).
    void _drain_commands();
    void _apply_command(const WorkerCommand& command);
    void _query_pcap_stats();
    bool _rotate_candidate();
    void _reset_worker(const std::shared_ptr<CaptureRun>& running, uint64_t next_capture);
    // Capture resumes on the reset's outcome in force, if one is.
    void _resume_from_outcome();

    PacketCallback _packet_callback;
    StatusCallback _on_status_change;
    std::string _game_exe;
    int _game_port;
    SniffEnvironment _environment;

    std::atomic<bool> _running{false};
    int _active_port;                         // GUI thread
    std::optional<std::string> _sniff_iface;  // GUI thread
    std::atomic<bool> _manual_mode{false};
    std::atomic<bool> _no_packet_warned{false};
    std::atomic<double> _last_packet_time{0.0};
    double _health_check_interval = _HEALTH_CHECK_INTERVAL;
    std::atomic<int64_t> _packets_since_start{0};
    std::atomic<int64_t> _reconnect_count{0};
    // Replaced as a whole, never changed in place: the capture thread reads
    // it for local_ip while the GUI thread puts a new result in force.
    std::atomic<std::shared_ptr<const DetectionResult>> _detection_result;
    std::atomic<int> _selected_index{0};
    // The game's UDP ports, in force while _game_udp_ports_known (a proxy
    // candidate is captured: set by _start_capture, cleared when the
    // engine stops); written on the GUI thread, read per packet.
    std::atomic<bool> _game_udp_ports_known{false};
    AtomicPortSet _game_udp_ports;
    std::vector<int> _failed_indices;  // GUI thread

    // The reset's outcome in force while no capture has started since it
    // was taken: "selecting" after a detection, "error" after a failure.
    enum class ResetOutcome { none, selecting, failed };
    // GUI thread: resets asked for whose outcome is not taken yet, whether
    // leaving the choice resumes capture once they are all taken, and the
    // outcome in force.
    int _resets_pending = 0;
    bool _resume_after_reset = false;
    ResetOutcome _reset_outcome = ResetOutcome::none;

    // The capture handle lock guards the last started capture, the capture
    // whose handle the engine keeps for statistics, and every capture not
    // yet joined. Never held while waiting for a thread.
    mutable std::mutex _handle_lock;
    std::shared_ptr<CaptureRun> _thread;        // the capture started last (its stop flag is _sniff_stop_event)
    std::shared_ptr<CaptureRun> _sniff_socket;  // the capture whose handle the engine opened
    std::vector<std::shared_ptr<CaptureRun>> _runs;
    uint64_t _next_capture_id = 1;
    int64_t _pcap_stats_last_drop = 0;
    int64_t _pcap_drop_total = 0;

    mutable std::mutex _cmd_lock;
    std::deque<WorkerCommand> _cmd_queue;

    mutable std::mutex _worker_lock;
    std::condition_variable _worker_wake;  // stop wakes a sleeping waiting loop
    std::vector<Worker> _workers;
    bool _wait_loop_active = false;

    CaptureStatus _status;  // GUI thread
};

}  // namespace vyx
