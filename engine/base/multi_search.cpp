/*
 * Builds a table of two-byte windows once in the constructor, then scans buffers against it
 * without changing it. The constructor files each window under a hash bucket and sets its bit in
 * the bitmap. present_tags steps through the data, and a set bit sends the position to
 * check_window, which works back to where the pattern would start and compares it there. The tags
 * found so far pass through each check, so a tag already found costs no further comparison.
 */
#include "engine/base/multi_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vyx {
namespace {

// Beyond this the bitmap fills up faster than the pass gets shorter.
constexpr size_t MAX_STRIDE = 16;

// Different values can share a bucket, so check_window compares the value again. The largest
// product, 65535 * 40503, still fits 32 bits.
unsigned bucket_of(unsigned value) { return ((value * 40503u) >> 6) & (MultiPatternSearch::BUCKETS - 1); }

// Up to the first eight bytes as one number, first byte lowest.
uint64_t head_of(const uint8_t* bytes, size_t count) {
    // count must not exceed 8, or the shift would reach the width of the type.
    uint64_t head = 0;
    for (size_t i = 0; i < count; ++i) {
        head |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return head;
}

}  // namespace

MultiPatternSearch::MultiPatternSearch(std::vector<Pattern> patterns) {
    for (auto& pattern : patterns) {
        // A one-byte pattern would give a stride of 0, on which the scan never advances; a tag
        // above 63 has no bit in the result.
        if (pattern.bytes.size() >= 2 && pattern.tag < 64) {
            patterns_.push_back(std::move(pattern));
        }
    }
    if (patterns_.empty()) {
        return;
    }
    size_t shortest = std::numeric_limits<size_t>::max();
    for (const auto& pattern : patterns_) {
        shortest = std::min(shortest, pattern.bytes.size());
        all_tags_ |= uint64_t{1} << pattern.tag;
    }
    // Keeps bytes[offset + 1] below inside even the shortest pattern: 5 bytes give stride 4 and
    // windows at 0 to 3.
    stride_ = std::min(shortest - 1, MAX_STRIDE);
    // An occurrence starting at p covers the windows at p .. p + stride - 1,
    // and one of those positions is read by the pass.
    for (uint32_t index = 0; index < patterns_.size(); ++index) {
        const auto& bytes = patterns_[index].bytes;
        const size_t head_size = std::min<size_t>(bytes.size(), 8);
        for (size_t offset = 0; offset < stride_; ++offset) {
            Window window;
            window.value = static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
            window.offset = static_cast<uint16_t>(offset);
            window.pattern = index;
            window.head = head_of(bytes.data(), head_size);
            window.head_size = static_cast<uint8_t>(head_size);
            windows_.push_back(window);
            bitmap_[window.value >> 6] |= uint64_t{1} << (window.value & 63);
        }
    }
    std::sort(windows_.begin(), windows_.end(), [](const Window& a, const Window& b) {
        return bucket_of(a.value) < bucket_of(b.value);
    });
    size_t next = 0;
    // Runs up to BUCKETS itself so that the last bucket has an end too; an empty bucket gets equal
    // start and end.
    for (unsigned bucket = 0; bucket <= BUCKETS; ++bucket) {
        while (next < windows_.size() && bucket_of(windows_[next].value) < bucket) {
            ++next;
        }
        bucket_start_[bucket] = static_cast<uint32_t>(next);
    }
}

uint64_t MultiPatternSearch::check_window(std::span<const uint8_t> data, size_t at, unsigned value,
                                          uint64_t found) const {
    const unsigned bucket = bucket_of(value);
    for (uint32_t i = bucket_start_[bucket]; i < bucket_start_[bucket + 1]; ++i) {
        const Window& window = windows_[i];
        const Pattern& pattern = patterns_[window.pattern];
        const uint64_t tag = uint64_t{1} << pattern.tag;
        // With at < window.offset the pattern would begin before the data, and the subtraction
        // below would wrap.
        if (window.value != value || (found & tag) != 0 || at < window.offset) {
            continue;
        }
        const size_t start = at - window.offset;
        // The length test comes first because head_of reads its bytes without a bounds check.
        if (data.size() - start < pattern.bytes.size() ||
            head_of(data.data() + start, window.head_size) != window.head) {
            continue;
        }
        if (std::memcmp(data.data() + start, pattern.bytes.data(), pattern.bytes.size()) == 0) {
            found |= tag;
        }
    }
    return found;
}

uint64_t MultiPatternSearch::present_tags(std::span<const uint8_t> data) const {
    uint64_t found = 0;
    if (patterns_.empty() || data.size() < 2) {
        return found;
    }
    const uint8_t* bytes = data.data();
    const size_t last = data.size() - 1;  // a window starts before the last byte
    auto window_at = [bytes](size_t at) {
        uint16_t value = 0;
        std::memcpy(&value, bytes + at, sizeof value);
        // The constructor puts the first byte low, so a big-endian load is swapped to match.
        if constexpr (std::endian::native == std::endian::big) {
            value = static_cast<uint16_t>((value >> 8) | (value << 8));
        }
        return static_cast<unsigned>(value);
    };
    auto in_bitmap = [this](unsigned value) { return (bitmap_[value >> 6] >> (value & 63)) & 1; };
    size_t at = 0;
    // Four windows per step with one branch: almost every step finds none.
    const size_t step = 4 * stride_;
    // last >= step keeps the subtraction from wrapping. With 100 bytes and stride 4, steps start
    // at 0 to 80 and the loop below reads the one window left, at 96.
    for (; last >= step && at <= last - step; at += step) {
        const unsigned w0 = window_at(at);
        const unsigned w1 = window_at(at + stride_);
        const unsigned w2 = window_at(at + 2 * stride_);
        const unsigned w3 = window_at(at + 3 * stride_);
        if ((in_bitmap(w0) | in_bitmap(w1) | in_bitmap(w2) | in_bitmap(w3)) == 0) {
            continue;
        }
        for (size_t k = 0; k < 4; ++k) {
            const size_t position = at + k * stride_;
            const unsigned value = window_at(position);
            if (in_bitmap(value)) {
                found = check_window(data, position, value, found);
            }
        }
        if (found == all_tags_) {
            return found;
        }
    }
    for (; at < last; at += stride_) {
        const unsigned value = window_at(at);
        if (in_bitmap(value)) {
            found = check_window(data, at, value, found);
        }
    }
    return found;
}

}  // namespace vyx
