#pragma once
// Proves a long JSON array well-formed in the walker's dialect, read line
// by line as the report writer lays it out (an item, member or closing
// bracket to a line), without stepping through it one dependent token at a
// time: the lines of a 64-byte window are read off its masks, and an item
// of the same shape as the last one read is proven by its values alone.
// For the report's hit list, which the summary pass skips and the loader
// reads a few values of. What it accepts, Walker::array accepts with the
// same end and items; what it cannot prove (another layout, any error) it
// leaves to the walker.
#include "engine/json/json_walk.h"

namespace vyx::json {

struct SkimmedArray {
    const char* end = nullptr;         // past the closing ']'; nullptr: not proven
    const char* first_item = nullptr;  // nullptr when the array is empty
    const char* last_item = nullptr;   // the first item when it is the only one
};

// One item of the list, handed on as it is read (before the list is
// proven whole, so a caller keeping anything of it must drop it when the
// list is not proven).
struct SkimmedItem {
    const char* begin = nullptr;  // its first byte
    const char* end = nullptr;    // past its last
    // Items of one shape share a pattern: the lines of the first such item,
    // each with a scalar value or none. Every item of a pattern has the
    // same bytes but for those values, so the same keys on the same lines.
    // pattern is -1 for an item read without one; values_begin and
    // values_end give each line's value (nullptr for a line without), for
    // lines of them.
    int pattern = -1;
    size_t lines = 0;
    const char* const* values_begin = nullptr;
    const char* const* values_end = nullptr;
};

struct SkimSink {
    void* context = nullptr;
    void (*item)(void* context, const SkimmedItem& item) = nullptr;
};

// The array at p (at '[') of the given depth, as walk.array(p, depth); its
// items are handed to sink as they are read, when there is one.
SkimmedArray skim_array(const Walker& walk, const char* p, int depth, const SkimSink* sink = nullptr);

}  // namespace vyx::json
