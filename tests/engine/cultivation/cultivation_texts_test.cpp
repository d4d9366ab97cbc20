/*
 * Checks the text helpers for cultivation: material, character and gift names, gift sources, gold
 * amounts, gift figures and label keys. The locale-dependent tests build small records by hand,
 * switch the global locale for each table row and compare the helper's answer, so each row also
 * runs after the previous row's locale. The fallback order differs between materials, characters,
 * gifts and sources, which is why each has its own table. Tests that do not touch the locale use
 * plain TEST without the fixture.
 */
#include "engine/cultivation/cultivation_texts.h"

#include "engine/settings/i18n.h"
#include "engine/settings/locale_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vyx::cultivation {
namespace {

// Switches the locale for one test (the settings file lands in a temporary
// base directory) and restores it.
class CultivationTextsTest : public ::testing::Test {
protected:
    CultivationTextsTest() : before_(get_locale()) {}
    // Runs before the members are destroyed, so base_ still exists while set_locale writes the old
    // locale back.
    ~CultivationTextsTest() override { set_locale(before_); }
    test::TempBaseDir base_;
    std::string before_;
};

TEST_F(CultivationTextsTest, MaterialNamesFollowTheLocaleAndFallBackToTheId) {
    const MaterialTable materials{
        {"only_zh", {"龍鱗", "", ""}},
        {"only_cn", {"", "龙鳞", ""}},
        {"all", {"龍鱗", "龙鳞片", "Dragon Scale"}},
    };
    struct Case {
        const char* locale;
        const char* id;
        std::string expected;
    };
    // English goes straight to the id when its own name is empty, without borrowing a Chinese one.
    // zh_CN converts the Traditional name with t2s, while zh_TW shows the Simplified name
    // unconverted. The zh_CN name of "all" has one character more than its Traditional name, so a
    // converted name could not pass for the stored one.
    const Case cases[] = {
        {"en", "only_zh", "only_zh"},
        {"en", "all", "Dragon Scale"},
        {"en", "missing", "missing"},
        {"zh_CN", "only_zh", t2s("龍鱗")},
        {"zh_CN", "all", "龙鳞片"},
        {"zh_CN", "missing", "missing"},
        {"zh_TW", "only_cn", "龙鳞"},
        {"zh_TW", "all", "龍鱗"},
        {"zh_TW", "missing", "missing"},
    };
    for (const Case& c : cases) {
        set_locale(c.locale);
        EXPECT_EQ(_mat_name(materials, c.id), c.expected) << c.locale << " " << c.id;
    }
}

TEST_F(CultivationTextsTest, CharacterNamesFollowTheLocale) {
    CultivationCharacter both;
    both.name_zh = "雲霄";
    both.name_en = "Yunxiao";
    CultivationCharacter only_zh;
    only_zh.name_zh = "雲霄";
    CultivationCharacter only_en;
    only_en.name_en = "Yunxiao";
    const CultivationCharacter none;
    struct Case {
        const char* locale;
        const CultivationCharacter* record;
        std::string expected;
    };
    // Characters fall back across languages in both directions, and a record without names gives
    // an empty string. English shows the Chinese name as stored; zh_CN converts it.
    const Case cases[] = {
        {"en", &both, "Yunxiao"},      {"en", &only_zh, "雲霄"},         {"en", &none, ""},
        {"zh_CN", &both, t2s("雲霄")}, {"zh_CN", &only_en, "Yunxiao"}, {"zh_CN", &none, ""},
        {"zh_TW", &both, "雲霄"},      {"zh_TW", &only_en, "Yunxiao"}, {"zh_TW", &none, ""},
    };
    for (const Case& c : cases) {
        set_locale(c.locale);
        EXPECT_EQ(_char_display_name(*c.record), c.expected) << c.locale;
    }
}

TEST(CultivationGold, ShortTextsWithInclusiveThresholdsAndHalvesToEven) {
    // Halves go to the even neighbour: 1.5 and 2.5 both give 2K, 3.5 gives 4K, and 1.25 million
    // gives 1.2M. The unit is chosen from the raw value before rounding, so 999'999 stays in
    // thousands and reads 1000K. Negative amounts lie below both thresholds and stay plain.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},       {1000, "1K"},          {1499, "1K"},
        {1500, "2K"},      {2500, "2K"},       {3500, "4K"},          {999'999, "1000K"},
        {1'000'000, "1.0M"}, {1'250'000, "1.2M"}, {12'345'678, "12.3M"}, {-5000, "-5000"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(_fmt_gold(value), expected) << value;
}

TEST_F(CultivationTextsTest, GiftNamesAndSourcesFollowTheirOwnChains) {
    BondGift zh_and_cn;
    zh_and_cn.item_id = "G1";
    zh_and_cn.name_zh = "花茶";
    zh_and_cn.name_cn = "花茶简";
    BondGift only_zh;
    only_zh.item_id = "G2";
    only_zh.name_zh = "糕點";
    BondGift only_en;
    only_en.item_id = "G3";
    only_en.name_en = "Cake";
    BondGift nameless;
    nameless.item_id = "G4";
    struct Case {
        const char* locale;
        const BondGift* gift;
        std::string expected;
    };
    // Unlike materials, English accepts name_cn before the id, yet skips a gift that has just
    // name_zh. Both Chinese locales try name_en before they settle for the id.
    const Case names[] = {
        {"en", &zh_and_cn, "花茶简"},   {"en", &only_zh, "G2"},        {"en", &nameless, "G4"},
        {"zh_CN", &only_zh, t2s("糕點")}, {"zh_CN", &only_en, "Cake"},   {"zh_CN", &zh_and_cn, "花茶简"},
        {"zh_TW", &zh_and_cn, "花茶"},    {"zh_TW", &only_en, "Cake"},   {"zh_TW", &nameless, "G4"},
    };
    for (const Case& c : names) {
        set_locale(c.locale);
        EXPECT_EQ(gift_display_name(*c.gift), c.expected) << c.locale << " " << c.gift->item_id;
    }

    // Sources fall back to the Traditional text in English and in zh_CN, where it stays
    // unconverted, unlike gift names. An unknown id gives an empty string instead of the id.
    const GiftSourceTable sources{{"all", {"茶館", "茶馆", "Teahouse"}}, {"zh", {"夜市攤販", "", ""}}};
    const std::tuple<const char*, const char*, const char*> where[] = {
        {"en", "all", "Teahouse"}, {"en", "zh", "夜市攤販"},      {"en", "none", ""},
        {"zh_CN", "all", "茶馆"},  {"zh_CN", "zh", "夜市攤販"},   {"zh_TW", "all", "茶館"},
        {"zh_TW", "none", ""},
    };
    for (const auto& [locale, id, expected] : where) {
        set_locale(locale);
        EXPECT_EQ(gift_source_text(sources, id), expected) << locale << " " << id;
    }
}

TEST(CultivationGiftFigures, BondPriceAndEfficiencyTexts) {
    struct Case {
        // Bond and price stay JSON values so that integers and floats remain distinct: 120 prints
        // as +120, 120.0 as +120.0.
        json::Value bond;
        json::Value price;
        const char* currency;
        double efficiency;
        const char* bond_text;
        const char* price_text;
        const char* efficiency_text;
    };
    // The space after the price stays even when the currency is empty. The double nearest to
    // 0.00015 lies just below it, so four decimals give 0.0001, not the 0.0002 an exact tie would
    // round to.
    const Case cases[] = {
        {120, 12000, "甲殼幣", 0.01234, "+120", "12,000 甲殼幣", "0.0123"},
        {1.5, 1234.5, "", 0.0, "+1.5", "1,234.5 ", "0.0000"},
        {120.0, 1234567, "", 0.00004, "+120.0", "1,234,567 ", "0.0000"},
        {7, 999, "G", 0.00015, "+7", "999 G", "0.0001"},
    };
    for (const Case& c : cases) {
        BondGift gift;
        gift.bond = c.bond;
        gift.price = c.price;
        gift.currency = c.currency;
        gift.efficiency = c.efficiency;
        EXPECT_EQ(bond_text(gift), c.bond_text);
        EXPECT_EQ(price_text(gift), c.price_text);
        EXPECT_EQ(efficiency_text(gift), c.efficiency_text);
    }
}

TEST(CultivationLabels, KeysOfTagsAndSkillTypes) {
    EXPECT_EQ(tag_label_key("balanced"), "cult_bond_tag_balanced");
    EXPECT_EQ(tag_label_key("luxury"), "");
    EXPECT_EQ(skill_label_key("skill"), "cult_skill_e");
    EXPECT_EQ(skill_label_key("passive_2"), "cult_skill_passive2");
    EXPECT_EQ(skill_label_key("custom"), "");
    // An unknown type's empty key passes through t as empty text, so the two calls chain without a
    // check.
    EXPECT_EQ(t(skill_label_key("custom")), "");
}

}  // namespace
}  // namespace vyx::cultivation
