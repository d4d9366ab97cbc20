#include "gui_qt/overlays/classic_overlay.h"

#include "engine/bridge/settings.h"

namespace vyx {

bool load_classic_setting() {
    const json::Value value = read_setting("classic_overlay", false);
    const bool* on = value.as_bool();
    return on != nullptr && *on;
}

ClassicOverlay::ClassicOverlay(VyxCore&, VyxBridge&) : StandInOverlay(QStringLiteral("classic")) {}

}  // namespace vyx
