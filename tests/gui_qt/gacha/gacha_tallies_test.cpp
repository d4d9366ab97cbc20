// Page totals, shares, group summaries and pills over statistics blocks and
// the run's fixture catalogue (1001 S character, 1002 A, Fashion_Star an S
// costume, Relic_S an S item, fork_Kite an S weapon by its icon).
#include "gui_qt/gacha/gacha_tallies.h"

#include "gacha_fixture.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Leaves kind and the first and last ticks at their defaults; tests that depend on them set them
// afterwards.
GachaStatsBlock block(int64_t rolls, std::vector<std::pair<std::string, int64_t>> counts, int64_t gifts = 0,
                      int64_t comps = 0) {
    GachaStatsBlock b;
    b.rolls = rolls;
    b.gifts = gifts;
    b.comps = comps;
    // Both numbers of the tally get the same count, so these tests don't tell the two apart. A
    // repeated id would overwrite the earlier count, not add to it.
    for (const auto& [id, count] : counts) b.items[id] = ItemTally{count, count};
    return b;
}

CrossPoolStats cross(int64_t rolls, std::vector<std::pair<std::string, int64_t>> counts) {
    CrossPoolStats c;
    c.rolls = rolls;
    for (const auto& [id, count] : counts) c.items[id] = count;
    return c;
}

// The page block supplies the plain totals and the cross-pool block the xp_ ones. The S characters
// are 1001 alone, with 2; fashion adds both costumes whatever their rarity, 1 + 3 = 4. In the
// cross-pool count, fork_Kite and Fashion_Star give 6 + 2 = 8, and fork_Lance is not S.
TEST(GachaTallies, TotalsOfAPage) {
    const GachaStatsBlock b = block(250, {{"1001", 2}, {"1002", 5}, {"Fashion_Star", 1}, {"Fashion_Plain", 3},
                                         {"Relic_S", 4}, {"fork_Kite", 6}, {"FORK_KITE", 9}});
    const CrossPoolStats c = cross(400, {{"fork_Kite", 6}, {"Fashion_Star", 2}, {"fork_Lance", 10}});
    const PageTotals totals = _page_totals(b, std::string("Fork_kite"), &c);
    EXPECT_EQ(totals.s_rank_chars, 2);
    EXPECT_EQ(totals.s_rank_all, 2 + 4 + 6 + 9);  // the S costume is left out
    EXPECT_EQ(totals.fashion, 4);
    EXPECT_EQ(totals.featured_count, 6);  // the first id matching without case
    EXPECT_EQ(totals.xp_rolls, 400);
    EXPECT_EQ(totals.xp_s_rank, 8);  // costumes count here
    EXPECT_EQ(totals.total_denom, 250);
    EXPECT_EQ(totals.xp_denom, 400);

    // With no rolls and no cross-pool block both denominators are raised from 0 to 1, so a rate
    // can be divided without a zero check, while xp_rolls itself stays 0.
    const PageTotals none = _page_totals(block(0, {{"1001", 1}}), std::nullopt, nullptr);
    EXPECT_EQ(none.featured_count, 0);
    EXPECT_EQ(none.xp_rolls, 0);
    EXPECT_EQ(none.xp_s_rank, 0);
    EXPECT_EQ(none.total_denom, 1);
    EXPECT_EQ(none.xp_denom, 1);
    // A featured id that has no tally on the page counts as 0.
    EXPECT_EQ(_page_totals(block(10, {{"fork_Lance", 1}}), std::string("fork_Kite"), nullptr).featured_count, 0);
}

TEST(GachaTallies, SharesAndSummaries) {
    test::LocaleScope locale("en");
    const GachaStatsBlock b = block(250, {{"1001", 3}});
    const PageTotals totals = _page_totals(b, std::nullopt, nullptr);
    // The share is a percentage of the block's rolls: 3 / 250 * 100 = 1.2.
    EXPECT_DOUBLE_EQ(_row_share(3, b, totals), 1.2);
    EXPECT_DOUBLE_EQ(_row_share(300, b, totals), 120.0);  // not capped
    EXPECT_EQ(_rate_summary(3, b, totals), "Total 3  \u00b7  Rate 3/250 (1.2%)");
    EXPECT_EQ(_rate_summary(12, block(480, {}), _page_totals(block(480, {}), std::nullopt, nullptr)),
              "Total 12  \u00b7  Rate 12/480 (2.5%)");

    const GachaStatsBlock gifts_only = block(0, {{"1001", 2}}, 2);
    const PageTotals gifts_totals = _page_totals(gifts_only, std::nullopt, nullptr);
    // Without rolls there is no share to give, and -1 marks that; the item table's _share_text
    // turns a negative value into a dash.
    EXPECT_EQ(_row_share(2, gifts_only, gifts_totals), -1.0);
    // The summary differs from the row share here: it prints the raised denominator 1 and a rate
    // of 0.0%.
    EXPECT_EQ(_rate_summary(2, gifts_only, gifts_totals), "Total 2  \u00b7  Rate 2/1 (0.0%)");

    const CrossPoolStats c = cross(400, {{"fork_Kite", 6}});
    const PageTotals weapon = _page_totals(block(80, {{"fork_Kite", 2}}), std::nullopt, &c);
    // The total is the page's own count passed in, but the rate comes from the cross-pool numbers:
    // 6 / 400 = 1.5%.
    EXPECT_EQ(_weapon_s_summary(2, weapon), "Total 2  \u00b7  Rate 6/400 (1.5%)");
    const PageTotals alone = _page_totals(block(80, {{"fork_Kite", 2}}), std::nullopt, nullptr);
    // Without a cross-pool block the S count is 0 and the denominator falls back to the page's 80
    // rolls.
    EXPECT_EQ(_weapon_s_summary(2, alone), "Total 2  \u00b7  Rate 0/80 (0.0%)");
    // Half to even: 1/8 of a hundred is 12.5, 1/16 is 6.25.
    EXPECT_EQ(_rate_summary(1, block(8, {}), _page_totals(block(8, {}), std::nullopt, nullptr)),
              "Total 1  \u00b7  Rate 1/8 (12.5%)");
    EXPECT_EQ(_rate_summary(1, block(16, {}), _page_totals(block(16, {}), std::nullopt, nullptr)),
              "Total 1  \u00b7  Rate 1/16 (6.2%)");
}

// Joins label and value so that one comparison checks texts and order together; the colours are
// left out and tested on their own below.
std::vector<std::string> labels_values(const std::vector<GachaPill>& pills) {
    std::vector<std::string> out;
    for (const GachaPill& pill : pills) out.push_back(pill.label + "=" + pill.value);
    return out;
}

TEST(GachaTallies, PillsOfEveryMode) {
    test::LocaleScope locale("en");
    using V = std::vector<std::string>;
    GachaStatsBlock chars = block(10, {{"1001", 1}, {"Relic_S", 1}}, 2, 1);
    const PageTotals ct = _page_totals(chars, std::nullopt, nullptr);
    // Records is rolls plus gifts plus compensations, 10 + 2 + 1 = 13. S-Rank counts characters
    // only in this mode, so Relic_S is missing from it.
    EXPECT_EQ(labels_values(_page_pills("char", chars, ct)),
              (V{"Records=13", "Gifts=2", "Compensation=1", "Total Rolls=10", "S-Rank=1"}));
    chars.items["Fashion_Plain"] = ItemTally{2, 2};
    // The Fashion pill is added at the end only when the page holds costumes; the list above,
    // without any, lacks it.
    EXPECT_EQ(labels_values(_page_pills("char", chars, _page_totals(chars, std::nullopt, nullptr))).back(), "Fashion=2");

    GachaStatsBlock all = chars;
    all.kind = "monopoly";
    // The "all" mode counts every S-rank item that is no costume, here 1001 and Relic_S, and shows
    // no Fashion pill despite the two costumes in the copied block.
    EXPECT_EQ(labels_values(_page_pills("all", all, _page_totals(all, std::nullopt, nullptr))),
              (V{"Total Rolls=10", "Gifts=2", "Compensation=1", "Records=13", "S-Rank=2"}));
    EXPECT_EQ(labels_values(_page_pills("", all, _page_totals(all, std::nullopt, nullptr))).size(), 5u);
    // The block's kind picks the pills of the "all" mode: fork drops gifts, compensations and
    // records, and mixed keeps only records and the S-rank count.
    all.kind = "fork";
    EXPECT_EQ(labels_values(_page_pills("all", all, _page_totals(all, std::nullopt, nullptr))),
              (V{"Total Pulls=10", "S-Rank=2"}));
    all.kind = "mixed";
    EXPECT_EQ(labels_values(_page_pills("all", all, _page_totals(all, std::nullopt, nullptr))),
              (V{"Records=13", "S-Rank=2"}));
    const GachaStatsBlock empty;
    // An untouched block gets the same five pills as a monopoly one, with zeros.
    EXPECT_EQ(labels_values(_page_pills("all", empty, _page_totals(empty, std::nullopt, nullptr))),
              (V{"Total Rolls=0", "Gifts=0", "Compensation=0", "Records=0", "S-Rank=0"}));

    const GachaStatsBlock weapon = block(80, {{"fork_Kite", 2}, {"fork_Lance", 5}});
    const CrossPoolStats own = cross(80, {{"fork_Kite", 2}});
    // The cross-pool numbers equal the page's own, so each pill shows a single value.
    EXPECT_EQ(labels_values(_page_pills("weapon", weapon, _page_totals(weapon, std::string("fork_kite"), &own))),
              (V{"Total Pulls=80", "S-Rank=2", "Featured=2"}));
    const CrossPoolStats more = cross(400, {{"fork_Kite", 6}});
    const std::vector<GachaPill> pills = _page_pills("weapon", weapon, _page_totals(weapon, std::nullopt, &more));
    // Where the cross-pool numbers differ, a pill reads page/cross-pool: 80/400 rolls and 2/6
    // S-rank weapons. The Featured pill stays, at 0, even though no featured id was given.
    EXPECT_EQ(labels_values(pills), (V{"Total Pulls=80/400", "S-Rank=2/6", "Featured=0"}));
    EXPECT_EQ(pills[0].colour, "#d2d4dc");
    EXPECT_EQ(pills[1].colour, "#fcbe5c");
}

TEST(GachaTallies, CrossPoolTotalsAndRange) {
    GachaStats stats;
    stats.pools["A"] = block(40, {{"fork_Kite", 2}});
    stats.pools["B"] = block(60, {{"fork_Kite", 1}, {"fork_Lance", 4}});
    stats.pools["cardpool_X"] = block(500, {{"fork_Kite", 9}});
    // Only the pools named in the list are summed: 40 + 60 rolls and 2 + 1 of fork_Kite. The 500
    // rolls and 9 weapons of cardpool_X stay out.
    const CrossPoolStats c = _cross_pool_stats(stats, {"A", "B"});
    EXPECT_EQ(c.rolls, 100);
    EXPECT_EQ(*c.items.find("fork_Kite"), 3);
    EXPECT_EQ(*c.items.find("fork_Lance"), 4);

    test::LocaleScope locale("en");
    GachaStatsBlock b;
    // With neither tick set there is no period, and the text is empty.
    EXPECT_EQ(_range_text(b), "");
    b.first_ticks = 0;  // a tick value of 0 still counts
    // Ticks count from the start of year 1, so this difference lands exactly on the Unix epoch.
    b.last_ticks = gacha::DOTNET_EPOCH_DIFF;
    EXPECT_EQ(_range_text(b), "Period: 0001-01-01 00:00:00 ~ 1970-01-01 00:00:00  \u00b7  UTC (matches in-game display)");
}

}  // namespace
}  // namespace vyx
