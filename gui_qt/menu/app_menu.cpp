// The menu itself: construction and entries, the locale refresh, the
// overlay mode and main-window toggle, and the quit.
#include "gui_qt/menu/app_menu.h"

#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/bridge/hotkey_manager.h"
#include "engine/core/vyx_core.h"
#include "engine/settings/settings.h"
#include "gui_qt/main_window/main_window.h"
#include "gui_qt/main_window/quit_chain.h"
#include "gui_qt/menu/interface_dialog.h"
#include "gui_qt/menu/menu_desktop.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/vyx_overlay.h"
#include "gui_qt/reports/report_sidebar_openers.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace vyx {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// std::_Exit runs no destructors or exit handlers and need not flush the streams, so pending
// console output is written first.
[[noreturn]] void flush_and_exit(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace

// Members are filled from _parts because parts has been moved from. The order of the body matters:
// the classic mode is loaded before _build reads it for the check marks, and the menu is complete
// before the window receives it.
AppMenu::AppMenu(AppMenuParts parts)
    : _parts(std::move(parts)),
      _identity(_parts.identity),
      _core(_parts.core),
      _bridge(_parts.bridge),
      _main_win(_parts.main_win),
      _overlay(_parts.overlay),
      _classic_overlay(_parts.classic_overlay),
      _tray(_parts.tray),
      _app(_parts.app) {
    _classic_mode = load_classic_setting();
    // A desktop handed in stays the caller's; otherwise the menu creates and owns one. Either way
    // later code goes through _desktop.
    if (_parts.desktop != nullptr) {
        _desktop = _parts.desktop;
    } else {
        _own_desktop = std::make_unique<SystemDesktop>(_tray);
        _desktop = _own_desktop.get();
    }
    if (!_parts.end_process) _parts.end_process = flush_and_exit;
    _menu = std::make_unique<QMenu>();
    _build();
    if (_main_win != nullptr) {
        _main_win->set_app_menu(_menu.get(), {.report_manage = [this] { open_report_manage(); },
                                              .dashboard = [this] { open_dashboard(); },
                                              .rankings = [this] { open_rankings(); },
                                              .sponsor_analytics = [this] { open_sponsor_analytics(); }});
    }
    // Subscribed only after _build, since the refresh uses the labels and the submenu made there.
    _locale_subscription = LocaleChangeSubscription([this] { _refresh_locale(); });
    if (_bridge != nullptr) {
        // The callbacks capture this, so their tokens are kept for the destructor to unregister.
        _bridge_tokens.push_back(_bridge->on_status([this](const std::string& text) { _on_status_auto_iface(text); }));
        _bridge_tokens.push_back(_bridge->on_gacha_event([this](const GachaEvent& evt) { _on_gacha_for_upload(evt); }));
    }
    _try_startup_gacha_upload();
}

AppMenu::~AppMenu() {
    _gui_post.close();
    // The window was given a raw menu pointer and openers that capture this; both are taken back
    // before the menu goes.
    if (_main_win != nullptr) _main_win->set_app_menu(nullptr, {});
    if (_bridge != nullptr) {
        for (const VyxBridge::Token& token : _bridge_tokens) _bridge->off(token);
    }
}

// Creates one entry, wires its action and records it in _labels, which is how a locale change
// finds it again. The key pointer is kept by the click handler, so it must outlive the entry; the
// callers pass string literals.
QAction* AppMenu::_entry(QMenu* menu, const char* key, std::function<void()> action) {
    auto* entry = new QAction(control_tr(key), menu);
    connect(entry, &QAction::triggered, this, [key, action = std::move(action)] {
        // Nothing may leave a Qt slot: a failing action is one console line.
        try {
            action();
        } catch (...) {
            console_line(std::string("[!] menu ") + key + ": " + failure_text(std::current_exception()));
        }
    });
    menu->addAction(entry);
    _labels.emplace_back(entry, key);
    return entry;
}

// Builds the entries in display order and sets the check marks from the saved settings. It sets
// state only with setChecked, which does not emit triggered, so no action runs during
// construction.
void AppMenu::_build() {
    QMenu* m = _menu.get();
    _show_action = _entry(m, "tray_show_main", [this] { toggle_main(); });
    m->addSeparator();
    _report_action = _entry(m, "tray_report_manage", [this] { _open_report_manage(); });
    _hotkey_action = _entry(m, "tray_hotkey", [this] { _open_hotkey_dialog(); });
    _iface_action = _entry(m, "tray_iface", [this] { _show_interface_dialog(); });

    _classic_menu = m->addMenu(control_tr("tray_classic_overlay"));
    _classic_enable_action = _entry(_classic_menu, "tray_classic_enable", [this] { _toggle_classic(); });
    _classic_enable_action->setCheckable(true);
    _classic_enable_action->setChecked(_classic_mode);
    _classic_menu->addSeparator();
    // The exclusive group keeps one size ticked at a time.
    _classic_size_group = new QActionGroup(_classic_menu);
    _classic_size_group->setExclusive(true);
    _classic_normal_action = _entry(_classic_menu, "tray_classic_normal", [this] { _set_classic_size("normal"); });
    _classic_mini_action = _entry(_classic_menu, "tray_classic_mini", [this] { _set_classic_size("mini"); });
    // Any stored size other than "normal" ticks the mini entry.
    const bool normal = load_classic_size() == "normal";
    for (QAction* size : {_classic_normal_action, _classic_mini_action}) {
        size->setCheckable(true);
        _classic_size_group->addAction(size);
        // The sizes can be chosen only while the classic overlay is on; _toggle_classic keeps this
        // in step.
        size->setEnabled(_classic_mode);
    }
    _classic_normal_action->setChecked(normal);
    _classic_mini_action->setChecked(!normal);
    m->addSeparator();

    _dashboard_action = _entry(m, "tray_dashboard", [this] { _open_dashboard(); });
    _sponsor_action = _entry(m, "tray_sponsor_analytics", [this] { _open_sponsor_analytics(); });
    _youtube_action = _entry(m, "tray_youtube_search", [this] { _open_youtube_search(); });
    _cultivation_action = _entry(m, "tray_cultivation", [this] { _open_cultivation(); });
    _gacha_action = _entry(m, "tray_gacha", [this] { _open_gacha(); });
    _copy_device_action = _entry(m, "tray_copy_device_id", [this] { _copy_device_id(); });
    m->addSeparator();
    _help_action = _entry(m, "tray_help", [this] { _show_help(); });
    _announcement_action = _entry(m, "tray_announcement", [this] { _show_announcement(); });
    _discord_action = _entry(m, "tray_discord", [this] { _open_discord(); });
    _show_discord_name_action = _entry(m, "tray_show_discord_name", [this] { _toggle_show_discord_name(); });
    _show_discord_name_action->setCheckable(true);
    const json::Value show_name = read_setting("show_discord_name", false);
    // Ticked only for a stored boolean true; a value of another type counts as off.
    _show_discord_name_action->setChecked(show_name.as_bool() != nullptr && *show_name.as_bool());
    m->addSeparator();
    _dump_action = _entry(m, "tray_dump", [this] { _export_dump(); });
    _diag_action = _entry(m, "tray_diag", [this] { _export_diag(); });
    _update_action = _entry(m, "tray_check_update", [this] { _launch_updater(); });
    _lang_action = _entry(m, "lang_toggle", [this] { _do_toggle_locale(); });
    m->addSeparator();
    _quit_action = _entry(m, "tray_quit", [this] { _shutdown(); });
}

// Each entry is translated again from its key. The submenu's title is set separately because
// addMenu bypasses _entry and so _labels. The overlays only need a repaint.
void AppMenu::_refresh_locale() {
    for (const auto& [entry, key] : _labels) entry->setText(control_tr(key));
    _classic_menu->setTitle(control_tr("tray_classic_overlay"));
    if (_tray != nullptr) _tray->setToolTip(qs(t("app_title") + " v" + std::string(APP_VERSION)));
    if (_main_win != nullptr) _main_win->refresh_locale();
    if (_overlay != nullptr) _overlay->update();
    if (_classic_overlay != nullptr) _classic_overlay->update();
}

void AppMenu::_balloon(const std::string& text, QSystemTrayIcon::MessageIcon icon, int milliseconds) {
    _desktop->show_balloon(qs(t("app_title")), qs(text), icon, milliseconds);
}

// --- Overlay mode and main-window toggle ----------------------------------

QWidget* AppMenu::active_overlay() const {
    // Either overlay may be null, so callers must test the result.
    if (_classic_mode) return _classic_overlay;
    return _overlay;
}

// Hides the window only when it is visible and active. If it is visible behind another window it
// is brought forward, so the first click does not make it vanish; if hidden it is shown and then
// activated.
void AppMenu::toggle_main() {
    if (_main_win == nullptr) return;
    if (_main_win->isVisible()) {
        if (_main_win->isActiveWindow()) {
            _main_win->hide();
            return;
        }
    } else {
        _main_win->show();
    }
    _main_win->raise();
    _main_win->activateWindow();
}

// Swaps one overlay for the other in the same place. The old one must be fetched before the mode
// flips, because active_overlay follows _classic_mode.
void AppMenu::_toggle_classic() {
    QWidget* old_overlay = active_overlay();
    _classic_mode = !_classic_mode;
    save_classic_setting(_classic_mode);
    // Qt has already flipped the tick of a checkable entry on a click; setting it from the mode
    // keeps the two equal however this method is called.
    _classic_enable_action->setChecked(_classic_mode);
    _classic_normal_action->setEnabled(_classic_mode);
    _classic_mini_action->setEnabled(_classic_mode);
    QWidget* new_overlay = active_overlay();
    // Read before the hide below, which would make it false. An overlay that was hidden stays
    // hidden after the swap, and true also implies that old_overlay is not null, as the move
    // relies on.
    const bool was_visible = old_overlay != nullptr && old_overlay->isVisible();
    if (old_overlay != nullptr) old_overlay->hide();
    if (!was_visible || new_overlay == nullptr) return;
    new_overlay->move(old_overlay->pos());
    new_overlay->show();
    remove_dwm_border(static_cast<uintptr_t>(new_overlay->winId()));
}

void AppMenu::_set_classic_size(const std::string& size) {
    // Saved even when there is no classic overlay, so the choice holds for the next start.
    save_classic_size(size);
    if (_classic_overlay != nullptr) _classic_overlay->set_size(size);
}

// --- Quit -------------------------------------------------------------------

std::vector<std::string> AppMenu::quit_step_names() {
    // Paired by index with the callbacks in _shutdown: a step added, removed or moved here needs
    // the same change there.
    return {"main window", "card overlay", "classic overlay", "hotkeys", "bridge", "core", "tray", "event loop"};
}

// Quits through run_quit_steps, so a step that throws does not keep the later ones from running.
// The windows go first, hotkeys and bridge stop before the core shuts down, and the event loop
// ends last, once everything that may still need it is done. Each part may be null, and its step
// then does nothing.
void AppMenu::_shutdown() {
    const std::vector<std::string> names = quit_step_names();
    const std::vector<std::function<void()>> runs = {
        [this] { if (_main_win != nullptr) _main_win->shutdown(); },
        [this] {
            if (_overlay == nullptr) return;
            _overlay->shutdown();
            _overlay->close();
        },
        [this] {
            if (_classic_overlay == nullptr) return;
            _classic_overlay->shutdown();
            _classic_overlay->close();
        },
        [this] { if (_hotkey_mgr != nullptr) _hotkey_mgr->stop(); },
        [this] { if (_bridge != nullptr) _bridge->stop(); },
        [this] { if (_core != nullptr) _core->shutdown(); },
        [this] { if (_tray != nullptr) _tray->hide(); },
        [this] { _end_event_loop(); },
    };
    std::vector<QuitStep> steps;
    // The loop counts the names but also indexes runs, so a missing callback would read past its
    // end.
    for (size_t i = 0; i < names.size(); ++i) steps.push_back(QuitStep{names[i], runs[i]});
    run_quit_steps(steps);
}

void AppMenu::_end_event_loop() {
    // Start-up ends the process once the loop returns; without a running
    // loop there is nothing to return, so the process ends here.
    if (QCoreApplication::instance() != nullptr && QThread::currentThread()->loopLevel() > 0) {
        // This only asks the loop to return and comes straight back, so the return below keeps
        // end_process from cutting off the normal way out.
        QCoreApplication::exit(0);
        return;
    }
    // Unless the caller supplied its own, this is flush_and_exit, which does not return.
    _parts.end_process(0);
}

}  // namespace vyx
