#pragma once
// The overlays' layout arithmetic: integer parts cut toward zero, halves
// of odd sizes floored (so -45 halves to -23, not -22), and angles wrapped
// into [0, 360) whatever the sign of the phase. Private to gui_qt/overlays.
#include <cmath>
#include <cstdint>

namespace vyx::overlay_arith {

// The integer part, cut toward zero (647.4 -> 647, -0.5 -> 0).
inline int int_part(double value) { return static_cast<int>(value); }

// a divided by b rounded toward minus infinity; b > 0.
inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t quotient = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --quotient;
    return quotient;
}

// a mod b with the sign of b, as angles want it.
inline double floor_mod(double a, double b) {
    double rest = std::fmod(a, b);
    if (rest != 0.0 && ((rest < 0.0) != (b < 0.0))) rest += b;
    return rest;
}

}  // namespace vyx::overlay_arith
