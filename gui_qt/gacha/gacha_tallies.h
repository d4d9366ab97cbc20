#pragma once
// The numbers of one gacha page beyond the copied fields: S-rank, costume
// and featured totals, the totals over all weapon pools, row shares, group
// summaries and the headline pills. Pure functions of their inputs (they
// read the catalogue); counts are plain integers, rates have one decimal
// rounded half to even.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gacha/gacha_stats.h"

namespace vyx {

// The totals over every weapon pool: rolls summed, and per item id its
// count summed.
struct CrossPoolStats {
    int64_t rolls = 0;
    OrderedMap<int64_t> items;
    bool empty() const { return rolls == 0 && items.empty(); }
};

// Sums over the blocks of the given pools.
CrossPoolStats _cross_pool_stats(const GachaStats& stats, const std::vector<std::string>& weapon_keys);

struct PageTotals {
    int64_t s_rank_chars = 0;    // character ids of rarity "S"
    int64_t s_rank_all = 0;      // rarity "S", costumes left out
    int64_t fashion = 0;         // costumes, any rarity
    int64_t featured_count = 0;  // the featured item's count (case-blind match)
    int64_t xp_rolls = 0;        // the weapon totals' rolls
    int64_t xp_s_rank = 0;       // rarity "S" in the weapon totals, costumes included
    int64_t total_denom = 1;     // rolls, or 1 without rolls
    int64_t xp_denom = 1;        // xp_rolls, or total_denom without them
};

PageTotals _page_totals(const GachaStatsBlock& block, const std::optional<std::string>& featured_item,
                        const CrossPoolStats* cross_pool_stats);

// Hits per hundred rolls; -1 when the block has no rolls.
double _row_share(int64_t count, const GachaStatsBlock& block, const PageTotals& totals);

// "Total 3  ·  Rate 3/250 (1.2%)": the group's hits over the page's rolls.
std::string _rate_summary(int64_t group_count, const GachaStatsBlock& block, const PageTotals& totals);
// The group's own hits, the rate over every weapon pool.
std::string _weapon_s_summary(int64_t group_count, const PageTotals& totals);

struct GachaPill {
    std::string label;
    std::string value;
    std::string colour;  // "#rrggbb"
    friend bool operator==(const GachaPill&, const GachaPill&) = default;
};

// The headline pills of a page; mode "char", "weapon", anything else "all".
std::vector<GachaPill> _page_pills(std::string_view mode, const GachaStatsBlock& block, const PageTotals& totals);

// "Period: <first> ~ <last>  ·  UTC (...)", empty without records.
std::string _range_text(const GachaStatsBlock& block);

}  // namespace vyx
