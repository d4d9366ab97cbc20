// The automatic gacha upload: once the user has agreed, the whole gacha
// store goes to the statistics service 3 s after the last of a run of
// gacha events, and once 5 s after start when the store holds records.
//
// XXX: lands with the online services (upload client and consent); until
// then the menu subscribes and checks at start, and uploads nothing.
#include "gui_qt/menu/app_menu.h"

namespace vyx {

void AppMenu::_on_gacha_for_upload(const GachaEvent&) {}

void AppMenu::_try_startup_gacha_upload() {}

}  // namespace vyx
