/*
 * Keeps one process-wide set of openers in a function-local static, filled through the returned
 * reference; each menu call tests its own opener first, because calling an empty std::function
 * would throw std::bad_function_call.
 */
#include "gui_qt/reports/report_menu_calls.h"

namespace vyx {

ReportMenuOpeners& report_menu_openers() {
    static ReportMenuOpeners openers;
    return openers;
}

void menu_open_report_manage(AppMenu& menu) {
    if (report_menu_openers().report_manage) report_menu_openers().report_manage(menu);
}
void menu_open_dashboard(AppMenu& menu) {
    if (report_menu_openers().dashboard) report_menu_openers().dashboard(menu);
}
void menu_open_rankings(AppMenu& menu) {
    if (report_menu_openers().rankings) report_menu_openers().rankings(menu);
}
void menu_open_sponsor_analytics(AppMenu& menu) {
    if (report_menu_openers().sponsor_analytics) report_menu_openers().sponsor_analytics(menu);
}

}  // namespace vyx
