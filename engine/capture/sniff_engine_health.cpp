// Recovery of SniffEngine: the health tick with its worker commands, drop
// statistics and silence rule, the candidate rotation and the reset.
#include <algorithm>
#include <exception>
#include <utility>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/capture/capture_run.h"
#include "engine/capture/sniff_engine.h"
#include "engine/json/rounding.h"

namespace vyx {
namespace {

std::string whole_seconds(double seconds) { return round_to_integer(seconds).to_string(); }

// Takes the first non-empty of accelerator name, process name and type, so the type alone appears
// only when nothing more telling is known.
std::string candidate_label(const CandidateTarget& candidate) {
    if (candidate.accelerator_name && !candidate.accelerator_name->empty()) {
        return *candidate.accelerator_name;
    }
    if (candidate.process && !candidate.process->empty()) {
        return *candidate.process;
    }
    return candidate.type;
}

}  // namespace

// One tick: reaping, queued commands and drop figures are handled on each call, even while stopped
// or in manual mode. The silence rule comes last and applies only to a running capture outside
// manual mode: a silent capture that has received packets is kept, one that has received none is
// rotated out, and reset() follows when no candidate is left.
void SniffEngine::check_health() {
    _reap_workers();
    _reap_captures();
    _drain_commands();
    _query_pcap_stats();
    if (!_running || _manual_mode) {
        return;
    }
    const double now = monotonic_s();
    if (now - _last_packet_time.load() < _health_check_interval) {
        return;
    }
    // The exchange makes one silent spell act once: with the flag already set, later ticks stop
    // here and neither repeat the message nor rotate again.
    if (_no_packet_warned.exchange(true)) {
        return;
    }
    const double elapsed = now - _last_packet_time.load();
    const int64_t packets = _packets_since_start.load();
    if (packets > 0) {
        console_line("[SNIFF] ⚠️ " + whole_seconds(elapsed) + "s 無封包，持續監聽中（已收過 " + std::to_string(packets) +
                     " 個封包）");
        return;
    }
    if (_rotate_candidate()) {
        console_line("[SNIFF] ⚠️ " + whole_seconds(elapsed) + "s 無封包，自動切換至下一個候選項");
        // The new candidate gets a full interval of its own. With the old packet time kept, the
        // next tick would find the interval already exceeded and could rotate again at once.
        _no_packet_warned = false;
        _last_packet_time = monotonic_s();
    } else {
        console_line("[SNIFF] ⚠️ " + whole_seconds(elapsed) + "s 無封包，所有候選項已嘗試");
        // The warned flag stays set on this path, so the following ticks do not ask for one reset
        // after another while the worker is still detecting.
        reset();
    }
}

void SniffEngine::_drain_commands() {
    while (true) {
        WorkerCommand command;
        {
            // The lock covers only the pop, not the work: _apply_command can start captures or the
            // waiting loop, and the queue stays free meanwhile.
            std::lock_guard<std::mutex> guard(_cmd_lock);
            if (_cmd_queue.empty()) {
                return;
            }
            command = std::move(_cmd_queue.front());
            _cmd_queue.pop_front();
        }
        _apply_command(command);
    }
}

void SniffEngine::_apply_command(const WorkerCommand& command) {
    const bool reset_outcome = command.kind == "reset_complete" || command.kind == "reset_failed";
    // The user left the choice before the last outcome due came: resume on it.
    bool resume = false;
    if (reset_outcome) {
        if (_resets_pending > 0) {
            --_resets_pending;
        }
        // Only the last outcome due triggers the deferred resume. With two resets pending, the
        // first outcome lowers the count to 1 and leaves the flag set; the second lowers it to 0
        // and resumes. The flag is cleared even when a newer capture wins below, so it cannot
        // carry over to a later reset.
        resume = _resume_after_reset && _resets_pending == 0;
        if (resume) {
            _resume_after_reset = false;
        }
    }
    if (command.kind == "wait_detected" && command.result && !command.result->candidates.empty()) {
        _detection_result.store(command.result);
        // The selected index and the failed list hold positions in the candidate list, so they
        // start over when a new result replaces it.
        _selected_index = 0;
        _failed_indices.clear();
        const CandidateTarget& candidate = command.result->candidates.front();
        console_line("[SNIFF] ✅ 偵測到安全介面: " + candidate.interface.value_or(""));
        console_line("[SNIFF] 模式: " + _describe_candidate(candidate) + ", BPF: " + _build_bpf(candidate));
        _start_capture(candidate);
    } else if (reset_outcome && _capture_started_since(command.capture_id)) {
        // A capture started after the reset was asked for (a manual choice
        // made at once, a waiting-loop result) runs on: it wins over the
        // reset's outcome, and the state stays "monitoring" as it is.
    } else if (command.kind == "reset_complete" && command.result) {
        _detection_result.store(command.result);
        _selected_index = 0;
        _failed_indices.clear();
        // Recorded before the resume, because _resume_from_outcome() consumes it. Without a resume
        // it is kept for a later resume_after_reset().
        _reset_outcome = ResetOutcome::selecting;
        if (resume) {
            _resume_from_outcome();
        } else {
            _push_status("selecting", std::nullopt, command.interfaces);
        }
    } else if (command.kind == "reset_failed") {
        _push_status("error", command.error);
        _reset_outcome = ResetOutcome::failed;
        if (resume) {
            _resume_from_outcome();
        }
    } else if (command.kind == "capture_failed") {
        // Only the capture still in force reports: a replaced one is moot.
        if (_running && _is_current_capture(command.capture_id)) {
            _push_status("error", command.error);
        }
    }
}

void SniffEngine::_query_pcap_stats() {
    try {
        std::lock_guard<std::mutex> guard(_handle_lock);
        if (!_sniff_socket) {
            return;
        }
        const int64_t drop = _sniff_socket->published_drop.load();
        if (drop < 0) {
            return;
        }
        // The counter can fall back, so only increases are added. From a last value of 120, a
        // reading of 150 adds 30; a reading of 5 then gives -115, adds nothing and becomes the new
        // base, and a following 9 adds 4.
        const int64_t delta = drop - _pcap_stats_last_drop;
        if (delta > 0) {
            _pcap_drop_total += delta;
        }
        _pcap_stats_last_drop = drop;
    } catch (...) {
        // Statistics are a diagnostic: a failed query changes nothing.
    }
}

int64_t SniffEngine::pcap_drop_total() const {
    std::lock_guard<std::mutex> guard(_handle_lock);
    return _pcap_drop_total;
}

// Marks the selected candidate as failed and moves to the lowest index not yet failed. With three
// candidates and 0 selected, successive calls pick 1, then 2, then return false. The local
// shared_ptr keeps the list alive for the references taken below, even if another result is stored
// meanwhile.
bool SniffEngine::_rotate_candidate() {
    const std::shared_ptr<const DetectionResult> result = _detection_result.load();
    if (!result) {
        return false;
    }
    const std::vector<CandidateTarget>& candidates = result->candidates;
    if (candidates.size() <= 1) {
        return false;
    }
    const int selected = _selected_index.load();
    _failed_indices.push_back(selected);
    std::optional<size_t> next;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (std::find(_failed_indices.begin(), _failed_indices.end(), static_cast<int>(i)) == _failed_indices.end()) {
            next = i;
            break;
        }
    }
    if (!next) {
        return false;
    }
    const CandidateTarget* old = nullptr;
    if (selected >= 0 && static_cast<size_t>(selected) < candidates.size()) {
        old = &candidates[static_cast<size_t>(selected)];
    }
    _selected_index = static_cast<int>(*next);
    const CandidateTarget& candidate = candidates[*next];
    std::string line = "[SNIFF] 🔄 候選項輪替: ";
    if (old != nullptr) {
        line += old->type + ":" + std::to_string(old->port) + " → ";
    }
    line += candidate.type + ":" + std::to_string(candidate.port) + " (" + candidate_label(candidate) + ")";
    console_line(line);

    _stop_sniff_thread();
    if (!candidate.interface || candidate.interface->empty()) {
        console_line("[SNIFF] 候選項 [" + std::to_string(*next) + "] 無可用介面，跳過");
        // _selected_index already names the skipped candidate, so the nested call marks it failed
        // and looks further. Each level adds one index to the failed list, which bounds the depth
        // by the number of candidates.
        return _rotate_candidate();
    }
    _start_capture(candidate);
    return true;
}

void SniffEngine::reset() {
    console_line("[SNIFF] 🔄 用戶觸發重置");
    _manual_mode = false;
    // Counted before the worker starts, so a resume_after_reset() that comes before the outcome
    // sees a reset pending and waits for it.
    ++_resets_pending;
    // The worker stops the capture that runs now, and no later one.
    std::shared_ptr<CaptureRun> running;
    uint64_t next_capture = 0;
    {
        std::lock_guard<std::mutex> guard(_handle_lock);
        running = _thread;
        next_capture = _next_capture_id;
    }
    _start_worker([this, running, next_capture] { _reset_worker(running, next_capture); });
}

void SniffEngine::_reset_worker(const std::shared_ptr<CaptureRun>& running, uint64_t next_capture) {
    try {
        // The old capture is stopped before detection runs. The result goes back as a command, so
        // the selection state changes in _apply_command and not on this worker.
        _stop_capture(running);
        ++_reconnect_count;
        WorkerCommand command;
        command.kind = "reset_complete";
        command.result = std::make_shared<const DetectionResult>(_run_detection());
        command.interfaces = list_all_interfaces();
        command.capture_id = next_capture;
        post_command(std::move(command));
    } catch (...) {
        // A failure in stopping, detecting or listing still posts an outcome; without one,
        // _resets_pending would stay raised and a deferred resume would never run.
        const std::string text = failure_text(std::current_exception());
        console_line("[SNIFF] reset 失敗: " + text);
        WorkerCommand command;
        command.kind = "reset_failed";
        command.error = text;
        command.capture_id = next_capture;
        post_command(std::move(command));
    }
}

void SniffEngine::resume_after_reset() {
    if (!_running) {
        return;
    }
    if (_resets_pending > 0) {
        _resume_after_reset = true;
        return;
    }
    _resume_from_outcome();
}

void SniffEngine::_resume_from_outcome() {
    // Taking the outcome out makes it usable once: a second call finds none and starts nothing.
    const ResetOutcome outcome = std::exchange(_reset_outcome, ResetOutcome::none);
    if (outcome == ResetOutcome::selecting) {
        console_line("[SNIFF] 未選擇介面，依偵測結果恢復擷取");
        _start_from_detection();
    } else if (outcome == ResetOutcome::failed) {
        // Nothing was found to capture: wait for the game, as start() does.
        console_line("[SNIFF] 未選擇介面，等待遊戲連線");
        _start_wait_loop();
    }
}

}  // namespace vyx
