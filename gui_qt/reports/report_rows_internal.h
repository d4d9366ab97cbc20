#pragma once
// Test access to the report manager's folder scan: its reports summarised
// by another function, so that tests can make the summary fail.
#include "engine/json/json.h"
#include "gui_qt/reports/report_rows.h"

#include <optional>
#include <string>

namespace vyx {

using ReportRowSummary = std::optional<ReportEntryPtr> (*)(const json::Value& report, const std::string& folder,
                                                           const std::string& filename);

// While it lives, scan_report_folder on this thread summarises each report
// with summarise instead of summarise_report.
class ScopedReportRowSummary {
public:
    explicit ScopedReportRowSummary(ReportRowSummary summarise);
    ~ScopedReportRowSummary();
    ScopedReportRowSummary(const ScopedReportRowSummary&) = delete;
    ScopedReportRowSummary& operator=(const ScopedReportRowSummary&) = delete;

private:
    ReportRowSummary previous_ = nullptr;
};

}  // namespace vyx
