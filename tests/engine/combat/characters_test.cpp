// The character table: id resolution and display names in the three locales.
#include "engine/combat/characters.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/settings/i18n.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// Nine entries, one per edge case: a missing or empty name_en, two ids sharing a name_zh, an empty
// object, an entry without name_zh, one that is not an object, and an id with a leading zero.
// Expected counts and names below depend on them.
const char* kTable = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "color": "#5B9BF0"},
    "1002": {"name_zh": "澤爾"},
    "1003": {"name_zh": "琳恩", "name_en": ""},
    "2001": {"name_zh": "劍鳴", "name_en": "Kenmei"},
    "2002": {"name_zh": "劍鳴", "name_en": "Kenmei Alt"},
    "3000": {},
    "3001": {"name_en": "Nameless"},
    "3002": "not an entry",
    "0100": {"name_zh": "零"}
  },
  "full_body": {"雲霄": "yunxiao.png"}
})";

// Writes and loads the table anew for each test, so the tests share nothing but the process-wide
// locale.
class CharacterTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_.write("data/characters.json", kTable);
        // Has to exist before load to catch its output. It ends with SetUp, so the lines are
        // copied into a member for the tests to read.
        ConsoleCapture console;
        table_ = CharacterTable::load(base_.path() / "data" / "characters.json");
        load_lines_ = console.lines();
    }
    // The locale outlives the fixture; without this reset the last one set by a test would carry
    // over to later tests in the process.
    void TearDown() override { set_locale_for_test("zh_TW"); }
    static void set_locale_for_test(const char* code);

    TempBaseDir base_;
    CharacterTable table_;
    std::vector<std::string> load_lines_;
};

void CharacterTableTest::set_locale_for_test(const char* code) { set_locale(code); }

// resolve gives the Chinese name, which is the key display takes, or falls back to the id itself.
// A missing id and the text "None" both become "MOB".
TEST_F(CharacterTableTest, Resolve) {
    struct Case {
        std::optional<std::string> id;
        std::string name;
    };
    // Ids are compared as text, not as numbers: "100" does not find "0100" and comes back as it
    // is.
    const Case cases[] = {
        {std::nullopt, "MOB"},
        {std::string("None"), "MOB"},
        {std::string("1001"), "雲霄"},
        {std::string("9999"), "9999"},
        {std::string("100"), "100"},        // "0100" is another id
        {std::string("0100"), "零"},
        {std::string("2001"), "劍鳴"},
        {std::string("2002"), "劍鳴"},     // shared names count together
        {std::string("3000"), "3000"},      // empty entry
        {std::string("3001"), "3001"},      // entry without name_zh
        {std::string("3002"), "3002"},      // skipped entry
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table_.resolve(c.id), c.name) << c.id.value_or("<none>");
    }
}

TEST_F(CharacterTableTest, WrongEntriesAreSkippedWithALine) {
    // Nine entries in the file less 3002. The empty 3000 and the nameless 3001 are still kept,
    // although they resolve to their ids.
    EXPECT_EQ(table_.entries().size(), 8u);
    EXPECT_FALSE(table_.entries().contains("3002"));
    // ASSERT stops the test here if the count differs, because the next line reads element 0.
    ASSERT_EQ(load_lines_.size(), 1u);
    EXPECT_NE(load_lines_[0].find("3002"), std::string::npos);
    // Entries are kept whole, with keys the core does not read.
    EXPECT_EQ(*table_.entries().find("1001")->find("color")->as_string(), "#5B9BF0");
}

// display looks names up by their Chinese form, so it cannot tell 2001 from 2002: both resolve to
// the same name, and English shows the pair of 2002.
TEST_F(CharacterTableTest, DisplayInEachLocale) {
    struct Case {
        const char* locale;
        const char* name;
        const char* shown;
    };
    // The table holds no simplified names, so the zh_CN results are converted from the traditional
    // ones. Texts that are not in the table, such as "MOB", "9999" and the empty string, pass
    // through unchanged.
    const Case cases[] = {
        {"zh_TW", "雲霄", "雲霄"},
        {"en", "雲霄", "Yunxiao"},
        {"zh_CN", "雲霄", "云霄"},
        {"zh_CN", "澤爾", "泽尔"},
        {"en", "澤爾", "澤爾"},          // no name_en: the Chinese name
        {"en", "琳恩", ""},              // an empty name_en is shown as it is
        {"en", "劍鳴", "Kenmei Alt"},    // the later entry's pair wins
        {"zh_CN", "劍鳴", "剑鸣"},
        {"en", "MOB", "MOB"},
        {"zh_CN", "MOB", "MOB"},
        {"zh_TW", "MOB", "MOB"},
        {"en", "9999", "9999"},
        {"en", "", ""},
    };
    for (const auto& c : cases) {
        // display takes no locale argument and follows the current one, so it must be set before
        // each call.
        set_locale_for_test(c.locale);
        EXPECT_EQ(table_.display(c.name), c.shown) << c.locale << " " << c.name;
    }
}

// A table that cannot be used must not stop the program: load returns an empty one, and ids and
// names are then shown as they are.
TEST(CharacterTableFiles, MissingBrokenOrMisShapedGiveAnEmptyTable) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        size_t lines;
    };
    // One line is expected when the file is absent, does not parse or has the wrong shape. An
    // object with no characters in it is valid and stays silent.
    const Case cases[] = {
        {"missing", std::nullopt, 1},
        {"not json", std::string("{\"characters\": "), 1},
        {"top level a list", std::string("[1, 2]"), 1},
        {"characters a list", std::string("{\"characters\": []}"), 1},
        {"no characters key", std::string("{\"full_body\": {}}"), 0},
        {"empty characters", std::string("{\"characters\": {}}"), 0},
    };
    for (const auto& c : cases) {
        // A new folder per case, so a file written by an earlier case cannot be found by a later
        // one.
        TempBaseDir base;
        if (c.bytes) {
            base.write("characters.json", *c.bytes);
        }
        // Created inside the loop so that the count covers this load alone.
        ConsoleCapture console;
        CharacterTable table = CharacterTable::load(base.path() / "characters.json");
        EXPECT_TRUE(table.entries().empty()) << c.name;
        EXPECT_EQ(console.lines().size(), c.lines) << c.name;
        EXPECT_EQ(table.resolve(std::string("1001")), "1001") << c.name;
        // "MOB" does not come from the table, so it works even when the table is empty.
        EXPECT_EQ(table.resolve(std::string("None")), "MOB") << c.name;
        EXPECT_EQ(table.display("雲霄"), "雲霄") << c.name;
    }
}

// Windows editors start a saved file with a byte-order mark.
TEST(CharacterTableFiles, LeadingByteOrderMarkIsSkipped) {
    TempBaseDir base;
    // The three bytes are the UTF-8 mark. The same table follows it, so the load should give the
    // same names and the same single line as without it.
    base.write("characters.json", std::string("\xEF\xBB\xBF") + kTable);
    ConsoleCapture console;
    CharacterTable table = CharacterTable::load(base.path() / "characters.json");
    EXPECT_EQ(table.resolve(std::string("1001")), "雲霄");
    EXPECT_EQ(table.display("雲霄"), "雲霄");
    // The one line is the entry that is not an object.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"[!] character table: entry 3002 is not an object, skipped"}));
}

// A folder at the path: unreadable, so a line, not a "not found".
TEST(CharacterTableFiles, FolderAtThePathGivesAnEmptyTableAndALine) {
    TempBaseDir base;
    const auto path = base.path() / "characters.json";
    // The path exists but cannot be read as a file, which takes load down a different branch from
    // the "missing" case above.
    std::filesystem::create_directory(path);
    ConsoleCapture console;
    CharacterTable table = CharacterTable::load(path);
    EXPECT_TRUE(table.entries().empty());
    ASSERT_EQ(console.lines().size(), 1u);
    // Just the start of the line is compared; what follows the colon is left open and printed if
    // the check fails.
    EXPECT_TRUE(console.lines()[0].starts_with("[!] character table unreadable, characters show as ids: "))
        << console.lines()[0];
}

// Compares the integer and text overloads with each other rather than with a fixed name, so the
// result does not depend on what the program's own table holds, or whether it has one.
TEST(CharacterTableFiles, IntegerIdsResolveByTheirDigits) {
    // The program's table is read once from the base directory's data folder.
    EXPECT_EQ(resolve_char_name(int64_t{1001}), resolve_char_name(std::string_view("1001")));
}

}  // namespace
}  // namespace vyx::test
