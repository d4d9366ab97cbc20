/*
 * Turns parsed skill damage data into rankings per character: multipliers summed and counted by
 * dimension, with display names, notes and scaling tags added. compute_rankings drives the work:
 * it loads the display table, then takes one multiplier per skill through _pick_rate, chooses the
 * dimension through classify_skill and books the value through dimension_of. Malformed input ends
 * the run with an error text naming the place, and the rankings gathered so far are dropped; a
 * missing display table is no error. The rankings stay in input order, unsorted.
 */
#include "engine/skill_ranking/skill_ranking.h"

#include "engine/base/paths.h"
#include "engine/json/json_file.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>

namespace vyx {

// Both paths are worked out on each call, so data_dir() is asked at the time of use and not during
// static initialisation.
std::filesystem::path SKILL_DATA_PATH() { return data_dir() / "characters_info" / "skill_damage.json"; }
std::filesystem::path CHAR_DATA_PATH() { return data_dir() / "characters.json"; }

// Our example data's variant and enemy-only codenames, which the character
// table does not list under these names.
const std::array<OverrideName, 8> DT_DISPLAY_OVERRIDE = {{
    {"nova_sp", "諾瓦·星核", "Nova Stellar"},
    {"ailey_summer", "艾蕾·夏日", "Ailey Summer"},
    {"yunxiao_foe", "雲霄(敵)", "Yunxiao (Foe)"},
    {"mira", "米菈", "Mira"},
    {"rook", "魯克", "Rook"},
    {"sable", "瑟布", "Sable"},
    {"proto_a", "原型甲", "Prototype A"},
    {"proto_b", "原型乙", "Prototype B"},
}};

// The result points into ELEMENTS itself, so the caller frees nothing. The match is exact, case
// included; an unknown id gives nullptr.
const ElementInfo* find_element(std::string_view id) {
    for (const ElementInfo& element : ELEMENTS) {
        if (element.id == id) return &element;
    }
    return nullptr;
}

std::string_view dimension_key(Dimension dimension) {
    switch (dimension) {
        case Dimension::normal: return "normal";
        case Dimension::shift: return "shift";
        case Dimension::ultra: return "ultra";
        case Dimension::qte: return "qte";
        case Dimension::extra: return "extra";
    }
    // Reached only by a value outside the enumerators; it falls to the same key as extra, as in
    // dimension_of.
    return "extra";
}

// The order of the tests decides. A name such as "Melee1" is normal whatever its category, even
// "E". "Melee" without a digit right after it goes on to the category tests, and with category "Q"
// it is kept out of ultra and ends as extra. A name starting with "QTE" counts as qte only when no
// earlier test has taken it.
Dimension classify_skill(std::string_view name, std::string_view source_category) {
    constexpr std::string_view melee = "Melee";
    // The size test must stand before the index: for the bare name "Melee", name[5] would lie past
    // the end of the view.
    if (name.starts_with(melee) && name.size() > melee.size() && name[melee.size()] >= '0' &&
        name[melee.size()] <= '9') {
        return Dimension::normal;
    }
    if (source_category == "E") return Dimension::shift;
    if (source_category == "Q" && name.find(melee) == std::string_view::npos) return Dimension::ultra;
    if (source_category == "H" || name.starts_with("QTE")) return Dimension::qte;
    return Dimension::extra;
}

namespace {

// One dimension's three members, const when the ranking is.
template <typename Ranking>
auto dimension_of(Ranking& result, Dimension dimension) {
    // A const SkillRanking deduces a const Ranking, so the const accessors get read-only
    // references, while compute_rankings gets writable ones from the same switch.
    constexpr bool is_const = std::is_const_v<Ranking>;
    using Sum = std::conditional_t<is_const, const double, double>;
    using Hits = std::conditional_t<is_const, const int64_t, int64_t>;
    using Details = std::conditional_t<is_const, const std::vector<SkillDetail>, std::vector<SkillDetail>>;
    // Holds references, not copies: adding to sum through a Ref changes the ranking itself. A Ref
    // must not outlive the ranking it was made from.
    struct Ref {
        Sum& sum;
        Hits& hits;
        Details& details;
    };
    switch (dimension) {
        case Dimension::normal: return Ref{result.normal, result.normal_hits, result.normal_details};
        case Dimension::shift: return Ref{result.shift, result.shift_hits, result.shift_details};
        case Dimension::ultra: return Ref{result.ultra, result.ultra_hits, result.ultra_details};
        case Dimension::qte: return Ref{result.qte, result.qte_hits, result.qte_details};
        case Dimension::extra: break;
    }
    return Ref{result.extra, result.extra_hits, result.extra_details};
}

struct RateSource {
    std::string_view key;
    std::string_view scale;
};
// The order is the priority in _pick_rate: the first source with a non-zero value wins, so moving
// a row changes the picked multiplier and its scale tag.
constexpr RateSource RATE_SOURCES[] = {{"atk_rate", SCALE_ATK}, {"hp_rate", SCALE_HP}, {"def_rate", SCALE_DEF}};

// A number of the file, whatever its width.
std::optional<double> number_of(const json::Value& value) {
    if (const json::Integer* integer = value.as_integer()) return integer->to_double();
    if (const double* real = value.as_double()) return *real;
    return std::nullopt;
}

// Numerically equal values are one member; every NaN of the file is the
// same constant, so they are one member too.
bool same_rate(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A text member: absent or null gives fallback; another type is an error.
bool read_text(const json::Object& object, std::string_view key, std::string& out, std::string& error,
               std::string_view where) {
    const json::Value* value = object.find(key);
    // out is left untouched here, so the fallback is whatever the caller put in it beforehand,
    // such as "NORMAL" for the element or an empty string in the display table.
    if (value == nullptr || value->is_null()) return true;
    const std::string* text = value->as_string();
    if (text == nullptr) {
        error.assign(where).append(": \"").append(key).append("\" is not a text");
        return false;
    }
    out = *text;
    return true;
}

}  // namespace

double SkillRanking::sum(Dimension dimension) const { return dimension_of(*this, dimension).sum; }
int64_t SkillRanking::hits(Dimension dimension) const { return dimension_of(*this, dimension).hits; }
const std::vector<SkillDetail>& SkillRanking::details(Dimension dimension) const {
    return dimension_of(*this, dimension).details;
}
double SkillRanking::total() const { return normal + shift + ultra + qte + extra; }

// Picks one multiplier for a skill. Neither rate nor error set means that no source had data,
// which the caller treats as a skill to skip. Example with level_idx 9: "atk_rate" [0, 0] gives 0
// and is only remembered, then "hp_rate" [1.2, 1.5] gives 1.5, so the result is 1.5 with SCALE_HP.
PickRateResult _pick_rate(const json::Object& skill, int level_idx) {
    PickRateResult result;
    // A negative level reads as 0; converting it straight to size_t would give a huge index and so
    // the last entry of the list.
    const size_t level = level_idx > 0 ? static_cast<size_t>(level_idx) : 0;
    struct Candidate {
        double value;
        std::string_view scale;
    };
    std::optional<Candidate> first_with_data;
    for (const RateSource& source : RATE_SOURCES) {
        const json::Value* rates = skill.find(source.key);
        if (rates == nullptr || rates->is_null()) continue;
        const json::Array* list = rates->as_array();
        if (list == nullptr) {
            result.error.append("\"").append(source.key).append("\" is not a list");
            return result;
        }
        if (list->empty()) continue;
        // The level is limited for each list on its own, so lists may differ in length: level 9 in
        // a list of three reads index 2. The empty list is skipped above because size() - 1 would
        // wrap around.
        const std::optional<double> value = number_of((*list)[std::min(level, list->size() - 1)]);
        if (!value) {
            result.error.append("\"").append(source.key).append("\" holds a value that is not a number");
            return result;
        }
        // Returning here means that later sources are not looked at, so a wrong type in them goes
        // unreported. NaN differs from 0.0 and is therefore picked as well.
        if (*value != 0.0) {
            result.rate = PickedRate{*value, source.scale};
            return result;
        }
        // Only the first zero is kept, so a skill whose sources all read 0 still counts as having
        // data, under the scale of its earliest source.
        if (!first_with_data) first_with_data = Candidate{*value, source.scale};
    }
    if (first_with_data) result.rate = PickedRate{first_with_data->value, first_with_data->scale};
    return result;
}

// Builds the table from codename to names and colour. The map is handed over only on success, so a
// set result.map is what tells the caller that loading worked; on failure it stays unset and error
// says why.
DisplayMapResult _load_display_map(const std::filesystem::path& path) {
    DisplayMapResult result;
    json::DataFile file = json::read_data_file(path);
    if (file.status == json::DataFile::Status::missing) {
        // An empty map, not an unset one: without the character table, names fall back to the
        // overrides or the codename itself.
        result.map.emplace();
        return result;
    }
    const std::string where = path.string();
    if (file.status == json::DataFile::Status::unreadable) {
        result.error = where + ": cannot be read";
        return result;
    }
    if (file.status == json::DataFile::Status::invalid) {
        result.error = where + ": " + file.error;
        return result;
    }
    const json::Object* top = file.value->as_object();
    if (top == nullptr) {
        result.error = where + ": not a JSON object";
        return result;
    }
    DisplayMap map;
    const json::Value* characters = top->find("characters");
    if (characters != nullptr && !characters->is_null()) {
        const json::Object* entries = characters->as_object();
        if (entries == nullptr) {
            result.error = where + ": \"characters\" is not a map";
            return result;
        }
        for (const auto& [id, value] : *entries) {
            const json::Object* entry = value.as_object();
            const std::string entry_where = where + ": character " + id;
            if (entry == nullptr) {
                result.error = entry_where + " is not a map";
                return result;
            }
            std::string codename;
            std::string name_zh;
            std::string name_en;
            std::string color;
            if (!read_text(*entry, "codename", codename, result.error, entry_where) ||
                !read_text(*entry, "name_zh", name_zh, result.error, entry_where) ||
                !read_text(*entry, "name_en", name_en, result.error, entry_where) ||
                !read_text(*entry, "color", color, result.error, entry_where)) {
                return result;
            }
            // The text members are checked before this line, so an entry without a codename can
            // still fail the load. When two entries share a codename, the first one is kept.
            if (codename.empty() || map.contains(codename)) continue;
            map.emplace(codename, DisplayEntry{name_zh.empty() ? codename : name_zh,
                                               name_en.empty() ? codename : name_en,
                                               color.empty() ? std::string("#ccc") : color});
        }
    }
    result.map = std::move(map);
    return result;
}

// The override row wins for both names, but the colour still comes from the display table when it
// lists the codename. Without either source, the codename serves as both names.
DisplayEntry _resolve_name(std::string_view dt_name, const DisplayMap& display_map) {
    const auto found = display_map.find(std::string(dt_name));
    for (const OverrideName& row : DT_DISPLAY_OVERRIDE) {
        if (row.codename == dt_name) {
            return {std::string(row.name_zh), std::string(row.name_en),
                    found != display_map.end() ? found->second.color : std::string("#ccc")};
        }
    }
    if (found != display_map.end()) return found->second;
    return {std::string(dt_name), std::string(dt_name), "#ccc"};
}

RankingsResult compute_rankings(const json::Value& skill_data, int level_idx,
                                const std::filesystem::path& char_data_path) {
    RankingsResult result;
    const json::Object* top = skill_data.as_object();
    if (top == nullptr) {
        result.error = "skill damage data is not a map";
        return result;
    }
    const json::Value* characters_value = top->find("characters");
    const json::Object* characters = nullptr;
    if (characters_value != nullptr && !characters_value->is_null()) {
        characters = characters_value->as_object();
        if (characters == nullptr) {
            result.error = "skill damage data: \"characters\" is not a map";
            return result;
        }
    }
    // Loaded before the check for absent characters, so a broken display table is an error even
    // when there is nothing to rank.
    DisplayMapResult display = _load_display_map(char_data_path);
    if (!display.map) {
        result.error = std::move(display.error);
        return result;
    }

    std::vector<SkillRanking> rankings;
    if (characters == nullptr) {
        result.rankings = std::move(rankings);
        return result;
    }
    for (const auto& [dt_name, value] : *characters) {
        const std::string where = "skill damage data: character " + dt_name;
        const json::Object* entry = value.as_object();
        if (entry == nullptr) {
            result.error = where + " is not a map";
            return result;
        }
        const json::Array* skills = nullptr;
        if (const json::Value* list = entry->find("skills"); list != nullptr && !list->is_null()) {
            skills = list->as_array();
            if (skills == nullptr) {
                result.error = where + ": \"skills\" is not a list";
                return result;
            }
        }
        SkillRanking ranking;
        ranking.dt_name = dt_name;
        ranking.element = "NORMAL";
        // The "NORMAL" set above survives an absent or null element; an empty text in the data
        // replaces it.
        if (!read_text(*entry, "element", ranking.element, result.error, where)) return result;
        DisplayEntry names = _resolve_name(dt_name, *display.map);
        ranking.name_zh = std::move(names.name_zh);
        ranking.name_en = std::move(names.name_en);
        ranking.color = std::move(names.color);

        bool all_zero = true;
        std::optional<double> first_rate;
        bool several_rates = false;
        bool rate_above_five = false;
        const size_t skill_count = skills != nullptr ? skills->size() : 0;
        for (size_t i = 0; i < skill_count; ++i) {
            const std::string skill_where = where + ", skill " + std::to_string(i);
            const json::Object* skill = (*skills)[i].as_object();
            if (skill == nullptr) {
                result.error = skill_where + " is not a map";
                return result;
            }
            const json::Value* name = skill->find("name");
            const json::Value* category = skill->find("source_category");
            if (name == nullptr || category == nullptr) {
                result.error = skill_where + " lacks \"" + (name == nullptr ? "name" : "source_category") + "\"";
                return result;
            }
            if (!name->is_string() || !category->is_string()) {
                result.error = skill_where + ": \"" + (!name->is_string() ? "name" : "source_category") +
                               "\" is not a text";
                return result;
            }
            PickRateResult picked = _pick_rate(*skill, level_idx);
            if (!picked.error.empty()) {
                result.error = skill_where + ": " + picked.error;
                return result;
            }
            // Skipped skills add no hit and no detail, but they remain part of skill_count.
            if (!picked.rate) continue;
            const double multiplier = picked.rate->multiplier;
            if (multiplier != 0.0) all_zero = false;
            if (!first_rate) {
                first_rate = multiplier;
            } else if (!same_rate(*first_rate, multiplier)) {
                several_rates = true;
            }
            if (multiplier > 5.0) rate_above_five = true;
            // The local is a copy of a Ref, yet the three updates below land in ranking through
            // its references.
            auto dimension = dimension_of(ranking, classify_skill(*name->as_string(), *category->as_string()));
            dimension.sum += multiplier;
            ++dimension.hits;
            dimension.details.push_back({*name->as_string(), multiplier, std::string(picked.rate->scale)});
        }
        // A rate of 0 also sets first_rate, so a character with nothing but zeros passes on and is
        // marked below, while one without skills or rate data gets no ranking.
        if (!first_rate) continue;  // no skill had data

        // Strictly above 5.0: a 6.0 hit in normal with no ultra and no qte hits qualifies, 5.0
        // does not.
        const bool has_extreme = rate_above_five && ranking.ultra_hits == 0 && ranking.qte_hits == 0;
        // Four skills all at 1.2 count as single-valued; three do not, since so few may well
        // agree.
        const bool single_value = !several_rates && skill_count > 3;
        const bool placeholder = all_zero || single_value || has_extreme;
        std::vector<std::string_view> notes;
        if (placeholder) {
            // The cases can overlap, so the order picks the text: four skills at 0 are also
            // single-valued, but get the all-zero note.
            notes.push_back(all_zero      ? "全0倍率(未實裝)"
                            : has_extreme ? "異常倍率+缺Q/H(疑似廢棄)"
                                          : "佔位資料(未實裝)");
        } else {
            if (ranking.normal_hits == 0) notes.push_back("無普攻");
            if (ranking.shift_hits == 0) notes.push_back("無變軌");
            if (ranking.ultra_hits == 0) notes.push_back("無極軌");
            if (ranking.qte_hits == 0) notes.push_back("無援護");
        }
        for (size_t i = 0; i < notes.size(); ++i) {
            if (i > 0) ranking.notes += ", ";
            ranking.notes += notes[i];
        }
        for (Dimension dimension : DIMENSIONS) {
            std::set<std::string> tags;  // ordered by character code
            for (const SkillDetail& detail : ranking.details(dimension)) tags.insert(detail.scale);
            // Scaling by SCALE_ATK alone is the unmarked case: such a dimension gets no dim_tags
            // member, just like one without hits. Any other scale, or a mix, is listed once per
            // scale, joined by "/".
            if (tags.empty() || (tags.size() == 1 && *tags.begin() == SCALE_ATK)) continue;
            std::string joined;
            for (const std::string& tag : tags) {
                if (!joined.empty()) joined += "/";
                joined += tag;
            }
            ranking.dim_tags.emplace(std::string(dimension_key(dimension)), std::move(joined));
        }
        // The member is wider than the local all_zero: it is also true for single-valued and
        // extreme characters, whose sums can be above zero.
        ranking.all_zero = placeholder;
        rankings.push_back(std::move(ranking));
    }
    result.rankings = std::move(rankings);
    return result;
}

}  // namespace vyx
