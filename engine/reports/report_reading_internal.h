#pragma once
// What only the tests use to check the report readers against the generic
// reader: the same results read by json::parse whole.
#include <filesystem>
#include <optional>

#include "engine/reports/load_report.h"

namespace vyx {

// load_report with the text read by json::parse whole and the report
// counted from that value.
std::optional<LoadedReport> _load_report_whole(const std::filesystem::path& filepath);

}  // namespace vyx
