#include "engine/online/announcement.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/http_test_server.h"
#include "support/stand_in_resolver.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::HttpReply;
using test::LocalHttpServer;

json::Object object_of(const std::string& text) {
    json::ParseResult parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error;
    return parsed && parsed.value->as_object() != nullptr ? *parsed.value->as_object() : json::Object{};
}

class AnnouncementFetch : public ::testing::Test {
protected:
    AnnouncementFetch() {
        base_.write("settings.json", "{\"announcement_url\": \"" + server_.origin() + "/dps/latest.json\"}");
    }
    void serve(int status, std::string body, std::string type = "application/json") {
        HttpReply reply;
        reply.status = status;
        reply.body = std::move(body);
        reply.content_type = std::move(type);
        server_.set_reply(reply);
    }

    test::TempBaseDir base_;
    LocalHttpServer server_;
    test::ConsoleCapture console_;
};

TEST_F(AnnouncementFetch, OneGetWithTheUserAgent) {
    serve(200, R"({"version": "9.9", "announcement": {"greeting": "嗨"}})");
    const json::Object latest = _fetch_latest("5.10");
    EXPECT_EQ(json::dump(latest), R"({"version": "9.9", "announcement": {"greeting": "嗨"}})");
    ASSERT_EQ(server_.request_count(), 1u);
    const test::HttpExchange request = server_.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/dps/latest.json");
    EXPECT_EQ(request.header("User-Agent"), "Vyx-DPS-Dizer/5.10");
    EXPECT_EQ(request.header("x-api-key"), std::nullopt);
    EXPECT_TRUE(console_.lines().empty());
}

// Every failure is an empty map and one console line.
TEST_F(AnnouncementFetch, FailuresFallBackToAnEmptyMap) {
    const struct {
        const char* name;
        int status;
        std::string body;
    } cases[] = {
        {"error status with a JSON page", 404, R"({"announcement": {"greeting": "x"}})"},
        {"server error", 500, "oops"},
        {"not JSON", 200, "<html></html>"},
        {"byte-order mark", 200, "\xEF\xBB\xBF{}"},
        {"not UTF-8", 200, "{\"announcement\": {\"greeting\": \"\xff\"}}"},
        {"two values", 200, "{} {}"},
    };
    for (const auto& c : cases) {
        serve(c.status, c.body);
        const size_t before = console_.lines().size();
        EXPECT_TRUE(_fetch_latest("5.10").empty()) << c.name;
        const std::vector<std::string> lines = console_.lines();
        ASSERT_EQ(lines.size(), before + 1) << c.name;
        EXPECT_EQ(lines.back().rfind("[Announcement] latest.json fetch failed: ", 0), 0u) << lines.back();
        EXPECT_EQ(lines.back().find(server_.origin()), std::string::npos) << lines.back();
    }
    // Not an object: empty, quietly.
    serve(200, "[1, 2]");
    const size_t before = console_.lines().size();
    EXPECT_TRUE(_fetch_latest("5.10").empty());
    EXPECT_EQ(console_.lines().size(), before);
}

TEST_F(AnnouncementFetch, SilentServerIsCutAtTheTotalLimit) {
    HttpReply silent;
    silent.mode = HttpReply::Mode::silent;
    server_.set_reply(silent);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(_fetch_latest("5.10", {300, 0, 300}).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_FALSE(console_.lines().empty());
    EXPECT_EQ(console_.lines().back(), "[Announcement] latest.json fetch failed: Timeout was reached");
}

// A name the resolver never answers (a network with a route but no answer
// to look-ups): the fetch ends at its limit all the same. It used to wait
// for the resolver to give up first, past every limit.
TEST_F(AnnouncementFetch, UnansweredNameIsCutAtTheTotalLimit) {
    base_.write("settings.json", std::string("{\"announcement_url\": \"https://") + test::UNANSWERED_HOST +
                                     "/dps/latest.json\"}");
    const int lookups = test::unanswered_lookups();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(_fetch_latest("5.10", {300, 0, 300}).empty());
    const auto took = std::chrono::steady_clock::now() - started;
    test::release_unanswered_lookups();
    EXPECT_GT(test::unanswered_lookups(), lookups) << "the look-up went to the stand-in";
    EXPECT_LT(took, std::chrono::milliseconds(300 + 1500));
    ASSERT_FALSE(console_.lines().empty());
    EXPECT_EQ(console_.lines().back().rfind("[Announcement] latest.json fetch failed: ", 0), 0u);
    EXPECT_EQ(console_.lines().back().find(test::UNANSWERED_HOST), std::string::npos) << console_.lines().back();
}

// A flood is cut at the body cap, a drip at the 5 s bound of the start-up
// fetch; either way the window gets an empty map (its built-in changelog).
TEST_F(AnnouncementFetch, HugeAndDrippingRepliesAreCut) {
    HttpReply flood;
    flood.mode = HttpReply::Mode::stream;
    flood.framing = HttpReply::Framing::close;
    server_.set_reply(flood);
    EXPECT_TRUE(_fetch_latest("5.10", {2000, 0, 3000, 65536}).empty());
    ASSERT_FALSE(console_.lines().empty());
    EXPECT_EQ(console_.lines().back(), "[Announcement] latest.json fetch failed: the reply is larger than 65536 bytes");
    // The real cap and bounds.
    flood.framing = HttpReply::Framing::length;
    flood.declared_length = 4294967296ull;
    server_.set_reply(flood);
    EXPECT_TRUE(_fetch_latest("5.10").empty());
    EXPECT_EQ(console_.lines().back(),
              "[Announcement] latest.json fetch failed: the reply is larger than 1048576 bytes");
    HttpReply drip = flood;
    drip.framing = HttpReply::Framing::chunked;
    drip.piece = " ";
    drip.interval_ms = 20;
    server_.set_reply(drip);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(_fetch_latest("5.10").empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(ANNOUNCEMENT_TIMEOUT_MS + 2000));
    EXPECT_EQ(console_.lines().back(), "[Announcement] latest.json fetch failed: Timeout was reached");
}

TEST_F(AnnouncementFetch, UnusableSettingIsAFailedFetchWithoutARequest) {
    base_.write("settings.json", R"({"announcement_url": "http://update.example.com/latest.json"})");
    EXPECT_TRUE(_fetch_latest("5.10").empty());
    EXPECT_EQ(server_.request_count(), 0u);
    ASSERT_EQ(console_.lines().size(), 1u);
    EXPECT_EQ(console_.lines()[0],
              "[Announcement] latest.json fetch failed: setting announcement_url uses http for a host other than "
              "this machine");
}

TEST(AnnouncementChoice, GreetingByLocale) {
    const struct {
        const char* file;
        const char* locale;
        std::optional<std::string> greeting;
    } cases[] = {
        {R"({})", "zh_TW", std::nullopt},
        {R"({"announcement": "x"})", "en", std::nullopt},
        {R"({"announcement": {"greeting": "嗨", "greeting_en": "Hi"}})", "zh_TW", "嗨"},
        {R"({"announcement": {"greeting": "嗨", "greeting_en": "Hi"}})", "zh_CN", "嗨"},
        {R"({"announcement": {"greeting": "嗨", "greeting_en": "Hi"}})", "en", "Hi"},
        {R"({"announcement": {"greeting": "嗨", "greeting_en": ""}})", "en", "嗨"},
        {R"({"announcement": {"greeting": "嗨", "greeting_en": null}})", "en", "嗨"},
        {R"({"announcement": {"greeting_en": "Hi"}})", "zh_TW", std::nullopt},
        {R"({"announcement": {"greeting": 5}})", "zh_TW", std::nullopt},
        {R"({"announcement": {"greeting": "嗨"}})", "fr", "嗨"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_greeting(object_of(c.file), c.locale), c.greeting) << c.file << " " << c.locale;
    }
}

TEST(AnnouncementChoice, ChangelogByLocale) {
    const std::string all = R"({"announcement": {"changelog": ["tw"], "changelog_en": ["en"], "changelog_cn": ["cn"]}})";
    const std::string base_only = R"({"announcement": {"changelog": ["tw"]}})";
    const struct {
        std::string file;
        const char* locale;
        std::optional<std::string> first;  // nullopt: no list
    } cases[] = {
        {all, "zh_TW", "tw"},       {all, "zh_CN", "cn"},       {all, "en", "en"},    {all, "xx", "tw"},
        {base_only, "zh_CN", "tw"}, {base_only, "en", "tw"},
        {R"({"announcement": {"changelog": [], "changelog_en": []}})", "en", std::nullopt},
        {R"({"announcement": {"changelog": "tw"}})", "zh_TW", std::nullopt},
        {R"({"announcement": {"changelog_cn": ["cn"]}})", "zh_TW", std::nullopt},
        {R"({"announcement": {"changelog_en": null, "changelog": ["tw"]}})", "en", "tw"},
    };
    for (const auto& c : cases) {
        const auto lines = choose_changelog(object_of(c.file), c.locale);
        EXPECT_EQ(lines.has_value(), c.first.has_value()) << c.file << " " << c.locale;
        if (lines && c.first) {
            EXPECT_EQ(lines->front(), c.first) << c.file << " " << c.locale;
        }
    }
    const auto mixed = choose_changelog(object_of(R"({"announcement": {"changelog": ["a", "", null, 3, "b"]}})"), "zh_TW");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, (ChangelogLines{"a", std::nullopt, std::nullopt, std::nullopt, "b"}));
}

TEST(AnnouncementChoice, ChangelogRichText) {
    EXPECT_EQ(changelog_html(std::nullopt),
              "<ul style=\"margin: 4px 0;\"><li>DPS 浮窗卡片</li><li>三語系 i18n（繁中 / 简中 / EN）</li>"
              "<li>自訂快捷鍵</li></ul>");
    const struct {
        std::optional<std::string> line;
        const char* html;
    } cases[] = {
        {std::nullopt, "<br/>"},
        {"修正 <b>粗體</b> & \"引號\" 'x'", "修正 &lt;b&gt;粗體&lt;/b&gt; &amp; &quot;引號&quot; &#x27;x&#x27;<br/>"},
        {"https://example.com/a?b=1&c=2", "<a href=\"https://example.com/a?b=1&amp;c=2\">https://example.com/a?b=1&amp;c=2</a><br/>"},
        {"http://x.example/\"><script>", "<a href=\"http://x.example/&quot;&gt;&lt;script&gt;\">http://x.example/&quot;&gt;&lt;script&gt;</a><br/>"},
        {" https://example.com", " https://example.com<br/>"},
        {"HTTPS://example.com", "HTTPS://example.com<br/>"},
        {"javascript:alert(1)", "javascript:alert(1)<br/>"},
    };
    for (const auto& c : cases) EXPECT_EQ(changelog_html(ChangelogLines{c.line}), c.html) << c.html;
    EXPECT_EQ(changelog_html(ChangelogLines{"a", std::nullopt, "b"}), "a<br/><br/>b<br/>");
}

}  // namespace
}  // namespace vyx
