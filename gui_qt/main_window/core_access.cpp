/*
 * Passes each save, reset and snapshot request straight on to a VyxCore held by reference, so the
 * window depends on an interface and nothing is cached here.
 */
#include "gui_qt/main_window/core_access.h"

namespace vyx {

namespace {

class VyxCoreAccess final : public MainWindowCore {
public:
    explicit VyxCoreAccess(VyxCore& core) : _core(core) {}
    FileResult save(std::optional<json::Object> session_meta) override { return _core.save(std::move(session_meta)); }
    void reset() override { _core.reset(); }
    StatsSnapshot get_stats_snapshot() override { return _core.get_stats_snapshot(); }

private:
    VyxCore& _core;
};

}  // namespace

std::unique_ptr<MainWindowCore> core_access(VyxCore& core) { return std::make_unique<VyxCoreAccess>(core); }

}  // namespace vyx
