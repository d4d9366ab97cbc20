#pragma once
// The hit store the live panels read: internal character name to that
// character's hit records in arrival order, characters in the order of their
// first record. The records are shared, never copied: the store's owner
// (the main window, or a side of the comparison built from a report's hits)
// and the panels hold the same immutable records. GUI thread only.
#include "engine/base/ordered_map.h"
#include "engine/hits/hit_record.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

using HitPtr = std::shared_ptr<const HitRecord>;
using HitList = std::vector<HitPtr>;
using HitStore = OrderedMap<HitList>;

// The name a hit is drawn and labelled under: its char_name, "?" when it has
// none (a record read back without one).
inline std::string_view hit_char_name(const HitRecord& hit) {
    return hit.char_name.empty() ? std::string_view("?") : std::string_view(hit.char_name);
}

// The hit's time on the fight's clock; a time that is not a finite number
// (a damaged report) counts as 0, like a missing one.
double hit_elapsed(const HitRecord& hit);

// F0's `int` as a double: the single-precision damage rounded to the nearest
// integer, ties to even. Exact, since every float is a double.
double hit_damage(const HitRecord& hit);

// A hit the timeline plots: not a marker record, and damage above 0.
inline bool is_shown_hit(const HitRecord& hit) { return hit.event == HitEvent::none && hit_damage(hit) > 0.0; }

}  // namespace vyx
