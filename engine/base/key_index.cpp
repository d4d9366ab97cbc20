#include "engine/base/key_index.h"

#include <chrono>
#include <functional>
#include <random>

namespace vyx {
namespace {

uint64_t process_seed() {
    static const uint64_t seed = [] {
        std::random_device device;
        const uint64_t high = device();
        const uint64_t low = device();
        // Mixed with the clock in case the device is a fixed sequence.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return ((high << 32) | low) ^ static_cast<uint64_t>(now);
    }();
    return seed;
}

// splitmix64's finaliser: every input bit reaches every output bit.
uint64_t finalise(uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return value;
}

}  // namespace

uint64_t& key_compare_count() {
    thread_local uint64_t count = 0;
    return count;
}

uint64_t seeded_key_hash(std::string_view key) {
    return finalise(std::hash<std::string_view>{}(key) ^ process_seed());
}

uint64_t seeded_mix(uint64_t value) { return finalise(value ^ process_seed()); }

}  // namespace vyx
