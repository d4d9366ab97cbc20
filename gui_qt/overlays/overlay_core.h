#pragma once
// What the two overlays ask of the combat core: a statistics snapshot and
// the estimated-clear-time data. The program passes its VyxCore through
// overlay_core_access(); tests, the gallery and the benchmarks pass a fake.
// GUI thread only.
#include <memory>
#include <optional>

#include "engine/core/vyx_core.h"

namespace vyx {

class OverlayCore {
public:
    virtual ~OverlayCore() = default;
    // A private copy taken under the core's lock.
    virtual StatsSnapshot get_stats_snapshot() = 0;
    // The latest F1 value while a session other than free play runs, else nullopt.
    virtual std::optional<EctData> get_session_ect_data() = 0;
};

// Forwards to core, which must outlive the result.
std::unique_ptr<OverlayCore> overlay_core_access(VyxCore& core);

}  // namespace vyx
