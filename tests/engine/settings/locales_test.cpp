/*
 * Checks the built-in text tables of the three locales against each other and against a list of
 * exact texts. The helpers look up a text by locale and key and split it into its brace groups, so
 * that tests can compare placeholders without comparing wording. The Traditional table is the
 * reference: its keys drive the comparisons of fields and of the Simplified conversion.
 */
#include "engine/settings/locales.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/settings/locale_util.h"

namespace vyx {
namespace {

// Throws on an unknown code, so a mistyped code in a test ends that test instead of dereferencing
// a null pointer.
const LocaleTexts& texts(std::string_view code) {
    const LocaleTexts* found = LOCALES().find(code);
    if (found == nullptr) throw std::runtime_error("no locale " + std::string(code));
    return *found;
}

// A missing key becomes a marker text rather than an empty one, because an empty text is a legal
// entry, as gacha_times_unit in English shows.
std::string text(std::string_view code, std::string_view key) {
    const std::string* found = texts(code).find(key);
    return found != nullptr ? *found : "<missing " + std::string(key) + ">";
}

// Brace groups of a text: named fields such as {count} and link markers
// {link:https://...}. Unbalanced braces are reported as "<stray>".
struct Markup {
    // A multiset ignores the order of fields, which differs with the word order of a language, but
    // still notices one that is used twice.
    std::multiset<std::string> fields;
    std::vector<std::string> links;
    bool stray = false;
};

// Scans from one brace to the next. In "Reading {count} / {total}" the first group opens at 8 and
// closes at 14, giving "count", and the scan goes on at 15. It stops at the first stray brace, so
// later groups are then not collected.
Markup markup(const std::string& value) {
    Markup found;
    size_t at = 0;
    while (at < value.size()) {
        const size_t open = value.find_first_of("{}", at);
        if (open == std::string::npos) break;
        const size_t close = value.find('}', open + 1);
        // Three faults count as stray: a closing brace first, no closing brace at all, or a second
        // opening brace before the close, as in "{a{b}". Without a further opening brace find
        // gives npos, which is never below close.
        if (value[open] == '}' || close == std::string::npos || value.find('{', open + 1) < close) {
            found.stray = true;
            break;
        }
        const std::string inside = value.substr(open + 1, close - open - 1);
        if (inside.rfind("link:", 0) == 0) {
            found.links.push_back(inside.substr(5));
        } else {
            found.fields.insert(inside);
        }
        at = close + 1;
    }
    return found;
}

bool is_link(const std::string& address) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix = scheme;
        if (address.rfind(prefix, 0) == 0 && address.size() > prefix.size()) return true;
    }
    return false;
}

std::multiset<std::string> fields(const std::string& value) { return markup(value).fields; }

TEST(Locales, ThreeLocalesWithTheSameKeysInTheSameOrder) {
    EXPECT_EQ(LOCALES().codes(), (std::vector<std::string>{"zh_TW", "zh_CN", "en"}));
    EXPECT_EQ(LOCALES().find("fr"), nullptr);
    const auto& reference = texts("zh_TW").entries();
    EXPECT_EQ(reference.size(), 238u);
    for (const char* code : {"zh_CN", "en"}) {
        const auto& entries = texts(code).entries();
        // Stops here on a different size, since the loop below indexes both tables with the same
        // position.
        ASSERT_EQ(entries.size(), reference.size()) << code;
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].first, reference[i].first) << code;
    }
}

TEST(Locales, EveryKeyHasTheSameNamedFieldsInEveryLocale) {
    // Walking the Traditional keys is enough because the test above holds the other tables to the
    // same keys. On its own this loop would pass over a missing key whose text has no fields,
    // since the marker text has none either.
    for (const auto& [key, value] : texts("zh_TW").entries()) {
        const auto expected = fields(value);
        EXPECT_EQ(fields(text("en", key)), expected) << key;
        EXPECT_EQ(fields(text("zh_CN", key)), expected) << key;
    }
    // One known result, so the comparison cannot pass merely because no fields are ever found.
    EXPECT_EQ(fields(text("en", "rm_status")), (std::multiset<std::string>{"selected", "total"}));
}

// Braces only stand in named fields and the consent texts' link markers.
TEST(Locales, NoBraceOutsideFieldsAndLinkMarkers) {
    // The complete set of field names in use; a text with a new placeholder needs its name added
    // here.
    const std::set<std::string> known = {"count", "path", "error", "total", "selected", "excluded", "added", "dup", "action"};
    for (const std::string& code : LOCALES().codes()) {
        for (const auto& [key, value] : texts(code).entries()) {
            const Markup found = markup(value);
            EXPECT_FALSE(found.stray) << code << " " << key;
            for (const auto& field : found.fields) EXPECT_TRUE(known.count(field)) << code << " " << key << " {" << field << "}";
            for (const auto& link : found.links) EXPECT_TRUE(is_link(link)) << code << " " << key << " " << link;
        }
    }
}

TEST(Locales, ExactTexts) {
    const struct {
        const char* code;
        const char* key;
        std::string expected;
    } cases[] = {
        {"zh_TW", "tray_quit", "退出"},
        {"en", "tray_quit", "Quit"},
        {"zh_TW", "app_title", "Vyx DPS Dizer"},
        {"en", "app_title", "Vyx DPS Dizer"},
        {"en", "hotkey_hint", "Click \"Record\" then press a key combo"},
        {"zh_TW", "hotkey_hint", "點擊「錄製」後按下組合鍵"},
        {"zh_TW", "hotkey_taken", "此組合鍵已用於「{action}」，請換一組"},
        {"zh_CN", "hotkey_taken", "此组合键已用于「{action}」，请换一组"},
        {"en", "hotkey_taken", "Already used by \"{action}\": press another combo"},
        {"zh_TW", "sb_more", "  …還有 {count} 筆（用搜尋縮小範圍）"},
        {"en", "sb_more", "  …{count} more (refine search)"},
        {"zh_CN", "sb_more", "  …还有 {count} 笔（用搜索缩小范围）"},
        {"zh_TW", "tray_diag_exported", "診斷報告已匯出:\n{path}"},
        {"en", "tray_dump_exported", "Packet dump exported:\n{path}"},
        {"zh_CN", "tray_diag_exported", "诊断报告已导出:\n{path}"},
        {"en", "gacha_times_unit", ""},
        {"zh_TW", "gacha_times_unit", "次"},
        {"zh_TW", "lang_toggle", "切換為简体中文"},
        {"en", "lang_toggle", "切換為繁體中文"},
        {"zh_CN", "lang_toggle", "Switch to English"},
        {"zh_CN", "tray_report_manage", "战报管理"},
        {"zh_CN", "tray_hotkey", "热键设置"},
        {"en", "report_live", "● Live"},
        {"zh_TW", "rm_upload_hint", "上傳條件：有效戰鬥時長 ≤ 540 秒，總傷害 ≥ 50,000"},
        {"en", "iface_detect_fail", "Auto-detection failed — please select manually"},
        {"en", "detail_empty", "← Select character to view skills"},
        {"en", "tray_classic_normal", "Normal"},
        {"en", "rm_reading", "Reading {count} / {total}"},
        {"zh_CN", "rm_reading", "读取中 {count} / {total}"},
        {"en", "rm_err_local", "The report could not be prepared for upload here; nothing was sent"},
        {"zh_TW", "rm_err_local", "戰報無法在本機備妥上傳，未送出任何資料"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.code, c.key), c.expected) << c.code << " " << c.key;
}

// Apart from lang_toggle, Simplified Chinese is the Traditional table through
// the converter.
TEST(Locales, SimplifiedIsTheTraditionalTableConverted) {
    for (const auto& [key, value] : texts("zh_TW").entries()) {
        // Its text names the language to switch to, so it differs between the two tables in more
        // than script.
        if (key == "lang_toggle") continue;
        EXPECT_EQ(text("zh_CN", key), t2s(value)) << key;
    }
}

TEST(Locales, LongTextsAreWrittenForEveryLocale) {
    for (const std::string& code : LOCALES().codes()) {
        const std::string help = text(code, "help_body");
        // rfind with position 0 looks at the start only: a result of 0 means the text begins with
        // the title.
        EXPECT_EQ(help.rfind("Vyx DPS Dizer", 0), 0u) << code;
        EXPECT_NE(help.find("■"), std::string::npos) << code;
        EXPECT_NE(help.find("F6"), std::string::npos) << code;
        for (const char* key : {"consent_body", "gacha_consent_body"}) {
            const std::string body = text(code, key);
            EXPECT_FALSE(markup(body).links.empty()) << code << " " << key;
            EXPECT_NE(body.find("1.0"), std::string::npos) << code << " " << key;
        }
        // Each statement opens with its dialog's title.
        EXPECT_EQ(text(code, "consent_body").rfind(text(code, "consent_title") + "\n", 0), 0u) << code;
        EXPECT_EQ(text(code, "gacha_consent_body").rfind(text(code, "gacha_consent_title") + "\n", 0), 0u) << code;
    }
}

}  // namespace
}  // namespace vyx
