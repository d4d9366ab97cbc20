/*
 * Loads two JSON files, one of characters and one of skills, into lookup tables and checks both
 * the tables and the fall-backs of the lookups. The fixture writes the given texts into a
 * temporary data folder and hands the loaded tables to functions that take them as an argument.
 * The last test instead uses the program-wide accessors, which take no tables, so it puts copies
 * of the shipped files into its temporary base folder before the first lookup. It also switches
 * the global locale and restores it at the end.
 */
#include "gui_qt/theme/display_tables.h"

#include "engine/base/file_io.h"
#include "engine/settings/i18n.h"
#include "engine/settings/locale_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Entry 1 is complete; the others each bend one rule: 2 has equal names, 3 an empty Chinese name,
// 4 no colour, 5 an avatar without a codename, 6 a colour that cannot be parsed.
constexpr std::string_view kCharacters = R"({
  "characters": {
    "1": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5B9BF0", "avatar": "yunxiao.png"},
    "2": {"name_zh": "Same", "name_en": "Same", "color": "#010203"},
    "3": {"name_zh": "", "name_en": "OnlyEnglish", "color": "#0a0b0c", "codename": "only", "avatar": "only.png"},
    "4": {"name_zh": "無色", "codename": "plain"},
    "5": {"name_zh": "無代號", "avatar": "anon.png"},
    "6": {"name_zh": "壞色", "color": "not a colour"}
  },
  "full_body": {"雲霄": "yunxiao_full.png"},
  "hero_bg": {"雲霄": "hero_bg/yunxiao.png"}
})";

class DisplayTablesTest : public ::testing::Test {
protected:
    // An empty argument leaves its file unwritten, so load("") tests a missing file rather than an
    // empty one.
    DisplayTables load(std::string_view characters, std::string_view skills = "") {
        if (!characters.empty()) base_.write("data/characters.json", std::string(characters));
        if (!skills.empty()) base_.write("data/ge_handles.json", std::string(skills));
        return load_display_tables(base_.path() / "data");
    }
    test::TempBaseDir base_;
};

TEST_F(DisplayTablesTest, WithoutCharacterFileOnlyMobHasAColour) {
    test::ConsoleCapture console;
    const DisplayTables tables = load("");
    // The short form "#f55" doubles each digit: ff, 55, 55 is 255, 85, 85. An unknown name gets
    // "#ccc", which is 204 three times.
    EXPECT_EQ(char_color_in(tables, "MOB"), QColor(255, 85, 85));
    EXPECT_EQ(char_color_in(tables, "雲霄"), QColor(204, 204, 204));
    EXPECT_EQ(tables.char_colors.size(), 1u);
    EXPECT_TRUE(tables.char_avatars.empty() && tables.char_name_avatars.empty() && tables.char_full_body.empty() &&
                tables.char_hero_bg.empty() && tables.ge_handles.empty());
    // Missing files are silent, while broken ones print a line, as a later test checks.
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(DisplayTablesTest, CharacterEntriesFileUnderTheirNames) {
    const DisplayTables tables = load(kCharacters);
    // Entry 1 files its colour under two names, entries 2 to 6 under one each: equal names share a
    // key and an empty or absent name adds none. With MOB that makes eight. A missing colour
    // becomes "#ccc", but a bad one is kept as written.
    const NameTable colours{{"MOB", "#f55"},        {"雲霄", "#5B9BF0"},  {"Yunxiao", "#5B9BF0"},
                            {"Same", "#010203"},    {"OnlyEnglish", "#0a0b0c"}, {"無色", "#ccc"},
                            {"無代號", "#ccc"},     {"壞色", "not a colour"}};
    EXPECT_EQ(tables.char_colors, colours);
    // Codenames are the keys here, and entry 5, having none, lands under the empty string. Entries
    // without an avatar add nothing.
    EXPECT_EQ(tables.char_avatars, (NameTable{{"yunxiao", "yunxiao.png"}, {"only", "only.png"}, {"", "anon.png"}}));
    EXPECT_EQ(tables.char_name_avatars, (NameTable{{"雲霄", "yunxiao.png"},
                                                   {"Yunxiao", "yunxiao.png"},
                                                   {"OnlyEnglish", "only.png"},
                                                   {"無代號", "anon.png"}}));
    EXPECT_EQ(tables.char_full_body, (NameTable{{"雲霄", "yunxiao_full.png"}}));
    EXPECT_EQ(tables.char_hero_bg, (NameTable{{"雲霄", "hero_bg/yunxiao.png"}}));

    EXPECT_EQ(char_color_in(tables, "Yunxiao"), QColor(0x5B, 0x9B, 0xF0));
    EXPECT_EQ(char_color_in(tables, "無色"), QColor(204, 204, 204));
    // The grey is for names or colours that are absent. A stored text that does not parse gives an
    // invalid QColor, which callers can meet.
    EXPECT_FALSE(char_color_in(tables, "壞色").isValid());
}

// Windows editors start a saved file with a byte-order mark.
TEST_F(DisplayTablesTest, LeadingByteOrderMarksAreSkipped) {
    test::ConsoleCapture console;
    // Both files start with the UTF-8 mark. The last escape may stand directly before the brace
    // because a brace is not a hex digit; a digit or a letter from a to f there would be read into
    // the escape.
    const DisplayTables tables =
        load("\xEF\xBB\xBF" + std::string(kCharacters), "\xEF\xBB\xBF{\"100\": {\"skill\": \"Skill_100\"}}");
    EXPECT_EQ(char_color_in(tables, "雲霄"), QColor(0x5B, 0x9B, 0xF0));
    EXPECT_EQ(tables.ge_handles.size(), 1u);
    // The one line is about kCharacters' own odd entries, none about the mark.
    for (const auto& line : console.lines()) EXPECT_EQ(line.find("not valid JSON"), std::string::npos) << line;
}

TEST_F(DisplayTablesTest, ACharacterNamedMobReplacesItsColour) {
    // The file's entries are applied over the initial MOB colour, so the file wins.
    const DisplayTables tables = load(R"({"characters": {"9": {"name_zh": "MOB", "color": "#123456"}}})");
    EXPECT_EQ(char_color_in(tables, "MOB"), QColor(0x12, 0x34, 0x56));
}

TEST_F(DisplayTablesTest, BrokenOrMisShapedFilesKeepInitialTablesWithOneLine) {
    {
        test::ConsoleCapture console;
        // A cut-off object and an array in place of an object each spoil their whole file, giving
        // one line per file, two in all.
        const DisplayTables tables = load("{\"characters\": ", "[1, 2]");
        EXPECT_EQ(tables.char_colors, (NameTable{{"MOB", "#f55"}}));
        EXPECT_TRUE(tables.ge_handles.empty());
        ASSERT_EQ(console.lines().size(), 2u);
        EXPECT_TRUE(console.lines()[0].starts_with("[theme] ")) << console.lines()[0];
    }
    {
        test::ConsoleCapture console;
        // Damage inside a valid file costs only the damaged parts: entry 1, the array and the
        // number are dropped while entry 2 survives with the default grey. The three faults share
        // a single line, and the empty skills object adds none.
        const DisplayTables tables =
            load(R"({"characters": {"1": "x", "2": {"name_zh": "甲"}}, "full_body": [], "hero_bg": {"甲": 5}})", "{}");
        EXPECT_EQ(tables.char_colors, (NameTable{{"MOB", "#f55"}, {"甲", "#ccc"}}));
        EXPECT_TRUE(tables.char_full_body.empty() && tables.char_hero_bg.empty());
        EXPECT_EQ(console.lines().size(), 1u);
    }
}

constexpr std::string_view kSkills = R"({
  "100": {"name": {"zh_TW": "雷霆斬", "en": "Thunder Slash"}, "skill": "Skill_100"},
  "101": {"name": {"zh_TW": "時鐘"}, "skill": "Skill_101"},
  "102": {"name": {"en": "Only English"}},
  "103": {"name": {}, "skill": "Skill_103"},
  "104": {"name": {"zh_TW": "", "en": ""}, "skill": ""},
  "105": {},
  "106": {"name": "not an object", "skill": "Skill_106"},
  "107": 7
})";

TEST_F(DisplayTablesTest, SkillNamesInEveryLocale) {
    const DisplayTables tables = load("", kSkills);
    // zh_cn is a std::string because some expected values are computed by t2s at run time.
    struct Case {
        const char* handle;
        const char* zh_tw;
        std::string zh_cn;
        const char* en;
    };
    // The lookup tries the locale's own name, then the other language's, then the skill, then the
    // handle itself. An empty text counts as absent, so 104 falls through every step to "104", and
    // 103, whose name object is empty, stops at "Skill_103". An entry that is not an object, such
    // as 107, behaves like the unknown 999.
    const Case cases[] = {
        {"100", "雷霆斬", t2s("雷霆斬"), "Thunder Slash"},
        // A Traditional name is the English locale's fall-back, unchanged.
        {"101", "時鐘", "时钟", "時鐘"},
        {"102", "Only English", t2s("Only English"), "Only English"},
        {"103", "Skill_103", "Skill_103", "Skill_103"},
        {"104", "104", "104", "104"},
        {"105", "105", "105", "105"},
        {"106", "Skill_106", "Skill_106", "Skill_106"},
        {"107", "107", "107", "107"},
        {"999", "999", "999", "999"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ge_display_name_in(tables, c.handle, "zh_TW"), c.zh_tw) << c.handle;
        EXPECT_EQ(ge_display_name_in(tables, c.handle, "zh_CN"), c.zh_cn) << c.handle;
        EXPECT_EQ(ge_display_name_in(tables, c.handle, "en"), c.en) << c.handle;
        // Any other locale reads the English key.
        EXPECT_EQ(ge_display_name_in(tables, c.handle, "fr"), c.en) << c.handle;
    }
    // Simplified Chinese has no key of its own: it reads the Traditional name, which is then
    // converted, as 101 shows.
    EXPECT_EQ(_LOCALE_TO_GE_KEY("zh_CN"), "zh_TW");
    EXPECT_EQ(_LOCALE_TO_GE_KEY("de"), "en");
}

// The program's tables, over the shipped data files, follow the locale.
TEST(DisplayTablesProgram, ShippedTablesFollowTheLocale) {
    test::TempBaseDir base;
    for (const char* file : {"characters.json", "ge_handles.json"}) {
        auto bytes = read_file(test::source_dir() / "data" / file);
        ASSERT_TRUE(bytes.has_value()) << file;
        base.write(std::string("data/") + file, *bytes);
    }
    EXPECT_EQ(char_color("雲霄"), QColor(0x5B, 0x9B, 0xF0));
    EXPECT_EQ(char_color("Zel"), QColor(0xE0, 0x60, 0x4F));
    EXPECT_EQ(char_color("MOB"), QColor(255, 85, 85));
    EXPECT_EQ(CHAR_AVATARS().at("lynn"), "lynn.png");
    EXPECT_EQ(CHAR_NAME_AVATARS().at("艾蕾"), "ailey.png");
    EXPECT_EQ(CHAR_FULL_BODY().at("澤爾"), "zel.png");
    EXPECT_EQ(CHAR_HERO_BG().at("雲霄"), "hero_bg/yunxiao.png");
    // These are the 12 character names counted below plus MOB.
    EXPECT_EQ(CHAR_COLORS().size(), 13u);
    // Every character has a colour and an avatar under both names.
    EXPECT_EQ(CHAR_NAME_AVATARS().size(), 12u);

    // An own copy of the locale's name, unaffected by the switches that follow. The checks in
    // between are EXPECTs, so a failed one still lets the test reach the line that restores it.
    const std::string before(get_locale());
    set_locale("zh_TW");
    EXPECT_EQ(ge_display_name("4661"), "雷霆斬");
    set_locale("zh_CN");
    EXPECT_EQ(ge_display_name("4661"), "雷霆斩");
    set_locale("en");
    EXPECT_EQ(ge_display_name("4661"), "Thunder Slash");
    // This skill shows its Traditional name even in English, the same fall-back as 101 above.
    EXPECT_EQ(ge_display_name("4761"), "森羅萬象");
    EXPECT_EQ(ge_display_name("4861"), "Nova_Ult");
    EXPECT_EQ(ge_display_name("1"), "1");
    set_locale(before);
    EXPECT_EQ(GE_HANDLES().size(), 13u);
}

}  // namespace
}  // namespace vyx
