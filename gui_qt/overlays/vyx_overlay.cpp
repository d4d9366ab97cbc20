#include "gui_qt/overlays/vyx_overlay.h"

namespace vyx {

VyxOverlay::VyxOverlay(VyxCore&, VyxBridge&) : StandInOverlay(QStringLiteral("card")) {}

}  // namespace vyx
