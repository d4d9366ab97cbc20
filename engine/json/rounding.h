#pragma once
// The one rounding helper of the program: round half to even on the exact
// binary value, the result being the nearest double. 2.675 -> 2.67 (its
// double lies below the tie), 95.25 -> 95.2, 0.0625 -> 0.062 (exact ties go
// to the even digit). NaN and the infinities pass through unchanged.
#include "engine/json/json.h"

namespace vyx {

// decimals >= 0. Rounded values stay doubles, even when whole.
double round_half_even(double value, int decimals);

// The nearest integer, ties to even, exact for any finite double (up to
// about 1.8e308 would overflow: the magnitude is capped at 128 bits, which
// every single-precision value fits). Precondition: value is finite.
json::Integer round_to_integer(double value);

}  // namespace vyx
