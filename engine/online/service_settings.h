#pragma once
// Where the maker's services are and the statistics service's key: three
// settings, each with a default. An address must be https with a host and
// no user info, query or fragment; plain http is accepted only for a
// loopback host (a local test server). The statistics service's address is
// an origin (no path; one trailing "/" is dropped), the announcement's a
// full address whose path ends in "/latest.json".
//
// Read from the settings file on every call; any thread. Nothing here ever
// writes a value, and the key is never printed.
#include <string>
#include <string_view>

namespace vyx {

inline constexpr std::string_view ANNOUNCEMENT_URL_KEY = "announcement_url";
inline constexpr std::string_view ANALYTICS_URL_KEY = "analytics_url";
inline constexpr std::string_view ANALYTICS_API_KEY_KEY = "analytics_api_key";

inline constexpr std::string_view DEFAULT_ANNOUNCEMENT_URL = "https://update.vyx-dps.example/dps/latest.json";
inline constexpr std::string_view DEFAULT_ANALYTICS_URL = "https://stats.vyx-dps.example";
inline constexpr std::string_view DEFAULT_ANALYTICS_API_KEY = "dnl4LWRwcy1kaXplci1wdWJsaWMtY2xpZW50LWtleS0x";

// A setting's value, or why it cannot be used (then value is empty). The
// reason names the setting, never its value.
struct ServiceSetting {
    std::string value;
    std::string error;
    bool ok() const { return error.empty(); }
};

// The setting when it is present and not null, else the default; a value
// that is not a text or fails its check is an error.
ServiceSetting announcement_url_setting();
ServiceSetting analytics_url_setting();
ServiceSetting analytics_api_key_setting();

// The checks themselves. Empty when fine, else the reason.
enum class UrlShape { origin, announcement_file };
std::string check_service_url(std::string_view url, UrlShape shape);
// Printable ASCII without blanks (it travels in a header line).
std::string check_api_key(std::string_view key);

// origin: the address with a trailing "/" dropped.
std::string normalise_origin(std::string_view url);

}  // namespace vyx
