/*
 * Builds and checks web addresses and passes the accepted ones to a replaceable opener.
 * web_address() turns text into a URL and relies on is_web_address(), which open_web_link()
 * applies again before anything is opened. The opener is one shared function object, which a
 * WebLinkStandIn swaps for its lifetime.
 */
#include "gui_qt/desktop/web_links.h"

#include "engine/settings/settings.h"
#include "gui_qt/desktop/desktop_open.h"

#include <utility>

namespace vyx {

namespace {

// Returned by reference so that WebLinkStandIn can replace the stored function in place.
WebLinkStandIn::Opener& web_opener() {
    static WebLinkStandIn::Opener opener = [](const QUrl& url, QWidget* parent) { return desktop_open(url, parent); };
    return opener;
}

}  // namespace

std::string STATS_SITE_URL() {
    const json::Value stored = read_setting("stats_site_url");
    if (const std::string* text = stored.as_string()) {
        std::string url = *text;
        while (url.ends_with('/')) url.pop_back();
        if (web_address(url)) return url;
    }
    return std::string(DEFAULT_STATS_SITE_URL);
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Through unsigned char, since a negative char would give a negative index into kHex. For
        // "/" (0x2F) the two halves are 2 and 15, which gives "%2F".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// Encoding keeps an "&" or "=" inside the token from being read as the start of another parameter.
std::string connect_link(std::string_view token, std::string_view page) {
    return STATS_SITE_URL() + "/connect?token=" + percent_encode(token) + "&redirect=/" + percent_encode(page);
}

bool is_web_address(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

std::optional<QUrl> web_address(std::string_view text) {
    if (text.empty() || text.front() == '-') return std::nullopt;
    // StrictMode refuses malformed text, where the default mode would try to repair it.
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!is_web_address(url)) return std::nullopt;
    return url;
}

bool open_web_link(const QUrl& url, QWidget* parent) { return is_web_address(url) && web_opener()(url, parent); }

WebLinkStandIn::WebLinkStandIn(Opener opener) : previous_(std::exchange(web_opener(), std::move(opener))) {}

WebLinkStandIn::~WebLinkStandIn() { web_opener() = std::move(previous_); }

}  // namespace vyx
