// Troubleshooting files: the network diagnostic (written by the core on
// the GUI thread) and the raw packet dump (written on a worker thread that
// hands its balloons back to the GUI thread).
#include "gui_qt/menu/app_menu.h"

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/base/paths.h"
#include "engine/core/vyx_core.h"
#include "engine/reports/report_file.h"
#include "gui_qt/menu/menu_desktop.h"

#include <stdexcept>
#include <thread>

namespace vyx {

namespace {

// text with every "{field}" replaced by value.
std::string filled(std::string text, const std::string& field, const std::string& value) {
    const std::string token = "{" + field + "}";
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
    return text;
}

}  // namespace

void AppMenu::_export_diag() {
    if (_core == nullptr) return;
    const FileResult written = _core->export_diagnostic();
    if (!written.ok() || !written.path) {
        console_line("[!] 網卡診斷匯出失敗: " + (written.error.empty() ? std::string("no file") : written.error));
        return;
    }
    _balloon(filled(t("tray_diag_exported"), "path", written.path->string()), QSystemTrayIcon::Information, 3000);
}

void AppMenu::_export_dump() {
    if (_core == nullptr) return;
    const size_t count = _core->packet_dump_size();
    if (count == 0) {
        _balloon(t("tray_dump_empty"), QSystemTrayIcon::Warning, 2000);
        return;
    }
    _balloon(filled(t("tray_dump_exporting"), "count", std::to_string(count)), QSystemTrayIcon::Information, 2000);
    const std::filesystem::path path = captures_dir() / ("rawdump_" + timestamp_text(local_time_now()) + ".json");

    // The worker reaches the menu only through the post guard, which drops
    // its balloons once the menu is gone; the core lives until the process
    // ends. Two dumps of one second write the same name: the core stages
    // each file and renames it whole, so the last to finish stands complete.
    const VyxCore* core = _core;
    AppMenu* menu = this;
    const GuiPost post = _gui_post;
    const auto balloon = [menu, post](std::string text, QSystemTrayIcon::MessageIcon icon, int ms) {
        post.post([menu, text = std::move(text), icon, ms] { menu->_balloon(text, icon, ms); });
    };
    std::thread([core, path, balloon] {
        try {
            const DumpResult written = core->export_packet_dump(path);
            if (!written.ok()) throw std::runtime_error(written.error);
            console_line("[+] 封包 dump: " + path.string() + " (" + std::to_string(written.count) + " packets)");
            balloon(filled(t("tray_dump_exported"), "path", path.string()), QSystemTrayIcon::Information, 3000);
        } catch (...) {
            const std::string error = failure_text(std::current_exception());
            console_line("[!] dump 寫入失敗: " + error);
            balloon(filled(t("tray_dump_failed"), "error", error), QSystemTrayIcon::Critical, 3000);
        }
    }).detach();
}

}  // namespace vyx
