#pragma once
// AppMenu: the one application menu, shared by the tray icon, both overlays
// and the header menu buttons, and every system-wide action behind it: the
// main window toggle, the overlay mode and classic size, the single-instance
// windows and dialogs, the interface choice (by hand, and once per run by
// itself when capture waits for a choice), the hotkey dialog, the show-name
// option, the device id copy, help, the language switch, diagnostics and
// packet dumps, web pages, sibling programs and the quit sequence.
//
// Made once by start-up after the windows it names exist; lives until the
// process ends. GUI thread only, except the packet dump's and the
// announcement fetch's workers, which reach it through queued calls. Each entry's action is
// guarded: an error is printed as one console line and the program goes on.
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/bridge/vyx_bridge.h"
#include "engine/settings/i18n.h"
#include "gui_qt/menu/gacha_auto_upload.h"
#include "gui_qt/menu/gui_post.h"
#include "gui_qt/menu/hotkey_dialog.h"
#include "gui_qt/menu/interface_dialog.h"

class QAction;
class QActionGroup;
class QApplication;
class QMenu;

namespace vyx {

class ClassicOverlay;
class HotkeyManager;
class IdentityStore;
class MenuDesktop;
struct SiblingProgram;
class VyxCore;
class VyxMainWindow;
class VyxOverlay;

// The help window: a new one on each call, without a parent, not shown.
QDialog* make_help_dialog();

// What the menu works on; it owns none of them.
struct AppMenuParts {
    IdentityStore* identity = nullptr;
    VyxCore* core = nullptr;
    VyxBridge* bridge = nullptr;
    VyxMainWindow* main_win = nullptr;
    VyxOverlay* overlay = nullptr;
    ClassicOverlay* classic_overlay = nullptr;
    QSystemTrayIcon* tray = nullptr;
    QApplication* app = nullptr;
    // Balloons, browser and programs; null: the system's, over tray.
    MenuDesktop* desktop = nullptr;
    // Ends the process when the quit finds no event loop to end (flush and
    // _Exit by default); tests record it instead.
    std::function<void(int code)> end_process = {};
};

class AppMenu : public QObject {
    Q_OBJECT

public:
    // GUI thread, after every window it names exists. Builds the menu,
    // hands it and the report drawer's openers to the main window (taken
    // back when the menu goes), subscribes to locale changes and to the
    // bridge's "status" and "gacha_event", then runs the start-up gacha
    // upload check.
    explicit AppMenu(AppMenuParts parts);
    ~AppMenu() override;

    // --- Public operations ----------------------------------------------
    QMenu* qmenu() const { return _menu.get(); }
    // Hides the main window when it is visible and active, raises and
    // activates it when visible but not active, else shows, raises and
    // activates it.
    void toggle_main();
    // The classic overlay in classic mode, else the card overlay.
    QWidget* active_overlay() const;
    void set_hotkey_manager(HotkeyManager* manager) { _hotkey_mgr = manager; }
    void open_report_manage() { _open_report_manage(); }
    void open_dashboard() { _open_dashboard(); }
    void open_sponsor_analytics() { _open_sponsor_analytics(); }
    // The rankings page through the connect link; without any token a
    // balloon says a report must be uploaded first.
    void open_rankings();

    // --- The entries, in menu order (held for the whole run) -----------
    QAction* _show_action = nullptr;
    QAction* _report_action = nullptr;
    QAction* _hotkey_action = nullptr;
    QAction* _iface_action = nullptr;
    QMenu* _classic_menu = nullptr;
    QAction* _classic_enable_action = nullptr;
    QAction* _classic_normal_action = nullptr;
    QAction* _classic_mini_action = nullptr;
    QActionGroup* _classic_size_group = nullptr;
    QAction* _dashboard_action = nullptr;
    QAction* _sponsor_action = nullptr;
    QAction* _youtube_action = nullptr;
    QAction* _cultivation_action = nullptr;
    QAction* _gacha_action = nullptr;
    QAction* _copy_device_action = nullptr;
    QAction* _help_action = nullptr;
    QAction* _announcement_action = nullptr;
    QAction* _discord_action = nullptr;
    QAction* _show_discord_name_action = nullptr;
    QAction* _dump_action = nullptr;
    QAction* _diag_action = nullptr;
    QAction* _update_action = nullptr;
    QAction* _lang_action = nullptr;
    QAction* _quit_action = nullptr;

    // --- Operations behind the entries ----------------------------------
    // Overlay mode and classic size.
    void _toggle_classic();
    void _set_classic_size(const std::string& size);
    bool classic_mode() const { return _classic_mode; }

    // Window and dialog openers; five of them single-instance.
    void _open_report_manage();
    void _open_hotkey_dialog();
    void _show_interface_dialog();
    void _open_dashboard();
    void _open_cultivation();
    void _open_gacha();
    // Fetches the announcement file on a worker; the window follows it.
    void _show_announcement();
    // "status" subscriber: opens the interface choice on "sniff:selecting"
    // with probed interfaces, at most once per run and never after one was
    // made by hand.
    void _on_status_auto_iface(const std::string& text);

    // Settings and small actions.
    void _toggle_show_discord_name();
    void _copy_device_id();
    void _show_help();
    void _do_toggle_locale();

    // Diagnostics and the packet dump (written on a worker thread).
    void _export_diag();
    void _export_dump();

    // Web pages and sibling programs.
    void _open_sponsor_analytics();
    void _open_discord();
    void _launch_updater();
    void _open_youtube_search();

    // The automatic gacha upload (GachaAutoUpload over the core's store and
    // the identity record): the "gacha_event" subscriber and the
    // constructor's last step. Without a core both do nothing.
    void _on_gacha_for_upload(const GachaEvent& evt);
    void _try_startup_gacha_upload();

    // Locale change: re-labels every entry, the submenu and the tray
    // tooltip, then the main window, then repaints both overlays.
    void _refresh_locale();
    // The quit: main window, card overlay, classic overlay, hotkeys, bridge,
    // core (which saves the running fight), tray icon, event loop. Every
    // step runs whatever the others do, and the process always ends.
    void _shutdown();
    // The quit's steps in order, by name (for tests).
    static std::vector<std::string> quit_step_names();

    // The windows the menu keeps (null when none).
    QDialog* report_dialog() const { return _report_dlg; }
    HotkeyDialog* hotkey_dialog() const { return _hotkey_dlg; }
    QWidget* dashboard_dialog() const { return _dashboard_dlg; }
    QWidget* cultivation_dialog() const { return _cultivation_dlg; }
    QWidget* gacha_dialog() const { return _gacha_dlg; }
    QDialog* announcement_dialog() const { return _announcement_dlg; }
    QDialog* help_dialog() const { return _help_dlg; }
    InterfaceDialog* interface_dialog() const { return _iface_dlg; }
    // Whether an interface choice dialog was made in this run.
    bool interface_dialog_made() const { return _iface_dlg_made; }

private:
    void _build();
    // An entry labelled t(key), appended to menu, whose trigger runs the
    // action guarded (the trigger's checked flag is not passed on).
    QAction* _entry(QMenu* menu, const char* key, std::function<void()> action);
    // A tray balloon titled t("app_title").
    void _balloon(const std::string& text, QSystemTrayIcon::MessageIcon icon, int milliseconds);
    void _open_web(const std::string& url, const char* what);
    void _launch_sibling(const char* what, const SiblingProgram& which);
    void _show_fetched_announcement(json::Object latest);
    void _open_interface_dialog(std::vector<InterfaceEntry> interfaces, std::function<void()> on_retry,
                                bool by_hand);
    std::string _connect_token() const;
    void _end_event_loop();

    AppMenuParts _parts;
    IdentityStore* _identity = nullptr;
    VyxCore* _core = nullptr;
    VyxBridge* _bridge = nullptr;
    VyxMainWindow* _main_win = nullptr;
    VyxOverlay* _overlay = nullptr;
    ClassicOverlay* _classic_overlay = nullptr;
    QSystemTrayIcon* _tray = nullptr;
    QApplication* _app = nullptr;
    std::unique_ptr<MenuDesktop> _own_desktop;
    MenuDesktop* _desktop = nullptr;

    bool _classic_mode = false;
    HotkeyManager* _hotkey_mgr = nullptr;
    std::unique_ptr<QMenu> _menu;
    // Every labelled entry with its key, for the locale refresh.
    std::vector<std::pair<QAction*, const char*>> _labels;

    // Windows made on request; each deletes itself when closed.
    QPointer<QDialog> _report_dlg;
    QPointer<HotkeyDialog> _hotkey_dlg;
    QPointer<QWidget> _dashboard_dlg;
    QPointer<QWidget> _cultivation_dlg;
    QPointer<QWidget> _gacha_dlg;
    QPointer<QDialog> _announcement_dlg;
    QPointer<QDialog> _help_dlg;
    QPointer<InterfaceDialog> _iface_dlg;
    bool _iface_dlg_made = false;

    // Worker threads post their balloons through this; cut when the menu goes.
    GuiPost _gui_post{this};
    LocaleChangeSubscription _locale_subscription;
    std::vector<VyxBridge::Token> _bridge_tokens;
    // Made with the first gacha upload check; holds the debounce timer.
    std::unique_ptr<GachaAutoUpload> _gacha_upload;
};

}  // namespace vyx
