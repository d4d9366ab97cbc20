#pragma once
// The per-character and per-skill statistics of a fight: counted by the
// core from live hits, counted again by the report loader from a saved hit
// list, and written into the report's char_stats map.
#include <cstdint>
#include <string>

#include "engine/base/ordered_map.h"

namespace vyx {

struct SkillStats {
    int64_t hits = 0;
    double total = 0.0;
};

struct CharStats {
    int64_t hits = 0;
    double total_f0 = 0.0;
    std::string char_id;  // of the hit that created the entry; "None" for MOB
    OrderedMap<SkillStats> skills;
};

// Characters by name, in order of their first hit.
using CharStatsMap = OrderedMap<CharStats>;

}  // namespace vyx
