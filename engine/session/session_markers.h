#pragma once
// The session marker table (data/session_markers.json) and the
// classification of a spawn marker text against it: which mode, boss key and
// boss names the fight of that marker has, and the data one mode needs.
// Marker texts and the file's prefixes, ids and markers are the game's own
// identifiers and compare exactly (case-sensitive).
#include "engine/json/json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyx {

// What a spawn marker stands for. Fields outside the record's mode keep their
// defaults.
struct Classification {
    std::string mode;      // "advvision", "weekly", "anomaly_hunt" or "abyss"
    std::string boss_key;  // the matched prefix, the marker itself, or "WorldBoss_" + id
    // The entry's display names as written in the file (scalars); nullopt
    // when the entry has none.
    std::optional<json::Value> name_zh;
    std::optional<json::Value> name_en;
    // advvision: the boss keys of the stage HP file, and whether the entry
    // has a `mob_spawn` field (a fight against several targets).
    std::vector<std::string> hp_boss_keys;
    bool multi_target = false;
    // weekly: the level read from the marker.
    std::optional<int64_t> stage;
    // abyss: passed on as the file has them (scalars), null elsewhere.
    json::Value route;
    json::Value station;
    json::Value half;

    friend bool operator==(const Classification&, const Classification&) = default;
};

struct AdvVisionEntry {
    std::string prefix;
    std::optional<json::Value> name_zh;
    std::optional<json::Value> name_en;
    std::vector<std::string> hp_boss_keys;
    bool has_mob_spawn = false;
    json::Value mob_spawn;  // as written; its items are read by the stage tables
};

struct WeeklyEntry {
    std::string prefix;
    std::optional<json::Value> name_zh;
    std::optional<json::Value> name_en;
};

struct AnomalyHuntEntry {
    std::string id;
    std::optional<json::Value> name_zh;
    std::optional<json::Value> name_en;
};

struct AbyssEntry {
    std::optional<json::Value> name_zh;
    std::optional<json::Value> name_en;
    json::Value route;
    json::Value station;
    json::Value half;
};

// Built once and only read afterwards, so any thread may classify without a
// lock of its own.
class MarkerTables {
public:
    // Reads and builds the tables from the file. On a missing, unreadable,
    // unparsable or mis-shaped file (top level not an object, a section not a
    // list) the tables stay empty and the result is false with the reason in
    // `error`; a leading byte-order mark is skipped. Entries without their
    // key, with an empty prefix, or with a field of the wrong shape, are
    // skipped with one line each in `logs`.
    bool load_file(const std::filesystem::path& path, std::vector<std::string>& logs, std::string& error);
    // The same from an already parsed top level.
    bool load(const json::Value& root, std::vector<std::string>& logs, std::string& error);

    // The record of a spawn marker text, or nullopt when its family has no
    // matching entry or it belongs to no family. The marker's beginning picks
    // exactly one family.
    std::optional<Classification> _classify_marker(std::string_view marker) const;

    // (prefix, entry), longest prefix first; equal lengths keep file order.
    std::vector<std::pair<std::string, AdvVisionEntry>> _advvision_prefixes;
    std::vector<std::pair<std::string, WeeklyEntry>> _weekly_prefixes;
    std::unordered_map<std::string, AnomalyHuntEntry> _anomaly_hunt_ids;
    std::unordered_map<std::string, AnomalyHuntEntry> _anomaly_hunt_markers;
    std::unordered_map<std::string, AbyssEntry> _abyss_lookup;

private:
    std::optional<Classification> _classify_advvision(std::string_view marker) const;
    std::optional<Classification> _classify_weekly(std::string_view marker) const;
    std::optional<Classification> _classify_anomaly_hunt(std::string_view marker) const;
    std::optional<Classification> _classify_anomaly_hunt_alt(std::string_view marker) const;
    std::optional<Classification> _classify_abyss(std::string_view marker) const;
    void clear();
};

// The text a value shows in a log line: a string as it is, null as "None",
// other scalars in their JSON form.
std::string plain_text(const json::Value& value);

}  // namespace vyx
