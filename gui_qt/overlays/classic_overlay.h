#pragma once
// The classic meter overlay over the game window, and its settings.
//
// XXX: a stand-in until the in-game overlays land (see StandInOverlay).
#include "gui_qt/overlays/stand_in_overlay.h"

namespace vyx {

class VyxCore;
class VyxBridge;

// The "classic_overlay" setting: whether the classic overlay is the active
// one (default false; any non-boolean reads as false).
bool load_classic_setting();

class ClassicOverlay : public StandInOverlay {
    Q_OBJECT

public:
    ClassicOverlay(VyxCore& core, VyxBridge& bridge);
};

}  // namespace vyx
