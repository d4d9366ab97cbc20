/*
 * Turns a fight's session map into a display name, a short label and an icon path. One walk over
 * the markers file feeds two maps under the same keys, one of icon names and one of name pairs,
 * and SessionLabels builds each map once, when a lookup first needs it. Lookups must spell keys as
 * the walk does, so both sides use value_text and the "abyss_" prefix. Labels are put together
 * from the resolved name plus a stage, or a station and half. The free functions at the end
 * forward to one shared SessionLabels.
 */
#include "engine/reports/session_labels.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <system_error>

#include "engine/base/file_io.h"
#include "engine/base/paths.h"
#include "engine/json/json_file.h"
#include "engine/settings/locale_util.h"

namespace vyx {
namespace {

// Indexed by stage minus one; the loop in stage_numeral runs to 7 and must change together with
// this table.
constexpr std::string_view kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII"};

// A scalar written as text the way the session tracker and the data files
// spell keys: texts as they are, integers in digits, other numbers in their
// shortest form ("7.0"), and the rest as the tracker's scripts printed them.
std::string value_text(const json::Value& value) {
    switch (value.type()) {
        case json::Value::Type::string:
            return *value.as_string();
        case json::Value::Type::integer:
            return value.as_integer()->to_string();
        case json::Value::Type::floating:
            // A floating number keeps its point, so a route of 7.0 makes the key "abyss_7.0",
            // which does not match the "abyss_7" made from the integer 7.
            return json::format_double(*value.as_double());
        case json::Value::Type::boolean:
            return *value.as_bool() ? "True" : "False";
        case json::Value::Type::null:
            return "None";
        default:
            // Arrays and objects fall through to their JSON text, so a value of an unexpected type
            // still yields some string.
            return json::dump(value);
    }
}

// Whether a value counts as given: not absent, null, false, 0 or empty.
bool is_given(const json::Value* value) {
    if (value == nullptr) return false;
    switch (value->type()) {
        case json::Value::Type::null:
            return false;
        case json::Value::Type::boolean:
            return *value->as_bool();
        case json::Value::Type::integer:
        case json::Value::Type::floating:
            // Integers and floating numbers are both compared as doubles, so 0 and 0.0 alike count
            // as not given.
            return *value->as_number() != 0.0;
        case json::Value::Type::string:
            return !value->as_string()->empty();
        case json::Value::Type::array:
            return !value->as_array()->empty();
        case json::Value::Type::object:
            return !value->as_object()->empty();
    }
    return false;
}

// Gives nullptr both for an absent key and for a value that is not text. The pointer is borrowed
// from the object and must not outlive it.
const std::string* text_member(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr ? value->as_string() : nullptr;
}

const std::string* text_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr ? value->as_string() : nullptr;
}

// Walks the sections of the markers file in their order, handing each
// record to visit(key, record) with its map key; stops at the first record
// that lacks a required key (or when visit returns false). Returns whether
// the walk went through.
template <typename Visit>
bool walk_markers(const json::Value& markers, Visit visit) {
    if (!markers.is_object()) return false;
    for (std::string_view section : {"advvision", "weekly"}) {
        const json::Value* records = markers.find(section);
        // An absent section is skipped, while one of the wrong type ends the whole walk, later
        // sections included.
        if (records == nullptr) continue;
        if (!records->is_array()) return false;
        for (const json::Value& record : *records->as_array()) {
            const std::string* prefix = text_member(record, "prefix");
            if (prefix == nullptr) return false;
            if (!visit(section, *prefix, record)) return false;
        }
    }
    if (const json::Value* records = markers.find("anomaly_hunt"); records != nullptr) {
        if (!records->is_array()) return false;
        for (const json::Value& record : *records->as_array()) {
            if (!record.is_object()) return false;
            const json::Value* id = record.find("id");
            // The id is required even when a marker is present and the key does not use it.
            if (id == nullptr) return false;
            const json::Value* marker = record.find("marker");
            // With no marker, an id of 7 gives the key "WorldBoss_7".
            const std::string key = marker != nullptr ? value_text(*marker) : "WorldBoss_" + value_text(*id);
            if (!visit("anomaly_hunt", key, record)) return false;
        }
    }
    if (const json::Value* routes = markers.find("abyss_routes"); routes != nullptr) {
        if (!routes->is_object()) return false;
        for (const auto& [route, record] : *routes->as_object()) {
            if (!record.is_object()) return false;
            if (!visit("abyss_routes", "abyss_" + route, record)) return false;
        }
    }
    // Absent sections do not count as a failure: an empty top object also gets here.
    return true;
}

// The default applies only when an advvision record has no icon member at all; an icon that is
// present but not text gives nullopt in every section.
std::optional<std::string> icon_of(const json::Value& record, std::string_view section) {
    const json::Value* icon = record.find("icon");
    if (icon == nullptr) {
        if (section == "advvision") return std::string("high_risk.png");
        return std::nullopt;
    }
    if (const std::string* name = icon->as_string()) return *name;
    return std::nullopt;
}

// Only 0 and 1 name a half. Anything else gives an empty text, which joined_words then drops, so
// the label simply ends after the station.
std::string half_text(const json::Value* half, std::string_view locale) {
    if (half == nullptr || !half->is_number()) return "";
    const double value = *half->as_number();
    const bool english = locale == "en";
    if (value == 0.0) return english ? "1st" : "上半";
    if (value == 1.0) return english ? "2nd" : "下半";
    return "";
}

// The non-blank words of a label, one space apart: a label never starts or
// ends with a blank, even without a known name.
std::string joined_words(std::initializer_list<std::string> words) {
    std::string label;
    for (const std::string& word : words) {
        const size_t first = word.find_first_not_of(" \t\n\v\f\r");
        // A word that is empty or all blanks adds neither text nor a separator: "  Foo ", "" and
        // "II" give "Foo II".
        if (first == std::string::npos) continue;
        const size_t last = word.find_last_not_of(" \t\n\v\f\r");
        if (!label.empty()) label += ' ';
        // Both positions are inclusive, hence the + 1: for " ab " first is 1 and last is 2, so two
        // characters are copied.
        label.append(word, first, last - first + 1);
    }
    return label;
}

std::string simplified_if(std::string text, std::string_view locale) {
    return locale == "zh_CN" ? t2s(text) : text;
}

}  // namespace

SessionIconMap _load_session_icon_map(const std::filesystem::path& markers_file) {
    SessionIconMap map;
    const auto markers = json::read_json_file(markers_file);
    if (!markers) return map;
    const bool complete = walk_markers(*markers, [&](std::string_view section, const std::string& key,
                                                     const json::Value& record) {
        map[key] = icon_of(record, section);
        return true;
    });
    // A walk that stopped early also goes without the two mode defaults below, so only exact keys
    // stored before the stop can give an icon.
    if (!complete) return map;
    // These keys are "_" plus the mode, as get_session_icon_path spells its last attempt. They are
    // set after the walk and so replace a record of the same key.
    map["_advvision"] = "high_risk.png";
    map["_abyss"] = "Beyond_the_Rails.png";
    return map;
}

SessionNameMap _load_session_name_map(const std::filesystem::path& markers_file) {
    SessionNameMap map;
    const auto markers = json::read_json_file(markers_file);
    if (!markers) return map;
    walk_markers(*markers, [&](std::string_view, const std::string& key, const json::Value& record) {
        const std::string* zh = text_member(record, "name_zh");
        const std::string* en = text_member(record, "name_en");
        // Empty names are accepted and stored; a missing or non-text name ends the walk, and the
        // names gathered so far are still returned.
        if (zh == nullptr || en == nullptr) return false;
        map[key] = SessionNamePair{*zh, *en};
        return true;
    });
    return map;
}

std::string stage_numeral(const json::Value& stage) {
    if (const auto number = stage.as_number()) {
        for (int i = 1; i <= 7; ++i) {
            // Compared as numbers, so 3 and 3.0 both give "III"; 8 matches nothing and comes out
            // as "8".
            if (*number == i) return std::string(kRoman[i - 1]);
        }
    }
    return value_text(stage);
}

// The resolver is held by reference and must outlive this object; the two paths are owned. No file
// is read here.
SessionLabels::SessionLabels(std::filesystem::path markers_file, std::filesystem::path mob_icon_dir,
                             const HpStageResolver& stages)
    : markers_file_(std::move(markers_file)), mob_icon_dir_(std::move(mob_icon_dir)), stages_(stages) {}

const SessionIconMap& SessionLabels::icon_map() const {
    // An exception leaving the callable would keep the flag unset and make the next call build
    // again. Catching it inside makes a failed build final, with the map left empty.
    std::call_once(icon_once_, [this] {
        try {
            icons_ = _load_session_icon_map(markers_file_);
        } catch (...) {
            // Out of memory while building: no icons for this run.
        }
        icon_builds_.fetch_add(1);
    });
    return icons_;
}

const SessionNameMap& SessionLabels::name_map() const {
    // Names have their own flag, so asking for a name does not build the icons.
    std::call_once(name_once_, [this] {
        try {
            names_ = _load_session_name_map(markers_file_);
        } catch (...) {
            // As above: the stored names serve.
        }
        name_builds_.fetch_add(1);
    });
    return names_;
}

// Tries the boss key, then the route for an abyss session, then the mode's default, and takes the
// first that names an icon. Only that one is checked on disk: if its file is missing, the later
// choices are not tried.
std::optional<std::filesystem::path> SessionLabels::get_session_icon_path(const json::Object& session) const {
    const SessionIconMap& icons = icon_map();
    if (session.empty()) return std::nullopt;
    const json::Value* mode_value = session.find("mode");
    const std::string mode = mode_value != nullptr ? value_text(*mode_value) : "free";
    if (mode == "free") return std::nullopt;

    const auto icon_for = [&](const std::string& key) -> std::optional<std::string> {
        const auto it = icons.find(key);
        // A record without an icon, or with an empty icon name, counts as a miss, so the search
        // moves on to the next key.
        if (it == icons.end() || !it->second || it->second->empty()) return std::nullopt;
        return it->second;
    };
    const std::string* boss_key = text_member(session, "boss_key");
    std::optional<std::string> icon = icon_for(boss_key != nullptr ? *boss_key : "");
    if (!icon && mode == "abyss") {
        if (const json::Value* route = session.find("route")) icon = icon_for("abyss_" + value_text(*route));
    }
    if (!icon) icon = icon_for("_" + mode);
    if (!icon) return std::nullopt;

    std::filesystem::path path = mob_icon_dir_ / *icon;
    // The error_code forms report a file system failure through ec instead of throwing; a failed
    // test reads as no icon.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the absolute path cannot be formed, the joined path is returned, since the file was just
    // found through it.
    return ec ? path : absolute;
}

std::string SessionLabels::resolve_session_name(const json::Object& session, std::string_view locale) const {
    const SessionNameMap& names = name_map();
    if (session.empty()) return "";
    const std::string* boss_key = text_member(session, "boss_key");
    std::string key = boss_key != nullptr ? *boss_key : "";
    const json::Value* mode = session.find("mode");
    const json::Value* route = session.find("route");
    // For an abyss session a given route replaces the boss key outright, whereas the icon search
    // tries the boss key first. A route of 3 looks up "abyss_3"; a null, 0 or empty route leaves
    // the boss key in use.
    if (mode != nullptr && mode->as_string() != nullptr && *mode->as_string() == "abyss" && is_given(route)) {
        key = "abyss_" + value_text(*route);
    }

    // A key found here settles the name: even an empty one is returned, and the names stored in
    // the session are not consulted.
    if (const auto it = names.find(key); it != names.end()) {
        if (locale == "en") return it->second.name_en;
        return simplified_if(it->second.name_zh, locale);
    }
    const std::string* stored_zh = text_member(session, "boss_name_zh");
    const std::string* stored_en = text_member(session, "boss_name_en");
    const std::string zh = stored_zh != nullptr ? *stored_zh : "";
    const std::string en = stored_en != nullptr ? *stored_en : "";
    // English falls back to the stored Chinese name when it is empty; the other locales do not
    // fall back to English.
    if (locale == "en") return !en.empty() ? en : zh;
    return simplified_if(zh, locale);
}

std::string SessionLabels::build_session_label(const json::Object& session, std::string_view locale) const {
    if (session.empty()) return "";
    const json::Value* mode_value = session.find("mode");
    // A session without a mode is treated as free.
    const std::string mode = mode_value != nullptr ? value_text(*mode_value) : "free";
    if (mode == "free") return "";
    const bool known_mode = mode == "advvision" || mode == "weekly" || mode == "anomaly_hunt" || mode == "abyss";
    if (!known_mode) return "";

    const std::string name = resolve_session_name(session, locale);
    if (mode == "advvision" || mode == "weekly") {
        const json::Value* stored = session.find("stage");
        // A stored stage wins over the resolver. A stage of 0 or an empty text counts as not
        // given.
        if (is_given(stored)) return joined_words({name, stage_numeral(*stored)});
        if (mode == "advvision") {
            // Only advvision asks the resolver; a weekly session without a stored stage shows its
            // name alone.
            if (const auto stage = stages_.resolve(session)) return joined_words({name, stage_numeral(json::Value(*stage))});
        }
        return joined_words({name});
    }
    if (mode == "anomaly_hunt") return joined_words({name});

    const json::Value* station = session.find("station");
    // Only an absent or null station is left out, so station 0 still shows as "S0". For the name
    // "Foo", station 12 and half 1, the English label is "Foo S12 2nd".
    if (station == nullptr || station->is_null()) return joined_words({name});
    std::string station_text = "S";
    station_text += value_text(*station);
    return joined_words({name, station_text, half_text(session.find("half"), locale)});
}

const SessionLabels& session_labels() {
    // Initialised once even when several threads arrive together; the two directories are read at
    // that moment and kept for the rest of the run.
    static const SessionLabels labels(data_dir() / "session_markers.json", assets_dir() / "mob",
                                      hp_stage_resolver());
    return labels;
}

std::optional<std::filesystem::path> get_session_icon_path(const json::Object& session) {
    return session_labels().get_session_icon_path(session);
}

std::string resolve_session_name(const json::Object& session, std::string_view locale) {
    return session_labels().resolve_session_name(session, locale);
}

std::string build_session_label(const json::Object& session, std::string_view locale) {
    return session_labels().build_session_label(session, locale);
}

std::optional<std::filesystem::path> get_session_icon_path(const std::optional<json::Object>& session) {
    static const json::Object kNone;
    // Both branches are const lvalues, so the choice binds by reference and the session is not
    // copied.
    return session_labels().get_session_icon_path(session ? *session : kNone);
}

std::string resolve_session_name(const std::optional<json::Object>& session, std::string_view locale) {
    static const json::Object kNone;
    // A missing session gives an empty name, though the call still builds the name map if it is
    // the first.
    return session_labels().resolve_session_name(session ? *session : kNone, locale);
}

std::string build_session_label(const std::optional<json::Object>& session, std::string_view locale) {
    static const json::Object kNone;
    // With nullopt the empty object makes the label empty before any map is needed.
    return session_labels().build_session_label(session ? *session : kNone, locale);
}

}  // namespace vyx
