/*
 * Builds the program's long-lived objects as locals of one function, in dependency order, then
 * runs the event loop. The menu is the hub: tray, hotkeys and quit signals all act through it or
 * the main window, so it is made after the windows and before whatever calls back into it. Since
 * the function leaves only through end_process, these locals are never destroyed, and the pointers
 * and references handed out stay valid until the process ends.
 */
#include "main/startup.h"

#include "engine/bridge/hotkey_manager.h"
#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "engine/online/identity_store.h"
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/cultivation/cultivation_dialog.h"
#include "gui_qt/dashboard/dashboard_dialog.h"
#include "gui_qt/gacha/gacha_dialog.h"
#include "gui_qt/main_window/main_window.h"
#include "gui_qt/main_window/overlay_placement.h"
#include "gui_qt/menu/app_menu.h"
#include "gui_qt/menu/window_factories.h"
#include "gui_qt/online/announcement_dialog.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/vyx_overlay.h"
#include "gui_qt/reports/report_manage.h"
#include "gui_qt/texts/qt_translations.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"
#include "main/quit_signals.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace vyx {

namespace {

constexpr int kCaptureStartDelayMs = 100;

QString tray_tooltip() { return QString::fromStdString(t("app_title") + " v" + std::string(APP_VERSION)); }

}  // namespace

// _Exit runs no destructors and no atexit functions, and need not flush the C streams, hence the
// two flushes. Cleanup that matters has to happen before this call.
void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void on_tray_activated(AppMenu& menu, QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) menu.toggle_main();
}

void toggle_overlay(AppMenu& menu) {
    QWidget* overlay = menu.active_overlay();
    // With no active overlay the hotkey does nothing.
    if (overlay == nullptr) return;
    if (overlay->isVisible()) {
        overlay->hide();
        return;
    }
    overlay->show();
    remove_dwm_border(static_cast<uintptr_t>(overlay->winId()));
}

void main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Otherwise closing the last visible window would end the loop, while the program is meant to
    // live on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(to_qstring(ASSETS_DIR() / "app_icon.ico")));
    app.setStyleSheet(global_qss());
    report_unusable_settings();
    init_locale();
    // Qt's stock dialog buttons in the interface's language, which follows it.
    const QtTranslations qt_translations;
    load_fonts();

    IdentityStore identity;
    {
        // The inner scope destroys the dialog before the core and the windows are built. On
        // refusal the process ends here, with none of them created.
        AnnouncementDialog announcement;
        if (announcement.exec() != QDialog::Accepted) end_process(0);
    }

    VyxCore core;
    VyxBridge bridge(core);
    VyxMainWindow main_win(core, bridge, &identity);
    VyxOverlay overlay(core, bridge);
    ClassicOverlay classic_overlay(core, bridge);

    // Both overlays get the same position, including the one that stays hidden, so it is already
    // in place if it is shown later.
    const QPoint position = overlay_position(_find_game_window_rect(), current_screens());
    overlay.move(position);
    classic_overlay.move(position);
    if (load_classic_setting()) {
        classic_overlay.show();
    } else {
        overlay.show();
    }

    QSystemTrayIcon tray(QIcon(to_qstring(ASSETS_DIR() / "UI_icon_noitems.png")));
    // Built once, after init_locale, as the translated title followed by " v5.10".
    tray.setToolTip(tray_tooltip());
    // The windows of the other parts that the menu opens.
    menu_window_factories().cultivation = [] { return new CultivationDialog(); };
    menu_window_factories().report_manage = [](IdentityStore* id) { return new ReportManageDialog(id); };
    menu_window_factories().dashboard = [](IdentityStore* identity, AppMenu* app_menu) {
        return new dashboard::DashboardDialog(identity, app_menu);
    };
    menu_window_factories().gacha = [](VyxCore& core, VyxBridge& bridge, IdentityStore* identity, AppMenu* app_menu) {
        return new GachaDialog(core, bridge, identity, app_menu);
    };
    AppMenu menu({.identity = &identity,
                  .core = &core,
                  .bridge = &bridge,
                  .main_win = &main_win,
                  .overlay = &overlay,
                  .classic_overlay = &classic_overlay,
                  .tray = &tray,
                  .app = &app});
    tray.setContextMenu(menu.qmenu());
    overlay.set_context_menu(menu.qmenu());
    classic_overlay.set_context_menu(menu.qmenu());
    QObject::connect(&tray, &QSystemTrayIcon::activated, &tray,
                     [&menu](QSystemTrayIcon::ActivationReason reason) { on_tray_activated(menu, reason); });
    tray.show();
    // False when the classic overlay was chosen above.
    if (overlay.isVisible()) remove_dwm_border(static_cast<uintptr_t>(overlay.winId()));

    HotkeyManager hotkeys;
    hotkeys.start({
        {"hotkey_overlay", [&menu] { toggle_overlay(menu); }},
        {"hotkey_main", [&menu] { menu.toggle_main(); }},
        {"hotkey_reset", [&main_win] { main_win.reset(); }},
    });
    menu.set_hotkey_manager(&hotkeys);

    // Without a system tray (a bare X session) the tray cannot bring the
    // window up: show it, so the program and its quit stay reachable.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) menu.toggle_main();
    // Until this line a SIGINT or SIGTERM ends the process the default way. It comes after the
    // menu because the callback calls into it.
    QuitSignals quit_signals([&menu] { menu._shutdown(); });

    // The delay counts from here, but the timer can fire only once exec below is handling events.
    // The bridge is started before the core.
    QTimer::singleShot(kCaptureStartDelayMs, &app, [&bridge, &core] {
        bridge.start();
        core.start();
    });

    const int code = QApplication::exec();
    // Stopped by hand, since end_process skips the destructor.
    hotkeys.stop();
    end_process(code);
}

}  // namespace vyx
