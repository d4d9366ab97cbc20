/*
 * Checks the interface texts of the three locales as data, without showing any of them. The
 * Traditional Chinese table is the reference: the others must have its keys in its order and the
 * same named fields, and the Simplified one must equal it after conversion by t2s(). Small lookup
 * helpers fetch a table or a text and report a missing one in a readable way. A sample of exact
 * texts pins wording that the structural checks cannot judge.
 */
#include "engine/bridge/locales.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "engine/bridge/locale_util.h"

namespace vyx {
namespace {

// An unknown code throws, which fails the test with the code in the message; a null pointer would
// crash the whole run.
const LocaleTexts& texts(std::string_view code) {
    const LocaleTexts* found = LOCALES().find(code);
    if (found == nullptr) throw std::runtime_error("no locale " + std::string(code));
    return *found;
}

// A missing key comes back as a marker text, so a comparison fails and prints which key is absent.
std::string text(std::string_view code, std::string_view key) {
    const std::string* found = texts(code).find(key);
    return found != nullptr ? *found : "<missing " + std::string(key) + ">";
}

// The named fields of a text: {count}, {path}...
std::multiset<std::string> fields(const std::string& value) {
    // Only lower-case letters may stand between the braces, so a link marker such as
    // {link:https...} is not taken for a field.
    static const std::regex field(R"(\{([a-z]+)\})");
    std::multiset<std::string> found;
    // Group 1 is the name without its braces: "{count}" gives "count". The multiset ignores the
    // order, which may differ between languages, but keeps repeats, so a field used twice in one
    // text must be used twice in the other.
    for (std::sregex_iterator it(value.begin(), value.end(), field), end; it != end; ++it) found.insert((*it)[1]);
    return found;
}

TEST(Locales, ThreeLocalesWithTheSameKeysInTheSameOrder) {
    EXPECT_EQ(LOCALES().codes(), (std::vector<std::string>{"zh_TW", "zh_CN", "en"}));
    EXPECT_EQ(LOCALES().find("fr"), nullptr);
    const auto& reference = texts("zh_TW").entries();
    // This number has to change together with the tables whenever a key is added or removed.
    EXPECT_EQ(reference.size(), 229u);
    for (const char* code : {"zh_CN", "en"}) {
        const auto& entries = texts(code).entries();
        // The sizes have to match before the loop, or reference[i] could be read past its end.
        ASSERT_EQ(entries.size(), reference.size()) << code;
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].first, reference[i].first) << code;
    }
}

TEST(Locales, EveryKeyHasTheSameNamedFieldsInEveryLocale) {
    // A field name outside this set fails the test, which catches a misspelled one even if all
    // locales share the mistake. A new field has to be added here.
    const std::set<std::string> known = {"count", "path", "error", "total", "selected", "excluded", "added", "dup"};
    for (const auto& [key, value] : texts("zh_TW").entries()) {
        const auto expected = fields(value);
        for (const auto& field : expected) EXPECT_TRUE(known.count(field)) << key << " {" << field << "}";
        EXPECT_EQ(fields(text("en", key)), expected) << key;
        EXPECT_EQ(fields(text("zh_CN", key)), expected) << key;
    }
    // A known text with two fields shows that the search finds something. If fields() returned
    // nothing for every text, all the comparisons above would still pass.
    EXPECT_EQ(fields(text("en", "rm_status")), (std::multiset<std::string>{"selected", "total"}));
}

// Braces only stand in named fields and the consent texts' link markers.
TEST(Locales, NoBraceOutsideFieldsAndLinkMarkers) {
    static const std::regex markup(R"(\{[a-z]+\}|\{link:https?://[^}]+\})");
    for (const std::string& code : LOCALES().codes()) {
        for (const auto& [key, value] : texts(code).entries()) {
            // Both allowed forms are cut out first, so any brace that is left is a stray one.
            // "{Count}", for example, would stay and be reported because of its capital letter.
            const std::string rest = std::regex_replace(value, markup, "");
            EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << code << " " << key;
        }
    }
}

// The samples include texts that are easy to break by tidying: leading spaces, line breaks and a
// unit that is empty in English. Each lang_toggle text names the locale that comes next, going
// from zh_TW to zh_CN to en and back.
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
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.code, c.key), c.expected) << c.code << " " << c.key;
}

// Apart from lang_toggle, Simplified Chinese is the Traditional table through
// the converter.
TEST(Locales, SimplifiedIsTheTraditionalTableConverted) {
    for (const auto& [key, value] : texts("zh_TW").entries()) {
        // The toggle names the language it leads to, so the Simplified table needs its own text,
        // "Switch to English"; a converted one would offer the language already in use.
        if (key == "lang_toggle") continue;
        EXPECT_EQ(text("zh_CN", key), t2s(value)) << key;
    }
}

TEST(Locales, LongTextsAreWrittenForEveryLocale) {
    static const std::regex link(R"(\{link:https?://[^}]+\})");
    for (const std::string& code : LOCALES().codes()) {
        const std::string help = text(code, "help_body");
        // rfind() with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(help.rfind("Vyx DPS Dizer", 0), 0u) << code;
        EXPECT_NE(help.find("■"), std::string::npos) << code;
        EXPECT_NE(help.find("F6"), std::string::npos) << code;
        for (const char* key : {"consent_body", "gacha_consent_body"}) {
            const std::string body = text(code, key);
            EXPECT_TRUE(std::regex_search(body, link)) << code << " " << key;
            EXPECT_NE(body.find("1.0"), std::string::npos) << code << " " << key;
        }
        // Each statement opens with its dialog's title.
        EXPECT_EQ(text(code, "consent_body").rfind(text(code, "consent_title") + "\n", 0), 0u) << code;
        // The added line break makes the title fill the whole first line; a longer line that
        // merely begins with the title does not pass.
        EXPECT_EQ(text(code, "gacha_consent_body").rfind(text(code, "gacha_consent_title") + "\n", 0), 0u) << code;
    }
}

}  // namespace
}  // namespace vyx
