#pragma once
// A set of port numbers that one thread replaces while the capture thread
// asks it, packet by packet: one bit per port, each word atomic, so a lookup
// is one load, without a lock or an allocation. A lookup during a
// replacement sees each port as the old set or as the new set has it.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

namespace vyx {

class AtomicPortSet {
public:
    // Any thread; replacements are serialised among themselves.
    void assign(std::span<const uint16_t> ports) {
        std::array<uint64_t, WORDS> bits{};
        for (uint16_t port : ports) {
            bits[port >> 6] |= uint64_t{1} << (port & 63);
        }
        std::lock_guard<std::mutex> guard(writer_);
        for (size_t i = 0; i < WORDS; ++i) {
            if (words_[i].load(std::memory_order_relaxed) != bits[i]) {
                words_[i].store(bits[i], std::memory_order_release);
            }
        }
    }

    // Any thread.
    bool contains(uint16_t port) const {
        return ((words_[port >> 6].load(std::memory_order_acquire) >> (port & 63)) & 1u) != 0;
    }

private:
    static constexpr size_t WORDS = 65536 / 64;
    std::array<std::atomic<uint64_t>, WORDS> words_{};
    std::mutex writer_;
};

}  // namespace vyx
