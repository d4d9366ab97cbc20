#pragma once
// A saved report's hits as the records the timeline reads: name, fight
// time, damage and marker kind, taken from each hit of the report's `hits`
// list as the report loader left it (names re-resolved, markers set).
#include "engine/reports/load_report.h"
#include "gui_qt/panels/hit_store.h"

namespace vyx {

// One record per hit, in file order. A hit without `char_name` gets an
// empty one (drawn as "?"). The damage is F0 `int` (0 when absent), which
// every single-precision value represents exactly, so the record's F0 `int`
// reads back unchanged.
HitList report_hit_records(const ReportHits& hits);

}  // namespace vyx
