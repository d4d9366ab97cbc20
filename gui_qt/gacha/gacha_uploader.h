#pragma once
// The first gacha upload after consent goes through this hook, so the window
// does not depend on how uploads are made.
//
// XXX: the online services' upload client (upload_gacha_background) fills it
// when it lands, next to the menu's creation in main/startup.cpp; until then
// it is empty and consent starts no upload.
#include <functional>
#include <string>

namespace vyx {

class GachaStore;
class IdentityStore;

// Called on the GUI thread with the store and the identity; takes its
// snapshot there and returns at once (the upload runs on its own thread).
// show_discord_name is the setting of that name (JSON true only).
using GachaUploader = std::function<void(const GachaStore& store, const IdentityStore& identity, bool show_discord_name)>;
GachaUploader& gacha_uploader();

// The statistics site's origin: the setting "stats_site_url" when it holds
// an http or https address, else the built-in default. Its page "/gacha" is
// the window's community page.
inline constexpr std::string_view DEFAULT_GACHA_SITE_URL = "https://stats.vyx-dps.example";
std::string gacha_site_url();

}  // namespace vyx
