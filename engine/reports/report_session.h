#pragma once
// Two small readers the report lists and the session labels stand on: the
// `session` object of a report file, picked out of the file's head without
// parsing its hit list, and the stage of an advvision fight found from its
// target's maximum HP when the fight was saved without one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/json/json.h"

namespace vyx {

// Characters of a report file read for its session. The writer keeps
// `session` ahead of `char_stats` and `hits`, so it lies within them.
inline constexpr size_t REPORT_HEAD_CHARS = 65536;

// The session map of a report file, or nullopt when the file is missing or
// unreadable, when its first REPORT_HEAD_CHARS characters are not valid
// UTF-8, when they hold no `"session": {...}` (the first closing brace ends
// the object: session maps are flat), or when that text is not a JSON
// object. Characters, not bytes, are counted, and "\r\n" counts as one (as
// a text-mode reader sees old Windows reports). Any thread; keeps no state;
// never throws.
std::optional<json::Object> read_report_session(const std::filesystem::path& filepath);

// The head of a report's text as read_report_session takes it: at most
// max_chars characters of bytes, or nullopt when they are not valid UTF-8.
std::optional<std::string_view> report_head(std::string_view bytes, size_t max_chars = REPORT_HEAD_CHARS);

// The text `"session"\s*:\s*(\{[^}]*\})` captures at its first match in
// head, or nullopt.
std::optional<std::string_view> find_session_object(std::string_view head);

// One row of a boss's stage table.
struct HpStage {
    int64_t stage = 0;
    double hp_max_base = 0.0;
};
// advvision prefix -> its bosses' stages, sorted by stage (stable), never
// empty.
using HpStageLookup = std::unordered_map<std::string, std::vector<HpStage>>;

// Builds the lookup from data/session_markers.json (section `advvision`:
// `prefix`, `hp_boss_keys`) and data/modes/advvision/advvision_mob.json
// (`bosses` -> `stages` -> `stage`, `HPMaxBase`). Either file missing or
// broken: empty. A record lacking a required field (or holding it in the
// wrong shape) ends the build with the lists stored before it. Silent.
HpStageLookup _load_hp_stage_lookup(const std::filesystem::path& markers_file,
                                    const std::filesystem::path& mob_file);

// The first stage of the session's `boss_key` whose HPMaxBase lies within 5 %
// (of the table value, boundary included) of the session's `hp_max_base`;
// nullopt when hp is absent, null, 0 or not a number, the key empty, or no
// stage qualifies.
std::optional<int64_t> resolve_stage_in(const HpStageLookup& lookup, const json::Object& session);

// A lookup built at the first resolution, once: concurrent first callers
// wait for the one build and nobody sees it half made; read without a lock
// afterwards. Any thread.
class HpStageResolver {
public:
    // The two files under data_dir, as the program ships them.
    explicit HpStageResolver(const std::filesystem::path& data_dir);
    HpStageResolver(std::filesystem::path markers_file, std::filesystem::path mob_file);
    HpStageResolver(const HpStageResolver&) = delete;
    HpStageResolver& operator=(const HpStageResolver&) = delete;

    std::optional<int64_t> resolve(const json::Object& session) const;
    const HpStageLookup& lookup() const;
    // How often the lookup was built (0 or 1).
    int build_count() const { return builds_.load(); }

private:
    std::filesystem::path markers_file_;
    std::filesystem::path mob_file_;
    mutable std::once_flag once_;
    mutable HpStageLookup lookup_;
    mutable std::atomic<int> builds_{0};
};

// The program's resolver over data_dir(), made at first use.
const HpStageResolver& hp_stage_resolver();
std::optional<int64_t> _resolve_stage_from_hp(const json::Object& session);

}  // namespace vyx
