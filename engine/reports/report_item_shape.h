#pragma once
// A shortcut for a report's hit list, whose hits the writer gives one
// shape: the same keys in the same order, laid out the same way, only the
// scalar values differing. An item the reader read whole becomes the
// shape: its bytes with the place of every scalar value. A later item with
// exactly those bytes around values of its own has the same tokens but for
// those values, so it is well-formed exactly when each of its values is a
// scalar; those alone are read, by the reader's own scalar rules, and the
// item is taken whole without walking it. Anything else (another layout, a
// container where a scalar stood) does not match, and the reader reads
// the item and makes it the new shape.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/json/json_events.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vyx {

// Hits taken by a shape, for _hits_taken_by_shape().
inline std::atomic<size_t> g_hits_taken_by_shape{0};

class ItemShape {
public:
    // Recording, while the reader hands on every event of an item.
    void start(const char* begin) {
        begin_ = begin;
        values_.clear();
        full_.clear();
        merged_.clear();
        usable_ = true;
    }
    // Each scalar of the item in order, with the handler's mark for it.
    void value(const json::Scalar& scalar, int mark) {
        values_.push_back({static_cast<uint32_t>(scalar.at - begin_), static_cast<uint32_t>(scalar.past - begin_), mark});
    }
    // The item holds what matching cannot stand for.
    void spoil() { usable_ = false; }
    void finish(const char* end) { length_ = static_cast<uint32_t>(end - begin_); }
    bool usable() const { return usable_ && begin_ != nullptr; }
    // Told to _hits_taken_by_shape() once a pass is done.
    void count_taken() const { g_hits_taken_by_shape.fetch_add(taken_, std::memory_order_relaxed); }

    // The item at `at` (a '{') matched against the shape: the byte after
    // it, or nullptr. Each value marked >= 0 goes to on_value(mark, scalar)
    // in order, converted when kConvert; the others are only checked.
    //
    // Unmarked values that were the shape's own bytes in the item matched
    // last (a field's length, a constant offset) are compared as part of
    // the bytes around them; where one differs after all, every value is
    // read, and the comparison learns again.
    template <bool kConvert, class OnValue>
    const char* match(const char* at, const char* end, json::ScalarReader& scalars, OnValue&& on_value) {
        if (!merged_.empty()) {
            if (const char* past = follow<kConvert, false>(merged_, at, end, scalars, on_value)) {
                ++taken_;
                return past;
            }
        }
        if (full_.size() != values_.size() + 1) plan_all();
        const char* past = follow<kConvert, true>(full_, at, end, scalars, on_value);
        if (past == nullptr) return nullptr;
        ++taken_;
        plan_merged();
        return past;
    }

    // The n bytes at a (of a text ending at end) are those at b: the rule,
    // and the same in SSE2 steps (the tests hold one against the other).
    static bool same_plain(const char* a, const char* b, size_t n, const char* end) {
        return static_cast<size_t>(end - a) >= n && std::memcmp(a, b, n) == 0;
    }
    static bool same(const char* a, const char* b, size_t n, const char* end) {
        if (static_cast<size_t>(end - a) < n) return false;
#ifdef __SSE2__
        // b stands earlier in the same text, so 16 bytes from either are
        // there while a has them.
        while (n >= 16 || (n > 0 && end - a >= 16)) {
            const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
            if (n < 16) return ((equal | (0xFFFFu << n)) & 0xFFFF) == 0xFFFF;
            if (equal != 0xFFFF) return false;
            a += 16;
            b += 16;
            n -= 16;
        }
#endif
        return std::memcmp(a, b, n) == 0;
    }

private:
    struct Value {
        uint32_t begin;  // in the item
        uint32_t end;
        int mark;
        bool same = false;  // the same bytes in the item matched last
    };
    // Compare the shape's bytes [from, to), then read value (none: -1).
    struct Step {
        uint32_t from;
        uint32_t to;
        int value;
    };

    template <bool kConvert, bool kLearn, class OnValue>
    const char* follow(const std::vector<Step>& plan, const char* at, const char* end, json::ScalarReader& scalars,
                       OnValue& on_value) {
        const char* q = at;
        json::Scalar scalar;  // one for all (made afresh, it would be cleared each time)
        for (const Step& step : plan) {
            if (!same(q, begin_ + step.from, step.to - step.from, end)) return nullptr;
            q += step.to - step.from;
            if (step.value < 0) return q;
            Value& v = values_[static_cast<size_t>(step.value)];
            scalar.at = q;
            const char* past =
                kConvert && v.mark >= 0 ? scalars.read<true>(q, scalar) : scalars.read<false>(q, scalar);
            if (past == nullptr) return nullptr;
            scalar.past = past;
            if (v.mark >= 0) on_value(v.mark, scalar);
            if constexpr (kLearn) {
                v.same = static_cast<uint32_t>(past - q) == v.end - v.begin &&
                         std::memcmp(q, begin_ + v.begin, v.end - v.begin) == 0;
            }
            q = past;
        }
        return nullptr;
    }

    void plan_all() {
        full_.clear();
        uint32_t from = 0;
        for (size_t i = 0; i < values_.size(); ++i) {
            full_.push_back({from, values_[i].begin, static_cast<int>(i)});
            from = values_[i].end;
        }
        full_.push_back({from, length_, -1});
    }

    void plan_merged() {
        merged_.clear();
        uint32_t from = 0;
        for (size_t i = 0; i < values_.size(); ++i) {
            if (values_[i].mark < 0 && values_[i].same) continue;
            merged_.push_back({from, values_[i].begin, static_cast<int>(i)});
            from = values_[i].end;
        }
        merged_.push_back({from, length_, -1});
    }

    const char* begin_ = nullptr;  // of the item recorded
    uint32_t length_ = 0;
    std::vector<Value> values_;
    std::vector<Step> full_;    // every value read
    std::vector<Step> merged_;  // the values that differed last time read
    bool usable_ = false;
    size_t taken_ = 0;  // items matched
};

}  // namespace vyx
