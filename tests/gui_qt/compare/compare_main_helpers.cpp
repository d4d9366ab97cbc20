// One QApplication for the whole run (offscreen unless a platform is
// chosen) over a fixture base directory made before any table is read.
#include "compare_fixture.h"

#include "engine/base/file_io.h"
#include "engine/settings/i18n.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

#include <QImage>

namespace vyx {

namespace test {
namespace {

// Stays empty until before_app sets it, so fixture_base_dir() is useful only once the run has
// started. It is a copy of the path; the folder itself belongs to the run's base_dir.
std::filesystem::path g_base_dir;

// The name_zh values must stay equal to YUNXIAO and ZEL in the fixture header: reports hold only
// the ids 1001 and 1002, while the tests look characters up by those names.
const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5B9BF0"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "color": "#E0604F"}
  }
})";

// The weekly entry has no icon on purpose, so that one marker covers a label with an icon and the
// other a label without.
const char* MARKERS_JSON = R"({
  "advvision": [{"prefix": "AV_Magma", "name_zh": "熔岩巨像", "name_en": "Magma Colossus", "icon": "magma.png"}],
  "weekly": [{"prefix": "WK_Mirror", "name_zh": "鏡像魔女", "name_en": "Mirror Witch"}]
})";

// Creates the base directory that with_app later writes into, so it has to run first.
void before_app(WidgetTestRun& run) {
    g_base_dir = run.base_dir.emplace().path();
    run.base_dir->write("data/characters.json", CHARACTERS_JSON);
    run.base_dir->write("data/session_markers.json", MARKERS_JSON);
}

void with_app(WidgetTestRun& run) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(255, 0, 0));
    // QImage::save does not create missing folders, so the path has to exist before the icon is
    // written.
    std::filesystem::create_directories(run.base_dir->path() / "assets" / "mob");
    icon.save(to_qstring(run.base_dir->path() / "assets" / "mob" / "magma.png"));
    init_locale();
    load_fonts();
}

}  // namespace

std::filesystem::path fixture_base_dir() { return g_base_dir; }

// The damage is stored twice, as a float and as an integer: 3000 gives f32 3000.0 and int 3000.
// The handle defaults to 4660, so hits meant to form a second skill row must pass another one,
// such as 4661.
json::Value report_hit(const std::string& char_id, double elapsed, int64_t damage, int ge_handle) {
    return json::Object{
        {"F0", json::Object{{"sep", 0}, {"len", 4}, {"f32", static_cast<double>(damage)}, {"int", damage}}},
        {"char_id", char_id},
        {"ge_handle", ge_handle},
        {"elapsed", elapsed},
        {"direction", "C2S"}};
}

// Duration 10.0, hit_count 0 and total_f0 0.0 are fixed and do not follow the hits. A test that
// expects 7000 damage over 4 seconds, from hits at 1.0 to 5.0, therefore proves that the figures
// were worked out from the hits and not read from the file. Only the hps values are passed through
// for tests to recognise.
std::filesystem::path write_report(const std::filesystem::path& folder, const std::string& name,
                                   const json::Array& hits, const std::string& session_json, double hps,
                                   const json::Object& char_hps) {
    json::Object stats;
    for (const auto& [character, value] : char_hps) stats.set(character, json::Object{{"hps", value}});
    // The parse result is dereferenced without a check, so session_json must be valid JSON; a
    // broken report is made by damaging the file afterwards.
    const json::Value session = *json::parse(session_json).value;
    const json::Value report = json::Object{{"version", 4},       {"tool", "vyx"},      {"timestamp", "x"},
                                            {"duration", 10.0},   {"hit_count", 0},     {"total_f0", 0.0},
                                            {"hps", hps},         {"ect", nullptr},     {"session", session},
                                            {"char_stats", stats}, {"hits", hits}};
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    write_file_atomic(path, json::dump(report));
    return path;
}

}  // namespace test

const std::string& DetailPanelAccess::char_name(const DetailPanel& panel) { return panel._char_name; }
size_t DetailPanelAccess::row_count(const DetailPanel& panel) { return panel._groups.size(); }
double DetailPanelAccess::hps(const DetailPanel& panel) { return panel._hps; }

// Returns a reference into the panel, so it shows later updates and must not outlive the panel.
const std::vector<std::string>& RankPanelAccess::order(const RankPanel& panel) { return panel._group_order; }
double RankPanelAccess::total(const RankPanel& panel) { return panel._total_f0; }
double RankPanelAccess::dps(const RankPanel& panel) { return panel._dps; }
double RankPanelAccess::duration(const RankPanel& panel) { return panel._duration; }
double RankPanelAccess::hps(const RankPanel& panel) { return panel._hps; }

bool EcgPanelAccess::has_pending(const EcgPanel& panel) { return panel._pending_hits.has_value(); }
// Gives 0 both for no pending hits and for a pending but empty list; has_pending tells the two
// apart.
size_t EcgPanelAccess::pending_size(const EcgPanel& panel) {
    return panel._pending_hits ? panel._pending_hits->size() : 0;
}

}  // namespace vyx

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(
        argc, argv,
        {.before_app = vyx::test::before_app, .with_app = vyx::test::with_app, .after = vyx::test::release_fonts});
}
