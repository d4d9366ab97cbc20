/*
 * Adapts a VyxCore to the OverlayCore interface, so overlays pull snapshots through virtual calls
 * that forward straight to the core.
 */
#include "gui_qt/overlays/overlay_core.h"

namespace vyx {

namespace {

class VyxCoreOverlayAccess final : public OverlayCore {
public:
    explicit VyxCoreOverlayAccess(VyxCore& core) : _core(core) {}
    StatsSnapshot get_stats_snapshot() override { return _core.get_stats_snapshot(); }
    std::optional<EctData> get_session_ect_data() override { return _core.get_session_ect_data(); }

private:
    // Held by reference, not owned: the core must outlive this object.
    VyxCore& _core;
};

}  // namespace

std::unique_ptr<OverlayCore> overlay_core_access(VyxCore& core) {
    return std::make_unique<VyxCoreOverlayAccess>(core);
}

}  // namespace vyx
