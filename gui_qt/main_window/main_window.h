#pragma once
// VyxMainWindow: the program's one main window. A header bar on top; below
// it the character ranking on the left and, on the right, the skill detail
// table over the hit timeline; a report drawer that slides in from the
// right edge over the panels, with an arrow button riding on its left edge.
//
// It shows one fight at a time: the live fight (live view), or a saved
// report picked in the drawer (report view); compare mode swaps the panels
// for the comparison widget. Live hits keep entering the hit store in every
// view. When a session ends the window has the core save the fight and
// reset, and clears its views. Closing only hides it; start-up makes it
// once (hidden) and it lives until the process ends.
//
// Created after the core and the bridge and before the overlays, so its
// bridge callbacks run first. GUI thread only.
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/bridge/vyx_bridge.h"
#include "engine/json/json.h"
#include "gui_qt/main_window/core_access.h"
#include "gui_qt/panels/hit_store.h"
#include "gui_qt/reports/report_sidebar_openers.h"

class QFrame;
class QGraphicsOpacityEffect;
class QMenu;
class QPushButton;
class QSplitter;
class QVBoxLayout;

namespace vyx {

class CompareWidget;
class DetailPanel;
class EcgPanel;
class HeaderBar;
class IdentityStore;
class RankPanel;
class ReportSidebar;

class VyxMainWindow : public QWidget {
    Q_OBJECT

public:
    // A list beyond this many records loses its oldest kHitStoreTrim.
    static constexpr size_t kHitStoreLimit = 2200;
    static constexpr size_t kHitStoreTrim = 200;
    static constexpr int kTickMs = 33;

    // core and bridge must outlive the window; identity goes to the report
    // browser only. The window starts hidden.
    VyxMainWindow(VyxCore& core, VyxBridge& bridge, IdentityStore* identity = nullptr);
    VyxMainWindow(MainWindowCore& core, VyxBridge& bridge, IdentityStore* identity = nullptr);
    ~VyxMainWindow() override;

    // Save the fight with the session's current metadata and reset: the
    // header's reset button and the reset hotkey.
    void reset();
    // First step of quitting: the animation clock stops for good.
    void shutdown();
    void refresh_locale();
    void refresh_reports();
    // The application menu for the header's menu button (null: none) and
    // what the drawer's hand-over buttons open; the menu hands both in.
    void set_app_menu(QMenu* menu, ReportSidebarOpeners sidebar_openers);

    const HitStore& hit_store() const { return _hit_store; }
    bool shutting_down() const { return _shutting_down; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct MainWindowAccess;  // tests

    // The core is the owned one when given, else external.
    VyxMainWindow(std::unique_ptr<MainWindowCore> owned, MainWindowCore* external, VyxBridge& bridge,
                  IdentityStore* identity);

    void _tick();
    void _title();

    // Live view (main_window_live.cpp).
    void _on_hit(const HitRecord& hit, double elapsed);
    void _on_status(const std::string& text);
    void _on_update();
    double _char_hps(const std::string& name);
    void _on_char_selected(const QString& name);
    double _live_duration() const;

    // Fight lifecycle (main_window_lifecycle.cpp).
    void _on_session_event(const SessionTransition& transition);
    // false when the save failed: nothing was reset.
    bool _do_reset(std::optional<json::Object> session_meta = std::nullopt, bool save = true);

    // Report view and compare mode (main_window_report.cpp).
    void _on_report_changed(const std::filesystem::path& filepath);
    HitStore _report_hit_store() const;
    void _toggle_compare();

    // The report drawer (main_window_drawer.cpp).
    void _toggle_sidebar();
    void _animate_sidebar();
    void _sidebar_slide_step();
    void _position_sidebar();
    int _btn_y() const;

    std::unique_ptr<MainWindowCore> _owned_core;
    MainWindowCore* _core = nullptr;
    VyxBridge& _bridge;
    bool _shutting_down = false;
    HitStore _hit_store;
    std::unordered_map<std::string, double> _prev_f1;
    std::optional<std::string> _selected_char;
    bool _report_mode = false;
    std::optional<json::Value> _report_data;
    std::optional<CharStatsMap> _report_char_stats;
    HitList _report_hits;  // the shown report's hits as records, in file order
    std::optional<double> _first_hit_t;
    std::optional<double> _last_hit_t;
    bool _compare_mode = false;
    CompareWidget* _compare_widget = nullptr;
    std::optional<QRect> _normal_geo;

    QVBoxLayout* _root = nullptr;
    HeaderBar* _header = nullptr;
    QSplitter* _splitter = nullptr;
    RankPanel* _rank_panel = nullptr;
    DetailPanel* _detail_panel = nullptr;
    EcgPanel* _ecg_panel = nullptr;

    bool _sidebar_expanded = false;
    QPushButton* _sidebar_btn = nullptr;
    std::optional<QPixmap> _arrow_icon_left;
    std::optional<QPixmap> _arrow_icon_right;
    QGraphicsOpacityEffect* _sidebar_opacity = nullptr;
    double _sidebar_anim_phase = 0.0;
    int _sidebar_width = 0;
    QFrame* _report_drawer = nullptr;
    ReportSidebar* _sidebar_panel = nullptr;
    int _sidebar_slide_start = 0;
    int _sidebar_slide_end = 0;
    double _sidebar_slide_progress = 0.0;
    QTimer* _sidebar_slide_timer = nullptr;

    QTimer _anim_timer;
    std::vector<VyxBridge::Token> _bridge_tokens;
};

}  // namespace vyx
