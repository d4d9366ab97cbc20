#pragma once
// One capture thread of SniffEngine with what it owns. Shared between the
// engine's source files only.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/capture/sniff_engine.h"

namespace vyx {

struct SniffEngine::CaptureRun {
    uint64_t id = 0;
    std::string iface;
    std::string bpf;
    // Set once, by whoever stops this capture; the thread checks it after
    // every frame and every dispatch.
    std::atomic<bool> stop_event{false};
    // The handle the engine opened for this capture (kept for statistics),
    // until the thread takes it.
    std::unique_ptr<CaptureSource> given;
    // The open handle in use, for breakloop; guarded by the handle lock.
    CaptureSource* source = nullptr;
    // ps_drop as last read on the capture thread; -1 before the first read.
    std::atomic<int64_t> published_drop{-1};
    std::thread thread;

    bool wait_finished(double seconds) {
        std::unique_lock<std::mutex> lock(finish_lock_);
        return finished_cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return finished_; });
    }
    bool is_finished() {
        std::lock_guard<std::mutex> lock(finish_lock_);
        return finished_;
    }
    void mark_finished() {
        {
            std::lock_guard<std::mutex> lock(finish_lock_);
            finished_ = true;
        }
        finished_cv_.notify_all();
    }
    // Joins the thread once, whoever calls first.
    void join() {
        std::lock_guard<std::mutex> lock(join_lock_);
        if (thread.joinable()) {
            thread.join();
        }
    }

private:
    std::mutex finish_lock_;
    std::condition_variable finished_cv_;
    bool finished_ = false;
    std::mutex join_lock_;
};

}  // namespace vyx
