// One UTF-8 check for both sides of engine/json, so what the writer lets
// through is exactly what the reader accepts.
#pragma once

#include <cstddef>

namespace vyx::json::detail {

// What starts at a byte >= 0x80: a well-formed UTF-8 sequence, or an
// ill-formed one covering its maximal subpart (the lead and the bytes that
// could still have continued it; at least one byte). Overlong forms,
// surrogates and code points past U+10FFFF are ill-formed.
struct Utf8Step {
    size_t length = 1;
    bool valid = false;
};

inline Utf8Step utf8_step(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            second_low = 0xA0;
        } else if (lead == 0xED) {
            second_high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            second_low = 0x90;
        } else if (lead == 0xF4) {
            second_high = 0x8F;
        }
    } else {
        return {1, false};
    }
    for (size_t have = 1; have < length; ++have) {
        if (p + have >= end) {
            return {have, false};
        }
        const unsigned char low = have == 1 ? second_low : 0x80;
        const unsigned char high = have == 1 ? second_high : 0xBF;
        if (p[have] < low || p[have] > high) {
            return {have, false};
        }
    }
    return {length, true};
}

}  // namespace vyx::json::detail
