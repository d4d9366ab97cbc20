#pragma once
// What the report drawer's hand-over buttons open: windows and pages of the
// application menu, which stands above the drawer. The drawer's owner hands
// them in (in the program the menu does, through the main window); unset
// ones do nothing. GUI thread.
#include <functional>

namespace vyx {

struct ReportSidebarOpeners {
    std::function<void()> report_manage;
    std::function<void()> dashboard;
    // The platform button's two pages; with neither set it opens no choice.
    std::function<void()> rankings;
    std::function<void()> sponsor_analytics;
};

}  // namespace vyx
