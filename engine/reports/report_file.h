#pragma once
// The report file: one finished fight as a version-4 JSON document.
//
// UTF-8 without BOM, two-space indent, CR LF line ends, no final line end;
// keys version, tool, timestamp, duration, hit_count, total_f0, hps, ect,
// session, char_stats, hits. session and char_stats stand ahead of hits so
// readers find both in the file's first 65536 characters.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hits/char_stats.h"
#include "engine/hits/hit_record.h"
#include "engine/json/json.h"

namespace vyx {

// What a report is made of, copied from the fight.
struct ReportContents {
    std::string timestamp;            // "%Y%m%d_%H%M%S"
    std::optional<double> duration_s; // nullopt: the fight has no start time
    int64_t fight_hit_count = 0;      // kept hits that are neither markers nor MOB
    double fight_total_f0 = 0.0;
    CharStatsMap char_stats;
    std::vector<HitRecord> hits;      // oldest first
    json::Object session;
};

// The derived figures: hit span, rates and the estimated clear time.
struct ReportFigures {
    double hit_span_s = 0.0;
    std::optional<double> hps;      // nullopt: the integer 0
    std::optional<double> ect;      // nullopt: null
};

ReportFigures compute_report_figures(const ReportContents& contents);

// Writes the document, handing the text to sink in pieces of about a
// megabyte (a 50000-hit report is never held whole in memory). The sink
// returns false to stop. timestamp_at, when given, receives the offset of
// the timestamp's first character in the text, so a save that moves on to
// the next name can rewrite the time in place.
bool write_report(const ReportContents& contents, const std::function<bool(std::string_view)>& sink,
                  size_t* timestamp_at = nullptr);

// The whole document as one string (tests, small reports).
std::string report_text(const ReportContents& contents);

// "fields_" + timestamp + ".json"
std::string report_file_name(std::string_view timestamp);

// Local time as "%Y%m%d_%H%M%S".
std::string timestamp_text(const std::tm& time);

}  // namespace vyx
