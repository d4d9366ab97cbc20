#include "gui_qt/panels/hit_store.h"

#include <cmath>

namespace vyx {

// nearbyint rounds in the current mode, which the program never changes from
// round-to-nearest-even; the result equals HitRecord::f0_int without its
// 128-bit arithmetic.
double hit_elapsed(const HitRecord& hit) { return std::isfinite(hit.elapsed) ? hit.elapsed : 0.0; }

double hit_damage(const HitRecord& hit) { return std::nearbyint(hit.f0_value()); }

}  // namespace vyx
