/*
 * Counts a list of records in one pass, adding each record to two blocks at once: the one for
 * everything and the one of its pool. aggregate splits the item texts into name and quantity, then
 * feeds both blocks through the small helpers for kind, items and time range. The to_value methods
 * turn the finished blocks into JSON. The order of the records sets the order of pools and items.
 */
#include "engine/gacha/gacha_stats.h"

#include <limits>

namespace vyx {
namespace {

int64_t saturating_add(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Addition overflows only when both operands share a sign, so the sign of b tells which
        // end was passed: INT64_MAX + 1 stays INT64_MAX.
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

void _mark(GachaStatsBlock& block, std::string_view kind) {
    if (!block.kind) {
        block.kind = std::string(kind);
    } else if (*block.kind != kind) {
        // Once mixed, a block stays so: either kind differs from this text and writes it again.
        block.kind = "mixed";
    }
}

void _touch_ticks(GachaStatsBlock& block, int64_t ticks) {
    // Both ends are checked for each record, as the records need not come sorted by ticks; the
    // first one sets both.
    if (!block.first_ticks || *block.first_ticks > ticks) {
        block.first_ticks = ticks;
    }
    if (!block.last_ticks || *block.last_ticks < ticks) {
        block.last_ticks = ticks;
    }
}

void _add_item(GachaStatsBlock& block, const std::string& base, int64_t quantity) {
    ItemTally& tally = block.items[base];
    tally.count = saturating_add(tally.count, 1);
    tally.qty = saturating_add(tally.qty, quantity);
}

json::Value optional_integer(const std::optional<int64_t>& value) {
    return value ? json::Value(*value) : json::Value();
}

}  // namespace

json::Value GachaStatsBlock::to_value() const {
    json::Object item_values;
    for (const auto& [name, tally] : items) {
        item_values.set(name, json::Object{{"count", tally.count}, {"qty", tally.qty}});
    }
    json::Object object;
    object.set("rolls", rolls);
    object.set("gifts", gifts);
    object.set("comps", comps);
    object.set("items", std::move(item_values));
    object.set("first_ticks", optional_integer(first_ticks));
    object.set("last_ticks", optional_integer(last_ticks));
    object.set("kind", kind ? json::Value(*kind) : json::Value());
    return object;
}

json::Value GachaStats::to_value() const {
    json::Object pool_values;
    for (const auto& [pool, block] : pools) {
        pool_values.set(pool, block.to_value());
    }
    return json::Object{{"all", all.to_value()}, {"pools", std::move(pool_values)}};
}

GachaStats aggregate(std::span<const GachaRecord> records) {
    GachaStats stats;
    for (const GachaRecord& record : records) {
        // Looked up afresh for each record; nothing is inserted into pools while these pointers
        // are in use.
        GachaStatsBlock* targets[] = {&stats.all, &stats.pools[record.pool]};
        if (record.is_fork()) {
            const auto [base, quantity] = split_item_qty(record.item);
            for (GachaStatsBlock* block : targets) {
                _mark(*block, "fork");
                ++block->rolls;
                _add_item(*block, base, quantity);
                _touch_ticks(*block, record.ticks);
            }
            continue;
        }
        const auto [tile_base, tile_quantity] = split_item_qty(record.tile);
        std::vector<std::pair<std::string, int64_t>> items;
        items.reserve(record.rewards.size());
        for (const std::string& reward : record.rewards) {
            auto [base, quantity] = split_item_qty(reward);
            // With tile "gold,500", the rewards "gold" and "gem,2" count as 500 gold and 2 gem,
            // while "gold,7" keeps its own 7.
            if (quantity == 1 && base == tile_base) {
                quantity = tile_quantity;
            }
            items.emplace_back(std::move(base), quantity);
        }
        for (GachaStatsBlock* block : targets) {
            _mark(*block, "monopoly");
            if (record.step > 0) {
                ++block->rolls;
            } else if (record.step == 0) {
                ++block->gifts;
            } else {
                ++block->comps;
            }
            for (const auto& [base, quantity] : items) {
                _add_item(*block, base, quantity);
            }
            _touch_ticks(*block, record.ticks);
        }
    }
    return stats;
}

}  // namespace vyx
