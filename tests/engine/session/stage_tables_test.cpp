/*
 * Checks how stage HP tables are built from JSON and how observed HP values are matched against
 * them to pick a stage. The table tests pass two JSON texts through build, which loads the marker
 * tables first because their prefixes are an input to StageTables::build, and then inspect the
 * lookups. The match tests run one parameterised body over match_cases, filling an HpObservations
 * before calling match_stage. Log lines are compared whole and in order, so rewording or
 * reordering a message breaks these tests.
 */
#include "engine/session/stage_tables.h"

#include "session_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vyx {
namespace {

using test::parse_or_fail;

// logs holds only what StageTables::build wrote; messages from loading the markers go to a
// separate vector, so they can't disturb the log comparisons.
struct Built {
    StageTables tables;
    std::vector<std::string> logs;
};

// Builds the stage tables for the AdvVision entries of `markers` from the
// stage HP file text `mobs`.
Built build(std::string_view markers, std::string_view mobs) {
    MarkerTables marker_tables;
    std::vector<std::string> ignored;
    std::string error;
    // EXPECT rather than ASSERT, since a gtest ASSERT needs a function returning void.
    EXPECT_TRUE(marker_tables.load(parse_or_fail(markers), ignored, error)) << error;
    Built built;
    built.tables.build(parse_or_fail(mobs), marker_tables._advvision_prefixes, built.logs);
    return built;
}

// Flattens the stored entries into standard pairs that gtest can compare and print. An unknown key
// gives an empty list, so tests that must prove a key is absent look at _hp_lookup itself.
std::vector<std::pair<int64_t, double>> pairs_of(const StageTables& tables, const std::string& key) {
    std::vector<std::pair<int64_t, double>> pairs;
    auto found = tables._hp_lookup.find(key);
    if (found != tables._hp_lookup.end()) {
        for (const auto& pair : found->second) {
            pairs.emplace_back(pair.stage, pair.hp_max_base);
        }
    }
    return pairs;
}

TEST(StageHpTable, DistinctPairsByStageInKeyOrder) {
    Built built = build(R"({"advvision": [{"prefix": "AdvVision_A", "hp_boss_keys": ["a", "b", "missing", "empty", "nil"]}]})",
                        R"({"bosses": {
          "a": {"stages": [{"stage": 2, "HPMaxBase": 800}, {"stage": 1, "HPMaxBase": 400}]},
          "b": {"stages": [{"stage": 2, "HPMaxBase": 800.0}, {"stage": 2, "HPMaxBase": 900}, {"stage": 1, "HPMaxBase": 400}]},
          "empty": {}, "nil": null}})");
    // The entries of both bosses merge under the one prefix, ordered by stage. Five entries become
    // three, because {1, 400} occurs twice and 800 equals 800.0. The keys missing, empty and nil
    // contribute nothing and cause no log line.
    EXPECT_EQ(pairs_of(built.tables, "AdvVision_A"),
              (std::vector<std::pair<int64_t, double>>{{1, 400.0}, {2, 800.0}, {2, 900.0}}));
    EXPECT_TRUE(built.tables._total_hp_lookup.empty());
    // The boss count is the number of prefixes with HP entries, here one although two JSON bosses
    // feed it, and the stage count is of distinct pairs.
    EXPECT_EQ(built.logs, (std::vector<std::string>{"[SESSION] HP lookup: 1 boss, 3 stages"}));
}

TEST(StageHpTable, MultiTargetTotalsKeepTheirNumberForm) {
    Built built = build(R"({"advvision": [
          {"prefix": "AdvVision_Pack", "hp_boss_keys": ["a"], "mob_spawn": [{"key": "a", "count": 2}, {"key": "b", "count": 3}]},
          {"prefix": "AdvVision_Hollow", "mob_spawn": []},
          {"prefix": "AdvVision_Real", "mob_spawn": [{"key": "b", "count": 1.5}]}]})",
                        R"({"bosses": {
          "a": {"stages": [{"stage": 1, "HPMaxBase": 100}, {"stage": 2, "HPMaxBase": 200}, {"stage": 3, "HPMaxBase": 300}]},
          "b": {"stages": [{"stage": 1, "HPMaxBase": 1000}, {"stage": 2, "HPMaxBase": 2000}]}}})");
    const auto& totals = built.tables._total_hp_lookup;
    EXPECT_EQ(totals.size(), 2u);
    // A total is the sum of HPMaxBase times count over the mob_spawn items: 2 * 100 + 3 * 1000 =
    // 3200 here, and 2 * 200 + 3 * 2000 = 6400 for stage 2.
    EXPECT_EQ(built.tables.total_for("AdvVision_Pack", 1), json::Value(3200));
    EXPECT_EQ(built.tables.total_for("AdvVision_Pack", 2), json::Value(6400));
    EXPECT_EQ(built.tables.total_for("AdvVision_Pack", 3), json::Value(600));  // only boss a has stage 3
    EXPECT_TRUE(built.tables.total_for("AdvVision_Pack", 1)->is_integer());
    // A stage that no item has, or an empty mob_spawn, gives no value rather than a total of zero.
    EXPECT_FALSE(built.tables.total_for("AdvVision_Pack", 4));
    EXPECT_FALSE(built.tables.total_for("AdvVision_Hollow", 1));
    // Fatal on purpose of the next lines: they dereference the result.
    ASSERT_TRUE(built.tables.total_for("AdvVision_Real", 2));
    // The count 1.5 makes the total a double even though 1.5 * 2000 comes out whole; totals from
    // integers alone stay integers.
    EXPECT_TRUE(built.tables.total_for("AdvVision_Real", 2)->is_double());
    EXPECT_EQ(*built.tables.total_for("AdvVision_Real", 2), json::Value(3000.0));
    EXPECT_EQ(built.logs, (std::vector<std::string>{"[SESSION] HP lookup: 1 boss, 3 stages",
                                                    "[SESSION] Multi-target HP lookup: 2 entries"}));
}

TEST(StageHpTable, DuplicateItemsAndStagesAllCount) {
    Built built = build(
        R"({"advvision": [{"prefix": "AdvVision_Pack", "mob_spawn": [{"key": "a", "count": 1}, {"key": "a", "count": 1}]}]})",
        R"({"bosses": {"a": {"stages": [{"stage": 1, "HPMaxBase": 10}, {"stage": 1, "HPMaxBase": 5}]}}})");
    // Totals don't drop duplicates as the HP lookup does: each of the two items adds 10 + 5,
    // giving 30.
    EXPECT_EQ(built.tables.total_for("AdvVision_Pack", 1), json::Value(30));
}

TEST(StageHpTable, NoNamedBossesGivesEmptyTablesAndNoLine) {
    Built built = build(R"({"advvision": [{"prefix": "AdvVision_A", "hp_boss_keys": ["x"], "mob_spawn": [{"key": "y", "count": 1}]}]})",
                        R"({"bosses": {"other": {"stages": [{"stage": 1, "HPMaxBase": 1}]}}})");
    // Neither x nor y is in the bosses object. Keys that can't be found are passed over silently,
    // and a summary line is written only for a table that has entries.
    EXPECT_TRUE(built.tables._hp_lookup.empty());
    EXPECT_TRUE(built.tables._total_hp_lookup.empty());
    EXPECT_TRUE(built.logs.empty());
}

TEST(StageHpTable, MalformedPartsAreSkippedWithALine) {
    // Infinity is not standard JSON, so this fixture relies on the parser accepting it; otherwise
    // parse_or_fail would fail the test before the finite check was reached.
    Built built = build(R"({"advvision": [{"prefix": "AdvVision_A", "hp_boss_keys": ["a", "b", "c"],
                                          "mob_spawn": [{"key": "a"}, {"key": "a", "count": 2}]},
                                         {"prefix": "AdvVision_B", "mob_spawn": {"key": "a"}}]})",
                        R"({"bosses": {
          "a": {"stages": [{"stage": 1}, {"stage": 1.5, "HPMaxBase": 9}, {"stage": 2, "HPMaxBase": Infinity},
                           {"stage": 3, "HPMaxBase": 30}]},
          "b": 5,
          "c": {"stages": {"stage": 1}}}})");
    EXPECT_EQ(pairs_of(built.tables, "AdvVision_A"), (std::vector<std::pair<int64_t, double>>{{3, 30.0}}));
    // The item without a count is dropped and the other still counts: 2 * 30 = 60.
    EXPECT_EQ(built.tables.total_for("AdvVision_A", 3), json::Value(60));
    // Complaints about bosses come first, then those about mob_spawn, then the summaries. The
    // stage number in a message is the zero-based list index, not the "stage" value. Boss a is
    // named by both hp_boss_keys and mob_spawn, yet each of its bad stages is reported once.
    EXPECT_EQ(built.logs,
              (std::vector<std::string>{
                  "[SESSION] advvision_mob.json: skipped stage 0 of boss a (needs an integer stage and a finite HPMaxBase)",
                  "[SESSION] advvision_mob.json: skipped stage 1 of boss a (needs an integer stage and a finite HPMaxBase)",
                  "[SESSION] advvision_mob.json: skipped stage 2 of boss a (needs an integer stage and a finite HPMaxBase)",
                  "[SESSION] advvision_mob.json: skipped boss b (not an object)",
                  "[SESSION] advvision_mob.json: skipped boss c (stages is not a list)",
                  "[SESSION] advvision_mob.json: skipped mob_spawn item 0 of AdvVision_A (needs a text key and a finite count)",
                  "[SESSION] advvision_mob.json: skipped mob_spawn of AdvVision_B (not a list)",
                  "[SESSION] HP lookup: 1 boss, 1 stages",
                  "[SESSION] Multi-target HP lookup: 1 entries",
              }));
}

TEST(StageHpTable, TopLevelOfAnotherShapeGivesNothing) {
    // The text is valid JSON, so parsing succeeds and build itself has to cope with a list where
    // an object belongs.
    Built built = build(R"({"advvision": [{"prefix": "AdvVision_A", "hp_boss_keys": ["a"]}]})", "[1, 2]");
    EXPECT_TRUE(built.tables._hp_lookup.empty());
    EXPECT_TRUE(built.logs.empty());
}

struct MatchCase {
    std::string name;
    std::string stages;  // the "stages" list of the one boss
    std::vector<double> observations;
    std::optional<int64_t> expected;
    std::string line;  // the HP match line, empty when none
};

// Makes gtest show the case name when a parameter is printed, instead of a dump of the struct's
// bytes.
void PrintTo(const MatchCase& value, std::ostream* out) { *out << value.name; }

std::vector<MatchCase> match_cases() {
    // The windows around 400 and 800 don't overlap, so the chosen stage reveals which observation
    // was used. Candidates are tried by descending count, and equal counts in the order first
    // seen; 5000 seen five times matches nothing, so 410 seen twice decides.
    const std::string two = R"([{"stage": 1, "HPMaxBase": 400}, {"stage": 2, "HPMaxBase": 800}])";
    // Pins the window at 5% either side of HPMaxBase, ends included: 760 and 840 match 800, while
    // 759.5 and 840.5 don't.
    const std::string one = R"([{"stage": 1, "HPMaxBase": 800}])";
    // Here the windows overlap, 950 to 1050 and 988 to 1092, so the nearer stage must win.
    // Distance is absolute: 1020 is 20 from both and goes to stage 1, whereas a relative measure
    // would favour stage 2, as 20/1040 is less than 20/1000.
    const std::string close = R"([{"stage": 1, "HPMaxBase": 1000}, {"stage": 2, "HPMaxBase": 1040}])";
    // Shows the rounding of the logged value: halves go to the even neighbour, so 100.5 prints as
    // 100 and 101.5 as 102.
    const std::string hundred = R"([{"stage": 1, "HPMaxBase": 100}])";
    auto repeat = [](double value, int count) { return std::vector<double>(static_cast<size_t>(count), value); };
    auto join = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    return {
        {"most_frequent_decides", two, join(repeat(400.0, 3), repeat(800.0, 5)), 2,
         "[SESSION] HP match: observed=800 → stage 2"},
        {"less_frequent_tried_when_the_most_frequent_matches_nothing", two, join(repeat(5000.0, 5), repeat(410.0, 2)), 1,
         "[SESSION] HP match: observed=410 → stage 1"},
        {"equal_counts_first_observed_first", two, {790.0, 410.0}, 2, "[SESSION] HP match: observed=790 → stage 2"},
        {"equal_counts_other_order", two, {410.0, 790.0}, 1, "[SESSION] HP match: observed=410 → stage 1"},
        {"lower_bound_inclusive", one, {760.0}, 1, "[SESSION] HP match: observed=760 → stage 1"},
        {"upper_bound_inclusive", one, {840.0}, 1, "[SESSION] HP match: observed=840 → stage 1"},
        {"just_above_the_window", one, {840.5}, std::nullopt, ""},
        {"just_below_the_window", one, {759.5}, std::nullopt, ""},
        {"smaller_difference_wins", close, {1021.0}, 2, "[SESSION] HP match: observed=1021 → stage 2"},
        {"smaller_difference_wins_lower", close, {1019.0}, 1, "[SESSION] HP match: observed=1019 → stage 1"},
        {"exact_tie_goes_to_the_lower_stage", close, {1020.0}, 1, "[SESSION] HP match: observed=1020 → stage 1"},
        {"half_rounds_to_even_down", hundred, {100.5}, 1, "[SESSION] HP match: observed=100 → stage 1"},
        {"half_rounds_to_even_up", hundred, {101.5}, 1, "[SESSION] HP match: observed=102 → stage 1"},
        {"no_positive_observation", two, {0.0, -400.0}, std::nullopt, ""},
        {"no_observations", two, {}, std::nullopt, ""},
    };
}

class StageMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(StageMatch, PicksTheStage) {
    const auto& param = GetParam();
    // The case's stages text is spliced into the JSON unchanged, so it must be a complete list.
    Built built = build(R"({"advvision": [{"prefix": "AdvVision_A", "hp_boss_keys": ["a"]}]})",
                        R"({"bosses": {"a": {"stages": )" + param.stages + "}}}");
    HpObservations observations;
    for (double value : param.observations) {
        observations.add(value);
    }
    // A fresh list keeps the summary line from build out of the comparison; a failed match must
    // leave it empty.
    std::vector<std::string> logs;
    EXPECT_EQ(built.tables.match_stage(observations, "AdvVision_A", logs), param.expected);
    EXPECT_EQ(logs, param.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{param.line});
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Observations, StageMatch, ::testing::ValuesIn(match_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(StageMatchLookup, BossWithoutTableOrEmptyKeyGivesNothing) {
    Built built = build(R"({"advvision": [{"prefix": "AdvVision_A", "hp_boss_keys": ["a"]}]})",
                        R"({"bosses": {"a": {"stages": [{"stage": 1, "HPMaxBase": 100}]}}})");
    HpObservations observations;
    // Exactly the HP of stage 1 under AdvVision_A, so only the key can explain the missing match
    // below.
    observations.add(100.0);
    std::vector<std::string> logs;
    EXPECT_FALSE(built.tables.match_stage(observations, "AdvVision_B", logs));
    EXPECT_FALSE(built.tables.match_stage(observations, "", logs));
    EXPECT_TRUE(logs.empty());
}

TEST(HpObservationsStore, CountsDistinctFiniteValuesInFirstSeenOrder) {
    HpObservations observations;
    for (double value : {799.0, 800.0, 800.0, 799.0, 0.0, -5.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        observations.add(value);
    }
    // Zero, the negative value, infinity and NaN are dropped, leaving 799 and 800 with two
    // sightings each.
    ASSERT_EQ(observations.entries().size(), 2u);
    EXPECT_EQ(observations.most_frequent(), 799.0);  // equal counts: first observed
    // A third 800 breaks the tie, three against two, and reverses the order.
    observations.add(800.0);
    EXPECT_EQ(observations.most_frequent(), 800.0);
    EXPECT_EQ(observations.by_frequency(), (std::vector<double>{800.0, 799.0}));
    observations.clear();
    EXPECT_FALSE(observations.most_frequent());
}

}  // namespace
}  // namespace vyx
