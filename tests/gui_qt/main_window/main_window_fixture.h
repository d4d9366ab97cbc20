#pragma once
// Shared by the main window tests: the fixture base directory, a recording
// fake of the core's three calls, a core and bridge to subscribe to, hit
// records, report files, and access to the window's private state.
#include <QFrame>
#include <QPushButton>
#include <QSplitter>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "gui_qt/main_window/core_access.h"
#include "gui_qt/main_window/main_window.h"

namespace vyx {

class CompareWidget;
class DetailPanel;
class EcgPanel;
class HeaderBar;
class RankPanel;
class ReportSidebar;

namespace test {

// Internal names of the fixture's characters (data/characters.json).
inline const std::string YUNXIAO = "雲霄";  // id 1001
inline const std::string ZEL = "澤爾";      // id 1002

// The base directory of the run, made by main: data/characters.json and
// assets/arrow.png (a 32 x 16 picture).
std::filesystem::path fixture_base_dir();

// A log of calls in order, shared by the fake core and the test.
using CallLog = std::vector<std::string>;

// Records save (with its metadata's "mode", or "current" without one),
// reset and snapshot calls; answers the snapshot it is given.
class RecordingCore : public MainWindowCore {
public:
    explicit RecordingCore(CallLog& log) : _log(log) {}

    FileResult save(std::optional<json::Object> session_meta) override;
    void reset() override;
    StatsSnapshot get_stats_snapshot() override;

    StatsSnapshot snapshot;
    // The next saves' outcome: an error text, or a throw.
    std::string fail_with;
    bool throw_on_save = false;
    int resets = 0;

private:
    CallLog& _log;
};

// A VyxCore over a capture engine that does nothing, and a bridge over it.
struct Bridged {
    Bridged();
    ~Bridged();
    std::unique_ptr<VyxCore> core;
    std::unique_ptr<VyxBridge> bridge;

    void hit(const HitRecord& hit, double elapsed);
    void status(const std::string& text);
    void update();
    void session(SessionAction action, json::Object meta = {});
};

HitRecord make_hit(const std::string& char_name, double elapsed, double damage, HitEvent event = HitEvent::none,
                   int ge_handle = 4660);

// Character statistics as the core reports them.
CharStats char_stats(int64_t hits, double total_f0, std::vector<std::pair<std::string, SkillStats>> skills = {});

// One report hit in the file's form.
json::Value report_hit(std::optional<std::string> char_id, std::optional<std::string> char_name, double elapsed,
                       int64_t damage, int ge_handle = 4660);
// Writes a version-4 report with these hits (and hps values) and returns its path.
std::filesystem::path write_report(const std::string& name, const json::Array& hits, double hps = 0.0,
                                   json::Object char_hps = {});

}  // namespace test

// The window's private state and handlers, for the tests.
struct MainWindowAccess {
    static HeaderBar* header(VyxMainWindow& w) { return w._header; }
    static RankPanel* rank(VyxMainWindow& w) { return w._rank_panel; }
    static DetailPanel* detail(VyxMainWindow& w) { return w._detail_panel; }
    static EcgPanel* ecg(VyxMainWindow& w) { return w._ecg_panel; }
    static ReportSidebar* sidebar(VyxMainWindow& w) { return w._sidebar_panel; }
    static QFrame* drawer(VyxMainWindow& w) { return w._report_drawer; }
    static QPushButton* drawer_button(VyxMainWindow& w) { return w._sidebar_btn; }
    static QSplitter* splitter(VyxMainWindow& w) { return w._splitter; }
    static CompareWidget* compare(VyxMainWindow& w) { return w._compare_widget; }
    static QTimer* slide_timer(VyxMainWindow& w) { return w._sidebar_slide_timer; }
    static QTimer& anim_timer(VyxMainWindow& w) { return w._anim_timer; }
    static double pulse_phase(VyxMainWindow& w) { return w._sidebar_anim_phase; }
    static double opacity(VyxMainWindow& w);
    static const std::optional<std::string>& selected(VyxMainWindow& w) { return w._selected_char; }
    static bool report_mode(VyxMainWindow& w) { return w._report_mode; }
    static bool compare_mode(VyxMainWindow& w) { return w._compare_mode; }
    static std::optional<double> first_hit_t(VyxMainWindow& w) { return w._first_hit_t; }
    static std::optional<double> last_hit_t(VyxMainWindow& w) { return w._last_hit_t; }
    static HitStore report_hit_store(VyxMainWindow& w) { return w._report_hit_store(); }
    static double char_hps(VyxMainWindow& w, const std::string& name) { return w._char_hps(name); }

    static void tick(VyxMainWindow& w) { w._tick(); }
    static void slide_step(VyxMainWindow& w) { w._sidebar_slide_step(); }
    static void toggle_sidebar(VyxMainWindow& w) { w._toggle_sidebar(); }
    static void toggle_compare(VyxMainWindow& w) { w._toggle_compare(); }
    static void report_changed(VyxMainWindow& w, const std::filesystem::path& path) { w._on_report_changed(path); }
    static void char_selected(VyxMainWindow& w, const std::string& name) {
        w._on_char_selected(QString::fromStdString(name));
    }
};

// Read access to the panels' state (they befriend these names).
struct DetailPanelAccess {
    static const std::string& char_name(const DetailPanel& panel);
    static size_t row_count(const DetailPanel& panel);
    static double hps(const DetailPanel& panel);
};
struct RankPanelAccess {
    static const std::vector<std::string>& order(const RankPanel& panel);
    static double flash(const RankPanel& panel, const std::string& name);  // -1 when none
    static double total(const RankPanel& panel);
    static double duration(const RankPanel& panel);
    static double hps(const RankPanel& panel);
};
struct EcgPanelAccess {
    static bool has_pending(const EcgPanel& panel);
    static size_t pending_size(const EcgPanel& panel);
};

}  // namespace vyx
