/*
 * Fetches a JSON file over HTTP and turns it into a greeting and changelog markup for the start-up
 * dialog. The fetch hands back a plain object, and the choosers look up the "announcement" object
 * inside it, trying the locale's own key before the common one. A failed fetch yields an empty
 * object, so both choosers then return nullopt and the HTML step falls back to the built-in list.
 * No state is kept between calls.
 */
#include "engine/online/announcement.h"

#include "engine/base/console.h"
#include "engine/online/service_settings.h"

namespace vyx {

namespace {

// The pointer leads into latest, so it is good only while latest lives. A missing key and a value
// that is not an object both give null.
const json::Object* announcement_of(const json::Object& latest) {
    const json::Value* announcement = latest.find("announcement");
    return announcement != nullptr ? announcement->as_object() : nullptr;
}

// An empty text counts as absent, so an empty greeting_en lets choose_greeting go on to greeting.
std::optional<std::string> present_text(const json::Object& announcement, std::string_view key) {
    const json::Value* value = announcement.find(key);
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    if (text == nullptr || text->empty()) return std::nullopt;
    return *text;
}

// Unusable entries keep their place as nullopt, so blank lines survive: [1, "", "a"] gives
// nullopt, nullopt, "a". Only an empty or missing list counts as absent; a list holding just [""]
// is present and stops the fallback to the common changelog.
std::optional<ChangelogLines> present_lines(const json::Object& announcement, std::string_view key) {
    const json::Value* value = announcement.find(key);
    const json::Array* list = value != nullptr ? value->as_array() : nullptr;
    if (list == nullptr || list->empty()) return std::nullopt;
    ChangelogLines lines;
    lines.reserve(list->size());
    for (const json::Value& line : *list) {
        const std::string* text = line.as_string();
        if (text == nullptr || text->empty()) {
            lines.emplace_back(std::nullopt);
        } else {
            lines.emplace_back(*text);
        }
    }
    return lines;
}

json::Object failed(const std::string& reason) {
    console_line("[Announcement] latest.json fetch failed: " + reason);
    return {};
}

}  // namespace

json::Object _fetch_latest(std::string_view app_version, const http::Limits& limits) {
    const ServiceSetting url = announcement_url_setting();
    if (!url.ok()) return failed(url.error);
    http::Request request;
    request.url = url.value;
    request.headers = {"User-Agent: Vyx-DPS-Dizer/" + std::string(app_version)};
    request.limits = limits;
    const http::Response response = http::perform(request);
    // The transport failure is tested first because status is filled in only when there was none.
    // Redirects are not followed, so a 301 ends here as "HTTP 301".
    if (response.failure != http::Failure::none) return failed(response.error);
    if (response.status < 200 || response.status > 299) return failed("HTTP " + std::to_string(response.status));
    json::ParseResult parsed = json::parse(response.body);
    if (!parsed) return failed(parsed.error);
    json::Object* object = parsed.value->as_object();
    return object != nullptr ? std::move(*object) : json::Object{};
}

std::optional<std::string> choose_greeting(const json::Object& latest, std::string_view locale) {
    const json::Object* announcement = announcement_of(latest);
    if (announcement == nullptr) return std::nullopt;
    if (locale == "en") {
        if (auto greeting = present_text(*announcement, "greeting_en")) return greeting;
    }
    return present_text(*announcement, "greeting");
}

std::optional<ChangelogLines> choose_changelog(const json::Object& latest, std::string_view locale) {
    const json::Object* announcement = announcement_of(latest);
    if (announcement == nullptr) return std::nullopt;
    if (locale == "en") {
        if (auto lines = present_lines(*announcement, "changelog_en")) return lines;
    } else if (locale == "zh_CN") {
        if (auto lines = present_lines(*announcement, "changelog_cn")) return lines;
    }
    return present_lines(*announcement, "changelog");
}

// One pass over the input, so the ampersands it writes are not escaped again: "a&b" becomes
// "a&amp;b". Quotes are covered because the result also goes inside an href attribute.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string changelog_html(const std::optional<ChangelogLines>& lines) {
    std::string html;
    if (!lines) {
        html = "<ul style=\"margin: 4px 0;\">";
        for (std::string_view text : _FALLBACK_CHANGELOG) html += "<li>" + std::string(text) + "</li>";
        html += "</ul>";
        return html;
    }
    for (const std::optional<std::string>& line : *lines) {
        if (!line) {
            // The prefix test is case-sensitive and looks only at the start, and the whole line
            // becomes the link, including words after the address.
            html += "<br/>";
        } else if (line->rfind("http://", 0) == 0 || line->rfind("https://", 0) == 0) {
            const std::string escaped = html_escape(*line);
            html += "<a href=\"" + escaped + "\">" + escaped + "</a><br/>";
        } else {
            html += html_escape(*line) + "<br/>";
        }
    }
    return html;
}

}  // namespace vyx
