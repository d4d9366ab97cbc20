#pragma once
// The classic meter overlay over the game window, and its settings.
//
// XXX: a stand-in until the in-game overlays land (see StandInOverlay).
#include "gui_qt/overlays/stand_in_overlay.h"

#include <string>

namespace vyx {

class VyxCore;
class VyxBridge;

// The "classic_overlay" setting: whether the classic overlay is the active
// one (default false; any non-boolean reads as false).
bool load_classic_setting();
void save_classic_setting(bool enabled);
// The "classic_overlay_size" setting as stored ("mini" when absent), not
// checked against the two sizes.
std::string load_classic_size();
void save_classic_size(const std::string& size);

class ClassicOverlay : public StandInOverlay {
    Q_OBJECT

public:
    ClassicOverlay(VyxCore& core, VyxBridge& bridge);

    // "normal" or "mini" (another name is mini): the badge takes that
    // panel's width.
    void set_size(const std::string& size);
};

}  // namespace vyx
