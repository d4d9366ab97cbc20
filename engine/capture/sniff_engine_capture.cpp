// The capture threads of SniffEngine: starting one on a device with a filter,
// telling it to stop, and the loop that hands every frame to the core.
#include <exception>
#include <utility>

#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/capture/capture_run.h"
#include "engine/capture/dissect.h"
#include "engine/capture/sniff_engine.h"

namespace vyx {
namespace {

// Hands each frame to the packet callback and ends the dispatch as soon as
// the capture is told to stop.
class PacketSink final : public FrameSink {
public:
    PacketSink(const CaptureEngine::PacketCallback& callback, int link_type, const std::atomic<bool>& stop_event,
               const std::atomic<bool>& running)
        : callback_(callback), link_type_(link_type), stop_event_(stop_event), running_(running) {}

    bool on_frame(std::span<const uint8_t> frame) override {
        callback_(dissect_frame(link_type_, frame));
        return stop_event_.load() || !running_.load();
    }

private:
    const CaptureEngine::PacketCallback& callback_;
    int link_type_;
    const std::atomic<bool>& stop_event_;
    const std::atomic<bool>& running_;
};

}  // namespace

void SniffEngine::_start_sniff_thread(const std::string& iface, const std::string& bpf) {
    _reap_captures();
    _signal_stop_current();
    {
        std::lock_guard<std::mutex> guard(_handle_lock);
        _sniff_socket.reset();
    }
    // Opened here so that its statistics can be read; the open may take a
    // few milliseconds, which is why the lock is not held for it.
    OpenResult opened = _environment.backend->open(iface, bpf);

    auto run = std::make_shared<CaptureRun>();
    run->iface = iface;
    run->bpf = bpf;
    const bool kept = opened.source != nullptr;
    run->given = std::move(opened.source);
    run->source = run->given.get();
    {
        std::lock_guard<std::mutex> guard(_handle_lock);
        run->id = _next_capture_id++;
        if (kept) {
            _sniff_socket = run;
            _pcap_stats_last_drop = 0;
        }
        _thread = run;
        _runs.push_back(run);
        run->thread = std::thread([this, run] { _capture_loop(run); });
    }
    // A new capture is a new silence: the silence rule may act on it again.
    _no_packet_warned = false;
    if (kept) {
        console_line("[SNIFF] pcap_stats 診斷已啟用");
    } else {
        console_line("[SNIFF] pcap_stats 初始化失敗: " + opened.error + "，退回標準模式");
    }
}

void SniffEngine::_signal_stop_current() {
    std::lock_guard<std::mutex> guard(_handle_lock);
    if (_thread) {
        _thread->stop_event = true;
        if (_thread->source != nullptr) {
            _thread->source->breakloop();
        }
    }
}

void SniffEngine::_stop_sniff_thread() {
    std::shared_ptr<CaptureRun> run;
    {
        std::lock_guard<std::mutex> guard(_handle_lock);
        run = _thread;
    }
    _stop_capture(run);
}

void SniffEngine::_stop_capture(const std::shared_ptr<CaptureRun>& run) {
    if (!run) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(_handle_lock);
        run->stop_event = true;
        if (run->source != nullptr) {
            run->source->breakloop();
        }
    }
    // The thread wakes within one read time-out; a capture that does not end
    // in time stays listed and is joined by a later reap or by stop.
    if (run->wait_finished(_STOP_WAIT_S)) {
        run->join();
        std::lock_guard<std::mutex> guard(_handle_lock);
        std::erase(_runs, run);
    }
}

void SniffEngine::_capture_loop(const std::shared_ptr<CaptureRun>& run) {
    std::unique_ptr<CaptureSource> own;
    std::string failure;
    try {
        CaptureSource* source = run->given.get();
        if (source == nullptr) {
            OpenResult opened = _environment.backend->open(run->iface, run->bpf);
            if (!opened.source) {
                throw std::runtime_error(opened.error);
            }
            own = std::move(opened.source);
            std::lock_guard<std::mutex> guard(_handle_lock);
            run->source = own.get();
            source = own.get();
        }
        const bool publishes = run->given != nullptr;
        PacketSink sink(_packet_callback, source->link_type(), run->stop_event, _running);
        while (!run->stop_event.load() && _running.load()) {
            const int count = source->dispatch(sink, CaptureSource::read_timeout);
            if (publishes) {
                if (const std::optional<uint64_t> dropped = source->dropped()) {
                    run->published_drop.store(static_cast<int64_t>(*dropped));
                }
            }
            if (count == CaptureSource::failed) {
                throw std::runtime_error(source->error());
            }
        }
    } catch (...) {
        failure = failure_text(std::current_exception());
        if (failure.empty()) {
            failure = "capture failed";
        }
    }
    {
        // Detached and closed under one hold, so a statistics query never
        // runs on a closed handle.
        std::lock_guard<std::mutex> guard(_handle_lock);
        if (_sniff_socket == run) {
            _sniff_socket.reset();
        }
        run->source = nullptr;
        own.reset();
        run->given.reset();
    }
    if (!failure.empty()) {
        console_line("Sniff error: " + failure);
        if (!run->stop_event.load()) {
            WorkerCommand command;
            command.kind = "capture_failed";
            command.capture_id = run->id;
            command.error = failure;
            post_command(std::move(command));
        }
    }
    run->mark_finished();
}

bool SniffEngine::_capture_started_since(uint64_t first_later_id) const {
    std::lock_guard<std::mutex> guard(_handle_lock);
    return first_later_id != 0 && _thread && _thread->id >= first_later_id && !_thread->stop_event.load();
}

bool SniffEngine::_is_current_capture(uint64_t capture_id) const {
    std::lock_guard<std::mutex> guard(_handle_lock);
    return _thread && _thread->id == capture_id && !_thread->stop_event.load();
}

void SniffEngine::_reap_captures() {
    std::vector<std::shared_ptr<CaptureRun>> finished;
    {
        std::lock_guard<std::mutex> guard(_handle_lock);
        for (auto it = _runs.begin(); it != _runs.end();) {
            if ((*it)->is_finished()) {
                finished.push_back(*it);
                it = _runs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& run : finished) {
        run->join();
    }
}

void SniffEngine::_join_all_captures() {
    std::vector<std::shared_ptr<CaptureRun>> all;
    {
        std::lock_guard<std::mutex> guard(_handle_lock);
        for (auto& run : _runs) {
            run->stop_event = true;
            if (run->source != nullptr) {
                run->source->breakloop();
            }
        }
        all.swap(_runs);
    }
    for (auto& run : all) {
        run->join();
    }
}

}  // namespace vyx
