#pragma once
// The application menu's openers that the report drawer's buttons use.
namespace vyx {

class AppMenu;

void menu_open_report_manage(AppMenu& menu);
void menu_open_dashboard(AppMenu& menu);
void menu_open_rankings(AppMenu& menu);
void menu_open_sponsor_analytics(AppMenu& menu);

}  // namespace vyx
