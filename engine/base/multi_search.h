#pragma once
// Which of a fixed set of byte patterns occur in a buffer, decided in one
// pass: the scanners of server payloads look for dozens of marker forms (each
// text at every bit shift) in every payload, and almost never find one.
//
// The pass reads one two-byte window every `stride` bytes and tests it
// against a bitmap of the windows that the patterns hold near their start;
// only a window in the bitmap leads to exact comparisons. With a stride no
// larger than the shortest pattern's length minus one, every occurrence
// covers at least one window read, so nothing is missed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vyx {

class MultiPatternSearch {
public:
    struct Pattern {
        std::vector<uint8_t> bytes;  // at least 2 bytes
        unsigned tag = 0;            // 0..63; several patterns may share one
    };

    // Patterns shorter than 2 bytes or with a tag above 63 are ignored.
    explicit MultiPatternSearch(std::vector<Pattern> patterns);

    // Bit t is set when a pattern tagged t occurs somewhere in data (exact
    // byte comparison). Pure; any thread.
    uint64_t present_tags(std::span<const uint8_t> data) const;

    size_t stride() const { return stride_; }

    static constexpr unsigned BUCKETS = 1024;

private:
    struct Window {
        uint16_t value = 0;      // the two bytes, first one low
        uint16_t offset = 0;     // where they stand in the pattern
        uint32_t pattern = 0;    // index into patterns_
        uint64_t head = 0;       // the pattern's first head_size bytes, first one low
        uint8_t head_size = 0;
    };

    uint64_t check_window(std::span<const uint8_t> data, size_t at, unsigned value, uint64_t found) const;

    std::vector<Pattern> patterns_;
    // The windows grouped by a hash of their value: bucket b holds
    // windows_[bucket_start_[b] .. bucket_start_[b + 1]).
    std::vector<Window> windows_;
    std::array<uint32_t, BUCKETS + 1> bucket_start_{};
    std::array<uint64_t, 1024> bitmap_{};  // one bit per two-byte value
    size_t stride_ = 1;
    uint64_t all_tags_ = 0;
};

}  // namespace vyx
