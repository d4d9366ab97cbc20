/*
 * Loads the marker tables from JSON and maps a spawn marker's text to a mode, boss key, names and
 * mode-specific fields. load_file reads the file and hands its root to load, which fills the
 * containers section by section; _classify_marker then picks a family by the marker's opening text
 * and searches that family's container. A bad entry is skipped with a log line, while a wrong
 * overall shape fails the load. The containers are cleared first and filled only after the shape
 * is checked, so after a failed load no marker is classified.
 */
#include "engine/session/session_markers.h"

#include "engine/json/json_file.h"

#include <algorithm>

namespace vyx {
namespace {

constexpr std::string_view WORLD_BOSS_PREFIX = "WorldBoss_";
constexpr std::string_view ENTRANCE_SUFFIX = "_Entrance";
constexpr std::string_view EXIT_SUFFIX = "_Exit";
constexpr std::string_view INTO_BATTLE_SUFFIX = "_IntoBattle";

// Null counts as a scalar, so a field given as null is kept as a present value and stays distinct
// from an absent one.
bool is_scalar(const json::Value& value) { return !value.is_array() && !value.is_object(); }

// Empty text is refused, so a marker that stops right after "_Lv" is not read as level 0.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Python-style slice text[start : size - tail], empty when they cross.
std::string_view middle(std::string_view text, size_t start, size_t tail) {
    // Prefix and suffix can share a character: "WorldBoss_Entrance" has 18 characters and passes
    // both tests, yet 10 + 9 = 19. Without this check the unsigned subtraction below would wrap
    // and return text from the suffix.
    if (text.size() < start + tail) {
        return {};
    }
    return text.substr(start, text.size() - start - tail);
}

// Reads an optional scalar field; false when it is present but nested (a
// nested value would break the flat session metadata).
bool read_scalar(const json::Object& entry, std::string_view key, std::optional<json::Value>& out) {
    const json::Value* value = entry.find(key);
    if (value == nullptr) {
        // An absent field is no error and leaves out untouched, so the caller sees an empty
        // optional.
        return true;
    }
    if (!is_scalar(*value)) {
        return false;
    }
    out = *value;
    return true;
}

bool read_names(const json::Object& entry, std::optional<json::Value>& name_zh, std::optional<json::Value>& name_en,
                std::string& why) {
    if (!read_scalar(entry, "name_zh", name_zh) || !read_scalar(entry, "name_en", name_en)) {
        why = "a name is not a scalar";
        return false;
    }
    return true;
}

// Gives nullptr both for a missing key and for a value that is not text, which is why the callers
// report the two cases with one message. The pointer refers into the parsed JSON and is valid only
// as long as that is.
const std::string* text_field(const json::Object& entry, std::string_view key) {
    const json::Value* value = entry.find(key);
    return value == nullptr ? nullptr : value->as_string();
}

void skipped(std::vector<std::string>& logs, std::string_view section, size_t index, std::string_view why) {
    logs.push_back("[SESSION] session_markers.json: skipped " + std::string(section) + " entry " +
                   std::to_string(index) + " (" + std::string(why) + ")");
}

template <typename Entry>
void sort_longest_first(std::vector<std::pair<std::string, Entry>>& prefixes) {
    // The lookups take the first prefix that matches, so a longer, more specific prefix has to
    // stand before a shorter one that it begins with. The sort is stable: of two equal prefixes,
    // the one listed first in the file wins.
    std::stable_sort(prefixes.begin(), prefixes.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

Classification base_record(std::string_view mode, std::string boss_key, const std::optional<json::Value>& name_zh,
                           const std::optional<json::Value>& name_en) {
    Classification record;
    record.mode = std::string(mode);
    record.boss_key = std::move(boss_key);
    record.name_zh = name_zh;
    record.name_en = name_en;
    return record;
}

}  // namespace

// Text comes back without quotes, unlike json::dump, which would quote it; the number 12 becomes
// "12".
std::string plain_text(const json::Value& value) {
    if (const std::string* text = value.as_string()) {
        return *text;
    }
    if (value.is_null()) {
        return "None";
    }
    return json::dump(value);
}

void MarkerTables::clear() {
    _advvision_prefixes.clear();
    _weekly_prefixes.clear();
    _anomaly_hunt_ids.clear();
    _anomaly_hunt_markers.clear();
    _abyss_lookup.clear();
}

bool MarkerTables::load_file(const std::filesystem::path& path, std::vector<std::string>& logs, std::string& error) {
    clear();
    json::DataFile file = json::read_data_file(path);
    switch (file.status) {
        case json::DataFile::Status::missing:
            error = "No such file or directory: " + path.string();
            return false;
        case json::DataFile::Status::unreadable:
            error = "cannot read " + path.string();
            return false;
        case json::DataFile::Status::invalid:
            error = file.error;
            return false;
        case json::DataFile::Status::ok:
            break;
    }
    // The value is dereferenced only here, where the switch has let nothing but the ok status
    // through.
    return load(*file.value, logs, error);
}

bool MarkerTables::load(const json::Value& root, std::vector<std::string>& logs, std::string& error) {
    clear();
    const json::Object* top = root.as_object();
    if (top == nullptr) {
        error = "the top level is not an object";
        return false;
    }
    // A section that is absent counts as empty; one of another shape makes
    // the file unusable as a whole.
    static constexpr std::string_view SECTIONS[] = {"advvision", "weekly", "anomaly_hunt", "abyss"};
    // The slots follow the order of SECTIONS and the loops below address them by number, so
    // reordering the names would parse one section by another's rules.
    const json::Array* lists[4] = {};
    // Static because lists keeps its address beyond the loop body that stores it.
    static const json::Array empty_list;
    for (size_t i = 0; i < 4; ++i) {
        const json::Value* section = top->find(SECTIONS[i]);
        if (section == nullptr) {
            lists[i] = &empty_list;
        } else if ((lists[i] = section->as_array()) == nullptr) {
            error = "section \"" + std::string(SECTIONS[i]) + "\" is not a list";
            return false;
        }
    }

    for (size_t index = 0; index < lists[0]->size(); ++index) {
        const json::Object* entry = (*lists[0])[index].as_object();
        // An entry that is not an object gives a null pointer here too and is skipped with the
        // same message as one without a prefix.
        const std::string* prefix = entry ? text_field(*entry, "prefix") : nullptr;
        if (prefix == nullptr) {
            skipped(logs, "advvision", index, "no text prefix");
            continue;
        }
        if (prefix->empty()) {
            // It would match every marker of the family as one boss.
            skipped(logs, "advvision", index, "empty prefix");
            continue;
        }
        AdvVisionEntry parsed;
        parsed.prefix = *prefix;
        std::string why;
        if (!read_names(*entry, parsed.name_zh, parsed.name_en, why)) {
            skipped(logs, "advvision", index, why);
            continue;
        }
        // A missing hp_boss_keys is accepted and leaves the list empty. One element that is not
        // text rejects the whole entry; the keys gathered so far go with the local parsed.
        bool keys_ok = true;
        if (const json::Value* keys = entry->find("hp_boss_keys")) {
            const json::Array* list = keys->as_array();
            keys_ok = list != nullptr;
            for (size_t k = 0; keys_ok && k < list->size(); ++k) {
                const std::string* key = (*list)[k].as_string();
                keys_ok = key != nullptr;
                if (keys_ok) {
                    parsed.hp_boss_keys.push_back(*key);
                }
            }
        }
        if (!keys_ok) {
            skipped(logs, "advvision", index, "hp_boss_keys is not a list of texts");
            continue;
        }
        if (const json::Value* mob_spawn = entry->find("mob_spawn")) {
            // Presence alone counts: a mob_spawn of null or false still sets the flag, and
            // _classify_advvision derives multi_target from the flag, not from the value.
            parsed.has_mob_spawn = true;
            parsed.mob_spawn = *mob_spawn;
        }
        // The pair builds its first member before its second, so the prefix is copied before
        // parsed is moved from.
        _advvision_prefixes.emplace_back(parsed.prefix, std::move(parsed));
    }
    sort_longest_first(_advvision_prefixes);

    for (size_t index = 0; index < lists[1]->size(); ++index) {
        const json::Object* entry = (*lists[1])[index].as_object();
        const std::string* prefix = entry ? text_field(*entry, "prefix") : nullptr;
        if (prefix == nullptr) {
            skipped(logs, "weekly", index, "no text prefix");
            continue;
        }
        if (prefix->empty()) {
            // It would match every marker of the family as one boss.
            skipped(logs, "weekly", index, "empty prefix");
            continue;
        }
        WeeklyEntry parsed;
        parsed.prefix = *prefix;
        std::string why;
        if (!read_names(*entry, parsed.name_zh, parsed.name_en, why)) {
            skipped(logs, "weekly", index, why);
            continue;
        }
        _weekly_prefixes.emplace_back(parsed.prefix, std::move(parsed));
    }
    sort_longest_first(_weekly_prefixes);

    for (size_t index = 0; index < lists[2]->size(); ++index) {
        const json::Object* entry = (*lists[2])[index].as_object();
        const std::string* id = entry ? text_field(*entry, "id") : nullptr;
        if (id == nullptr) {
            skipped(logs, "anomaly_hunt", index, "no text id");
            continue;
        }
        // A marker that is absent, null or empty leaves the entry reachable by id alone; a marker
        // of another type rejects the entry.
        const json::Value* marker = entry->find("marker");
        if (marker != nullptr && !marker->is_null() && !marker->is_string()) {
            skipped(logs, "anomaly_hunt", index, "marker is not a text");
            continue;
        }
        AnomalyHuntEntry parsed;
        parsed.id = *id;
        std::string why;
        if (!read_names(*entry, parsed.name_zh, parsed.name_en, why)) {
            skipped(logs, "anomaly_hunt", index, why);
            continue;
        }
        if (marker != nullptr && marker->is_string() && !marker->as_string()->empty()) {
            // Stored as a copy, because parsed is still needed for the id table below. A later
            // entry with the same marker or id replaces the earlier one, the reverse of the prefix
            // lists, where the first wins.
            _anomaly_hunt_markers.insert_or_assign(*marker->as_string(), parsed);
        }
        _anomaly_hunt_ids.insert_or_assign(parsed.id, std::move(parsed));
    }

    for (size_t index = 0; index < lists[3]->size(); ++index) {
        const json::Object* entry = (*lists[3])[index].as_object();
        const std::string* marker = entry ? text_field(*entry, "marker") : nullptr;
        if (marker == nullptr) {
            skipped(logs, "abyss", index, "no text marker");
            continue;
        }
        AbyssEntry parsed;
        std::string why;
        if (!read_names(*entry, parsed.name_zh, parsed.name_en, why)) {
            skipped(logs, "abyss", index, why);
            continue;
        }
        std::optional<json::Value> route;
        std::optional<json::Value> station;
        std::optional<json::Value> half;
        if (!read_scalar(*entry, "route", route) || !read_scalar(*entry, "station", station) ||
            !read_scalar(*entry, "half", half)) {
            skipped(logs, "abyss", index, "route, station or half is not a scalar");
            continue;
        }
        // From here on an absent field and a default json::Value are the same; only the check
        // above tells a missing field from a nested one.
        parsed.route = route.value_or(json::Value());
        parsed.station = station.value_or(json::Value());
        parsed.half = half.value_or(json::Value());
        _abyss_lookup.insert_or_assign(*marker, std::move(parsed));
    }
    return true;
}

// None of these openings begins with another, so the order of the tests does not matter. A marker
// that fails in its own family is not tried in a different one.
std::optional<Classification> MarkerTables::_classify_marker(std::string_view marker) const {
    if (marker.starts_with("AdvVision_")) {
        return _classify_advvision(marker);
    }
    if (marker.starts_with("WeeklyClone_")) {
        return _classify_weekly(marker);
    }
    if (marker.starts_with(WORLD_BOSS_PREFIX)) {
        return _classify_anomaly_hunt(marker);
    }
    if (marker.starts_with("Boss0")) {
        return _classify_anomaly_hunt_alt(marker);
    }
    if (marker.starts_with("Abyss_")) {
        return _classify_abyss(marker);
    }
    return std::nullopt;
}

std::optional<Classification> MarkerTables::_classify_advvision(std::string_view marker) const {
    for (const auto& [prefix, entry] : _advvision_prefixes) {
        if (marker.starts_with(prefix)) {
            // The boss key is the table's prefix, not the marker, so markers that differ only
            // after the prefix share one key.
            Classification record = base_record("advvision", prefix, entry.name_zh, entry.name_en);
            record.hp_boss_keys = entry.hp_boss_keys;
            record.multi_target = entry.has_mob_spawn;
            return record;
        }
    }
    return std::nullopt;
}

std::optional<Classification> MarkerTables::_classify_weekly(std::string_view marker) const {
    for (const auto& [prefix, entry] : _weekly_prefixes) {
        if (!marker.starts_with(prefix)) {
            continue;
        }
        // Only the first (longest) matching prefix is considered.
        std::string_view rest = marker.substr(prefix.size());
        // With the prefix "WeeklyClone_A", the marker "WeeklyClone_A_Lv12" leaves "_Lv12" here and
        // "12" as digits. Text after the digits, or another suffix instead of "_Lv", gives no
        // classification.
        if (!rest.starts_with("_Lv")) {
            return std::nullopt;
        }
        std::string_view digits = rest.substr(3);
        if (!all_digits(digits)) {
            return std::nullopt;
        }
        int64_t level = 0;
        for (char c : digits) {
            // Builds the number digit by digit: "12" gives 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12. A
            // level beyond the int64_t range makes the marker unclassified instead of wrapping.
            if (__builtin_mul_overflow(level, int64_t{10}, &level) || __builtin_add_overflow(level, c - '0', &level)) {
                return std::nullopt;
            }
        }
        Classification record = base_record("weekly", prefix, entry.name_zh, entry.name_en);
        record.stage = level;
        return record;
    }
    return std::nullopt;
}

std::optional<Classification> MarkerTables::_classify_anomaly_hunt(std::string_view marker) const {
    // A listed whole marker wins, even one that ends like an exit.
    if (auto found = _anomaly_hunt_markers.find(std::string(marker)); found != _anomaly_hunt_markers.end()) {
        // The boss key is the whole marker here, whereas a match through the id below yields
        // "WorldBoss_" plus the id.
        return base_record("anomaly_hunt", std::string(marker), found->second.name_zh, found->second.name_en);
    }
    if (marker.ends_with(EXIT_SUFFIX) || !marker.ends_with(ENTRANCE_SUFFIX)) {
        return std::nullopt;
    }
    // For "WorldBoss_12_Entrance" this drops 10 characters in front and 9 behind, leaving the id
    // "12" and the boss key "WorldBoss_12".
    std::string id(middle(marker, WORLD_BOSS_PREFIX.size(), ENTRANCE_SUFFIX.size()));
    auto found = _anomaly_hunt_ids.find(id);
    if (found == _anomaly_hunt_ids.end()) {
        return std::nullopt;
    }
    return base_record("anomaly_hunt", std::string(WORLD_BOSS_PREFIX) + id, found->second.name_zh,
                       found->second.name_en);
}

std::optional<Classification> MarkerTables::_classify_anomaly_hunt_alt(std::string_view marker) const {
    if (!marker.ends_with(INTO_BATTLE_SUFFIX)) {
        return std::nullopt;
    }
    // Skips only the four letters of "Boss" and keeps the zero that _classify_marker tested for,
    // so "Boss012_IntoBattle" gives "012".
    std::string_view digits = middle(marker, 4, INTO_BATTLE_SUFFIX.size());
    if (!all_digits(digits)) {
        return std::nullopt;
    }
    size_t first = digits.find_first_not_of('0');
    // Leading zeros are dropped, so "012" looks up "12"; an id written with leading zeros in the
    // table is not found this way. All zeros become "0", which also keeps npos from reaching
    // substr, where it would throw.
    std::string id = first == std::string_view::npos ? "0" : std::string(digits.substr(first));
    auto found = _anomaly_hunt_ids.find(id);
    if (found == _anomaly_hunt_ids.end()) {
        return std::nullopt;
    }
    // Built in the same form as in _classify_anomaly_hunt, so the entrance and battle markers of
    // one id yield the same boss key.
    return base_record("anomaly_hunt", std::string(WORLD_BOSS_PREFIX) + id, found->second.name_zh,
                       found->second.name_en);
}

std::optional<Classification> MarkerTables::_classify_abyss(std::string_view marker) const {
    // Matches the whole marker, not a prefix, so any extra or missing character leaves it
    // unclassified.
    auto found = _abyss_lookup.find(std::string(marker));
    if (found == _abyss_lookup.end()) {
        return std::nullopt;
    }
    Classification record = base_record("abyss", std::string(marker), found->second.name_zh, found->second.name_en);
    record.route = found->second.route;
    record.station = found->second.station;
    record.half = found->second.half;
    return record;
}

}  // namespace vyx
