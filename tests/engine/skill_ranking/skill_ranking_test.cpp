/*
 * Checks the ranking of characters by their skill multipliers, from the single rules up to whole
 * runs. A skill is put into a dimension by classify_skill and gets its value and scale from
 * _pick_rate; compute_rankings adds these up per character, takes names and colours from the
 * character table, and marks data that looks like a placeholder. The fixture writes a small
 * character table into a temporary base directory, where runs without an explicit path find it.
 * Most tests pass skill data as JSON text and compare the resulting rows. The last one runs the
 * example data of the source tree.
 */
#include "engine/skill_ranking/skill_ranking.h"

#include <set>

#include <gtest/gtest.h>

#include "engine/json/json_file.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the caller gets a null value and goes on.
json::Value parse_json(std::string_view text) {
    json::ParseResult parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error << "\n" << text;
    return parsed ? *parsed.value : json::Value();
}

// The text must hold a JSON object, since the result of as_object is dereferenced directly.
json::Object skill_of(std::string_view text) { return *parse_json(text).as_object(); }

// Made to cover the rules of the display map: 1001 and 1009 share a codename, 1010 also has an
// override, 1011 has nothing but a codename, and 1012 has none and so cannot be looked up.
constexpr std::string_view kCharacters = R"({"characters": {
  "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5B9BF0"},
  "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "color": "#E0604F"},
  "1009": {"name_zh": "雲霄二", "name_en": "Yunxiao Two", "codename": "yunxiao", "color": "#000000"},
  "1010": {"name_zh": "諾瓦", "name_en": "Nova", "codename": "nova_sp", "color": "#B083F0"},
  "1011": {"codename": "bare"},
  "1012": {"name_zh": "無名"}
}})";

class SkillRankingTest : public ::testing::Test {
protected:
    // base_ is already constructed when this body runs, so the table is in place before a test
    // starts; tests may then overwrite or remove it.
    SkillRankingTest() { base_.write("data/characters.json", std::string(kCharacters)); }

    // A failed run is reported and gives an empty list, so callers check the size before they
    // index a row.
    std::vector<SkillRanking> rank(std::string_view skill_file, int level_idx = 0) {
        RankingsResult result = compute_rankings(parse_json(skill_file), level_idx);
        EXPECT_TRUE(result.ok()) << result.error;
        return result.rankings.value_or(std::vector<SkillRanking>{});
    }

    // One character "c" with the given skills list.
    std::vector<SkillRanking> rank_skills(std::string_view skills, int level_idx = 0) {
        // Takes the text of a JSON array. The character "c" has no entry in the table, which does
        // not matter to the tests on values and notes.
        return rank(std::string(R"({"characters": {"c": {"skills": )") + std::string(skills) + "}}}", level_idx);
    }

    test::TempBaseDir base_;
};

TEST(SkillRankingPaths, FollowTheBaseDirectory) {
    test::TempBaseDir base;
    EXPECT_EQ(SKILL_DATA_PATH(), base.path() / "data" / "characters_info" / "skill_damage.json");
    EXPECT_EQ(CHAR_DATA_PATH(), base.path() / "data" / "characters.json");
}

TEST(SkillRankingTables, ElementsAndOverridesAreComplete) {
    EXPECT_EQ(find_element("COSMOS")->label_zh, "宙");
    EXPECT_EQ(find_element("NORMAL")->colour, "#9ca3af");
    EXPECT_EQ(find_element("LAKSHANA")->colour, "#06b6d4");
    // An unknown id gives a null pointer, so the checks above dereference only ids known to exist.
    EXPECT_EQ(find_element("cosmos"), nullptr);  // ids are case-sensitive
    // Has to be changed together with the override table.
    EXPECT_EQ(DT_DISPLAY_OVERRIDE.size(), 8u);
}

// The order of the tests matters. A name with a digit directly after Melee is normal whatever its
// category. Then E gives shift, H gives qte, and Q gives ultra unless Melee stands in the name,
// where the QTE prefix decides between qte and extra. For other categories the QTE prefix gives
// qte, and what is left is extra. Both names and categories are case-sensitive, so "Dash" with "e"
// ends in extra.
TEST(SkillRankingClassify, FirstMatchingTestWins) {
    struct Case {
        const char* name;
        const char* category;
        Dimension expected;
    };
    const Case cases[] = {
        {"Melee3", "Q", Dimension::normal},        // the name test comes first
        {"Melee12_Finish", "A", Dimension::normal},
        {"Melee", "E", Dimension::shift},          // no digits after Melee
        {"MeleeX1", "E", Dimension::shift},
        {"QTE1", "E", Dimension::shift},           // category before the QTE name
        {"Storm", "Q", Dimension::ultra},
        {"Blood_Melee_Echo", "Q", Dimension::extra},  // Q with Melee inside, no QTE prefix
        {"QTE_Melee_Echo", "Q", Dimension::qte},      // Q with Melee inside, QTE prefix
        {"Guard", "H", Dimension::qte},
        {"QTE_Cut", "A", Dimension::qte},
        {"qte_cut", "A", Dimension::extra},        // case-sensitive
        {"melee1", "A", Dimension::extra},
        {"Passive", "", Dimension::extra},
        {"Melee1", "e", Dimension::normal},
        {"Dash", "e", Dimension::extra},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_skill(c.name, c.category), c.expected) << c.name << " " << c.category;
    }
}

// Each rate list is read at the level, held within the list's ends, and a list whose value there
// is 0 gives way to another one. With atk_rate [0, 5] and hp_rate [3] at level 0, ATK gives 0, so
// HP% wins with 3 although ATK has a 5 at the next level. If every value is 0, the result is 0
// with the scale of the first list that has data. Without any data there is no rate, which is not
// an error.
TEST(SkillRankingPickRate, SourcesLevelsAndZeros) {
    struct Case {
        const char* skill;
        int level;
        std::optional<double> multiplier;
        const char* scale;
    };
    const Case cases[] = {
        {R"({"atk_rate": [0, 0], "hp_rate": [1.5]})", 0, 1.5, "HP%"},
        {R"({"atk_rate": [0, 0], "hp_rate": [1.5]})", 7, 1.5, "HP%"},
        {R"({"atk_rate": [0, 0], "hp_rate": [0]})", 0, 0.0, "ATK"},  // the zero of the first list with data
        {R"({"atk_rate": [], "hp_rate": null, "def_rate": [0, 2]})", 0, 0.0, "DEF%"},
        {R"({"atk_rate": [], "hp_rate": null, "def_rate": [0, 2]})", 1, 2.0, "DEF%"},
        {R"({"atk_rate": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})", 12, 10.0, "ATK"},  // past the list: its last value
        {R"({"atk_rate": [1, 2, 3]})", -4, 1.0, "ATK"},  // a negative level reads the first value
        {R"({"atk_rate": [0, 5], "hp_rate": [3]})", 0, 3.0, "HP%"},  // only the value at the level counts
        {R"({"atk_rate": [2], "def_rate": [9]})", 0, 2.0, "ATK"},
        {R"({"name": "x"})", 0, std::nullopt, ""},
        {R"({"atk_rate": [], "hp_rate": [], "def_rate": null})", 3, std::nullopt, ""},
        {R"({"atk_rate": [123456789012345678901234567890]})", 0, 1.2345678901234568e29, "ATK"},
    };
    for (const Case& c : cases) {
        PickRateResult picked = _pick_rate(skill_of(c.skill), c.level);
        EXPECT_TRUE(picked.error.empty()) << c.skill;
        // Must stop on a mismatch, because the lines below dereference the rate.
        ASSERT_EQ(picked.rate.has_value(), c.multiplier.has_value()) << c.skill;
        if (!c.multiplier) continue;
        // Exact comparison is right here: the value is taken from the list and not computed.
        EXPECT_EQ(picked.rate->multiplier, *c.multiplier) << c.skill << " level " << c.level;
        EXPECT_EQ(picked.rate->scale, c.scale) << c.skill << " level " << c.level;
    }
}

TEST(SkillRankingPickRate, MisshapedRatesAreErrors) {
    // A bare number, a text or a boolean inside a list, and an object in place of a list. In the
    // last skill atk_rate is 0, so the search goes on and meets the misshaped def_rate.
    for (const char* skill : {R"({"atk_rate": 1.5})", R"({"atk_rate": ["1.5"]})", R"({"hp_rate": [true]})",
                              R"({"atk_rate": [0], "def_rate": {"a": 1}})"}) {
        PickRateResult picked = _pick_rate(skill_of(skill), 0);
        EXPECT_FALSE(picked.error.empty()) << skill;
        EXPECT_FALSE(picked.rate) << skill;
    }
}

TEST_F(SkillRankingTest, DisplayMapTakesTheFirstEntryOfACodenameAndFillsGaps) {
    DisplayMapResult loaded = _load_display_map();
    ASSERT_TRUE(loaded.map) << loaded.error;
    const DisplayMap& map = *loaded.map;
    // Six entries come down to four: the second yunxiao adds nothing, and 1012 has no codename.
    EXPECT_EQ(map.size(), 4u);  // the entry without a codename is skipped
    EXPECT_EQ(map.at("yunxiao").name_zh, "雲霄");
    EXPECT_EQ(map.at("yunxiao").color, "#5B9BF0");
    // Missing names are filled with the codename and a missing colour with a neutral grey.
    EXPECT_EQ(map.at("bare").name_zh, "bare");
    EXPECT_EQ(map.at("bare").name_en, "bare");
    EXPECT_EQ(map.at("bare").color, "#ccc");

    // Override: its names, the table's colour; override only: "#ccc"; neither: the codename.
    const DisplayEntry nova = _resolve_name("nova_sp", map);
    EXPECT_EQ(nova.name_zh, "諾瓦·星核");
    EXPECT_EQ(nova.name_en, "Nova Stellar");
    EXPECT_EQ(nova.color, "#B083F0");
    const DisplayEntry mira = _resolve_name("mira", map);
    EXPECT_EQ(mira.name_zh, "米菈");
    EXPECT_EQ(mira.color, "#ccc");
    const DisplayEntry zel = _resolve_name("zel", map);
    EXPECT_EQ(zel.name_en, "Zel");
    const DisplayEntry unknown = _resolve_name("ghost", map);
    EXPECT_EQ(unknown.name_zh, "ghost");
    EXPECT_EQ(unknown.name_en, "ghost");
    EXPECT_EQ(unknown.color, "#ccc");
}

TEST_F(SkillRankingTest, DisplayMapOfAMissingTableIsEmpty) {
    // A missing table is a normal state, unlike the broken ones in the next test: the run succeeds
    // with fallback names.
    std::filesystem::remove(base_.path() / "data/characters.json");
    DisplayMapResult loaded = _load_display_map();
    ASSERT_TRUE(loaded.map);
    EXPECT_TRUE(loaded.map->empty());
    // Names from the override table or the codename, colours "#ccc".
    const std::vector<SkillRanking> results =
        rank(R"({"characters": {"nova_sp": {"skills": [{"name": "a", "source_category": "E", "atk_rate": [1]}]},
                               "zel": {"skills": [{"name": "a", "source_category": "E", "atk_rate": [1]}]}}})");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].name_zh, "諾瓦·星核");
    EXPECT_EQ(results[0].color, "#ccc");
    // zel has no override, so without the table only its codename is left, where the other tests
    // get the name from the table.
    EXPECT_EQ(results[1].name_zh, "zel");
}

// The skill data is valid throughout, so a failure can only come from the character table. Wrong
// types are refused at every depth: the root, "characters", a single entry, and the codename or
// colour within it.
TEST_F(SkillRankingTest, BrokenCharacterTablesEndTheRun) {
    const std::string skills = R"({"characters": {"zel": {"skills": [{"name": "a", "source_category": "E"}]}}})";
    for (const char* table : {"{not json", "[]", R"({"characters": []})", R"({"characters": {"1": 5}})",
                              R"({"characters": {"1": {"codename": 7}}})",
                              R"({"characters": {"1": {"codename": "zel", "color": [1]}}})"}) {
        base_.write("data/characters.json", table);
        RankingsResult result = compute_rankings(parse_json(skills), 0);
        EXPECT_FALSE(result.ok()) << table;
        EXPECT_FALSE(result.error.empty()) << table;
    }
    // A table without "characters" names nobody.
    base_.write("data/characters.json", "{}");
    EXPECT_TRUE(compute_rankings(parse_json(skills), 0).ok());
}

// One bad entry fails the whole run, even when characters before it were fine, so a caller never
// takes a shortened list for a complete one. The name and the source category are required as
// texts, while rates may be absent but must have the right shape.
TEST_F(SkillRankingTest, BrokenSkillDataEndsTheRunWithoutAPartialList) {
    const char* broken[] = {
        R"([])",
        R"({"characters": []})",
        R"({"characters": {"a": 1}})",
        R"({"characters": {"a": {"skills": {}}}})",
        R"({"characters": {"a": {"skills": [1]}}})",
        R"({"characters": {"a": {"element": 3, "skills": []}}})",
        // The first character is fine; the second one's skill lacks a name.
        R"({"characters": {"ok": {"skills": [{"name": "a", "source_category": "E", "atk_rate": [1]}]},
                           "bad": {"skills": [{"source_category": "E", "atk_rate": [1]}]}}})",
        R"({"characters": {"a": {"skills": [{"name": "a", "atk_rate": [1]}]}}})",
        R"({"characters": {"a": {"skills": [{"name": 5, "source_category": "E"}]}}})",
        R"({"characters": {"a": {"skills": [{"name": "x", "source_category": null}]}}})",
        R"({"characters": {"a": {"skills": [{"name": "x", "source_category": "E", "hp_rate": "2"}]}}})",
    };
    for (const char* text : broken) {
        RankingsResult result = compute_rankings(parse_json(text), 0);
        EXPECT_FALSE(result.ok()) << text;
        EXPECT_FALSE(result.error.empty()) << text;
    }
    // A skill without a name fails even when it has no data.
    EXPECT_FALSE(compute_rankings(parse_json(R"({"characters": {"a": {"skills": [{"source_category": "E"}]}}})")).ok());
}

TEST_F(SkillRankingTest, EmptyInputsGiveNoResults) {
    EXPECT_TRUE(rank("{}").empty());
    EXPECT_TRUE(rank(R"({"characters": null})").empty());
    EXPECT_TRUE(rank(R"({"characters": {}})").empty());
    // "a" has no skills, and "b" stands beside "characters" rather than inside it, so neither
    // gives a row.
    EXPECT_TRUE(rank(R"({"characters": {"a": {}}, "b": {"skills": []}})").empty());
    // Only skills without data: left out.
    EXPECT_TRUE(rank_skills(R"([{"name": "a", "source_category": "E"}, {"name": "b", "source_category": "Q",
                                 "atk_rate": [], "hp_rate": null}])")
                    .empty());
}

TEST_F(SkillRankingTest, SumsCountsDetailsAndFileOrder) {
    const std::vector<SkillRanking> results = rank(R"({"characters": {
      "zel": {"element": "CHAOS", "skills": [
        {"name": "Melee1", "source_category": "A", "atk_rate": [0.5, 0.6]},
        {"name": "Melee2", "source_category": "A", "atk_rate": [0.75]},
        {"name": "Rend", "source_category": "E", "atk_rate": [2]},
        {"name": "Moon", "source_category": "Q", "atk_rate": [3.5]},
        {"name": "QTE_Strike", "source_category": "H", "atk_rate": [1.25]},
        {"name": "Aura", "source_category": "P", "hp_rate": [0.1]},
        {"name": "Empty", "source_category": "E"}]},
      "yunxiao": {"skills": [
        {"name": "Melee1", "source_category": "A", "atk_rate": [9]},
        {"name": "Storm", "source_category": "Q", "atk_rate": [9]},
        {"name": "QTE_Cut", "source_category": "H", "atk_rate": [9.5]}]}}})",
                                                   1);
    ASSERT_EQ(results.size(), 2u);
    // File order, not by total.
    EXPECT_EQ(results[0].dt_name, "zel");
    EXPECT_EQ(results[1].dt_name, "yunxiao");

    const SkillRanking& zel = results[0];
    EXPECT_EQ(zel.name_zh, "澤爾");
    EXPECT_EQ(zel.name_en, "Zel");
    EXPECT_EQ(zel.color, "#E0604F");
    EXPECT_EQ(zel.element, "CHAOS");
    // The sum may differ in its last bits from the literal, hence the tolerant comparison; values
    // of a single skill are compared exactly.
    EXPECT_DOUBLE_EQ(zel.normal, 0.6 + 0.75);
    EXPECT_EQ(zel.normal_hits, 2);
    EXPECT_EQ(zel.normal_details, (std::vector<SkillDetail>{{"Melee1", 0.6, "ATK"}, {"Melee2", 0.75, "ATK"}}));
    EXPECT_EQ(zel.shift, 2.0);
    EXPECT_EQ(zel.shift_hits, 1);  // the skill without data is not counted
    EXPECT_EQ(zel.ultra, 3.5);
    EXPECT_EQ(zel.qte, 1.25);
    EXPECT_EQ(zel.extra, 0.1);
    EXPECT_EQ(zel.extra_details, (std::vector<SkillDetail>{{"Aura", 0.1, "HP%"}}));
    // Plain ATK is the normal case and gets no tag, so only the dimension with the HP% skill
    // appears.
    EXPECT_EQ(zel.dim_tags, (std::map<std::string, std::string>{{"extra", "HP%"}}));
    EXPECT_EQ(zel.notes, "");
    EXPECT_FALSE(zel.all_zero);
    EXPECT_DOUBLE_EQ(zel.total(), 0.6 + 0.75 + 2.0 + 3.5 + 1.25 + 0.1);
    // The number of hits and the list of details must agree in every dimension, including empty
    // ones.
    for (Dimension dimension : DIMENSIONS) {
        EXPECT_EQ(zel.hits(dimension), static_cast<int64_t>(zel.details(dimension).size()));
    }

    const SkillRanking& yunxiao = results[1];
    EXPECT_EQ(yunxiao.element, "NORMAL");  // absent
    EXPECT_EQ(yunxiao.name_zh, "雲霄");     // the first entry of the codename
    EXPECT_EQ(yunxiao.color, "#5B9BF0");
    // The note names only the missing shift dimension; extra is empty as well but is never
    // reported.
    EXPECT_EQ(yunxiao.notes, "無變軌");
    EXPECT_FALSE(yunxiao.all_zero);  // above 5.0, but it has ultra and support skills
}

// Three rules mark a character as a placeholder: all values are 0; at least four skills are listed
// and all values are equal; or a value is above 5.0 while both ultra and support are missing. The
// note of the rule that applies replaces the notes on missing dimensions. For the others, the
// missing dimensions are joined with commas.
TEST_F(SkillRankingTest, PlaceholderRulesAndNotes) {
    struct Case {
        const char* name;
        const char* skills;
        bool placeholder;
        const char* notes;
    };
    // Some cases sit right at a limit. Three equal values are accepted, but a fourth skill without
    // data tips the count, so skills are counted and not values. The value 5.0 passes and 5.01
    // does not; with 5.0 and 2 the total is 7, so the total is not what is compared. In the last
    // case four zeros are also four equal values, and the note shows that the zero rule is tested
    // first.
    const Case cases[] = {
        {"all zero", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [0]},
                         {"name": "S", "source_category": "E", "atk_rate": [0, 3]}])",
         true, "全0倍率(未實裝)"},
        {"four equal values", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [1]},
                                  {"name": "S", "source_category": "E", "atk_rate": [1.0]},
                                  {"name": "U", "source_category": "Q", "hp_rate": [1]},
                                  {"name": "Q", "source_category": "H", "atk_rate": [1]}])",
         true, "佔位資料(未實裝)"},
        {"three equal values", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [1]},
                                   {"name": "S", "source_category": "E", "atk_rate": [1.0]},
                                   {"name": "U", "source_category": "Q", "hp_rate": [1]}])",
         false, "無援護"},
        {"three equal values and one without data",
         R"([{"name": "Melee1", "source_category": "A", "atk_rate": [1]},
             {"name": "S", "source_category": "E", "atk_rate": [1.0]},
             {"name": "U", "source_category": "Q", "hp_rate": [1]},
             {"name": "Q", "source_category": "H"}])",
         true, "佔位資料(未實裝)"},
        {"exactly 5.0", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [5.0]},
                            {"name": "S", "source_category": "E", "atk_rate": [2]}])",
         false, "無極軌, 無援護"},
        {"5.01 without ultra or support", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [5.01]},
                                              {"name": "S", "source_category": "E", "atk_rate": [2]}])",
         true, "異常倍率+缺Q/H(疑似廢棄)"},
        {"5.01 with support", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [5.01]},
                                  {"name": "Q", "source_category": "H", "atk_rate": [2]}])",
         false, "無變軌, 無極軌"},
        {"no shift, no support", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [1]},
                                     {"name": "U", "source_category": "Q", "atk_rate": [2]}])",
         false, "無變軌, 無援護"},
        {"no normal attack", R"([{"name": "S", "source_category": "E", "atk_rate": [1]},
                                 {"name": "U", "source_category": "Q", "atk_rate": [2]},
                                 {"name": "Q", "source_category": "H", "atk_rate": [3]}])",
         false, "無普攻"},
        {"empty extra gives no note", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [1]},
                                          {"name": "S", "source_category": "E", "atk_rate": [2]},
                                          {"name": "U", "source_category": "Q", "atk_rate": [3]},
                                          {"name": "Q", "source_category": "H", "atk_rate": [4]}])",
         false, ""},
        {"all zero wins over extreme", R"([{"name": "Melee1", "source_category": "A", "atk_rate": [0]},
                                           {"name": "M2", "source_category": "P", "atk_rate": [0]},
                                           {"name": "M3", "source_category": "P", "atk_rate": [0]},
                                           {"name": "M4", "source_category": "P", "atk_rate": [0]}])",
         true, "全0倍率(未實裝)"},
    };
    for (const Case& c : cases) {
        const std::vector<SkillRanking> results = rank_skills(c.skills);
        // Even a placeholder keeps its row; it is marked, not left out.
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0].all_zero, c.placeholder) << c.name;
        EXPECT_EQ(results[0].notes, c.notes) << c.name;
    }
}

// A tag lists the different scales of a dimension, joined with a slash in a fixed order. The ultra
// skills come as DEF%, HP% and ATK but give "ATK/DEF%/HP%", so the order in the file has no
// influence. Normal uses ATK alone and has no tag, while qte with HP% alone has one.
TEST_F(SkillRankingTest, ScaleTagsPerDimension) {
    const std::vector<SkillRanking> results = rank_skills(R"([
        {"name": "Melee1", "source_category": "A", "atk_rate": [1]},
        {"name": "S1", "source_category": "E", "hp_rate": [1]},
        {"name": "S2", "source_category": "E", "atk_rate": [2]},
        {"name": "U1", "source_category": "Q", "def_rate": [1]},
        {"name": "U2", "source_category": "Q", "hp_rate": [1]},
        {"name": "U3", "source_category": "Q", "atk_rate": [1]},
        {"name": "Q1", "source_category": "H", "hp_rate": [3]}])");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].dim_tags, (std::map<std::string, std::string>{
                                       {"shift", "ATK/HP%"}, {"ultra", "ATK/DEF%/HP%"}, {"qte", "HP%"}}));
}

TEST_F(SkillRankingTest, LevelsPickAlongTheLists) {
    // The lists have different lengths on purpose. At level 2 Melee1 reads its third value, 3,
    // while S finds only zeros under ATK and takes the last HP% value, 5. Level 12 gives the same
    // pair, and level -1 reads the first values, 1 and 4.
    const std::string skills = R"([{"name": "Melee1", "source_category": "A", "atk_rate": [1, 2, 3]},
                                   {"name": "S", "source_category": "E", "atk_rate": [0, 0, 0], "hp_rate": [4, 5]}])";
    struct Case {
        int level;
        double normal;
        double shift;
    };
    for (const Case c : {Case{0, 1, 4}, Case{1, 2, 5}, Case{2, 3, 5}, Case{12, 3, 5}, Case{-1, 1, 4}}) {
        const std::vector<SkillRanking> results = rank_skills(skills, c.level);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].normal, c.normal) << c.level;
        EXPECT_EQ(results[0].shift, c.shift) << c.level;
    }
}

// The table is replaced between two runs in the same process; a table kept in memory would still
// give the old name.
TEST_F(SkillRankingTest, TheCharacterTableIsReadOnEveryCall) {
    const std::string skills = R"({"characters": {"zel": {"skills": [{"name": "a", "source_category": "E",
                                  "atk_rate": [1]}]}}})";
    EXPECT_EQ(rank(skills).at(0).name_en, "Zel");
    base_.write("data/characters.json", R"({"characters": {"1": {"codename": "zel", "name_en": "Zell"}}})");
    EXPECT_EQ(rank(skills).at(0).name_en, "Zell");
}

// The shipped example data ranks without an error against the shipped
// character table, and every example character of that table has a row.
TEST(SkillRankingShippedData, RanksTheExampleCharacters) {
    const std::filesystem::path data = test::source_dir() / "data";
    std::optional<json::Value> skill_data = json::read_json_file(data / "characters_info" / "skill_damage.json");
    // The file must exist and parse, since its value is dereferenced in the loop.
    ASSERT_TRUE(skill_data);
    // Covers level indexes 0 to 12.
    for (int level = 0; level < 13; ++level) {
        // Passes the path of the character table explicitly, because this test sets up no base
        // directory of its own.
        RankingsResult result = compute_rankings(*skill_data, level, data / "characters.json");
        ASSERT_TRUE(result.ok()) << result.error;
        // Collected anew for each level, so a character that drops out at a single level is
        // noticed.
        std::set<std::string> names;
        for (const SkillRanking& ranking : *result.rankings) {
            names.insert(ranking.name_en);
            // An element id missing from the element table would leave the row without a label and
            // colour to look up.
            EXPECT_TRUE(find_element(ranking.element) != nullptr) << ranking.dt_name;
        }
        // Further characters in the data are allowed; only these names are required.
        for (const char* name : {"Yunxiao", "Zel", "Lynn", "Kenmei", "Nova", "Ailey"}) {
            EXPECT_TRUE(names.contains(name)) << name;
        }
    }
}

}  // namespace
}  // namespace vyx
