/*
 * Answers each time query from a replaceable function, or from the system clock while that clock's
 * slot is null. The setters' release stores pair with the readers' acquire loads, so whatever was
 * written before a source was installed is visible when it runs.
 */
#include "engine/base/clock.h"

#include <atomic>
#include <chrono>

namespace vyx {
namespace {

std::atomic<MonotonicSource> g_monotonic{nullptr};
std::atomic<WallSource> g_wall{nullptr};
std::atomic<LocalTimeSource> g_local{nullptr};

}  // namespace

double monotonic_s() {
    // Loaded once, so the test and the call use the same pointer even if the source is reset in
    // between.
    if (auto source = g_monotonic.load(std::memory_order_acquire)) {
        return source();
    }
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

double wall_s() {
    if (auto source = g_wall.load(std::memory_order_acquire)) {
        return source();
    }
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

std::tm local_time_now() {
    if (auto source = g_local.load(std::memory_order_acquire)) {
        return source();
    }
    std::time_t now = std::time(nullptr);
    std::tm result{};
    // Fills our own struct; localtime would share one buffer between threads.
    localtime_r(&now, &result);
    return result;
}

void set_monotonic_source(MonotonicSource source) { g_monotonic.store(source, std::memory_order_release); }
void set_wall_source(WallSource source) { g_wall.store(source, std::memory_order_release); }
void set_local_time_source(LocalTimeSource source) { g_local.store(source, std::memory_order_release); }

}  // namespace vyx
