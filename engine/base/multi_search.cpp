#include "engine/base/multi_search.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vyx {
namespace {

// Beyond this the bitmap fills up faster than the pass gets shorter.
constexpr size_t MAX_STRIDE = 16;

}  // namespace

MultiPatternSearch::MultiPatternSearch(std::vector<Pattern> patterns) {
    for (auto& pattern : patterns) {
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
    stride_ = std::min(shortest - 1, MAX_STRIDE);
    // An occurrence starting at p covers the windows at p .. p + stride - 1,
    // and one of those positions is read by the pass.
    for (uint32_t index = 0; index < patterns_.size(); ++index) {
        const auto& bytes = patterns_[index].bytes;
        for (size_t offset = 0; offset < stride_; ++offset) {
            const auto value = static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
            windows_.push_back({value, static_cast<uint16_t>(offset), index});
            bitmap_[value >> 6] |= uint64_t{1} << (value & 63);
        }
    }
    std::sort(windows_.begin(), windows_.end(),
              [](const Window& a, const Window& b) { return a.value < b.value; });
}

uint64_t MultiPatternSearch::check_window(std::span<const uint8_t> data, size_t at, unsigned value,
                                          uint64_t found) const {
    auto first = std::lower_bound(windows_.begin(), windows_.end(), value,
                                  [](const Window& w, unsigned v) { return w.value < v; });
    for (auto it = first; it != windows_.end() && it->value == value; ++it) {
        const Pattern& pattern = patterns_[it->pattern];
        const uint64_t tag = uint64_t{1} << pattern.tag;
        if ((found & tag) != 0 || at < it->offset) {
            continue;
        }
        const size_t start = at - it->offset;
        if (data.size() - start >= pattern.bytes.size() &&
            std::memcmp(data.data() + start, pattern.bytes.data(), pattern.bytes.size()) == 0) {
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
    for (size_t at = 0; at < last; at += stride_) {
        const unsigned value = bytes[at] | (static_cast<unsigned>(bytes[at + 1]) << 8);
        if (((bitmap_[value >> 6] >> (value & 63)) & 1) == 0) {
            continue;
        }
        found = check_window(data, at, value, found);
        if (found == all_tags_) {
            break;
        }
    }
    return found;
}

}  // namespace vyx
