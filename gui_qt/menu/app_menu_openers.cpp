// The windows the menu opens: five single-instance ones (report manager,
// hotkey dialog, dashboard, cultivation guide, gacha window), the
// announcement, and the interface choice by hand or by itself.
#include "gui_qt/menu/app_menu.h"

#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/core/vyx_core.h"
#include "gui_qt/main_window/main_window.h"
#include "gui_qt/menu/hotkey_dialog.h"
#include "gui_qt/menu/interface_dialog.h"
#include "gui_qt/menu/window_factories.h"
#include "gui_qt/online/announcement_dialog.h"

#include <QDialog>

#include <exception>
#include <memory>
#include <thread>

namespace vyx {

namespace {

// Brings a held window to the front; false when none is held.
bool bring_to_front(QWidget* window) {
    if (window == nullptr) return false;
    window->raise();
    window->activateWindow();
    return true;
}

void not_in_build(const char* what) { console_line(std::string("[MENU] ") + what + " is not part of this build yet"); }

// Deleted when closed; the QPointer holding it empties itself then.
template <typename W>
W* delete_on_close(W* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace

void AppMenu::_open_report_manage() {
    if (bring_to_front(_report_dlg)) return;
    const auto& make = menu_window_factories().report_manage;
    if (!make) return not_in_build("the report manager");
    QDialog* dialog = delete_on_close(make(_identity));
    if (dialog == nullptr) return;
    connect(dialog, &QDialog::finished, this, [this] {
        // The manager may have uploaded or deleted reports.
        if (_main_win != nullptr) _main_win->refresh_reports();
        _report_dlg = nullptr;
    });
    _report_dlg = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AppMenu::_open_hotkey_dialog() {
    if (bring_to_front(_hotkey_dlg)) return;
    if (_hotkey_mgr == nullptr) return;
    auto* dialog = delete_on_close(new HotkeyDialog(nullptr, _hotkey_mgr));
    connect(dialog, &QDialog::finished, this, [this] { _hotkey_dlg = nullptr; });
    _hotkey_dlg = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AppMenu::_open_dashboard() {
    if (bring_to_front(_dashboard_dlg)) return;
    const auto& make = menu_window_factories().dashboard;
    if (!make) return not_in_build("the personal dashboard");
    QWidget* window = make(_identity, this);
    if (window == nullptr) return;
    _dashboard_dlg = delete_on_close(window);
    window->show();
}

void AppMenu::_open_cultivation() {
    if (bring_to_front(_cultivation_dlg)) return;
    const auto& make = menu_window_factories().cultivation;
    if (!make) return not_in_build("the cultivation guide");
    QWidget* window = make();
    if (window == nullptr) return;
    _cultivation_dlg = delete_on_close(window);
    window->show();
}

void AppMenu::_open_gacha() {
    if (bring_to_front(_gacha_dlg)) return;
    const auto& make = menu_window_factories().gacha;
    if (!make) return not_in_build("the gacha history window");
    if (_core == nullptr || _bridge == nullptr) return;
    QWidget* window = make(*_core, *_bridge, _identity, this);
    if (window == nullptr) return;
    _gacha_dlg = delete_on_close(window);
    window->show();
}

void AppMenu::_show_announcement() {
    // The fetch may take its whole bound (a name server that never answers):
    // it runs on a worker and the window follows it, so the program goes on
    // meanwhile. Each request fetches and opens its own window, as before.
    AppMenu* menu = this;
    const GuiPost post = _gui_post;
    std::thread([menu, post] {
        try {
            std::shared_ptr<json::Object> latest;
            try {
                latest = std::make_shared<json::Object>(AnnouncementDialog::fetch());
            } catch (...) {
                console_line("[Announcement] latest.json fetch failed: " + failure_text(std::current_exception()));
                latest = std::make_shared<json::Object>();
            }
            post.post([menu, latest] { menu->_show_fetched_announcement(std::move(*latest)); });
        } catch (...) {
            console_line("[!] menu tray_announcement: " + failure_text(std::current_exception()));
        }
    }).detach();
}

void AppMenu::_show_fetched_announcement(json::Object latest) {
    // A queued call: nothing may leave it.
    try {
        auto* dialog = delete_on_close(new AnnouncementDialog(std::move(latest)));
        _announcement_dlg = dialog;
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    } catch (...) {
        console_line("[!] menu tray_announcement: " + failure_text(std::current_exception()));
    }
}

void AppMenu::_open_interface_dialog(std::vector<InterfaceEntry> interfaces, std::function<void()> on_retry,
                                     bool by_hand) {
    CaptureEngine& engine = _core->sniff_engine_ref();
    // The choice by hand stopped the capture with its reset: a player who
    // leaves it without choosing (Re-detect included) captures again on
    // what detection finds. The automatic one follows a failed detection
    // and leaves the engine as it is.
    std::function<void()> on_left;
    if (by_hand) on_left = [&engine] { engine.resume_after_reset(); };
    auto* dialog = delete_on_close(
        new InterfaceDialog(std::move(interfaces), engine, {}, std::move(on_retry), std::move(on_left)));
    // Only the flag keeps the automatic choice to once per run: the pointer
    // empties itself when the dialog is closed and deleted.
    _iface_dlg = dialog;
    _iface_dlg_made = true;
    dialog->show();
    if (by_hand) {
        dialog->raise();
        dialog->activateWindow();
    }
}

void AppMenu::_show_interface_dialog() {
    if (_core == nullptr) return;
    CaptureEngine& engine = _core->sniff_engine_ref();
    engine.reset();
    std::vector<InterfaceEntry> interfaces = engine.list_all_interfaces();
    _open_interface_dialog(std::move(interfaces), [&engine] { engine.reset(); }, true);
}

void AppMenu::_on_status_auto_iface(const std::string& text) {
    if (text != "sniff:selecting" || _iface_dlg_made || _core == nullptr) return;
    const std::optional<CaptureStatus> status = _core->sniff_status();
    if (!status || !status->probed_interfaces || status->probed_interfaces->empty()) return;
    VyxCore* core = _core;
    _open_interface_dialog(*status->probed_interfaces, [core] { core->sniff_engine_ref().reset(); }, false);
}

}  // namespace vyx
