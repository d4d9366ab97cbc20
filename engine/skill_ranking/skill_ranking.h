#pragma once
// The characters ranked by their skill damage multipliers: for one skill
// level, one multiplier per skill (attack, else HP, else defence scaling),
// each skill put into one of five dimensions (normal-attack chain, shift,
// ultra, support, extra), the dimensions summed per character, a verdict on
// whether the character's data is only a placeholder, and short notes.
//
// Works on the skill damage file (data/characters_info/skill_damage.json:
// "characters" -> codename -> "element", "skills" -> "name",
// "source_category", "atk_rate", "hp_rate", "def_rate") and on the names
// and colours of the character table (data/characters.json). The texts are
// the ranking dialog's own Traditional Chinese, not translation keys.
// Stateless; any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace vyx {

// Under the program's base directory, formed on each call (tests move it).
std::filesystem::path SKILL_DATA_PATH();  // data/characters_info/skill_damage.json
std::filesystem::path CHAR_DATA_PATH();   // data/characters.json

// Which rate list a multiplier came from.
inline constexpr std::string_view SCALE_ATK = "ATK";
inline constexpr std::string_view SCALE_HP = "HP%";
inline constexpr std::string_view SCALE_DEF = "DEF%";

struct ElementInfo {
    std::string_view id;
    std::string_view label_zh;  // ELEMENT_ZH
    std::string_view colour;    // ELEMENT_COLORS
};
// The game's element ids in their order.
inline constexpr std::array<ElementInfo, 7> ELEMENTS = {{
    {"COSMOS", "宙", "#8b5cf6"},
    {"INCANTATION", "咒", "#a855f7"},
    {"NATURE", "象", "#22c55e"},
    {"CHAOS", "渾", "#ef4444"},
    {"PSYCHE", "意", "#f59e0b"},
    {"LAKSHANA", "相", "#06b6d4"},
    {"NORMAL", "物理", "#9ca3af"},
}};
// The element's row, or nullptr for an id the table lacks.
const ElementInfo* find_element(std::string_view id);

// Names for codenames the character table lacks or names otherwise:
// codename -> (Traditional Chinese, English). The colour still comes from
// the character table.
struct OverrideName {
    std::string_view codename;
    std::string_view name_zh;
    std::string_view name_en;
};
extern const std::array<OverrideName, 8> DT_DISPLAY_OVERRIDE;

// The five dimensions, in the order of the table columns and the breakdown.
enum class Dimension : uint8_t { normal, shift, ultra, qte, extra };
inline constexpr std::array<Dimension, 5> DIMENSIONS = {Dimension::normal, Dimension::shift, Dimension::ultra,
                                                        Dimension::qte, Dimension::extra};
// "normal", "shift", "ultra", "qte", "extra".
std::string_view dimension_key(Dimension dimension);
// The first dimension whose test holds for a skill's name and category.
Dimension classify_skill(std::string_view name, std::string_view source_category);

// (skill name, multiplier, scale tag) of one counted skill.
struct SkillDetail {
    std::string name;
    double multiplier = 0.0;
    std::string scale;

    friend bool operator==(const SkillDetail&, const SkillDetail&) = default;
};

struct SkillRanking {
    std::string dt_name;  // the codename, the key in the skill damage file
    std::string name_zh;
    std::string name_en;
    std::string color;    // "#ccc" when neither table gives one
    std::string element;  // the file's element id as given, "NORMAL" when absent
    double normal = 0.0;
    int64_t normal_hits = 0;  // skill entries counted, not game hits
    std::vector<SkillDetail> normal_details;
    double shift = 0.0;
    int64_t shift_hits = 0;
    std::vector<SkillDetail> shift_details;
    double ultra = 0.0;
    int64_t ultra_hits = 0;
    std::vector<SkillDetail> ultra_details;
    double qte = 0.0;
    int64_t qte_hits = 0;
    std::vector<SkillDetail> qte_details;
    double extra = 0.0;
    int64_t extra_hits = 0;
    std::vector<SkillDetail> extra_details;
    // Dimension key -> its scale tags joined by "/", only for a dimension
    // whose multipliers do not all scale with attack.
    std::map<std::string, std::string> dim_tags;
    std::string notes;      // joined by ", "; empty when none
    bool all_zero = false;  // the placeholder verdict (any of its three rules)

    // One dimension's sum, count and details.
    double sum(Dimension dimension) const;
    int64_t hits(Dimension dimension) const;
    const std::vector<SkillDetail>& details(Dimension dimension) const;
    // normal + shift + ultra + qte + extra, added in that order.
    double total() const;
};

struct PickedRate {
    double multiplier = 0.0;
    std::string_view scale;
};

// The first non-zero value of atk_rate, hp_rate, def_rate at
// min(level_idx, length - 1) (a negative level reads the first value); else
// the zero of the first list that has data; nullopt when none has data (a
// list absent, null or empty). A rate that is not a list of numbers is an
// error, returned in `error`.
struct PickRateResult {
    std::optional<PickedRate> rate;
    std::string error;
};
PickRateResult _pick_rate(const json::Object& skill, int level_idx);

// Codename -> (name_zh, name_en, colour) of the character table, the first
// entry of a codename winning; absent names give the codename, an absent
// colour "#ccc".
struct DisplayEntry {
    std::string name_zh;
    std::string name_en;
    std::string color;
};
using DisplayMap = std::unordered_map<std::string, DisplayEntry>;

// Empty when no file is at path. A file that is not JSON, or whose
// "characters" is not a map of maps with text names, is an error.
struct DisplayMapResult {
    std::optional<DisplayMap> map;
    std::string error;
};
DisplayMapResult _load_display_map(const std::filesystem::path& path = CHAR_DATA_PATH());

// The override's names (with the table's colour, else "#ccc"), else the
// table's entry, else (codename, codename, "#ccc").
DisplayEntry _resolve_name(std::string_view dt_name, const DisplayMap& display_map);

// A list of results, in the order of the file's "characters", unsorted; or
// the error that ended the run (no partial list).
struct RankingsResult {
    std::optional<std::vector<SkillRanking>> rankings;
    std::string error;
    bool ok() const { return rankings.has_value(); }
};

// skill_data: the parsed skill damage file. Reads the character table at
// char_data_path on every call (no cache). Errors: a character table that
// is not valid JSON or not shaped as a map of maps; in the skill file, a
// "characters", character entry, skill list or skill entry of the wrong
// shape, a skill without a text "name" or "source_category", a rate that is
// not a list of numbers. A character with no skill that has data gets no
// result. Never throws.
RankingsResult compute_rankings(const json::Value& skill_data, int level_idx = 0,
                                const std::filesystem::path& char_data_path = CHAR_DATA_PATH());

}  // namespace vyx
