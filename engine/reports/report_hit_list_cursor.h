#pragma once
// Where a report pass stands in the reader's events: how deep, whether
// inside the top-level "hits" list, and the hits' shape
// (report_item_shape.h), recorded from a hit read whole and matched by
// the next. Both report passes (the loader's, the summary's) walk the hit
// list with one; each keeps only what it builds.
//
// The pass hands the cursor every event it does not divert elsewhere, in
// the reader's order; a value the pass reads as a whole by other means (a
// value builder of its own) stays out of the depth, as it is enclosed.
#include "engine/json/json_events.h"
#include "engine/reports/report_item_shape.h"

#include <string_view>
#include <utility>

namespace vyx {

class HitListCursor {
public:
    explicit HitListCursor(std::string_view text) : text_(text), scalars_(text) {}
    // The scalar reader refers to itself: the cursor stays where it is.
    HitListCursor(const HitListCursor&) = delete;
    HitListCursor& operator=(const HitListCursor&) = delete;

    // Back to as it was before the first event.
    void reset() { walk_ = Walk(); }

    std::string_view text() const { return text_; }
    // Containers open around the current event; 1 inside the top object.
    int depth() const { return walk_.depth; }
    // The hit being read is recorded as the shape.
    bool recording() const { return walk_.recording; }

    // True where a hit starts.
    bool begin_object() { return ++walk_.depth == 3 && walk_.in_list; }
    // True where a hit ends; a hit being recorded is the shape from here on.
    bool end_object(const char* past) {
        if (walk_.depth-- != 3 || !walk_.in_list) return false;
        if (std::exchange(walk_.recording, false)) walk_.shape.finish(past);
        return true;
    }
    // True where the hit list starts.
    bool begin_array() {
        const bool list = ++walk_.depth == 2 && walk_.list_pending;
        walk_.list_pending = false;
        if (list) walk_.in_list = true;
        return list;
    }
    // True where the hit list ends.
    bool end_array() {
        if (walk_.depth-- != 2 || !walk_.in_list) return false;
        walk_.in_list = false;
        return true;
    }
    // True for a top-level "hits" member whose value is a list: the hit
    // list (a later one replaces it).
    bool opens_list(std::string_view key, const char* value_at) {
        walk_.list_pending = walk_.depth == 1 && key == "hits" && *value_at == '[';
        return walk_.list_pending;
    }
    // The item the reader hands on is a hit: an item of the hit list itself.
    bool is_hit() const { return walk_.in_list && walk_.depth == 2; }

    // The hit at `at` (a '{') taken whole by the shape: true when it
    // matches, taken_end() then past it and each marked value handed to
    // on_value(mark, scalar), converted when kConvert. Else false, and the
    // hit becomes the shape as the reader reads it.
    template <bool kConvert, class OnValue>
    bool take(const char* at, OnValue&& on_value) {
        if (walk_.shape.usable()) {
            walk_.taken_end =
                walk_.shape.template match<kConvert>(at, text_.data() + text_.size(), scalars_, on_value);
            if (walk_.taken_end != nullptr) return true;
        }
        record(at);
        return false;
    }
    // The hit at `at` becomes the shape as the reader reads it.
    void record(const char* at) {
        walk_.shape.start(at);
        walk_.recording = true;
    }
    const char* taken_end() const { return walk_.taken_end; }
    // Each scalar read, with the pass's mark for it (-1: none).
    void scalar(const json::Scalar& value, int mark) {
        if (walk_.recording) walk_.shape.value(value, mark);
    }
    // The hit being recorded holds what a shape cannot stand for.
    void spoil() {
        if (walk_.recording) walk_.shape.spoil();
    }
    // Once the text is read: the hits taken told to _hits_taken_by_shape().
    void finish() const { walk_.shape.count_taken(); }

private:
    // All reset() clears.
    struct Walk {
        int depth = 0;
        bool list_pending = false;  // the next array is the hit list
        bool in_list = false;
        bool recording = false;
        ItemShape shape;
        const char* taken_end = nullptr;
    };

    std::string_view text_;
    json::ScalarReader scalars_;
    Walk walk_;
};

}  // namespace vyx
