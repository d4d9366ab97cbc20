// The web links: one check of a web address for text and URLs alike, the
// one way a page opens, and the one connect link every caller builds.
#include "gui_qt/desktop/web_links.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/desktop_opener.h"
#include "support/test_support.h"

namespace vyx {
namespace {

TEST(WebLinks, PercentEncodingKeepsOnlyUnreservedCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"3f2a1b4c-0d9e-4f6a-8b7c-1234567890ab", "3f2a1b4c-0d9e-4f6a-8b7c-1234567890ab"},
        {"ab/cd+ef==", "ab%2Fcd%2Bef%3D%3D"},
        {"A.b_c~d", "A.b_c~d"},
        {"a b&c?d#e%", "a%20b%26c%3Fd%23e%25"},
        {"雲", "%E9%9B%B2"},
        {"", ""},
    };
    for (const auto& [token, encoded] : cases) EXPECT_EQ(percent_encode(token), encoded) << token;
}

TEST(WebLinks, OnlyWebAddressesReachTheOpener) {
    const std::pair<const char*, bool> cases[] = {
        {"https://stats.example/connect?token=a", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://example.org", false},
        {"--help", false},
        {"https://", false},
        {"example.org", false},
        {"", false},
    };
    for (const auto& [text, accepted] : cases) EXPECT_EQ(web_address(text).has_value(), accepted) << text;
}

// Text and URLs pass the same check; open_web_link lets only web addresses
// through to the opener.
TEST(WebLinks, UrlsPassTheSameCheckAndOnlyWebAddressesOpen) {
    const struct {
        const char* text;
        bool web;
    } cases[] = {
        {"https://stats.example/connect?token=a", true},
        {"http://192.0.2.7:8080/page", true},
        {"HTTPS://Stats.Example/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://files.example/x", false},
        {"https://", false},
        {"stats.example/page", false},
        {"mailto:someone@example.com", false},
        {"", false},
    };
    test::RecordedWebLinks links;
    std::vector<QString> expected;
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.text), QUrl::StrictMode);
        EXPECT_EQ(is_web_address(url), c.web) << c.text;
        EXPECT_EQ(web_address(c.text).has_value(), c.web) << c.text;
        EXPECT_EQ(open_web_link(url), c.web) << c.text;
        if (c.web) expected.push_back(QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)));
    }
    EXPECT_EQ(links.urls, expected);
    // Text that would read as an option to the opener is never an address.
    EXPECT_FALSE(web_address("-https://stats.example/"));
    // A page no opener took is told as not opened.
    links.result = false;
    EXPECT_FALSE(open_web_link(QUrl(QStringLiteral("https://stats.example/"))));
}

TEST(WebLinks, ConnectLinkEncodesTheTokenAndThePage) {
    test::TempBaseDir base;
    const struct {
        const char* settings;
        const char* token;
        const char* page;
        const char* link;
    } cases[] = {
        // The menu's and the dashboard's pages: their fixed suffixes.
        {"{}", "tok", "rankings", "https://stats.vyx-dps.example/connect?token=tok&redirect=/rankings"},
        {"{}", "tok", "compositions", "https://stats.vyx-dps.example/connect?token=tok&redirect=/compositions"},
        {"{}", "a/b+c=d e", "compositions",
         "https://stats.vyx-dps.example/connect?token=a%2Fb%2Bc%3Dd%20e&redirect=/compositions"},
        {"{}", "", "compositions", "https://stats.vyx-dps.example/connect?token=&redirect=/compositions"},
        {R"({"stats_site_url": "https://x//"})", "雲", "a b", "https://x/connect?token=%E9%9B%B2&redirect=/a%20b"},
        {R"({"stats_site_url": "file:///tmp"})", "t", "rankings",
         "https://stats.vyx-dps.example/connect?token=t&redirect=/rankings"},
    };
    for (const auto& c : cases) {
        base.write("settings.json", c.settings);
        EXPECT_EQ(connect_link(c.token, c.page), c.link) << c.settings << " " << c.page;
    }
}

}  // namespace
}  // namespace vyx
