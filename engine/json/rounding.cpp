// Rounding works on the exact binary value: a finite double is m * 2^e with
// an integer m below 2^53, so value * 10^d = m * 5^d * 2^(e + d). For up to
// 27 decimals m * 5^d fits 128 bits and the rounding is an exact integer
// shift with the remainder compared against one half. The rounded integer N
// then becomes the double nearest to N / 10^d: one correctly rounded division
// when N and 10^d are both exact doubles, otherwise a correctly rounded
// decimal read of "Ne-d".
#include "engine/json/rounding.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vyx {

namespace {

constexpr int kMaxFastDecimals = 27;       // 5^27 < 2^63, so m * 5^27 < 2^116
constexpr int kMaxExactPowerOfTen = 22;    // 10^22 is the largest exact double power of ten
constexpr uint64_t kExactIntegerLimit = uint64_t{1} << 53;

struct Decomposed {
    bool negative = false;
    uint64_t mantissa = 0;  // below 2^53
    int exponent = 0;       // value = mantissa * 2^exponent
};

Decomposed decompose(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Decomposed parts;
    parts.negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    parts.mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0) {
        parts.exponent = -1074;
    } else {
        parts.mantissa |= uint64_t{1} << 52;
        parts.exponent = biased - 1075;
    }
    return parts;
}

constexpr uint64_t power_of_five(int n) {
    uint64_t result = 1;
    for (int i = 0; i < n; ++i) {
        result *= 5;
    }
    return result;
}

struct PowersOfFive {
    uint64_t entries[kMaxFastDecimals + 1] = {};
    constexpr PowersOfFive() {
        for (int i = 0; i <= kMaxFastDecimals; ++i) {
            entries[i] = power_of_five(i);
        }
    }
};
constexpr PowersOfFive kPowersOfFive;

constexpr double kPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// value >> shift, rounded half to even.
unsigned __int128 shift_half_even(unsigned __int128 value, int shift) {
    if (shift <= 0) {
        return value;
    }
    if (shift >= 128) {
        return 0;  // our values stay far below 2^127, so below one half
    }
    const unsigned __int128 one = 1;
    const unsigned __int128 quotient = value >> shift;
    const unsigned __int128 remainder = value & ((one << shift) - 1);
    const unsigned __int128 half = one << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) {
        return quotient + 1;
    }
    return quotient;
}

// The double nearest to digits * 10^-decimals, digits being decimal text.
double read_scaled(const char* digits, size_t length, int decimals) {
    char text[64];  // at most 39 digits and "e-27"
    std::memcpy(text, digits, length);
    size_t size = length;
    text[size++] = 'e';
    text[size++] = '-';
    size = static_cast<size_t>(std::to_chars(text + size, text + sizeof text, decimals).ptr - text);
    double result = 0.0;
    std::from_chars(text, text + size, result);
    return result;
}

// Many decimals: let to_chars print the exact value rounded half to even,
// then read that text back.
double round_by_text(double magnitude, int decimals) {
    // At most 309 integer digits, a point and 1074 decimals.
    char text[1600];
    const auto printed = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, decimals);
    double result = 0.0;
    std::from_chars(text, printed.ptr, result);
    return result;
}

}  // namespace

double round_half_even(double value, int decimals) {
    if (!std::isfinite(value) || value == 0.0) {
        return value;
    }
    if (decimals < 0) {
        decimals = 0;
    }
    const Decomposed parts = decompose(value);
    // m * 2^e * 10^d is then an integer: nothing to round. This also covers
    // every whole number and every decimals count past 1074.
    if (parts.exponent + decimals >= 0) {
        return value;
    }
    double magnitude = 0.0;
    if (decimals > kMaxFastDecimals) {
        magnitude = round_by_text(std::fabs(value), decimals);
    } else {
        const unsigned __int128 scaled =
            static_cast<unsigned __int128>(parts.mantissa) * kPowersOfFive.entries[decimals];
        const unsigned __int128 rounded = shift_half_even(scaled, -(parts.exponent + decimals));
        if (rounded < kExactIntegerLimit && decimals <= kMaxExactPowerOfTen) {
            magnitude = static_cast<double>(static_cast<uint64_t>(rounded)) / kPowersOfTen[decimals];
        } else {
            std::string digits;
            json::append_integer(digits, json::Integer{false, rounded});
            magnitude = read_scaled(digits.data(), digits.size(), decimals);
        }
    }
    return parts.negative ? -magnitude : magnitude;
}

json::Integer round_to_integer(double value) {
    json::Integer result;
    if (std::isnan(value)) {
        return result;
    }
    const Decomposed parts = decompose(value);
    if (std::isinf(value)) {
        result.magnitude = ~static_cast<unsigned __int128>(0);
    } else if (parts.exponent >= 0) {
        // A whole number; 2^128 and beyond saturate.
        const int bit_length = 64 - __builtin_clzll(parts.mantissa);
        if (bit_length + parts.exponent > 128) {
            result.magnitude = ~static_cast<unsigned __int128>(0);
        } else {
            result.magnitude = static_cast<unsigned __int128>(parts.mantissa) << parts.exponent;
        }
    } else {
        result.magnitude = shift_half_even(parts.mantissa, -parts.exponent);
    }
    result.negative = parts.negative && result.magnitude != 0;
    return result;
}

}  // namespace vyx
