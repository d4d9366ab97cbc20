/*
 * Turns three stored settings into usable values, or into an error that names the setting. Each
 * getter takes the same path: read the stored text or the default, stop on a wrong type, run the
 * check, and put the setting's key in front of the check's reason. The checks return bare phrases
 * such as "has no valid host", so they also work apart from any setting. Defaults go through the
 * same checks as stored values, and no state is kept.
 */
#include "engine/online/service_settings.h"

#include <charconv>

#include "engine/settings/settings.h"

namespace vyx {

namespace {

// Plain ASCII ranges: the answer does not depend on the locale, and a negative char is simply
// turned down, where std::isalnum would be undefined.
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// 127.0.0.0/8 in dotted-quad form.
bool is_loopback_v4(std::string_view host) {
    int parts = 0;
    size_t pos = 0;
    int first = -1;
    // The "<=" gives a trailing dot one more turn with an empty part, which is rejected.
    // "127.0.0.1." has size 10 and reaches pos 10; with "<" it would leave the loop with four
    // parts and pass.
    while (pos <= host.size()) {
        const size_t dot = host.find('.', pos);
        const std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (part.empty() || part.size() > 3) return false;
        int number = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (ec != std::errc() || end != part.data() + part.size() || number > 255) return false;
        if (parts == 0) first = number;
        ++parts;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return parts == 4 && first == 127;
}

// Exact spellings only: "LOCALHOST" or "[0:0:0:0:0:0:0:1]" does not count, so plain http to them
// is rejected.
bool is_loopback(std::string_view host) { return host == "localhost" || host == "[::1]" || is_loopback_v4(host); }

bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2)) {
            if (!(is_alnum(c) || c == ':' || c == '.')) return false;
        }
        return true;
    }
    for (char c : host) {
        if (!(is_alnum(c) || c == '-' || c == '.')) return false;
    }
    return true;
}

bool valid_port(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    // Five characters at most always fit an int. The end test below turns down "80x", which
    // from_chars would otherwise read as 80.
    int number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    return ec == std::errc() && end == port.data() + port.size() && number >= 1 && number <= 65535;
}

ServiceSetting read_text_setting(std::string_view key, std::string_view fallback) {
    const json::Value stored = read_setting(key);
    // Only null falls back to the default. An empty text is returned as it is and then fails the
    // caller's check.
    if (stored.is_null()) return {std::string(fallback), {}};
    const std::string* text = stored.as_string();
    if (text == nullptr) return {{}, "setting " + std::string(key) + " is not a text"};
    return {*text, {}};
}

}  // namespace

std::string check_service_url(std::string_view url, UrlShape shape) {
    // Runs first, so the steps below meet printable ASCII only. The cast keeps bytes from 0x80 up
    // from comparing as negative numbers.
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) return "has a blank, a control or a non-ASCII character";
    }
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return "is not an absolute address";
    const std::string_view scheme = url.substr(0, scheme_end);
    if (scheme != "https" && scheme != "http") return "is neither https nor http";
    const std::string_view rest = url.substr(scheme_end + 3);
    const size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    const std::string_view tail = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    // Must come before the port is split off: "user:pass@host" would otherwise be reported as
    // having an invalid port.
    if (authority.find('@') != std::string_view::npos) return "carries user information";
    std::string_view host = authority;
    const size_t colon = authority.rfind(':');
    // The last colon starts a port only when no "]" follows it. "[::1]:8080" is split before 8080,
    // while in "[::1]" the last colon lies inside the brackets and the host stays whole.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        if (!valid_port(authority.substr(colon + 1))) return "has an invalid port";
        host = authority.substr(0, colon);
    }
    if (!valid_host(host)) return "has no valid host";
    if (scheme == "http" && !is_loopback(host)) return "uses http for a host other than this machine";
    if (tail.find_first_of("?#") != std::string_view::npos) return "carries a query or a fragment";
    if (shape == UrlShape::origin) {
        if (!tail.empty() && tail != "/") return "carries a path";
        return {};
    }
    constexpr std::string_view kFile = "/latest.json";
    // The length test guards the unsigned subtraction, which would wrap for a short tail. Because
    // the slash is part of the comparison, "/dps/latest.json" passes and "/mylatest.json" does
    // not.
    if (tail.size() < kFile.size() || tail.substr(tail.size() - kFile.size()) != kFile) {
        return "does not name a latest.json file";
    }
    return {};
}

std::string check_api_key(std::string_view key) {
    if (key.empty()) return "is empty";
    for (char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) return "has a blank, a control or a non-ASCII character";
    }
    return {};
}

std::string normalise_origin(std::string_view url) {
    if (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

ServiceSetting announcement_url_setting() {
    ServiceSetting setting = read_text_setting(ANNOUNCEMENT_URL_KEY, DEFAULT_ANNOUNCEMENT_URL);
    if (!setting.ok()) return setting;
    if (std::string why = check_service_url(setting.value, UrlShape::announcement_file); !why.empty()) {
        return {{}, "setting " + std::string(ANNOUNCEMENT_URL_KEY) + " " + why};
    }
    return setting;
}

ServiceSetting analytics_url_setting() {
    ServiceSetting setting = read_text_setting(ANALYTICS_URL_KEY, DEFAULT_ANALYTICS_URL);
    if (!setting.ok()) return setting;
    if (std::string why = check_service_url(setting.value, UrlShape::origin); !why.empty()) {
        return {{}, "setting " + std::string(ANALYTICS_URL_KEY) + " " + why};
    }
    // Done after the check, which lets through at most one trailing slash. The upload paths begin
    // with "/", so a slash kept here would produce "//api/upload".
    setting.value = normalise_origin(setting.value);
    return setting;
}

ServiceSetting analytics_api_key_setting() {
    ServiceSetting setting = read_text_setting(ANALYTICS_API_KEY_KEY, DEFAULT_ANALYTICS_API_KEY);
    if (!setting.ok()) return setting;
    if (std::string why = check_api_key(setting.value); !why.empty()) {
        return {{}, "setting " + std::string(ANALYTICS_API_KEY_KEY) + " " + why};
    }
    return setting;
}

}  // namespace vyx
