// Statistics over records: counts, quantities from tiles, time range, kinds.
#include "engine/gacha/gacha_stats.h"

#include <gtest/gtest.h>

#include "engine/gacha/gacha_store.h"
#include "support/gacha_test_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// Builds records with roll() and pull(), runs them through aggregate() and compares the resulting
// blocks with expected JSON. The OnePool table covers the counting rules with records of a single
// pool, where the overall block and the pool's block must be equal. The later tests mix pools to
// check their order and the totals, and then read records from a store file through
// GachaStore::snapshot(), so that loading and counting are tested together.
GachaRecord roll(int64_t step, std::string tile, std::vector<std::string> rewards, std::string pool = "cardpool_a",
                 int64_t ticks = 100) {
    return GachaRecord::monopoly(step, std::move(tile), std::move(rewards), std::move(pool), ticks);
}

// Cases that leave the ticks out get 100, hence the 100 as both first_ticks and last_ticks in
// their expected blocks.
GachaRecord pull(std::string item, std::string pool = "ForkLottery_1", int64_t ticks = 100) {
    return GachaRecord::fork(std::move(item), std::move(pool), ticks);
}

// A malformed text is reported but does not end the test, as GoogleTest's ASSERT macros cannot be
// used in a function that returns a value.
json::Value parse(std::string_view text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error;
    return parsed ? *parsed.value : json::Value();
}

// The times are null rather than 0, because 0 is itself a valid tick value.
constexpr const char* kEmptyBlock =
    R"({"rolls": 0, "gifts": 0, "comps": 0, "items": {}, "first_ticks": null, "last_ticks": null, "kind": null})";

TEST(Aggregate, EmptyListKeepsTheEmptyValues) {
    // Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(test::dump(aggregate({}).to_value()), std::string(R"({"all": )") + kEmptyBlock + R"(, "pools": {}})");
}

// One record's block (the same in "all" and in its pool).
struct BlockCase {
    std::string name;
    std::vector<GachaRecord> records;
    const char* block;
};

void PrintTo(const BlockCase& value, std::ostream* out) { *out << value.name; }

class OnePool : public ::testing::TestWithParam<BlockCase> {};

// The records of a case must share one pool, or the size check below fails. This is why the mixed
// case gives its weapon pull the pool cardpool_a.
TEST_P(OnePool, CountsAsTheRulesSay) {
    const GachaStats stats = aggregate(GetParam().records);
    const json::Value expected = parse(GetParam().block);
    EXPECT_EQ(stats.all.to_value(), expected) << test::dump(stats.all.to_value());
    ASSERT_EQ(stats.pools.size(), 1u);
    EXPECT_EQ(stats.pools.begin()->second.to_value(), expected);
}

// A reward's own suffix counts unless it is 1; then the reward takes the tile's quantity if the
// base names match. With tile Coin,30 the reward Coin,5 adds 5 and Coin,1 adds 30, so qty is 35. A
// step above 0 is a roll, 0 a gift, below 0 a compensation, and a roll with no rewards still
// counts as a roll. Two huge quantities stop at the int64_t maximum while count still reaches 2.
INSTANTIATE_TEST_SUITE_P(
    Records, OnePool,
    ::testing::Values(
        BlockCase{"weapon_pull_without_suffix", {pull("Sword_01", "ForkLottery_1", 77)},
                  R"({"rolls": 1, "gifts": 0, "comps": 0, "items": {"Sword_01": {"count": 1, "qty": 1}},
                      "first_ticks": 77, "last_ticks": 77, "kind": "fork"})"},
        BlockCase{"weapon_pull_with_suffix", {pull("Ore,20"), pull("Ore,5")},
                  R"({"rolls": 2, "gifts": 0, "comps": 0, "items": {"Ore": {"count": 2, "qty": 25}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "fork"})"},
        BlockCase{"reward_takes_the_tiles_quantity", {roll(3, "Dice_ticket_02,30", {"Dice_ticket_02"})},
                  R"({"rolls": 1, "gifts": 0, "comps": 0, "items": {"Dice_ticket_02": {"count": 1, "qty": 30}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "monopoly"})"},
        BlockCase{"another_reward_counts_one", {roll(3, "Dice_ticket_02,30", {"Gold"})},
                  R"({"rolls": 1, "gifts": 0, "comps": 0, "items": {"Gold": {"count": 1, "qty": 1}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "monopoly"})"},
        BlockCase{"own_suffix_is_kept_and_suffix_one_takes_the_tiles",
                  {roll(1, "Coin,30", {"Coin,5"}), roll(2, "Coin,30", {"Coin,1"})},
                  R"({"rolls": 2, "gifts": 0, "comps": 0, "items": {"Coin": {"count": 2, "qty": 35}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "monopoly"})"},
        BlockCase{"tile_without_a_numeric_suffix_counts_one", {roll(1, "Coin", {"Coin"}), roll(1, "Coin,x", {"Coin,x"})},
                  R"({"rolls": 2, "gifts": 0, "comps": 0,
                      "items": {"Coin": {"count": 1, "qty": 1}, "Coin,x": {"count": 1, "qty": 1}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "monopoly"})"},
        BlockCase{"steps_decide_roll_gift_or_compensation",
                  {roll(0, "G", {"1042"}), roll(-1, "C", {"Comp"}), roll(-7, "C", {"Comp"}), roll(100, "R", {})},
                  R"({"rolls": 1, "gifts": 1, "comps": 2,
                      "items": {"1042": {"count": 1, "qty": 1}, "Comp": {"count": 2, "qty": 2}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "monopoly"})"},
        BlockCase{"both_shapes_are_mixed", {roll(1, "A", {"A"}), pull("W", "cardpool_a"), roll(1, "A", {"A"})},
                  R"({"rolls": 3, "gifts": 0, "comps": 0,
                      "items": {"A": {"count": 2, "qty": 2}, "W": {"count": 1, "qty": 1}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "mixed"})"},
        BlockCase{"time_range_of_unordered_records",
                  {pull("W", "ForkLottery_1", 50), pull("W", "ForkLottery_1", -3), pull("W", "ForkLottery_1", 9)},
                  R"({"rolls": 3, "gifts": 0, "comps": 0, "items": {"W": {"count": 3, "qty": 3}},
                      "first_ticks": -3, "last_ticks": 50, "kind": "fork"})"},
        BlockCase{"huge_quantities_saturate", {pull("Ore,9223372036854775807"), pull("Ore,99999999999999999999")},
                  R"({"rolls": 2, "gifts": 0, "comps": 0,
                      "items": {"Ore": {"count": 2, "qty": 9223372036854775807}},
                      "first_ticks": 100, "last_ticks": 100, "kind": "fork"})"}),
    [](const auto& info) { return info.param.name; });

TEST(Aggregate, PoolsInOrderOfFirstRecordAndAllSumsThem) {
    std::vector<GachaRecord> records;
    records.push_back(pull("W", "ForkLottery_2", 5));
    // Steps cycle through 1 to 6, so all ten are rolls. Each takes 2 from its tile, 20 in all, and
    // the ticks run from 10 to 19.
    for (int i = 0; i < 10; ++i) {
        records.push_back(roll(1 + i % 6, "A,2", {"A"}, "cardpool_b", 10 + i));
    }
    // The late pull has the lowest tick and a pool already seen: it moves first_ticks to 1 but
    // adds no second entry and leaves the pool order alone.
    records.push_back(pull("W", "ForkLottery_2", 1));
    const GachaStats stats = aggregate(records);
    std::vector<std::string> pools;
    for (const auto& [pool, block] : stats.pools) {
        pools.push_back(pool);
    }
    EXPECT_EQ(pools, (std::vector<std::string>{"ForkLottery_2", "cardpool_b"}));
    EXPECT_EQ(stats.all.rolls, stats.pools.find("ForkLottery_2")->rolls + stats.pools.find("cardpool_b")->rolls);
    EXPECT_EQ(stats.all.rolls, 12);
    EXPECT_EQ(stats.all.kind, "mixed");
    EXPECT_EQ(stats.pools.find("cardpool_b")->kind, "monopoly");
    EXPECT_EQ(stats.all.first_ticks, 1);
    EXPECT_EQ(stats.all.last_ticks, 19);
    EXPECT_EQ(stats.pools.find("cardpool_b")->items.find("A")->qty, 20);
    // find returns a null pointer for an unknown pool, so the lookups above rely on both pools
    // being present.
    EXPECT_EQ(stats.pools.find("nothing"), nullptr);
}

// A small store file as the window would see it: aggregate over snapshot.
TEST(Aggregate, OverAFixtureStore) {
    // The store is given no path, so the temporary base and its file must be in place before it is
    // used. Declared first, the base also outlives the store.
    test::TempBaseDir base;
    base.write("gacha_records.json", R"({
  "version": 1,
  "records": [
    {"step": 3, "tile": "Dice_ticket_02,30", "rewards": ["Dice_ticket_02"], "pool": "cardpool_a", "ticks": 300},
    {"type": "fork", "item": "Sword_01", "pool": "ForkLottery_1", "ticks": 100},
    {"step": 0, "tile": "Gift", "rewards": ["1042", "Coin,5"], "pool": "cardpool_a", "ticks": 300},
    {"type": "fork", "item": "Ore,20", "pool": "ForkLottery_1", "ticks": 200},
    {"step": -1, "tile": "Coin,30", "rewards": ["Coin"], "pool": "cardpool_a", "ticks": 50}
  ]
})");
    GachaStore store;
    const GachaStats stats = aggregate(store.snapshot());
    // Coin is 30 from the compensation's tile plus 5 from the gift's second reward. That gift has
    // two rewards but counts as one, and the rewards of gifts and compensations go into items
    // without adding to rolls. The 3 rolls are the record with step 3 and the two weapon pulls.
    EXPECT_EQ(stats.to_value(), parse(R"({
      "all": {"rolls": 3, "gifts": 1, "comps": 1,
              "items": {"Coin": {"count": 2, "qty": 35}, "Sword_01": {"count": 1, "qty": 1}, "Ore": {"count": 1, "qty": 20},
                        "Dice_ticket_02": {"count": 1, "qty": 30}, "1042": {"count": 1, "qty": 1}},
              "first_ticks": 50, "last_ticks": 300, "kind": "mixed"},
      "pools": {
        "cardpool_a": {"rolls": 1, "gifts": 1, "comps": 1,
                       "items": {"Coin": {"count": 2, "qty": 35}, "Dice_ticket_02": {"count": 1, "qty": 30},
                                 "1042": {"count": 1, "qty": 1}},
                       "first_ticks": 50, "last_ticks": 300, "kind": "monopoly"},
        "ForkLottery_1": {"rolls": 2, "gifts": 0, "comps": 0,
                          "items": {"Sword_01": {"count": 1, "qty": 1}, "Ore": {"count": 1, "qty": 20}},
                          "first_ticks": 100, "last_ticks": 200, "kind": "fork"}}})"))
        << test::dump(stats.to_value());
}

}  // namespace
}  // namespace vyx
