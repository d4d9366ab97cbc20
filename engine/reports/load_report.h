#pragma once
// One saved report file turned into what the views show for a saved fight:
// every hit named by the current character table, marker records
// recognised, and the per-character and per-skill statistics, totals,
// duration, DPS and ranking order counted again from the hit list.
//
// The file is tried as UTF-8, then as Big5 (code page 950), then in the
// environment's encoding; a byte-order mark is no report. The reader stops
// a text that is no UTF-8 at its first such byte, so a report of an old
// Chinese build costs one decoding more than its UTF-8 twin. Damage and other
// numbers stay exact integers of up to 128 bits in `data` and in the hits'
// values and become doubles only in the statistics.
//
// The text is read by the JSON reader (json_events.h) in one pass of
// events, the hit list straight into a flat table (no value per hit), so
// what is accepted or refused is the reader's own verdict. Where the
// reader's block stage doubts the text, the pass starts again on a byte by
// byte reading; a text refused as UTF-8 is read again as decoded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hits/char_stats.h"
#include "engine/hits/hit_record.h"
#include "engine/json/json.h"

namespace vyx {

// A loaded report's hit list: per hit what the views read, kept flat.
class ReportHits {
public:
    static constexpr uint32_t kNoText = UINT32_MAX;

    struct Hit {
        // The hit's span of the text read: the file's bytes when they are
        // UTF-8, else the text they were decoded to, which is not kept.
        size_t begin = 0;
        uint32_t length = 0;
        uint32_t char_name = kNoText;  // text(): char_name as loaded (re-resolved) when a string
        uint32_t char_id = kNoText;    // text(): char_id when a string
        int32_t ge_handle = -1;        // ge_handle when an integer of 0..65535, else -1
        double elapsed = 0.0;          // elapsed when a number, else 0
        double damage = 0.0;           // F0 `int` when a number, else 0
        HitEvent event = HitEvent::none;  // _event as loaded: "boss_dead", any other, or absent
        bool name_set = false;            // the loader gave char_name the resolved name
        bool event_set = false;           // the loader set _event (to event)
    };

    size_t size() const { return hits_.size(); }
    bool empty() const { return hits_.empty(); }
    const Hit& operator[](size_t index) const { return hits_[index]; }
    std::vector<Hit>::const_iterator begin() const { return hits_.begin(); }
    std::vector<Hit>::const_iterator end() const { return hits_.end(); }
    // A Hit's char_name or char_id; nullopt for kNoText.
    std::optional<std::string_view> text(uint32_t index) const;

private:
    friend class ReportHitsBuilder;
    std::vector<Hit> hits_;
    std::vector<std::string> texts_;  // names and ids, each once
};

struct LoadedReport {
    // The parsed file, but for the hit list, with the session's mode
    // normalised. A "hits" member stays in its place as an empty list (so
    // the keys and their order are the file's); the hits are in `hits`.
    json::Value data;
    ReportHits hits;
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

}  // namespace vyx
