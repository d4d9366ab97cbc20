// One QApplication for the whole run (offscreen unless a platform is
// chosen) over a fixture base directory made before any table is read, and
// the shared fakes of main_window_fixture.h.
#include "main_window_fixture.h"

#include "engine/base/file_io.h"
#include "engine/settings/i18n.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>

#include <bit>

#include <gtest/gtest.h>

namespace vyx {

namespace test {
namespace {

// Empty until before_app sets it, so fixture_base_dir() gives a usable path only once main has
// started the run, not during static initialization.
std::filesystem::path g_base_dir;

// The two name_zh values must stay equal to YUNXIAO and ZEL in the header, and the ids 1001 and
// 1002 are the ones tests pass as char_id in report hits.
const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5B9BF0"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "color": "#E0604F"}
  }
})";

// Lets a VyxCore be built without any capture. It never calls back, so what reaches a bridge's
// subscribers is what the test emits.
class IdleEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}
};

// Tells three cases apart: no metadata gives "current", a string mode gives its text, and metadata
// without a string mode gives "?". For example {"mode": "abyss", "stage": 3} gives "abyss".
std::string mode_of(const std::optional<json::Object>& meta) {
    if (!meta) return "current";
    const json::Value* mode = meta->find("mode");
    return mode != nullptr && mode->is_string() ? *mode->as_string() : "?";
}

}  // namespace

std::filesystem::path fixture_base_dir() { return g_base_dir; }

// The call is logged before the outcome is chosen, so a failed or throwing save still shows in the
// log. A throw wins over fail_with when both are set.
FileResult RecordingCore::save(std::optional<json::Object> session_meta) {
    _log.push_back("save:" + mode_of(session_meta));
    if (throw_on_save) throw std::runtime_error("disk on fire");
    if (!fail_with.empty()) return FileResult{std::nullopt, fail_with};
    // Only a value to return; nothing is written to disk here.
    return FileResult{std::filesystem::path("reports/fields_x.json"), {}};
}

// Counted apart from the log, because tests clear the log and still want to know that no reset
// ran.
void RecordingCore::reset() {
    ++resets;
    _log.push_back("reset");
}

StatsSnapshot RecordingCore::get_stats_snapshot() {
    _log.push_back("snapshot");
    return snapshot;
}

// The header declares core before bridge, so the core is built first and outlives the bridge that
// was given a reference to it. The factory ignores both callbacks.
Bridged::Bridged()
    : core(std::make_unique<VyxCore>([](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
          return std::unique_ptr<CaptureEngine>(new IdleEngine());
      })),
      bridge(std::make_unique<VyxBridge>(*core)) {}

Bridged::~Bridged() = default;

// The event points at the caller's record; no copy is made on the way to the subscriber. The
// elapsed time travels twice, in the record and in the event, and callers pass the same value for
// both.
void Bridged::hit(const HitRecord& hit, double elapsed) {
    BridgeEvent event;
    event.hit = &hit;
    event.elapsed = elapsed;
    bridge->_emit("hit", event);
}

void Bridged::status(const std::string& text) {
    BridgeEvent event;
    event.status = &text;
    bridge->_emit("status", event);
}

void Bridged::update() { bridge->_emit("update", BridgeEvent{}); }

// The transition lives on this stack frame and the event only points to it, so a subscriber must
// not keep the pointer after _emit returns.
void Bridged::session(SessionAction action, json::Object meta) {
    SessionTransition transition{action, std::move(meta)};
    BridgeEvent event;
    event.session_event = &transition;
    bridge->_emit("session_event", event);
}

HitRecord make_hit(const std::string& char_name, double elapsed, double damage, HitEvent event, int ge_handle) {
    HitRecord hit;
    hit.has_core_fields = true;
    hit.char_name = char_name;
    hit.elapsed = elapsed;
    // Damage is stored as the bits of a 32-bit float, so 321 reads back exactly, while whole
    // numbers above 2^24 may round: 16777217 becomes 16777216.
    hit.f0_bits = std::bit_cast<uint32_t>(static_cast<float>(damage));
    hit.event = event;
    hit.ge_handle = ge_handle;
    return hit;
}

// Hits and total are taken as given and not checked against the skills. A key that occurs twice
// keeps its last entry.
CharStats char_stats(int64_t hits, double total_f0, std::vector<std::pair<std::string, SkillStats>> skills) {
    CharStats stats;
    stats.hits = hits;
    stats.total_f0 = total_f0;
    for (auto& [key, skill] : skills) stats.skills[key] = skill;
    return stats;
}

// A missing id or name leaves its key out of the object instead of writing null. The damage is
// written twice, as a double under "f32" and as an integer under "int".
json::Value report_hit(std::optional<std::string> char_id, std::optional<std::string> char_name, double elapsed,
                       int64_t damage, int ge_handle) {
    json::Object hit;
    hit.set("F0", json::Object{{"sep", 0}, {"len", 4}, {"f32", static_cast<double>(damage)}, {"int", damage}});
    if (char_id) hit.set("char_id", *char_id);
    hit.set("ge_handle", ge_handle);
    hit.set("elapsed", elapsed);
    hit.set("direction", "C2S");
    if (char_name) hit.set("char_name", *char_name);
    return hit;
}

// Only the hits and the hps values vary. The duration is always 10 and hit_count and total_f0 stay
// 0, whatever hits are passed.
std::filesystem::path write_report(const std::string& name, const json::Array& hits, double hps,
                                   json::Object char_hps) {
    json::Object stats;
    // Each rate becomes an object of its own, so {"A": 1.5} is written as {"A": {"hps": 1.5}}.
    for (const auto& [character, value] : char_hps) stats.set(character, json::Object{{"hps", value}});
    const json::Value report = json::Object{{"version", 4},         {"tool", "vyx"},       {"timestamp", "x"},
                                            {"duration", 10.0},     {"hit_count", 0},      {"total_f0", 0.0},
                                            {"hps", hps},           {"ect", nullptr},      {"session", json::Object{{"mode", "free"}}},
                                            {"char_stats", stats},  {"hits", hits}};
    const std::filesystem::path path = fixture_base_dir() / "reports" / name;
    // Creates the directory when it is absent and does nothing when an earlier report already made
    // it.
    std::filesystem::create_directories(path.parent_path());
    write_file_atomic(path, json::dump(report));
    return path;
}

}  // namespace test

double MainWindowAccess::opacity(VyxMainWindow& w) { return w._sidebar_opacity->opacity(); }

const std::string& DetailPanelAccess::char_name(const DetailPanel& panel) { return panel._char_name; }
size_t DetailPanelAccess::row_count(const DetailPanel& panel) { return panel._groups.size(); }
double DetailPanelAccess::hps(const DetailPanel& panel) { return panel._hps; }

const std::vector<std::string>& RankPanelAccess::order(const RankPanel& panel) { return panel._group_order; }
// Looks the name up without inserting it, so asking about a character never creates a flash. A
// flash that has faded to 0 still differs from -1.
double RankPanelAccess::flash(const RankPanel& panel, const std::string& name) {
    const auto it = panel._bar_flash.find(name);
    return it == panel._bar_flash.end() ? -1.0 : it->second;
}
double RankPanelAccess::total(const RankPanel& panel) { return panel._total_f0; }
double RankPanelAccess::duration(const RankPanel& panel) { return panel._duration; }
double RankPanelAccess::hps(const RankPanel& panel) { return panel._hps; }

bool EcgPanelAccess::has_pending(const EcgPanel& panel) { return panel._pending_hits.has_value(); }
// Gives 0 both when nothing is pending and when the pending store is empty; has_pending tells the
// two apart.
size_t EcgPanelAccess::pending_size(const EcgPanel& panel) {
    return panel._pending_hits ? panel._pending_hits->size() : 0;
}

}  // namespace vyx

namespace {

void before_app(vyx::test::WidgetTestRun& run) {
    // The run owns the directory, and only its path is copied here.
    vyx::test::g_base_dir = run.base_dir.emplace().path();
    run.base_dir->write("data/characters.json", vyx::test::CHARACTERS_JSON);
}

void with_app(vyx::test::WidgetTestRun& run) {
    QImage arrow(32, 16, QImage::Format_ARGB32);
    arrow.fill(QColor(255, 0, 0));
    // QImage::save does not create directories, so this has to come before it.
    std::filesystem::create_directories(run.base_dir->path() / "assets");
    arrow.save(vyx::to_qstring(run.base_dir->path() / "assets" / "arrow.png"));
    vyx::init_locale();
    vyx::load_fonts();
}

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv,
                                       {.before_app = before_app, .with_app = with_app, .after = vyx::test::release_fonts});
}
