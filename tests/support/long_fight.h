#pragma once
// The long fight of the layout tests.
#include "engine/hits/char_stats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyx::test {

// The figures of a saved report: 30 minutes, 48 992 hits and 354 856 177
// damage, by 澤爾 (32 497 hits, 219 587 223) and 雲霄 (16 495 hits,
// 135 268 954). Each has five skills: "4663" (the panels' fixtures give it
// the longest name), "4661", "4660", "1234567890" (known by its handle
// only) and the hits without a skill. `scale` multiplies the damage (1000:
// 12-digit figures); the hits stay.
struct LongFight {
    CharStatsMap stats;
    std::vector<std::string> order;  // by damage, highest first
    int64_t hits = 0;
    double total = 0.0;
    double duration_s = 1800.0;
    double dps() const { return total / duration_s; }
};
LongFight long_fight(double scale = 1.0);

}  // namespace vyx::test
