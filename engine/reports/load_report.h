#pragma once
// One saved report file turned into what the views show for a saved fight:
// every hit named by the current character table, marker records
// recognised, and the per-character and per-skill statistics, totals,
// duration, DPS and ranking order counted again from the hit list.
//
// The file is tried as UTF-8, then as Big5 (code page 950), then in the
// environment's encoding; a byte-order mark is no report. Damage and other
// numbers stay exact integers of up to 128 bits in `data` and become
// doubles only in the statistics.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/vyx_core.h"
#include "engine/json/json.h"

namespace vyx {

struct LoadedReport {
    // The whole parsed file, with each hit's char_name re-resolved from its
    // char_id, _event set on recognised marker records, and the session's
    // mode normalised.
    json::Value data;
    // Counted over every hit but marker records, "MOB" and "?" included;
    // char_id is left empty.
    CharStatsMap char_stats;
    double total_f0 = 0.0;   // characters other than "MOB"
    int64_t hit_count = 0;   // characters other than "MOB"
    double duration = 0.0;   // spread of elapsed over counted non-"MOB" hits
    double dps = 0.0;        // total_f0 / duration, 0 when duration is 0
    std::vector<std::string> group_order;  // char_stats names by total_f0, highest first, stable
    json::Object session;                  // {"mode": "free"} when the file has none
};

// nullopt when the file cannot be read, does not parse, is the literal
// null, or does not have the shapes the report writer gives. Prints
// nothing; keeps nothing; any thread.
std::optional<LoadedReport> load_report(const std::filesystem::path& filepath);

// A whole report's bytes parsed in the first of the three encodings that
// decodes strictly and holds one JSON value (NaN, Infinity and -Infinity
// read as numbers); nullopt when none does.
std::optional<json::Value> parse_report_text(std::string_view bytes);

}  // namespace vyx
