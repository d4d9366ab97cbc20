#pragma once
// Web addresses the program hands to the desktop: the statistics web site's
// connect link, the one check every web address passes, and the one way a
// web page opens.
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace vyx {

// The statistics web site when the setting "stats_site_url" holds an http
// or https address (trailing slashes dropped), else this default. Read
// from the settings file on each call.
inline constexpr std::string_view DEFAULT_STATS_SITE_URL = "https://stats.vyx-dps.example";
std::string STATS_SITE_URL();

// UTF-8 bytes percent-encoded: only ASCII letters, digits and "-._~" stay;
// every other byte (the slash included) becomes "%" and two upper-case
// hexadecimal digits.
std::string percent_encode(std::string_view text);

// The link that opens a page of the statistics web site for this device:
// STATS_SITE_URL() + "/connect?token=" + the encoded token + "&redirect=/"
// + the encoded page name. Every caller gets the same form: the menu's
// fixed suffixes "&redirect=/rankings" and "&redirect=/compositions" are
// this form for its two page names, which encoding leaves as they are. The
// token makes it a secret: it is never printed.
std::string connect_link(std::string_view token, std::string_view page);

// The one check of a web address: absolute, http or https, with a host.
bool is_web_address(const QUrl& url);
// The text as a URL when it passes is_web_address and does not begin with
// "-" (which would read as an option to the opener); nullopt otherwise.
std::optional<QUrl> web_address(std::string_view text);

// The one way a web page opens: a web address goes to the desktop's opener
// (desktop_open, which tells the user over parent when nothing opened);
// anything else is dropped. false when it was dropped or no opener took it.
bool open_web_link(const QUrl& url, QWidget* parent = nullptr);

// For tests: while one lives, open_web_link hands the addresses it lets
// through to `opener` instead (the one made before comes back after it).
class WebLinkStandIn {
public:
    using Opener = std::function<bool(const QUrl& url, QWidget* parent)>;
    explicit WebLinkStandIn(Opener opener);
    ~WebLinkStandIn();
    WebLinkStandIn(const WebLinkStandIn&) = delete;
    WebLinkStandIn& operator=(const WebLinkStandIn&) = delete;

private:
    Opener previous_;
};

}  // namespace vyx
