// Pages of the statistics web site through the connect link, the community
// invitation, and the two sibling programs of the program folder.
#include "gui_qt/menu/app_menu.h"

#include "engine/base/console.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/menu/menu_desktop.h"
#include "gui_qt/menu/menu_identity.h"
#include "gui_qt/menu/sibling_programs.h"
#include "gui_qt/theme/theme.h"

#include <QStringList>

namespace vyx {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The analytics token wins and the device id stands in when it is empty. With both empty the
// result is an empty string, which open_rankings tests for before it builds a link.
std::string AppMenu::_connect_token() const {
    std::string token = identity_analytics_token(_identity);
    if (token.empty()) token = identity_device_id(_identity);
    return token;
}

// Both failures end as a console line that names the page by what, so callers pass a readable
// phrase there and keep the token out of it.
void AppMenu::_open_web(const std::string& url, const char* what) {
    // The address never reaches the console: a connect link carries the
    // user's token.
    const std::optional<QUrl> address = web_address(url);
    if (!address) {
        console_line(std::string("[!] menu: ") + what + " has no web address");
        return;
    }
    if (!open_web_link(*address)) console_line(std::string("[!] menu: the browser did not open ") + what);
}

// The token is checked before the link is built, so without one the user gets a balloon and no
// browser window.
void AppMenu::open_rankings() {
    const std::string token = _connect_token();
    if (token.empty()) {
        _balloon(t("rm_no_token"), QSystemTrayIcon::Information, 3000);
        return;
    }
    _open_web(connect_link(token, "rankings"), "the rankings page");
}

void AppMenu::_open_sponsor_analytics() {
    _open_web(connect_link(_connect_token(), "compositions"), "the compositions page");
}

void AppMenu::_open_discord() { _open_web(DISCORD_URL(), "the community page"); }

void AppMenu::_launch_sibling(const char* what, const SiblingProgram& which) {
    const std::optional<SiblingLaunch> launch = choose_sibling_program(SCRIPT_DIR(), which, script_runtime());
    // Finding nothing to launch ends the call silently; the console line below is only for a
    // program that was chosen but did not start. The same folder serves the choice and the start.
    if (!launch) return;
    QStringList arguments;
    for (const std::string& argument : launch->arguments) arguments << qs(argument);
    if (!_desktop->start_program(qs(launch->program.string()), arguments, to_qstring(SCRIPT_DIR()))) {
        console_line(std::string("[!] menu: could not start ") + what + ": " + launch->program.string());
    }
}

void AppMenu::_launch_updater() { _launch_sibling("the updater", UPDATER); }

void AppMenu::_open_youtube_search() { _launch_sibling("the video search tool", VIDEO_SEARCH); }

}  // namespace vyx
