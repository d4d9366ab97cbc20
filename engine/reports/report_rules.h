#pragma once
// Rules of the report file that more than one reader applies: the error a
// reader raises for a report whose values are of the wrong kind, and the
// combat duration of a report's hit list. The upload payload, the report
// manager's rows and the dashboard's scan all use them.
//
// Where the readers' own shape rules differ they stay apart, each with its
// reader, on purpose: the manager (gui_qt/reports/report_rows.cpp) and the
// dashboard (engine/dashboard/dashboard_data.cpp) take different reports.
//   - A top level that is not a map: the manager refuses it with its line,
//     the dashboard passes over it silently (it has no version).
//   - A null timestamp or char_stats: the manager refuses it, the dashboard
//     takes it as absent.
//   - hit_count: the manager takes any number (2.5 shows as 2), the
//     dashboard only an integer written as one that fits 64 bits (not 60.0).
//   - char_stats entries: the dashboard refuses one that is not a map or
//     whose total_f0 is not a number; the manager keeps them as they are.
//   - A one-hit list: the dashboard refuses it when its hit is not a map or
//     its elapsed not a number; for the manager (and the duration) it is 0 s.
//   - uploaded_at: read by the manager only.
#include "engine/json/json.h"

#include <stdexcept>

namespace vyx {

// A report whose values are of the wrong kind; what() says which. Readers
// catch it by name, so that any other exception (no memory, a fault of
// ours) is never taken for a broken report.
class ReportShapeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Seconds between the first and the last entry of the report's "hits" as
// they lie (their "elapsed", 0 when absent); 0 below two entries, never
// negative. Touches no state; any thread. Throws ReportShapeError.
double compute_combat_duration(const json::Value& report_data);

}  // namespace vyx
