#pragma once
// The start-up announcement's data: the announcement file fetched from the
// update service, the greeting and changelog chosen by locale, and the
// changelog's rich text. No widget here; the dialog shows what these give.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json.h"
#include "engine/online/http_client.h"

namespace vyx {

// Shown in every locale, untranslated, when the file offers no changelog.
inline constexpr std::string_view _FALLBACK_CHANGELOG[] = {"DPS 浮窗卡片", "三語系 i18n（繁中 / 简中 / EN）", "自訂快捷鍵"};

// Resolving, connecting and reading together.
inline constexpr long ANNOUNCEMENT_TIMEOUT_MS = 5000;

// One GET of the announcement_url setting with the user agent
// "Vyx-DPS-Dizer/" + app_version (the theme's APP_VERSION), bounded by limits (5 s in all and
// http::MAX_REPLY_BYTES by default). The parsed file, or an empty object on
// any failure (an unusable setting, no network, a time-out, a reply past the
// size cap, an error status, a body that is not UTF-8 JSON or starts with a
// byte-order mark), after the console line
// "[Announcement] latest.json fetch failed: " and the reason. A top level
// that is not an object reads as empty, without a line.
json::Object _fetch_latest(std::string_view app_version,
                           const http::Limits& limits = {ANNOUNCEMENT_TIMEOUT_MS, 0, ANNOUNCEMENT_TIMEOUT_MS});

// The greeting for a stored locale: "en" takes greeting_en, then greeting;
// every other locale greeting. nullopt when none is present (the caller
// shows startup_greeting). Values that are not texts, or empty, are absent.
std::optional<std::string> choose_greeting(const json::Object& latest, std::string_view locale);

// The changelog lines for a stored locale: "en" changelog_en then
// changelog, "zh_CN" changelog_cn then changelog, others changelog. A line
// that is not a text (or is empty) is nullopt. nullopt when no non-empty
// list is present.
using ChangelogLines = std::vector<std::optional<std::string>>;
std::optional<ChangelogLines> choose_changelog(const json::Object& latest, std::string_view locale);

// The changelog area's HTML: without lines the built-in list as a bulleted
// list; else one piece per line: "<br/>" for an absent line, an anchor for
// a line starting with "http://" or "https://" (escaped into its href and
// text), the line HTML-escaped otherwise, each followed by "<br/>".
std::string changelog_html(const std::optional<ChangelogLines>& lines);

// &, <, >, " and ' as character references.
std::string html_escape(std::string_view text);

}  // namespace vyx
