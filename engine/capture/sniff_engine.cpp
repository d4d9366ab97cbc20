/*
 * Keeps a capture on the game's traffic: detection yields ranked candidates, the first is opened
 * if it has an interface, and otherwise a worker polls until one turns up. The latest result is
 * held as a shared pointer to constant data, from which the selected index picks, so readers keep
 * a whole result while a new one replaces it. The polling worker does not start a capture itself
 * but posts a command to a locked queue. Stopping clears the running flag, wakes and joins the
 * workers, and empties the queue last, so that nothing from the old run is left in it.
 */
#include "engine/capture/sniff_engine.h"

#include <chrono>
#include <exception>
#include <utility>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/capture/bpf.h"
#include "engine/capture/capture_run.h"
#include "engine/json/rounding.h"

namespace vyx {
namespace {

std::string join_texts(const std::vector<std::string>& items, std::string_view separator) {
    std::string joined;
    for (const auto& item : items) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += item;
    }
    return joined;
}

// The first present, non-empty text.
std::optional<std::string> first_text(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a && !a->empty()) {
        return a;
    }
    if (b && !b->empty()) {
        return b;
    }
    return std::nullopt;
}

// Falls back from the accelerator's label to the process and then to the type, so a proxy whose
// listener is unknown is shown as "proxy".
std::string candidate_label(const CandidateTarget& candidate) {
    return first_text(candidate.accelerator_name, candidate.process).value_or(candidate.type);
}

// Callers dereference the interface after this test, so it must reject an absent value as well as
// an empty one.
bool has_interface(const CandidateTarget& candidate) {
    return candidate.interface && !candidate.interface->empty();
}

std::string ip_to_name_text(const IpToName& map) {
    std::string text = "{";
    for (const auto& [ip, name] : map) {
        // The text starts with the brace, so a size above 1 means that an entry has already been
        // written.
        if (text.size() > 1) {
            text += ", ";
        }
        text += "'" + ip + "': '" + name + "'";
    }
    return text + "}";
}

}  // namespace

// Supplies the functions through which the engine finds and classifies the game; another
// SniffEnvironment can replace them without a change to the engine.
SniffEnvironment live_sniff_environment() {
    SniffEnvironment environment;
    environment.find_game_pid = [](std::string_view game_exe) { return find_game_pid(game_exe); };
    environment.classify_connections = [](const std::optional<std::string>& game_pid, int game_port) {
        return classify_connections(game_pid, game_port, live_capture_conf());
    };
    environment.game_udp_ports = [](const std::optional<std::string>& game_pid) { return game_udp_ports(game_pid); };
    environment.capture_conf = live_capture_conf();
    environment.backend = pcap_capture_backend();
    environment.wait_poll_interval_s = SniffEngine::_WAIT_POLL_INTERVAL;
    return environment;
}

SniffEngine::SniffEngine(PacketCallback packet_callback, StatusCallback on_status_change, std::string game_exe,
                         int game_port, SniffEnvironment environment)
    : _packet_callback(std::move(packet_callback)),
      _on_status_change(std::move(on_status_change)),
      _game_exe(std::move(game_exe)),
      _game_port(game_port),
      _environment(std::move(environment)),
      _active_port(game_port) {
    // Built in the body, when the members that _build_status reads are initialised. The callback
    // is not called for this first status.
    _status = _build_status("stopped");
}

SniffEngine::~SniffEngine() {
    // The flag must fall before the wake, or a sleeping worker would go back to sleep. The workers
    // use this object and a std::thread may not be destroyed while joinable, so they are joined
    // here. Unlike stop, this pushes no status.
    _running = false;
    {
        std::lock_guard<std::mutex> guard(_worker_lock);
    }
    _worker_wake.notify_all();
    _join_workers();
    _join_all_captures();
}

// --- Lifecycle -------------------------------------------------------------

void SniffEngine::start() {
    // Must be set before detection, because a waiting loop started from there ends at once when
    // the flag is false. The counters are cleared first too, so that the "detecting" status
    // already shows a new run.
    _running = true;
    _reset_outcome = ResetOutcome::none;
    _last_packet_time = monotonic_s();
    _packets_since_start = 0;
    _reconnect_count = 0;
    _failed_indices.clear();
    _start_sniff();
}

void SniffEngine::_start_sniff() { _detect_and_start(); }

void SniffEngine::_detect_and_start() {
    _push_status("detecting");
    // The result has to be stored before the next call, which takes no argument and reads it back
    // from _detection_result.
    _apply_detection(_run_detection());
    _start_from_detection();
}

void SniffEngine::_start_from_detection() {
    // Precondition: _apply_detection has stored a result, as the pointer is used without a null
    // test. Holding it also keeps the candidate reference below valid if another result is stored
    // meanwhile.
    const std::shared_ptr<const DetectionResult> result = _detection_result.load();
    if (result->candidates.empty()) {
        console_line("[SNIFF] ⚠️ 未找到任何候選項，進入等待模式（每 5 秒重試）");
        _push_status("waiting");
        _start_wait_loop();
        return;
    }
    // Only the best candidate is tried here; the rotation reaches the others.
    const CandidateTarget& candidate = result->candidates.front();
    if (!has_interface(candidate)) {
        // A proxy candidate takes its interface from loopback_name, so when that is absent the
        // device itself was not found, and this is reported as an error instead of plain waiting.
        // The loop starts in both cases, so a later detection can still lead to a capture.
        if (candidate.type == "proxy" && !result->loopback_name) {
            console_line("[SNIFF] 偵測到加速器代理，但 Loopback 介面不存在");
            console_line("[SNIFF] 請重新安裝 Npcap 並勾選「Support loopback traffic」");
            _push_status("error", "LOOPBACK_UNAVAILABLE");
        } else {
            console_line("[SNIFF] ⚠️ 候選項無可用介面，進入等待模式");
            _push_status("waiting");
        }
        _start_wait_loop();
        return;
    }
    console_line("[SNIFF] 模式: " + _describe_candidate(candidate));
    console_line("[SNIFF] 介面: " + *candidate.interface + ", BPF: " + _build_bpf(candidate));
    _start_capture(candidate);
}

void SniffEngine::_start_capture(const CandidateTarget& candidate) {
    _start_capture(candidate.interface.value_or(""), candidate.port, _build_bpf(candidate), &candidate);
}

void SniffEngine::_start_capture(const std::string& iface, int port, const std::string& bpf,
                                 const CandidateTarget* candidate) {
    // The interface, port, packet time and UDP ports are all settled before the sniff thread
    // starts, so that its first packets meet the new values. The status follows last and reports
    // them.
    _reset_outcome = ResetOutcome::none;
    _sniff_iface = iface;
    _active_port = port;
    // Restarted here so that silence is measured from this capture's start and not from the last
    // packet of an earlier one.
    _last_packet_time = monotonic_s();
    if (candidate != nullptr && candidate->type == "proxy") {
        const std::shared_ptr<const DetectionResult> result = _detection_result.load();
        const std::optional<std::string> game_pid = result ? result->game_pid : std::nullopt;
        const std::vector<uint16_t> ports =
            _environment.game_udp_ports ? _environment.game_udp_ports(game_pid) : std::vector<uint16_t>{};
        _game_udp_ports.assign(ports);
        // Set only after the ports are stored: the release here pairs with the acquire in
        // direction_of, so a reader that sees true also sees these ports.
        _game_udp_ports_known.store(true, std::memory_order_release);
    } else {
        // Clearing the flag is enough; old ports may stay in the set, but direction_of does not
        // consult them while it is false.
        _game_udp_ports_known.store(false, std::memory_order_release);
    }
    _start_sniff_thread(iface, bpf);
    _push_status("monitoring");
}

void SniffEngine::stop() {
    // The flag falls first so that the loops end when woken. This function joins the workers, and
    // a thread cannot join itself, so it must not be called from a worker.
    _running = false;
    {
        // Taken so that a waiting loop between its test and its wait sees the change.
        std::lock_guard<std::mutex> guard(_worker_lock);
    }
    _worker_wake.notify_all();
    _stop_sniff_thread();
    // The loopback rule belongs to the capture that just ended.
    _game_udp_ports_known.store(false, std::memory_order_release);
    _push_status("stopped");
    _join_workers();
    _join_all_captures();
    // What the workers posted belongs to the capture that just ended.
    std::lock_guard<std::mutex> guard(_cmd_lock);
    // Cleared after the joins, because a worker that is still running could post one more command
    // behind an earlier clearing.
    _cmd_queue.clear();
    _resets_pending = 0;
    _resume_after_reset = false;
    _reset_outcome = ResetOutcome::none;
}

void SniffEngine::update_packet_time() {
    // Relaxed order is enough here: the three values are independent, and no other data is
    // published through them.
    _last_packet_time.store(monotonic_s(), std::memory_order_relaxed);
    _packets_since_start.fetch_add(1, std::memory_order_relaxed);
    _no_packet_warned.store(false, std::memory_order_relaxed);
}

PacketDirection SniffEngine::direction_of(const Packet& pkt) const {
    // Without a stored port set the direction cannot be told, so a direct capture gets unknown for
    // each packet.
    if (!_game_udp_ports_known.load(std::memory_order_acquire)) {
        return PacketDirection::unknown;
    }
    return loopback_direction(pkt, _game_udp_ports);
}

std::optional<std::string> SniffEngine::local_ip() const {
    const std::shared_ptr<const DetectionResult> result = _detection_result.load();
    const int index = _selected_index.load();
    // The result and the index are loaded separately, so the index may belong to a longer list
    // than the one held here; the range test covers that. A proxy or fallback candidate has no
    // local address and gives nullopt as well.
    if (!result || index < 0 || static_cast<size_t>(index) >= result->candidates.size()) {
        return std::nullopt;
    }
    return result->candidates[static_cast<size_t>(index)].local_ip;
}

// --- Detection -------------------------------------------------------------

DetectionResult SniffEngine::_run_detection() const {
    const std::optional<std::string> pid = _environment.find_game_pid(_game_exe);
    // No running game gives an empty result rather than an error, and _start_from_detection turns
    // that into waiting.
    if (!pid) {
        return DetectionResult{};
    }
    DetectionResult result = _environment.classify_connections(pid, _game_port);
    if (!result.candidates.empty()) {
        // Read for the log line only; the candidates already carry their interfaces.
        const NpcapInterfaces npcap = get_npcap_interfaces(_environment.capture_conf);
        std::string line = "[SNIFF] Npcap 介面: " + ip_to_name_text(npcap.ip_to_name);
        if (result.loopback_name) {
            line += ", Loopback: " + *result.loopback_name;
        }
        console_line(line);
        console_line("[SNIFF] 偵測到 " + std::to_string(result.candidates.size()) + " 個候選項:");
        for (size_t i = 0; i < result.candidates.size(); ++i) {
            const CandidateTarget& candidate = result.candidates[i];
            const std::string servers =
                candidate.game_server_ips.empty() ? "-" : join_texts(candidate.game_server_ips, ", ");
            // The mark goes to index 0, the candidate that _start_from_detection tries.
            console_line(std::string(i == 0 ? "  ✅" : "    ") + " [" + std::to_string(i) + "] " + candidate.type +
                         ":" + std::to_string(candidate.port) + " (" + candidate_label(candidate) + ", " +
                         std::to_string(candidate.connections) + " 連線, servers: " + servers + ")");
        }
    }
    return result;
}

void SniffEngine::_apply_detection(DetectionResult result) {
    _detection_result.store(std::make_shared<const DetectionResult>(std::move(result)));
    // The index and the failed list are positions in the stored list, so a new result makes both
    // meaningless: an old index 2 could name another candidate or lie past the end.
    _selected_index = 0;
    _failed_indices.clear();
}

std::optional<CandidateTarget> SniffEngine::_select_current_candidate() const {
    const std::shared_ptr<const DetectionResult> result = _detection_result.load();
    const int index = _selected_index.load();
    if (!result || index < 0 || static_cast<size_t>(index) >= result->candidates.size()) {
        return std::nullopt;
    }
    // Returns a copy, so the caller's candidate outlasts a replacement of the detection result.
    return result->candidates[static_cast<size_t>(index)];
}

std::string SniffEngine::_describe_candidate(const CandidateTarget& candidate) {
    if (candidate.type == "direct") {
        const std::string servers =
            candidate.game_server_ips.empty() ? "?" : join_texts(candidate.game_server_ips, ", ");
        return "直連 (介面: " + candidate.interface.value_or("") + ", servers: " + servers + ")";
    }
    return "加速器代理 port " + std::to_string(candidate.port) + " (" +
           first_text(candidate.accelerator_name, candidate.process).value_or("未知代理") + ", " +
           std::to_string(candidate.connections) + " 條連線)";
}

// --- Status ----------------------------------------------------------------

CaptureStatus SniffEngine::_build_status(const std::string& state, std::optional<std::string> error,
                                         std::optional<std::vector<InterfaceEntry>> probed_interfaces) const {
    // The result and the index are read once, so the map is one consistent view.
    const std::shared_ptr<const DetectionResult> result = _detection_result.load();
    const int index = _selected_index.load();
    const CandidateTarget* current = nullptr;
    if (result && index >= 0 && static_cast<size_t>(index) < result->candidates.size()) {
        // Points into the list that result keeps alive until this function returns.
        current = &result->candidates[static_cast<size_t>(index)];
    }

    CaptureStatus status;
    status.state = state;
    CaptureDetection& detection = status.detection;
    if (current != nullptr) {
        detection.mode = current->type;
        if (current->type == "proxy") {
            // A proxy without a known listener still gets an entry, with its name and pid absent,
            // which keeps it apart from direct mode.
            detection.proxy = CaptureProxy{first_text(current->accelerator_name, current->process), current->process_pid};
        }
    }
    // Interface and port come from the engine's capture fields, not from the current candidate, so
    // the two can differ while it is detecting or waiting.
    detection.interface = _sniff_iface;
    detection.port = _active_port;
    if (result) {
        detection.game_pid = result->game_pid;
        for (const auto& candidate : result->candidates) {
            detection.candidates.push_back(CaptureCandidateSummary{candidate.type, candidate.port, candidate.process,
                                                                   candidate.connections, candidate.accelerator_name,
                                                                   candidate.game_server_ips});
        }
    }
    detection.selected_index = index;
    detection.failed_indices = _failed_indices;

    status.health.packets_since_start = _packets_since_start.load();
    const double last = _last_packet_time.load();
    // A time that is not above zero leaves the field unset instead of reporting the seconds since
    // the clock's origin. A gap of 12.34 seconds is given as 12.3.
    if (last > 0) {
        status.health.seconds_since_last_packet = round_half_even(monotonic_s() - last, 1);
    }
    status.health.reconnect_count = _reconnect_count.load();
    status.error = std::move(error);
    status.probed_interfaces = std::move(probed_interfaces);
    return status;
}

void SniffEngine::_push_status(const std::string& state, std::optional<std::string> error,
                               std::optional<std::vector<InterfaceEntry>> probed_interfaces) {
    // Stored before the callback runs, so the new status is kept even if the callback throws.
    _status = _build_status(state, std::move(error), std::move(probed_interfaces));
    if (!_on_status_change) {
        return;
    }
    // An exception must not pass this point: stop pushes a status before it joins the threads, and
    // would otherwise leave them unjoined.
    try {
        _on_status_change(_status);
    } catch (...) {
        console_line("[SNIFF] status change callback error: " + failure_text(std::current_exception()));
    }
}

// --- Waiting loop and workers ----------------------------------------------

void SniffEngine::_start_wait_loop() {
    {
        // One loop serves every road into waiting: a second would only post
        // the same result again.
        std::lock_guard<std::mutex> guard(_worker_lock);
        // Test and set happen under one lock, so two callers cannot both find the flag false and
        // start a loop each.
        if (_wait_loop_active) {
            return;
        }
        _wait_loop_active = true;
    }
    // Called after the lock is released, because _start_worker takes the same non-recursive mutex.
    _start_worker([this] { _wait_loop(); });
}

void SniffEngine::_wait_loop() {
    while (_running) {
        // The sleep comes first, since a detection has just failed to give a usable candidate. It
        // returns false once the engine stops, and the loop then ends without another look.
        if (!_sleep_while_running(_environment.wait_poll_interval_s)) {
            break;
        }
        try {
            const std::optional<std::string> pid = _environment.find_game_pid(_game_exe);
            if (!pid) {
                continue;
            }
            DetectionResult result = _environment.classify_connections(pid, _game_port);
            // Asks for the interface that _start_from_detection also requires, so a result without
            // one keeps the loop polling instead of being posted.
            if (!result.candidates.empty() && has_interface(result.candidates.front())) {
                WorkerCommand command;
                command.kind = "wait_detected";
                command.result = std::make_shared<const DetectionResult>(std::move(result));
                // The loop ends after one post; acting on the command is left to whoever takes it
                // from the queue.
                post_command(std::move(command));
                break;
            }
        } catch (...) {
            // A failed pass is retried at the next one: giving up here would
            // leave the engine waiting for a game it no longer looks for.
            console_line("[SNIFF] waiting loop error: " + failure_text(std::current_exception()));
        }
    }
    // Both breaks and the normal end of the loop arrive here. If the flag stayed true,
    // _start_wait_loop would refuse every later loop.
    std::lock_guard<std::mutex> guard(_worker_lock);
    _wait_loop_active = false;
}

bool SniffEngine::_sleep_while_running(double seconds) {
    std::unique_lock<std::mutex> lock(_worker_lock);
    // The predicate covers spurious wake-ups and a stop that came before the wait began, so a stop
    // cuts even a long interval short.
    _worker_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !_running.load(); });
    return _running.load();
}

void SniffEngine::_start_worker(std::function<void()> body) {
    // Joins the workers that have finished, so the list does not grow with each new one.
    _reap_workers();
    // Shared by the thread and its Worker record, so the flag lives as long as either still needs
    // it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), done] {
        // An exception that left a thread's function would end the program through std::terminate.
        // Caught here, it is logged, and done is still set so that the worker can be reaped.
        try {
            body();
        } catch (...) {
            console_line("[SNIFF] worker error: " + failure_text(std::current_exception()));
        }
        done->store(true);
    });
    std::lock_guard<std::mutex> guard(_worker_lock);
    _workers.push_back(Worker{std::move(thread), std::move(done)});
}

void SniffEngine::_reap_workers() {
    std::vector<Worker> finished;
    {
        std::lock_guard<std::mutex> guard(_worker_lock);
        for (auto it = _workers.begin(); it != _workers.end();) {
            if (it->done->load()) {
                finished.push_back(std::move(*it));
                it = _workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The done flag is the last thing a worker sets, so these joins wait only for threads that are
    // about to return.
    for (auto& worker : finished) {
        worker.thread.join();
    }
}

void SniffEngine::_join_workers() {
    std::vector<Worker> all;
    {
        std::lock_guard<std::mutex> guard(_worker_lock);
        // Taken out under the lock but joined without it: _wait_loop takes _worker_lock on its way
        // out, so a join with the lock held would deadlock.
        all.swap(_workers);
    }
    for (auto& worker : all) {
        worker.thread.join();
    }
}

void SniffEngine::post_command(WorkerCommand command) {
    // Workers post while another thread may be clearing the queue, hence the lock; appending keeps
    // the order of posting.
    std::lock_guard<std::mutex> guard(_cmd_lock);
    _cmd_queue.push_back(std::move(command));
}

size_t SniffEngine::live_thread_count() const {
    size_t count = 0;
    {
        // The two locks are taken one after the other, never nested, so the sum is not a view of a
        // single instant. Workers that have finished but are not yet joined still count.
        std::lock_guard<std::mutex> guard(_worker_lock);
        count += _workers.size();
    }
    std::lock_guard<std::mutex> guard(_handle_lock);
    return count + _runs.size();
}

std::string SniffEngine::_build_bpf(const CandidateTarget& candidate, bool pppoe) const {
    // Passes the configured game port beside the candidate, whose own port may be a proxy's.
    return build_bpf(candidate, _game_port, pppoe);
}

}  // namespace vyx
