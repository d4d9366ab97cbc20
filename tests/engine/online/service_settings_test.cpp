#include "engine/online/service_settings.h"

#include <gtest/gtest.h>

#include "engine/settings/settings.h"
#include "support/test_support.h"

namespace vyx {
namespace {

TEST(ServiceUrl, OriginsAndAnnouncementFiles) {
    const struct {
        const char* url;
        UrlShape shape;
        bool ok;
    } cases[] = {
        {"https://stats.example.com", UrlShape::origin, true},
        {"https://stats.example.com/", UrlShape::origin, true},
        {"https://stats.example.com:8443", UrlShape::origin, true},
        {"https://[2001:db8::1]:443", UrlShape::origin, true},
        {"http://127.0.0.1:8080", UrlShape::origin, true},
        {"http://127.1.2.3", UrlShape::origin, true},
        {"http://localhost:9", UrlShape::origin, true},
        {"http://[::1]:80", UrlShape::origin, true},
        {"http://stats.example.com", UrlShape::origin, false},   // plain http off this machine
        {"http://127.0.0.1.example.com", UrlShape::origin, false},
        {"http://128.0.0.1", UrlShape::origin, false},
        {"ftp://stats.example.com", UrlShape::origin, false},
        {"file:///etc/passwd", UrlShape::origin, false},
        {"stats.example.com", UrlShape::origin, false},
        {"https://", UrlShape::origin, false},
        {"https://:443", UrlShape::origin, false},
        {"https://user:pw@stats.example.com", UrlShape::origin, false},
        {"https://stats.example.com/api", UrlShape::origin, false},
        {"https://stats.example.com?x=1", UrlShape::origin, false},
        {"https://stats.example.com#top", UrlShape::origin, false},
        {"https://stats.example.com:0", UrlShape::origin, false},
        {"https://stats.example.com:99999", UrlShape::origin, false},
        {"https://stats.example.com:80x", UrlShape::origin, false},
        {"https://stats example.com", UrlShape::origin, false},
        {"https://stats.example.com\r\nX: y", UrlShape::origin, false},
        {"https://update.example.com/dps/latest.json", UrlShape::announcement_file, true},
        {"https://update.example.com/latest.json", UrlShape::announcement_file, true},
        {"http://127.0.0.1:5000/latest.json", UrlShape::announcement_file, true},
        {"https://update.example.com/dps/other.json", UrlShape::announcement_file, false},
        {"https://update.example.com", UrlShape::announcement_file, false},
        {"https://update.example.com/latest.json?v=2", UrlShape::announcement_file, false},
        {"https://update.example.com/xlatest.json", UrlShape::announcement_file, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_service_url(c.url, c.shape).empty(), c.ok) << c.url;
    }
}

TEST(ServiceSettings, DefaultsWhenAbsentOrNull) {
    test::TempBaseDir base;
    EXPECT_EQ(announcement_url_setting().value, DEFAULT_ANNOUNCEMENT_URL);
    EXPECT_EQ(analytics_url_setting().value, DEFAULT_ANALYTICS_URL);
    EXPECT_EQ(analytics_api_key_setting().value, DEFAULT_ANALYTICS_API_KEY);
    EXPECT_EQ(DEFAULT_ANALYTICS_API_KEY.size(), 44u);
    // The defaults pass their own checks.
    EXPECT_EQ(check_service_url(DEFAULT_ANNOUNCEMENT_URL, UrlShape::announcement_file), "");
    EXPECT_EQ(check_service_url(DEFAULT_ANALYTICS_URL, UrlShape::origin), "");
    base.write("settings.json", R"({"announcement_url": null, "analytics_url": null, "analytics_api_key": null})");
    EXPECT_TRUE(announcement_url_setting().ok());
    EXPECT_EQ(analytics_url_setting().value, DEFAULT_ANALYTICS_URL);
    EXPECT_EQ(analytics_api_key_setting().value, DEFAULT_ANALYTICS_API_KEY);
}

TEST(ServiceSettings, StoredValuesAreCheckedAndErrorsNameTheSettingOnly) {
    test::TempBaseDir base;
    base.write("settings.json",
               R"({"announcement_url": "http://127.0.0.1:1/latest.json", "analytics_url": "http://127.0.0.1:2/",)"
               R"( "analytics_api_key": "k3y+/="})");
    EXPECT_EQ(announcement_url_setting().value, "http://127.0.0.1:1/latest.json");
    EXPECT_EQ(analytics_url_setting().value, "http://127.0.0.1:2");
    EXPECT_EQ(analytics_api_key_setting().value, "k3y+/=");

    base.write("settings.json",
               R"({"announcement_url": "https://u:secret@x.example/latest.json", "analytics_url": 7,)"
               R"( "analytics_api_key": "bad\r\nkey"})");
    const ServiceSetting announcement = announcement_url_setting();
    EXPECT_FALSE(announcement.ok());
    EXPECT_EQ(announcement.value, "");
    EXPECT_EQ(announcement.error, "setting announcement_url carries user information");
    EXPECT_EQ(analytics_url_setting().error, "setting analytics_url is not a text");
    const ServiceSetting key = analytics_api_key_setting();
    EXPECT_FALSE(key.ok());
    EXPECT_EQ(key.error.find("bad"), std::string::npos);
}

}  // namespace
}  // namespace vyx
