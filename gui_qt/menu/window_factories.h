#pragma once
// The makers of the windows that later parts of the program bring (report
// manager, dashboard, cultivation guide, gacha window). The menu's entries
// ask these for a new top-level window without a parent; an unset maker
// means the window is not part of this build, and the entry says so in one
// console line and opens nothing.
//
// A subsystem fills its maker with one line, before the user can reach the
// menu: in main/startup.cpp next to the menu's creation, or in a function
// of its own that startup calls, e.g.
//     menu_window_factories().dashboard = [](IdentityStore* identity, AppMenu* menu) {
//         return new DashboardDialog(identity, menu);
//     };
// The menu sets delete-on-close, keeps the window single-instance and shows
// it; the maker only constructs it. GUI thread only.
#include <functional>

class QDialog;
class QWidget;

namespace vyx {

class AppMenu;
class IdentityStore;
class VyxBridge;
class VyxCore;

struct MenuWindowFactories {
    // ReportManageDialog(identity, no parent); a QDialog, for its finished signal.
    std::function<QDialog*(IdentityStore* identity)> report_manage;
    // DashboardDialog(identity, app_menu, no parent).
    std::function<QWidget*(IdentityStore* identity, AppMenu* app_menu)> dashboard;
    // CultivationDialog(no parent).
    std::function<QWidget*()> cultivation;
    // GachaDialog(core, bridge, identity, app_menu, no parent).
    std::function<QWidget*(VyxCore& core, VyxBridge& bridge, IdentityStore* identity, AppMenu* app_menu)> gacha;
};

// The program's one set of makers.
MenuWindowFactories& menu_window_factories();

}  // namespace vyx
