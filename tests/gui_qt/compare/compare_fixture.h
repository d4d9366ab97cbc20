#pragma once
// Shared by the comparison tests: the fixture base directory (characters,
// session markers with one icon), report files written into a folder, and
// views of the panels' private state.
#include "engine/json/json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyx {

class DetailPanel;
class EcgPanel;
class RankPanel;

namespace test {

inline const std::string YUNXIAO = "雲霄";  // id 1001
inline const std::string ZEL = "澤爾";      // id 1002

// Made by main before any table is read: data/characters.json,
// data/session_markers.json (advvision prefix "AV_Magma", icon magma.png;
// weekly "WK_Mirror" without an icon) and assets/mob/magma.png.
std::filesystem::path fixture_base_dir();

// One hit as the report writer saves it.
json::Value report_hit(const std::string& char_id, double elapsed, int64_t damage, int ge_handle = 4660);

// A version-4 report at folder/name with these hits and session; the
// file's own "hps" and per-character "hps" as given.
std::filesystem::path write_report(const std::filesystem::path& folder, const std::string& name,
                                   const json::Array& hits, const std::string& session_json = R"({"mode": "free"})",
                                   double hps = 0.0, const json::Object& char_hps = {});

}  // namespace test

struct DetailPanelAccess {
    static const std::string& char_name(const DetailPanel& panel);
    static size_t row_count(const DetailPanel& panel);
    static double hps(const DetailPanel& panel);
};

struct RankPanelAccess {
    static const std::vector<std::string>& order(const RankPanel& panel);
    static double total(const RankPanel& panel);
    static double dps(const RankPanel& panel);
    static double duration(const RankPanel& panel);
    static double hps(const RankPanel& panel);
};

struct EcgPanelAccess {
    static bool has_pending(const EcgPanel& panel);
    static size_t pending_size(const EcgPanel& panel);
};

}  // namespace vyx
