#pragma once
// Stage recognition for AdvVision fights: the stage HP tables built from
// data/modes/advvision/advvision_mob.json, the fight's observed maximum HP
// values, and the match of the most frequent observation against a boss's
// stages.
#include "engine/json/json.h"
#include "engine/session/session_markers.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyx {

// Observed maximum HP values (finite and positive only) as distinct values
// with their counts, in order of first observation: memory grows with the
// number of distinct values, not with the number of hits.
class HpObservations {
public:
    struct Entry {
        double value = 0.0;
        uint64_t count = 0;
    };

    // Ignores values that are not finite or not above 0.
    void add(double value);
    void clear();
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }

    // The value seen most often, ties to the one observed first.
    std::optional<double> most_frequent() const;
    // The distinct values by count, highest first; equal counts in order of
    // first observation.
    std::vector<double> by_frequency() const;

private:
    std::vector<Entry> entries_;
    std::unordered_map<double, size_t> index_;
};

struct StageHp {
    int64_t stage = 0;
    double hp_max_base = 0.0;
};

struct StageTotal {
    int64_t stage = 0;
    json::Value total;  // an integer when every HPMaxBase and count was one, else a double
};

class StageTables {
public:
    // Reads the file and builds both tables for the given AdvVision entries
    // (walked in their order). A missing, unreadable or unparsable file, or a
    // top level that is not an object, leaves both tables empty without a
    // line. Bosses, stage objects and mob_spawn items of the wrong shape are
    // skipped with one line each; the two summary lines follow.
    void build_from_file(const std::filesystem::path& path,
                         const std::vector<std::pair<std::string, AdvVisionEntry>>& prefixes,
                         std::vector<std::string>& logs);
    void build(const json::Value& root, const std::vector<std::pair<std::string, AdvVisionEntry>>& prefixes,
               std::vector<std::string>& logs);

    // The stage whose HPMaxBase lies within 5 % of the most frequent observed
    // value (trying less frequent values only when a more frequent one
    // matches nothing); nullopt without observations, table or match. On a
    // match one "[SESSION] HP match: ..." line is appended to logs.
    std::optional<int64_t> match_stage(const HpObservations& observations, std::string_view boss_key,
                                       std::vector<std::string>& logs) const;

    // The summed HP of all targets of a multi-target boss's stage, or nullopt.
    std::optional<json::Value> total_for(std::string_view boss_key, int64_t stage) const;

    // Boss key (marker prefix) to its distinct (stage, HPMaxBase) pairs,
    // stage ascending.
    std::unordered_map<std::string, std::vector<StageHp>> _hp_lookup;
    // Boss key to (stage, total HP), one per stage, ascending.
    std::unordered_map<std::string, std::vector<StageTotal>> _total_hp_lookup;
};

}  // namespace vyx
