#pragma once
// The cultivation guide's data: data/cultivation.json (characters with
// their breakthrough levels, bond gifts, skill upgrades and boss materials;
// material names; boss icon files) and data/bond_gift_sources.json (where
// each bond gift is obtained). Both are read-only files shipped beside the
// program; the guide shows their figures as they stand.
//
// Two steps: _load_cultivation_data reads and parses the files into one
// JSON object, parse_guide_data checks the shapes the guide reads and turns
// them into the records below, indexed for the window's look-ups.
// load_guide_data does both and reports a failure on one console line.
// GUI thread (nothing here is shared); never throws past these functions.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace vyx::cultivation {

// base_dir() / "data", read on every call like the base directory.
std::filesystem::path DATA_DIR();

// One entry of a materials list: the material's id (a key of the materials
// table and the base name of its icon file) and the number needed.
struct MaterialEntry {
    std::string id;
    int64_t count = 0;
};

// One breakthrough level. level, max_char_level and gold are read only for
// a level whose materials are not empty (others are not shown).
struct BreakthroughLevel {
    int64_t level = 0;
    int64_t max_char_level = 0;
    std::vector<MaterialEntry> materials;
    int64_t gold = 0;
};

// One skill upgrade step, from level to level + 1; require_breakthrough 0
// means none.
struct SkillStep {
    int64_t level = 0;
    int64_t require_breakthrough = 0;
    std::vector<MaterialEntry> materials;
    int64_t gold = 0;
};

struct SkillRecord {
    std::vector<SkillStep> levels;
};

// One recommended bond gift. Absent texts are empty; bond and price are
// kept as written (integer or fraction) for their texts.
struct BondGift {
    std::string item_id;
    std::string name_zh;
    std::string name_cn;
    std::string name_en;
    std::string tag;
    json::Value bond;
    json::Value price;
    std::string currency;
    double efficiency = 0.0;
};

// A character the guide lists. Absent texts are empty.
struct CultivationCharacter {
    std::string id;        // its key in the file
    std::string codename;  // key of the theme's avatar table
    std::string avatar;    // portrait file in the assets' char folder
    std::string name_zh;
    std::string name_en;
    std::vector<BreakthroughLevel> breakthrough;
    // Every skill type of the file, in file order; only the six types of
    // _SKILL_ORDER are checked fully and shown, the others are kept for
    // the header's material scan.
    std::vector<std::pair<std::string, SkillRecord>> skills;
    std::vector<BondGift> bond_top3;
    std::vector<std::string> boss_materials;
};

// A material's or a source's names in Traditional Chinese, Simplified
// Chinese and English; absent or null names are empty.
struct MaterialNames {
    std::string name_zh;
    std::string name_cn;
    std::string name_en;
};
struct GiftSource {
    std::string source_zh;
    std::string source_cn;
    std::string source_en;
};

using MaterialTable = std::unordered_map<std::string, MaterialNames>;
using GiftSourceTable = std::unordered_map<std::string, GiftSource>;
using BossIconTable = std::unordered_map<std::string, std::string>;

struct GuideData {
    // The characters the guide lists (a non-empty avatar, and breakthrough
    // levels or skills), in file order. Others are left out unread.
    std::vector<CultivationCharacter> characters;
    std::unordered_map<std::string, size_t> character_index;  // id -> index
    MaterialTable materials;
    GiftSourceTable gift_sources;
    BossIconTable boss_icons;  // material id -> icon file in the mob folder

    // nullptr for an id the guide does not list.
    const CultivationCharacter* find_character(std::string_view id) const;
};

struct CultivationLoad {
    // The parsed cultivation.json with "_gift_sources" (the gifts object of
    // bond_gift_sources.json, {} when that file or member is absent) added;
    // {"characters": {}, "materials": {}} without "_gift_sources" when
    // cultivation.json is absent (the other file is then not read).
    // nullopt when either file exists but cannot be read (or is not a
    // regular file), is not JSON or is not an object at its top level. A
    // leading byte-order mark is skipped, as in every data file.
    std::optional<json::Object> data;
    std::string error;  // the reason, naming the file, when data is nullopt
};

// Reads DATA_DIR()'s two files afresh on every call. Prints nothing.
CultivationLoad _load_cultivation_data();

struct GuideParse {
    std::optional<GuideData> data;  // nullopt when a shape is wrong
    std::string error;              // where and what, when data is nullopt
};

// Checks what the guide reads of a loaded object: the top-level tables
// are objects, every listed character's required keys are present, texts
// are texts, counts and levels integers, prices numbers. Prints nothing.
GuideParse parse_guide_data(const json::Object& loaded);

struct GuideLoad {
    GuideData data;     // empty when error is set
    std::string error;  // empty when the files were usable (or absent)
};

// _load_cultivation_data, then parse_guide_data; a failure of either gives
// empty data, the reason, and one "[cultivation]" console line.
GuideLoad load_guide_data();

}  // namespace vyx::cultivation
