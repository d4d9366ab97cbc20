#include "gui_qt/overlays/classic_overlay.h"

#include "engine/bridge/settings.h"

namespace vyx {

bool load_classic_setting() {
    const json::Value value = read_setting("classic_overlay", false);
    const bool* on = value.as_bool();
    return on != nullptr && *on;
}

void save_classic_setting(bool enabled) { update_setting("classic_overlay", enabled); }

std::string load_classic_size() {
    const json::Value value = read_setting("classic_overlay_size", "mini");
    if (const std::string* text = value.as_string()) return *text;
    return json::dump(value);
}

void save_classic_size(const std::string& size) { update_setting("classic_overlay_size", size); }

ClassicOverlay::ClassicOverlay(VyxCore&, VyxBridge&) : StandInOverlay(QStringLiteral("classic")) {
    set_size(load_classic_size());
}

void ClassicOverlay::set_size(const std::string& size) { setFixedSize(size == "normal" ? 400 : 340, 30); }

}  // namespace vyx
