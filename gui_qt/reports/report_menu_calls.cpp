#include "gui_qt/reports/report_menu_calls.h"

#include "gui_qt/menu/app_menu.h"

namespace vyx {

// PENDING-MENU: the menu of this build has no such openers yet.
void menu_open_report_manage(AppMenu&) {}
void menu_open_dashboard(AppMenu&) {}
void menu_open_rankings(AppMenu&) {}
void menu_open_sponsor_analytics(AppMenu&) {}

}  // namespace vyx
