#pragma once
// What only the tests use to check the report readers against the generic
// reader: the same results read by json::parse whole.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "engine/reports/load_report.h"

namespace vyx {

// load_report with the text read by json::parse whole and the report
// counted from that value.
std::optional<LoadedReport> _load_report_whole(const std::filesystem::path& filepath);

// How many hits both passes have taken by their shape in this run, so a
// test can tell the shortcut is taken on the writer's own output.
size_t _hits_taken_by_shape();

}  // namespace vyx
