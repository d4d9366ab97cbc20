#include "gui_qt/menu/app_menu.h"

#include "engine/bridge/hotkey_manager.h"
#include "engine/bridge/vyx_bridge.h"
#include "engine/combat/vyx_core.h"
#include "gui_qt/main_window/main_window.h"
#include "gui_qt/main_window/quit_chain.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/vyx_overlay.h"
#include "gui_qt/theme/theme.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vyx {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AppMenu::AppMenu(AppMenuParts parts) : _parts(parts), _menu(std::make_unique<QMenu>()) {
    _classic_mode = load_classic_setting();
    _show_main = _menu->addAction(QString());
    connect(_show_main, &QAction::triggered, this, &AppMenu::toggle_main);
    _menu->addSeparator();
    _quit = _menu->addAction(QString());
    connect(_quit, &QAction::triggered, this, &AppMenu::_shutdown);
    _show_main->setText(q(t("tray_show_main")));
    _quit->setText(q(t("tray_quit")));
    _locale_subscription = LocaleChangeSubscription([this] { _refresh_locale(); });
}

AppMenu::~AppMenu() = default;

StandInOverlay* AppMenu::active_overlay() const {
    if (_classic_mode) return _parts.classic_overlay;
    return _parts.overlay;
}

void AppMenu::toggle_main() {
    VyxMainWindow* window = _parts.main_win;
    if (window == nullptr) return;
    if (window->isVisible() && window->isActiveWindow()) {
        window->hide();
        return;
    }
    if (!window->isVisible()) window->show();
    window->raise();
    window->activateWindow();
}

void AppMenu::set_hotkey_manager(HotkeyManager* manager) { _hotkeys = manager; }

void AppMenu::_shutdown() {
    const AppMenuParts& p = _parts;
    const auto close_overlay = [](StandInOverlay* overlay) {
        if (overlay == nullptr) return;
        overlay->shutdown();
        overlay->close();
    };
    run_quit_steps({
        {"main window", [&] { if (p.main_win) p.main_win->shutdown(); }},
        {"card overlay", [&] { close_overlay(p.overlay); }},
        {"classic overlay", [&] { close_overlay(p.classic_overlay); }},
        {"hotkeys", [&] { if (_hotkeys) _hotkeys->stop(); }},
        {"bridge", [&] { if (p.bridge) p.bridge->stop(); }},
        {"core", [&] { if (p.core) p.core->shutdown(); }},
        {"tray", [&] { if (p.tray) p.tray->hide(); }},
        {"event loop", [] { QCoreApplication::exit(0); }},
    });
}

void AppMenu::_refresh_locale() {
    _show_main->setText(q(t("tray_show_main")));
    _quit->setText(q(t("tray_quit")));
    if (_parts.tray != nullptr) _parts.tray->setToolTip(q(t("app_title") + " v" + std::string(APP_VERSION)));
    if (_parts.main_win != nullptr) _parts.main_win->refresh_locale();
    if (_parts.overlay != nullptr) _parts.overlay->update();
    if (_parts.classic_overlay != nullptr) _parts.classic_overlay->update();
}

}  // namespace vyx
