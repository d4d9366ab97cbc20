/*
 * Turns one stats block into the numbers and texts of a gacha page. _cross_pool_stats sums the
 * weapon pools, _page_totals folds that sum and the page's own block into one PageTotals, and the
 * share, summary and pill functions take their numerators and denominators from it. The totals
 * passed to those functions must therefore come from the same block that is passed beside them.
 * Nothing is kept between calls.
 */
#include "gui_qt/gacha/gacha_tallies.h"

#include "engine/base/format.h"
#include "engine/gacha/gacha_records.h"
#include "engine/settings/i18n.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/theme/theme.h"

namespace vyx {

// Adds one block per listed key, so a key given twice counts twice.
CrossPoolStats _cross_pool_stats(const GachaStats& stats, const std::vector<std::string>& weapon_keys) {
    CrossPoolStats cross;
    for (const std::string& key : weapon_keys) {
        const GachaStatsBlock* block = stats.pools.find(key);
        // A key without a block adds nothing; if no key has one, the result stays empty() and
        // _page_totals ignores it.
        if (block == nullptr) continue;
        cross.rolls += block->rolls;
        for (const auto& [item, tally] : block->items) cross.items[item] += tally.count;
    }
    return cross;
}

PageTotals _page_totals(const GachaStatsBlock& block, const std::optional<std::string>& featured_item,
                        const CrossPoolStats* cross_pool_stats) {
    PageTotals totals;
    // Without a featured item this stays empty, and the loop then skips the featured match.
    const std::string featured = featured_item ? lower(*featured_item) : std::string();
    bool featured_found = false;
    for (const auto& [id, tally] : block.items) {
        const std::optional<std::string> rarity = _item_rarity(id);
        const bool fashion = _is_fashion(id);
        if (is_char_id(id) && rarity == "S") totals.s_rank_chars += tally.count;
        // An S-rank costume goes into fashion but not into this total, while an S-rank character
        // that is no costume goes into both S-rank totals.
        if (rarity == "S" && !fashion) totals.s_rank_all += tally.count;
        if (fashion) totals.fashion += tally.count;
        // The first id that matches wins; counts of ids that differ only in case are not added
        // together.
        if (!featured.empty() && !featured_found && lower(id) == featured) {
            totals.featured_count = tally.count;
            featured_found = true;
        }
    }
    if (cross_pool_stats != nullptr && !cross_pool_stats->empty()) {
        totals.xp_rolls = cross_pool_stats->rolls;
        for (const auto& [id, count] : cross_pool_stats->items) {
            if (_item_rarity(id) == "S") totals.xp_s_rank += count;
        }
    }
    // Both denominators are at least 1, so later divisions never meet zero. With 0 own rolls and
    // 250 over the weapon pools they become 1 and 250.
    totals.total_denom = block.rolls > 0 ? block.rolls : 1;
    totals.xp_denom = totals.xp_rolls > 0 ? totals.xp_rolls : totals.total_denom;
    return totals;
}

double _row_share(int64_t count, const GachaStatsBlock& block, const PageTotals& totals) {
    // The -1 is the mark that _ItemTable::_share_text shows as a dash. With rolls, 3 of 250 gives
    // 1.2.
    if (block.rolls <= 0) return -1.0;
    return static_cast<double>(count) / static_cast<double>(totals.total_denom) * 100.0;
}

namespace {

// Count and numerator are separate because the weapon summary shows the group's own count beside a
// rate over all weapon pools.
std::string summary(int64_t count, int64_t numerator, int64_t denominator, double rate) {
    return t("gacha_grp_count") + " " + std::to_string(count) + "  \u00b7  " + t("gacha_grp_rate") + " " +
           std::to_string(numerator) + "/" + std::to_string(denominator) + " (" + format_fixed(rate, 1) + "%)";
}

// 40 own and 120 overall give "40/120". Equal values, or an overall value left at 0 without
// cross-pool totals, give "40" alone.
std::string pair_or_single(int64_t own, int64_t all) {
    return all > own ? std::to_string(own) + "/" + std::to_string(all) : std::to_string(own);
}

}  // namespace

std::string _rate_summary(int64_t group_count, const GachaStatsBlock& block, const PageTotals& totals) {
    // Without rolls the rate is forced to 0.0, as the denominator of 1 would turn 3 hits into
    // 300%.
    const double rate = block.rolls > 0
                            ? static_cast<double>(group_count) / static_cast<double>(totals.total_denom) * 100.0
                            : 0.0;
    return summary(group_count, group_count, totals.total_denom, rate);
}

std::string _weapon_s_summary(int64_t group_count, const PageTotals& totals) {
    // Without cross-pool totals the numerator is 0 and the denominator falls back to the page's
    // rolls.
    const double rate = totals.xp_denom > 0
                            ? static_cast<double>(totals.xp_s_rank) / static_cast<double>(totals.xp_denom) * 100.0
                            : 0.0;
    return summary(group_count, totals.xp_s_rank, totals.xp_denom, rate);
}

std::vector<GachaPill> _page_pills(std::string_view mode, const GachaStatsBlock& block, const PageTotals& totals) {
    const std::string accent = ACCENT.name().toStdString();
    const std::string bright = TEXT_BRIGHT.name().toStdString();
    const std::string records = std::to_string(block.rolls + block.gifts + block.comps);
    const auto n = [](int64_t value) { return std::to_string(value); };
    std::vector<GachaPill> pills;
    // The mode is tested before the block's kind, so kind matters only for pages that are neither
    // "char" nor "weapon".
    if (mode == "char") {
        pills = {{t("gacha_records_label"), records, bright},
                 {t("gacha_gifts"), n(block.gifts), bright},
                 {t("gacha_comps"), n(block.comps), bright},
                 {t("gacha_total_rolls"), n(block.rolls), bright},
                 {t("gacha_s_rank_total"), n(totals.s_rank_chars), accent}};
        if (totals.fashion > 0) pills.push_back({t("gacha_fashion_total"), n(totals.fashion), bright});
    } else if (mode == "weapon") {
        pills = {{t("gacha_total_pulls"), pair_or_single(block.rolls, totals.xp_rolls), bright},
                 {t("gacha_s_rank_total"), pair_or_single(totals.s_rank_all, totals.xp_s_rank), accent},
                 {t("gacha_featured_total"), n(totals.featured_count), accent}};
    } else if (block.kind == "fork") {
        pills = {{t("gacha_total_pulls"), n(block.rolls), bright}, {t("gacha_s_rank_total"), n(totals.s_rank_all), accent}};
    } else if (block.kind == "mixed") {
        pills = {{t("gacha_records_label"), records, bright}, {t("gacha_s_rank_total"), n(totals.s_rank_all), accent}};
    } else {
        pills = {{t("gacha_total_rolls"), n(block.rolls), bright},
                 {t("gacha_gifts"), n(block.gifts), bright},
                 {t("gacha_comps"), n(block.comps), bright},
                 {t("gacha_records_label"), records, bright},
                 {t("gacha_s_rank_total"), n(totals.s_rank_all), accent}};
    }
    return pills;
}

std::string _range_text(const GachaStatsBlock& block) {
    if (!block.first_ticks) return {};
    // A block with only a first time gets a period that starts and ends there.
    const int64_t last = block.last_ticks ? *block.last_ticks : *block.first_ticks;
    return t("gacha_range") + ": " + ticks_to_utc_str(*block.first_ticks) + " ~ " + ticks_to_utc_str(last) +
           "  \u00b7  " + t("gacha_range_utc");
}

}  // namespace vyx
