#pragma once
// The application menu's openers that the report drawer's buttons call.
// The menu lives above the drawer in the link order, so start-up hands the
// calls in (next to the menu's window makers); unset ones do nothing.
#include <functional>

namespace vyx {

class AppMenu;

struct ReportMenuOpeners {
    std::function<void(AppMenu&)> report_manage;
    std::function<void(AppMenu&)> dashboard;
    std::function<void(AppMenu&)> rankings;
    std::function<void(AppMenu&)> sponsor_analytics;
};
ReportMenuOpeners& report_menu_openers();

void menu_open_report_manage(AppMenu& menu);
void menu_open_dashboard(AppMenu& menu);
void menu_open_rankings(AppMenu& menu);
void menu_open_sponsor_analytics(AppMenu& menu);

}  // namespace vyx
