/*
 * Checks how the cultivation guide gets from two JSON files to typed data. _load_cultivation_data
 * reads the guide, adds the gift sources under "_gift_sources" and returns one JSON object, which
 * parse_guide_data turns into GuideData or into an error that says where the shape is wrong.
 * load_guide_data gives the outcome of both steps, and on failure an empty guide with one console
 * line. The tests write their input into the data folder of a temporary base folder, where the
 * loaders look without being given a path. The last test runs the files in the source tree through
 * the same loader.
 */
#include "engine/cultivation/cultivation_data.h"

#include "engine/base/file_io.h"
#include "engine/json/json_file.h"
#include "support/test_support.h"

#include <set>

#include <gtest/gtest.h>

namespace vyx::cultivation {
namespace {

// One listed character with every kind of entry, one left out for having
// no avatar, one for having neither breakthrough levels nor skills.
constexpr std::string_view kGuide = R"({
  "version": 7,
  "characters": {
    "1001": {
      "codename": "yunxiao", "avatar": "yunxiao.png", "name_zh": "雲霄", "name_en": "Yunxiao",
      "breakthrough": [
        {"level": 0, "materials": []},
        {"level": 1, "max_char_level": 30, "materials": [{"id": "OrdinaryMon_A_lv1", "count": 4}], "gold": 5000}
      ],
      "bond_top3": [
        {"item_id": "Gift_Tea", "name_zh": "花茶", "tag": "speed", "bond": 60, "price": 1234.5, "efficiency": 0.04},
        {"item_id": "Gift_Cake", "bond": 1.5, "price": 350, "currency": "甲殼幣", "efficiency": null}
      ],
      "skills": {
        "custom": {"levels": [{"materials": [{"id": "SkillUp_Z_lv1"}]}]},
        "melee": {"levels": [{"level": 1, "materials": [{"id": "SkillUp_A_lv1", "count": 2}], "gold": 1500},
                             {"level": 2, "require_breakthrough": 3, "materials": [], "gold": 3000}]}
      },
      "boss_materials": ["weeklyclone_A", "Worldboss_B"]
    },
    "1002": {"avatar": "", "breakthrough": [{"broken": true}]},
    "1003": {"avatar": "zel.png", "breakthrough": [], "skills": {}, "bond_top3": "never read"}
  },
  "materials": {"OrdinaryMon_A_lv1": {"name_zh": "甲", "name_cn": null}},
  "boss_icons": {"Worldboss_B": "boss_b.png"}
})";

// The loader takes the inner "gifts" object and stores that alone under "_gift_sources", not this
// whole text.
constexpr std::string_view kSources = R"({"gifts": {"Gift_Tea": {"source_zh": "茶館", "source_en": "Teahouse"}}})";

class CultivationDataTest : public ::testing::Test {
protected:
    // Replaces a file of the same name, so a test can change the guide between two loads.
    void write(std::string_view name, std::string_view text) const {
        base_.write(std::filesystem::path("data") / name, std::string(text));
    }
    // Created anew for each test, so no data file is left over from another one.
    test::TempBaseDir base_;
};

// Dereferences the result without a check, so it is meant for literals known to be valid JSON.
json::Value parsed(std::string_view text) { return *json::parse(text).value; }

TEST_F(CultivationDataTest, WithoutTheGuideFileTheResultIsTheEmptyGuideAndTheSourcesAreNotRead) {
    // Reading this file would make the load fail, so success below proves it was not opened.
    write("bond_gift_sources.json", "not json at all");
    // The second round shows that the first load left nothing behind that changes the result.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const CultivationLoad load = _load_cultivation_data();
        ASSERT_TRUE(load.data) << load.error;
        // A missing guide is no failure: the caller gets a usable object with both main maps
        // present and empty.
        EXPECT_EQ(json::Value(*load.data), parsed(R"({"characters": {}, "materials": {}})"));
        EXPECT_FALSE(load.data->contains("_gift_sources"));
    }
}

TEST_F(CultivationDataTest, LoadKeepsEveryKeyAndAddsTheGiftSources) {
    struct Case {
        const char* name;
        std::optional<std::string_view> sources;  // nullopt: no file
        const char* expected_sources;
    };
    const Case cases[] = {
        {"no sources file", std::nullopt, "{}"},
        {"sources without gifts", R"({"other": 1})", "{}"},
        {"sources with gifts", kSources, R"({"Gift_Tea": {"source_zh": "茶館", "source_en": "Teahouse"}})"},
    };
    // Written once for all cases, since only the sources file changes between them.
    write("cultivation.json", kGuide);
    for (const Case& c : cases) {
        // Removing a file that is not there is no error, so this is fine in the first round as
        // well.
        std::filesystem::remove(base_.path() / "data" / "bond_gift_sources.json");
        if (c.sources) write("bond_gift_sources.json", *c.sources);
        const CultivationLoad load = _load_cultivation_data();
        ASSERT_TRUE(load.data) << c.name << ": " << load.error;
        json::Value expected = parsed(kGuide);
        // The expected value is the guide as written plus one key. Comparing whole objects shows
        // that loading drops and judges nothing: "version" and the broken level of character 1002
        // are still there.
        expected.as_object()->set("_gift_sources", parsed(c.expected_sources));
        EXPECT_EQ(json::Value(*load.data), expected) << c.name;
    }
}

// Both files must be valid JSON with an object at the top. In the sources cases the guide is a
// valid {}, so the failure can come from the sources file alone, and the reason has to name it.
TEST_F(CultivationDataTest, UnusableFilesFailWithAReasonNamingTheFile) {
    struct Case {
        const char* name;
        std::string_view guide;
        std::optional<std::string_view> sources;
        const char* file_in_reason;
    };
    const Case cases[] = {
        {"guide not JSON", "{\"characters\": ", std::nullopt, "cultivation.json"},
        {"guide a list", "[]", std::nullopt, "cultivation.json"},
        {"sources not JSON", "{}", "{gifts", "bond_gift_sources.json"},
        {"sources a text", "{}", "\"gifts\"", "bond_gift_sources.json"},
    };
    for (const Case& c : cases) {
        // Without this, the sources written by an earlier case would still be read by the next.
        std::filesystem::remove(base_.path() / "data" / "bond_gift_sources.json");
        write("cultivation.json", c.guide);
        if (c.sources) write("bond_gift_sources.json", *c.sources);
        const CultivationLoad load = _load_cultivation_data();
        EXPECT_FALSE(load.data) << c.name;
        EXPECT_NE(load.error.find(c.file_in_reason), std::string::npos) << c.name << ": " << load.error;
    }
    // A byte-order mark is skipped, as in every data file.
    std::filesystem::remove(base_.path() / "data" / "bond_gift_sources.json");
    // The first escapes are the UTF-8 mark EF BB BF. The brace is no hex digit, so it ends the
    // last escape and begins the JSON text.
    write("cultivation.json", "\xEF\xBB\xBF{\"characters\": {}}");
    EXPECT_TRUE(_load_cultivation_data().data);
    // A folder where the file should be cannot be read.
    std::filesystem::remove(base_.path() / "data" / "cultivation.json");
    // The file had to be removed first, because a folder cannot be created under a name that a
    // file holds.
    std::filesystem::create_directories(base_.path() / "data" / "cultivation.json");
    // Existing but unreadable is a failure, unlike missing, which gives the empty guide.
    EXPECT_FALSE(_load_cultivation_data().data);
}

TEST_F(CultivationDataTest, ParseReadsTheListedCharactersInFileOrder) {
    json::Value loaded = parsed(kGuide);
    // Added by hand in the form the loader leaves it, since this test calls the parser directly.
    loaded.as_object()->set("_gift_sources", parsed(R"({"Gift_Tea": {"source_zh": "茶館", "source_en": "Teahouse"}})"));
    const GuideParse parse = parse_guide_data(*loaded.as_object());
    ASSERT_TRUE(parse.data) << parse.error;
    const GuideData& guide = *parse.data;

    // Three characters are in the file and one is listed. The broken level of 1002 and the text in
    // place of 1003's gifts cause no error, because the parts of an unlisted character are not
    // checked.
    ASSERT_EQ(guide.characters.size(), 1u);
    EXPECT_EQ(guide.find_character("1002"), nullptr);
    EXPECT_EQ(guide.find_character("1003"), nullptr);
    const CultivationCharacter* c = guide.find_character("1001");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->codename, "yunxiao");
    EXPECT_EQ(c->avatar, "yunxiao.png");
    EXPECT_EQ(c->name_zh, "雲霄");
    EXPECT_EQ(c->name_en, "Yunxiao");

    ASSERT_EQ(c->breakthrough.size(), 2u);
    // Level 0 has an empty material list and neither gold nor a level cap. These are required once
    // a level has materials.
    EXPECT_TRUE(c->breakthrough[0].materials.empty());
    EXPECT_EQ(c->breakthrough[1].level, 1);
    EXPECT_EQ(c->breakthrough[1].max_char_level, 30);
    EXPECT_EQ(c->breakthrough[1].gold, 5000);
    ASSERT_EQ(c->breakthrough[1].materials.size(), 1u);
    EXPECT_EQ(c->breakthrough[1].materials[0].id, "OrdinaryMon_A_lv1");
    EXPECT_EQ(c->breakthrough[1].materials[0].count, 4);

    ASSERT_EQ(c->skills.size(), 2u);
    // Skills are a list of pairs and not a map, so they keep the file's order.
    EXPECT_EQ(c->skills[0].first, "custom");
    // This material has no count and its step no level or gold. That is accepted for "custom",
    // which is not one of the shown skills, and here just the id matters.
    EXPECT_EQ(c->skills[0].second.levels.at(0).materials.at(0).id, "SkillUp_Z_lv1");
    EXPECT_EQ(c->skills[1].first, "melee");
    const std::vector<SkillStep>& melee = c->skills[1].second.levels;
    ASSERT_EQ(melee.size(), 2u);
    // The first step has no "require_breakthrough" and reads as 0, meaning no breakthrough is
    // needed.
    EXPECT_EQ(melee[0].require_breakthrough, 0);
    EXPECT_EQ(melee[1].require_breakthrough, 3);
    EXPECT_TRUE(melee[1].materials.empty());
    EXPECT_EQ(melee[1].gold, 3000);

    ASSERT_EQ(c->bond_top3.size(), 2u);
    EXPECT_EQ(c->bond_top3[0].tag, "speed");
    // Price and bond stay JSON values, so a whole number and a fraction are both kept as the file
    // has them.
    EXPECT_EQ(c->bond_top3[0].price, json::Value(1234.5));
    EXPECT_EQ(c->bond_top3[1].bond, json::Value(1.5));
    EXPECT_EQ(c->bond_top3[1].currency, "甲殼幣");
    // The file has null here, which reads as 0.0. A text in this place is refused, as the next
    // test shows.
    EXPECT_EQ(c->bond_top3[1].efficiency, 0.0);
    // The second gift has neither a name nor a tag. Absent texts become empty ones, so readers
    // have no null to handle.
    EXPECT_TRUE(c->bond_top3[1].name_zh.empty() && c->bond_top3[1].tag.empty());
    EXPECT_EQ(c->boss_materials, (std::vector<std::string>{"weeklyclone_A", "Worldboss_B"}));

    EXPECT_EQ(guide.materials.at("OrdinaryMon_A_lv1").name_zh, "甲");
    // A name that is null reads the same as one that is absent.
    EXPECT_TRUE(guide.materials.at("OrdinaryMon_A_lv1").name_cn.empty());
    EXPECT_EQ(guide.boss_icons.at("Worldboss_B"), "boss_b.png");
    EXPECT_EQ(guide.gift_sources.at("Gift_Tea").source_en, "Teahouse");
}

// A listed character named "1001" with one of its parts replaced.
std::string character_with(std::string_view members) {
    // The members follow the avatar and a comma, so they must not be empty. The three braces close
    // the character, the map of characters and the whole text. The avatar is there because a
    // character without one is skipped unread.
    return std::string(R"({"characters": {"1001": {"avatar": "a.png", )") + std::string(members) + "}}}";
}

// Each guide has one wrong part. The parser has to give up on it and name the path down to the
// list index, so that the entry can be found in a large file.
TEST_F(CultivationDataTest, ParseRefusesShapesTheGuideCannotShowAndSaysWhere) {
    struct Case {
        const char* name;
        std::string guide;
        // Part of the expected error. It is searched for and not compared whole, so the text
        // around it is free to change.
        const char* where;
    };
    const std::string material = R"({"id": "M", "count": 1})";
    // The gift and boss cases carry a level with no materials so that the character is listed and
    // its other parts are read. A shown skill's step needs gold even when its material list is
    // empty, while a breakthrough level without materials does not. Errors in the sources name
    // their own file and its "gifts" key, not the "_gift_sources" key they are parsed from.
    const Case cases[] = {
        {"characters a list", R"({"characters": []})", "cultivation.json.characters is not an object"},
        {"character a text", R"({"characters": {"1001": "x"}})", "characters.1001 is not an object"},
        {"avatar a number", R"({"characters": {"1001": {"avatar": 5}}})", "1001.avatar is not a text"},
        {"level without materials", character_with(R"("breakthrough": [{"level": 1, "gold": 1}])"),
         "breakthrough[0].materials is missing"},
        {"level with materials but no gold",
         character_with(R"("breakthrough": [{"level": 1, "max_char_level": 2, "materials": [)" + material + "]}]"),
         "breakthrough[0].gold is missing"},
        {"material without count",
         character_with(R"("breakthrough": [{"level": 1, "max_char_level": 2, "gold": 3, "materials": [{"id": "M"}]}])"),
         "breakthrough[0].materials[0].count is missing"},
        {"material id a number",
         character_with(R"("breakthrough": [{"level": 1, "max_char_level": 2, "gold": 3, "materials": [{"id": 4, "count": 1}]}])"),
         "materials[0].id is not a text"},
        {"fractional level",
         character_with(R"("breakthrough": [{"level": 1.5, "max_char_level": 2, "gold": 3, "materials": [)" + material + "]}]"),
         "breakthrough[0].level is not an integer"},
        {"shown skill without levels", character_with(R"("skills": {"ultra": {}})"), "skills.ultra.levels is missing"},
        {"shown step without gold", character_with(R"("skills": {"qte": {"levels": [{"level": 1, "materials": []}]}})"),
         "levels[0].gold is missing"},
        {"other skill with a material without id",
         character_with(R"("skills": {"custom": {"levels": [{"materials": [{"count": 1}]}]}})"),
         "custom.levels[0].materials[0].id is missing"},
        {"gift without price",
         character_with(R"("breakthrough": [{"materials": []}], "bond_top3": [{"item_id": "G", "bond": 1}])"),
         "bond_top3[0].price is missing"},
        {"gift efficiency a text",
         character_with(
             R"("breakthrough": [{"materials": []}], "bond_top3": [{"item_id": "G", "bond": 1, "price": 2, "efficiency": "high"}])"),
         "bond_top3[0].efficiency is not a number"},
        {"boss material a number", character_with(R"("breakthrough": [{"materials": []}], "boss_materials": [3])"),
         "boss_materials[0] is not a text"},
        {"material names a list", R"({"materials": {"M": []}})", "materials.M is not an object"},
        {"boss icon a number", R"({"boss_icons": {"B": 1}})", "boss_icons.B is not a text"},
        {"gift sources a list", R"({"_gift_sources": []})", "bond_gift_sources.json.gifts is not an object"},
        {"gift source a text", R"({"_gift_sources": {"G": "shop"}})", "gifts.G is not an object"},
    };
    for (const Case& c : cases) {
        // Kept in a variable because as_object() points into it, and the parser reads through that
        // pointer.
        const json::Value loaded = parsed(c.guide);
        const GuideParse parse = parse_guide_data(*loaded.as_object());
        EXPECT_FALSE(parse.data) << c.name;
        // Having no data is not enough: a guide refused for another reason than the intended one
        // fails here.
        EXPECT_NE(parse.error.find(c.where), std::string::npos) << c.name << ": " << parse.error;
    }
}

TEST_F(CultivationDataTest, AbsentAndNullOptionalPartsReadAsEmpty) {
    const json::Value loaded = parsed(
        R"({"characters": {"1": {"avatar": "a.png", "codename": null, "breakthrough": [{"materials": []}],
                                  "skills": null, "bond_top3": null, "boss_materials": null}},
            "materials": null, "boss_icons": null, "_gift_sources": null})");
    const GuideParse parse = parse_guide_data(*loaded.as_object());
    ASSERT_TRUE(parse.data) << parse.error;
    // One breakthrough level is enough to be listed, even with an empty material list. The null
    // skills do not count against it.
    ASSERT_EQ(parse.data->characters.size(), 1u);
    const CultivationCharacter& c = parse.data->characters[0];
    // Null is treated like a missing key for each of these parts, so none of them makes the parser
    // refuse the guide.
    EXPECT_TRUE(c.codename.empty() && c.skills.empty() && c.bond_top3.empty() && c.boss_materials.empty());
}

TEST_F(CultivationDataTest, LoadGuideDataReportsAFailureOnOneLineAndGivesAnEmptyGuide) {
    // Valid JSON that loads without trouble, so this failure comes from the parsing step. The text
    // written further down fails in the loading step.
    write("cultivation.json", character_with(R"("breakthrough": [{"level": 1}])"));
    test::ConsoleCapture console;
    const GuideLoad load = load_guide_data();
    EXPECT_TRUE(load.data.characters.empty());
    EXPECT_NE(load.error.find("breakthrough[0].materials is missing"), std::string::npos) << load.error;
    ASSERT_EQ(console.lines().size(), 1u);
    // The console shows the same reason the caller gets, behind a fixed tag.
    EXPECT_EQ(console.lines()[0], "[cultivation] " + load.error);

    write("cultivation.json", "{oops");
    const GuideLoad broken = load_guide_data();
    EXPECT_TRUE(broken.data.characters.empty());
    EXPECT_NE(broken.error.find("is not valid JSON"), std::string::npos);
    // One line for each of the two failures so far. The capture stays in place for the whole test,
    // so the count runs on.
    EXPECT_EQ(console.lines().size(), 2u);

    std::filesystem::remove(base_.path() / "data" / "cultivation.json");
    const GuideLoad absent = load_guide_data();
    // A missing guide is a normal state here too: there is no error to show and the console count
    // stays at 2.
    EXPECT_TRUE(absent.error.empty());
    EXPECT_EQ(console.lines().size(), 2u);
}

// The shipped files: every listed character is one of the program's
// characters under the same names and pictures, and every id the guide
// shows has its names and its gift source.
TEST(ShippedCultivationData, AgreesWithTheCharacterTableAndNamesEveryMaterial) {
    test::TempBaseDir base;
    const std::filesystem::path data = test::source_dir() / "data";
    for (const char* name : {"cultivation.json", "bond_gift_sources.json"}) {
        // The files are copied because the loader reads from the temporary base folder. The
        // dereference relies on both existing in the source tree.
        base.write(std::filesystem::path("data") / name, *read_file(data / name));
    }
    const GuideLoad load = load_guide_data();
    // Also proves that the shipped guide has the shape the parser demands. The checks below are
    // about content.
    ASSERT_TRUE(load.error.empty()) << load.error;
    const GuideData& guide = load.data;
    // Guards the loops below, which would pass without checking anything if the guide were empty.
    EXPECT_GE(guide.characters.size(), 3u);

    // Read straight from the source tree, since the guide loader takes no part in this file.
    const std::optional<json::Value> characters = json::read_json_file(data / "characters.json");
    ASSERT_TRUE(characters);
    const json::Value* table = characters->find("characters");
    ASSERT_NE(table, nullptr);
    // A set, because many levels and skills share the same materials and each id needs checking
    // once.
    std::set<std::string> material_ids;
    for (const CultivationCharacter& c : guide.characters) {
        const json::Value* entry = table->find(c.id);
        ASSERT_NE(entry, nullptr) << c.id;
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, std::string>>{
                 {"name_zh", c.name_zh}, {"name_en", c.name_en}, {"codename", c.codename}, {"avatar", c.avatar}}) {
            ASSERT_NE(entry->find(key), nullptr) << c.id << " " << key;
            // The key has to exist and hold a text. The check above stops the test before a
            // missing entry is dereferenced.
            EXPECT_EQ(*entry->find(key)->as_string(), value) << c.id << " " << key;
        }
        for (const BreakthroughLevel& level : c.breakthrough) {
            for (const MaterialEntry& m : level.materials) material_ids.insert(m.id);
        }
        for (const auto& [type, skill] : c.skills) {
            for (const SkillStep& step : skill.levels) {
                for (const MaterialEntry& m : step.materials) material_ids.insert(m.id);
            }
        }
        for (const std::string& boss : c.boss_materials) {
            // A boss material is an ordinary material too, so it needs its names in the table as
            // well as the icon checked next.
            material_ids.insert(boss);
            EXPECT_TRUE(guide.boss_icons.contains(boss)) << boss;
        }
        for (const BondGift& gift : c.bond_top3) {
            EXPECT_TRUE(guide.gift_sources.contains(gift.item_id)) << gift.item_id;
            // A gift carries its names itself and is not looked up in the material table, so they
            // are checked on the gift. The parser accepts missing names, which makes this the
            // place where a gap in the shipped file shows.
            EXPECT_FALSE(gift.name_zh.empty() || gift.name_cn.empty() || gift.name_en.empty()) << gift.item_id;
        }
    }
    for (const std::string& id : material_ids) {
        const auto names = guide.materials.find(id);
        // Stops at an unknown id, because the next check reads through the iterator.
        ASSERT_NE(names, guide.materials.end()) << id;
        EXPECT_FALSE(names->second.name_zh.empty() || names->second.name_cn.empty() || names->second.name_en.empty())
            << id;
    }
}

}  // namespace
}  // namespace vyx::cultivation
