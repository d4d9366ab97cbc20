#pragma once
// Session labels and icons: a fight's session map (the `session` object of
// its report) turned into a display name for a locale, a short label (name,
// stage numeral or abyss station and half) and the path of its icon.
//
// Names and icons come from data/session_markers.json as it is now, so an
// old report gets a proper name once the data file knows its boss; the
// names stored in the session are the fall-back. The two lookups behind
// them are built once, at first need: concurrent first callers wait for the
// build and nobody sees it half made; afterwards they are read without a
// lock. Any thread (the report lists label from their scan workers).
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/json/json.h"
#include "engine/reports/report_session.h"

namespace vyx {

// Boss key -> icon file name in the mob icon folder (nullopt: a record
// without an icon).
using SessionIconMap = std::unordered_map<std::string, std::optional<std::string>>;

struct SessionNamePair {
    std::string name_zh;
    std::string name_en;
};
// Boss key -> the names of the data file, as stored (possibly empty).
using SessionNameMap = std::unordered_map<std::string, SessionNamePair>;

// The maps of one markers file: keys from `advvision` (prefix; icon default
// "high_risk.png"), `weekly` (prefix), `anomaly_hunt` (marker, else
// "WorldBoss_" + id) and `abyss_routes` ("abyss_" + route key), later
// records replacing earlier ones; the icon map ends with "_advvision" ->
// "high_risk.png" and "_abyss" -> "Beyond_the_Rails.png". A missing or
// broken file gives an empty map (without those two); a record lacking a
// required field ends the build with the keys stored before it. Silent.
SessionIconMap _load_session_icon_map(const std::filesystem::path& markers_file);
SessionNameMap _load_session_name_map(const std::filesystem::path& markers_file);

// Roman numeral for stages 1 to 7, else the stage's decimal text.
std::string stage_numeral(const json::Value& stage);

class SessionLabels {
public:
    // markers_file: the session-marker data file; mob_icon_dir: where its
    // icon files lie; stages: resolves advvision stages from target HP.
    SessionLabels(std::filesystem::path markers_file, std::filesystem::path mob_icon_dir,
                  const HpStageResolver& stages);
    SessionLabels(const SessionLabels&) = delete;
    SessionLabels& operator=(const SessionLabels&) = delete;

    // The absolute path of the session's icon when that file exists now
    // (tested on every call), else nullopt; nullopt for an empty or free
    // session.
    std::optional<std::filesystem::path> get_session_icon_path(const json::Object& session) const;
    // The name in locale ("en", "zh_CN"; anything else reads as "zh_TW");
    // empty when nothing is known.
    std::string resolve_session_name(const json::Object& session, std::string_view locale = "zh_TW") const;
    // Empty for an empty or free session and for modes other than
    // advvision, weekly, anomaly_hunt and abyss.
    std::string build_session_label(const json::Object& session, std::string_view locale = "zh_TW") const;

    const SessionIconMap& icon_map() const;
    const SessionNameMap& name_map() const;
    // How often each map was built (0 or 1).
    int icon_map_builds() const { return icon_builds_.load(); }
    int name_map_builds() const { return name_builds_.load(); }

private:
    std::filesystem::path markers_file_;
    std::filesystem::path mob_icon_dir_;
    const HpStageResolver& stages_;
    mutable std::once_flag icon_once_;
    mutable std::once_flag name_once_;
    mutable SessionIconMap icons_;
    mutable SessionNameMap names_;
    mutable std::atomic<int> icon_builds_{0};
    mutable std::atomic<int> name_builds_{0};
};

// The program's labels over data_dir() and assets_dir()/"mob", made at
// first use. A missing session (nullopt) behaves as an empty one. Callers
// pass the locale themselves (get_locale()).
const SessionLabels& session_labels();
std::optional<std::filesystem::path> get_session_icon_path(const json::Object& session);
std::string resolve_session_name(const json::Object& session, std::string_view locale = "zh_TW");
std::string build_session_label(const json::Object& session, std::string_view locale = "zh_TW");
std::optional<std::filesystem::path> get_session_icon_path(const std::optional<json::Object>& session);
std::string resolve_session_name(const std::optional<json::Object>& session, std::string_view locale = "zh_TW");
std::string build_session_label(const std::optional<json::Object>& session, std::string_view locale = "zh_TW");

}  // namespace vyx
