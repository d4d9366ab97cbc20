#pragma once
// What the main window asks of the combat core: save the fight, reset it,
// and a statistics snapshot. The program passes its VyxCore through
// core_access(); tests pass a recording fake. GUI thread only.
#include <memory>
#include <optional>

#include "engine/core/vyx_core.h"
#include "engine/json/json.h"

namespace vyx {

class MainWindowCore {
public:
    virtual ~MainWindowCore() = default;
    // VyxCore::save: path or nullopt (nothing kept), error set on failure.
    virtual FileResult save(std::optional<json::Object> session_meta) = 0;
    virtual void reset() = 0;
    virtual StatsSnapshot get_stats_snapshot() = 0;
};

// Forwards to core, which must outlive the result.
std::unique_ptr<MainWindowCore> core_access(VyxCore& core);

}  // namespace vyx
