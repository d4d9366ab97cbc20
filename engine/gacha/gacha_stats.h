#pragma once
// Gacha statistics: pulls, gifts, compensations, items and time range over a
// list of records, for all of them and per pool.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/ordered_map.h"
#include "engine/gacha/gacha_records.h"
#include "engine/json/json.h"

namespace vyx {

struct ItemTally {
    int64_t count = 0;  // times obtained
    int64_t qty = 0;    // quantity obtained in all (saturates at INT64_MAX)

    friend bool operator==(const ItemTally&, const ItemTally&) = default;
};

struct GachaStatsBlock {
    int64_t rolls = 0;  // character-pool records with step > 0, and weapon-pool records
    int64_t gifts = 0;  // character-pool records with step 0
    int64_t comps = 0;  // character-pool records with step < 0
    OrderedMap<ItemTally> items;  // item base name -> tally, in order of first occurrence
    std::optional<int64_t> first_ticks;
    std::optional<int64_t> last_ticks;
    // "monopoly" (only character-pool records), "fork" (only weapon-pool
    // records), "mixed"; nullopt without records.
    std::optional<std::string> kind;

    // {"rolls", "gifts", "comps", "items": {name: {"count", "qty"}},
    //  "first_ticks", "last_ticks", "kind"}, absent values as null.
    json::Value to_value() const;
    friend bool operator==(const GachaStatsBlock&, const GachaStatsBlock&) = default;
};

struct GachaStats {
    GachaStatsBlock all;
    OrderedMap<GachaStatsBlock> pools;  // pool key -> block, in order of the pool's first record

    // {"all": block, "pools": {pool: block}}.
    json::Value to_value() const;
};

// The statistics of records (normally a store snapshot). An item's quantity
// is its own ",N" suffix; a character-pool reward without one (or with ",1")
// whose base name is the tile's takes the tile's quantity. Pure; any thread.
GachaStats aggregate(std::span<const GachaRecord> records);

}  // namespace vyx
