#pragma once
// Proves a long JSON array well-formed in the walker's dialect without
// stepping through it one dependent token at a time: a first pass over
// 64-byte blocks marks the strings and where every token starts, a second
// follows the tokens through the grammar. For the lists of which only the
// ends are wanted. What it accepts, Walker::array accepts with the same end;
// what it cannot prove (escapes, a bad byte, any error) it leaves to the
// walker.
#include "engine/json/json_walk.h"

namespace vyx::json {

struct SkimmedArray {
    const char* end = nullptr;         // past the closing ']'; nullptr: not proven
    const char* first_item = nullptr;  // nullptr when the array is empty
    const char* last_item = nullptr;   // the first item when it is the only one
};

// The array at p (at '[') of the given depth, as walk.array(p, depth).
SkimmedArray skim_array(const Walker& walk, const char* p, int depth);

}  // namespace vyx::json
