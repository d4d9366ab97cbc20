#pragma once
// The card overlay over the game window.
//
// XXX: a stand-in until the in-game overlays land (see StandInOverlay).
#include "gui_qt/overlays/stand_in_overlay.h"

namespace vyx {

class VyxCore;
class VyxBridge;

class VyxOverlay : public StandInOverlay {
    Q_OBJECT

public:
    VyxOverlay(VyxCore& core, VyxBridge& bridge);
};

}  // namespace vyx
