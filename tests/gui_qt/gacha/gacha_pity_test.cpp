// Pity distances over crafted records and the run's fixture catalogue:
// S-rank characters 1001 (1002 is A), costume Fashion_Star of rarity S,
// weapon pools ForkLottery_A (featured FORK_KITE) and ForkLottery_B (none).
#include "gui_qt/gacha/gacha_pity.h"

#include "gacha_fixture.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::pull;
using test::roll;
using Hits = std::vector<PityHit>;

// Builds plain rolls whose only reward is an item, so they raise the counters without being hits.
// Ticks rise by one per record, which rules out ties and keeps the order as built.
std::vector<GachaRecord> dice(int count, std::string pool, int64_t first_ticks) {
    std::vector<GachaRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(roll(3, "Dice_ticket_01", {"Dice_ticket_01"}, pool, first_ticks + i));
    return records;
}

// Each expected hit is an id and the number of rolls since the previous hit of its kind. Steps 0
// and -1 (gift, compensation) can hit but add no roll: two rolls and then a compensation give 2.
// In the equal-tick case the S-rank tile moves ahead of its neighbour and becomes roll 2 instead
// of 3. Where the other tile is the item Relic_S, nothing moves, so the hit in the first of the
// two records also stays at 2.
TEST(GachaPity, CharacterDistances) {
    const std::string P = "cardpool_Star";
    const struct {
        const char* name;
        std::vector<GachaRecord> records;
        Hits char_hits;
        Hits fashion_hits;
    } cases[] = {
        {"hits at rolls 81 and 91 of 100; the open pity counts nowhere",
         [&] {
             // Index 80 is roll 81 and index 90 is roll 91, hence the distances 81 and 91 - 81 =
             // 10. The nine rolls after that yield no entry. The suffix in "1001,1" is dropped
             // from the reported id.
             auto r = dice(100, P, 1000);
             r[80].rewards = {"1001"};
             r[90].rewards = {"1001,1"};
             return r;
         }(),
         {{"1001", 81}, {"1001", 10}},
         {}},
        {"two S-rank characters in one roll", {roll(5, "x", {"1001", "1001"}, P, 1)}, {{"1001", 1}, {"1001", 0}}, {}},
        {"a gift with an S-rank reward as the very first record", {roll(0, "x", {"1001"}, P, 1)}, {{"1001", 0}}, {}},
        {"a compensation after two rolls",
         {roll(1, "a", {}, P, 1), roll(1, "a", {}, P, 2), roll(-1, "x", {"1001"}, P, 3)},
         {{"1001", 2}},
         {}},
        {"equal ticks: the S-rank tile goes first",
         {roll(1, "a", {}, P, 1), roll(2, "a", {}, P, 5), roll(2, "1001", {"1001"}, P, 5)},
         {{"1001", 2}},
         {}},
        {"an S-rank item tile is not moved forward",
         {roll(1, "a", {}, P, 1), roll(2, "a", {"1001"}, P, 5), roll(2, "Relic_S", {}, P, 5)},
         {{"1001", 2}},
         {}},
        {"costume and character in one roll keep their own counters",
         {roll(1, "a", {}, P, 1), roll(1, "a", {"Fashion_Star", "1001"}, P, 2), roll(1, "a", {"Fashion_Star"}, P, 3)},
         {{"1001", 2}},
         {{"Fashion_Star", 2}, {"Fashion_Star", 1}}},
        {"A-rank character and A-rank costume are no hits",
         {roll(1, "a", {"1002", "Fashion_Plain", "1003"}, P, 1)},
         {},
         {}},
    };
    for (const auto& c : cases) {
        const OrderedMap<PityLists> result = _compute_pity_hits(c.records);
        // Every case uses the single pool P, so one entry is expected even where both hit lists
        // are empty.
        ASSERT_EQ(result.size(), 1u) << c.name;
        const PityLists* lists = result.find(P);
        ASSERT_NE(lists, nullptr) << c.name;
        EXPECT_EQ(lists->char_hits, c.char_hits) << c.name;
        EXPECT_EQ(lists->fashion_hits, c.fashion_hits) << c.name;
        EXPECT_TRUE(lists->weapon_hits.empty()) << c.name;
    }
}

// ForkLottery_B has no featured weapon, yet a pull of A's featured one in B is a hit. The hits
// fall on pulls 3 and 5 of the shared count, giving the distances 3 and 5 - 3 = 2. The ids keep
// the case of their record and lose the quantity suffix.
TEST(GachaPity, WeaponPoolsCountAsOne) {
    // Interleaved pools: pulls counted across both, one list on both.
    const std::vector<GachaRecord> records = {
        pull("fork_Lance", "ForkLottery_B", 1), pull("fork_Lance", "ForkLottery_A", 2),
        pull("fork_kite,2", "ForkLottery_B", 3),  // another case and a quantity suffix
        pull("fork_Lance", "ForkLottery_A", 4),   pull("FORK_KITE", "ForkLottery_A", 5),
    };
    const OrderedMap<PityLists> result = _compute_pity_hits(records);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result.begin()->first, "ForkLottery_B");  // order of first occurrence
    const Hits expected = {{"fork_kite", 3}, {"FORK_KITE", 2}};
    for (const auto& [pool, lists] : result) {
        EXPECT_EQ(lists.weapon_hits, expected) << pool;
        EXPECT_TRUE(lists.char_hits.empty());
        EXPECT_TRUE(lists.fashion_hits.empty());
    }
}

TEST(GachaPity, FeaturedFirstWithinABatch) {
    const std::vector<GachaRecord> records = {
        pull("fork_Lance", "ForkLottery_A", 7), pull("fork_Kite", "ForkLottery_A", 7), pull("fork_Lance", "ForkLottery_A", 7),
        pull("fork_Kite", "ForkLottery_A", 7)};
    // All four pulls share tick 7, so both featured ones move to the front and hit at pulls 1 and
    // 2, each at distance 1. In record order they would sit at pulls 2 and 4 and give 2 and 2.
    EXPECT_EQ(_compute_pity_hits(records).find("ForkLottery_A")->weapon_hits, (Hits{{"fork_Kite", 1}, {"fork_Kite", 1}}));
}

TEST(GachaPity, NoFeaturedNoRecordsAndShapeClassification) {
    // No records give an empty map, whereas a pool with records but no hits still has its entry,
    // as the find() below relies on.
    EXPECT_TRUE(_compute_pity_hits({}).empty());
    // Only a pool without a featured entry: no weapon hits at all.
    EXPECT_TRUE(_compute_pity_hits(std::vector{pull("fork_Kite", "ForkLottery_B", 1)}).find("ForkLottery_B")->weapon_hits.empty());
    // A character-shaped pool without the cardpool_ prefix still gets character hits.
    const auto result = _compute_pity_hits(std::vector{roll(1, "x", {"1001"}, "Odd_Pool", 1)});
    EXPECT_EQ(result.find("Odd_Pool")->char_hits, (Hits{{"1001", 1}}));
}

}  // namespace
}  // namespace vyx
