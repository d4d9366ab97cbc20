// The automatic gacha upload: once the user has agreed, the whole gacha
// store goes to the statistics service 3 s after the last of a run of
// gacha events, and once 5 s after start when the store holds records
// (GachaAutoUpload keeps the timers).
#include "gui_qt/menu/app_menu.h"

#include "engine/core/vyx_core.h"

namespace vyx {

void AppMenu::_on_gacha_for_upload(const GachaEvent&) {
    if (_gacha_upload) _gacha_upload->_on_gacha_for_upload();
}

void AppMenu::_try_startup_gacha_upload() {
    if (_core == nullptr) return;
    _gacha_upload = std::make_unique<GachaAutoUpload>(_core->gacha_store(), _identity);
    _gacha_upload->_try_startup_gacha_upload();
}

}  // namespace vyx
