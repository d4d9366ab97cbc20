#include "gui_qt/gacha/gacha_pity.h"

#include "gui_qt/gacha/gacha_catalogue.h"

#include <algorithm>
#include <unordered_set>

namespace vyx {
namespace {

std::string before_comma(const std::string& text) { return text.substr(0, text.find(',')); }

}  // namespace

OrderedMap<PityLists> _compute_pity_hits(std::span<const GachaRecord> records) {
    OrderedMap<std::vector<const GachaRecord*>> by_pool;
    for (const GachaRecord& record : records) by_pool[record.pool].push_back(&record);

    const GachaCatalogue& catalogue = gacha_catalogue();
    std::unordered_set<std::string> featured;
    std::vector<const GachaRecord*> weapon_records;
    for (const auto& [pool, list] : by_pool) {
        if (list.empty() || !list.front()->is_fork()) continue;
        const auto it = catalogue.tables.pools.find(lower(pool));
        if (it != catalogue.tables.pools.end() && it->second.featured && !it->second.featured->empty()) {
            featured.insert(lower(*it->second.featured));
        }
    }
    for (const auto& [pool, list] : by_pool) {
        if (list.empty() || !list.front()->is_fork()) continue;
        for (const GachaRecord* record : list) {
            if (record->is_fork()) weapon_records.push_back(record);
        }
    }
    const auto is_featured = [&](const GachaRecord* record) { return featured.count(lower(before_comma(record->item))) != 0; };
    std::stable_sort(weapon_records.begin(), weapon_records.end(), [&](const GachaRecord* a, const GachaRecord* b) {
        if (a->ticks != b->ticks) return a->ticks < b->ticks;
        return is_featured(a) && !is_featured(b);
    });
    std::vector<PityHit> weapon_hits;
    int64_t pulls = 0;
    int64_t last = 0;
    for (const GachaRecord* record : weapon_records) {
        ++pulls;
        if (is_featured(record)) {
            weapon_hits.emplace_back(before_comma(record->item), pulls - last);
            last = pulls;
        }
    }

    OrderedMap<PityLists> result;
    for (const auto& [pool, list] : by_pool) {
        PityLists& lists = result[pool];
        if (!list.empty() && list.front()->is_fork()) {
            lists.weapon_hits = weapon_hits;
            continue;
        }
        std::vector<const GachaRecord*> ordered;
        for (const GachaRecord* record : list) {
            if (!record->is_fork()) ordered.push_back(record);
        }
        const auto flag = [&](const GachaRecord* record) {
            return catalogue.tables.char_rank_s.count(record->tile) != 0 ? 0 : 1;
        };
        std::stable_sort(ordered.begin(), ordered.end(), [&](const GachaRecord* a, const GachaRecord* b) {
            if (a->ticks != b->ticks) return a->ticks < b->ticks;
            return flag(a) < flag(b);
        });
        int64_t rolls = 0;
        int64_t last_char = 0;
        int64_t last_fashion = 0;
        for (const GachaRecord* record : ordered) {
            if (record->step > 0) ++rolls;
            for (const std::string& reward : record->rewards) {
                const std::string base = before_comma(reward);
                if (base.empty()) continue;
                const std::optional<std::string> rarity = _item_rarity(base);
                if (is_char_id(base) && rarity == "S") {
                    lists.char_hits.emplace_back(base, rolls - last_char);
                    last_char = rolls;
                } else if (_is_fashion(base) && rarity == "S") {
                    lists.fashion_hits.emplace_back(base, rolls - last_fashion);
                    last_fashion = rolls;
                }
            }
        }
    }
    return result;
}

}  // namespace vyx
