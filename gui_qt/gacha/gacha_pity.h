#pragma once
// Pity distances: for every S-rank hit, the rolls (character pools) or pulls
// (weapon pools, all counted as one) since the previous hit of its kind, the
// hit's own roll included.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/gacha/gacha_records.h"
#include "engine/gacha/gacha_stats.h"

namespace vyx {

// (item id as the record writes it, without a ",N" suffix; distance >= 0).
using PityHit = std::pair<std::string, int64_t>;

struct PityLists {
    std::vector<PityHit> char_hits;     // "char": S-rank characters
    std::vector<PityHit> fashion_hits;  // "fashion": S-rank costumes
    std::vector<PityHit> weapon_hits;   // "weapon": featured weapons over all weapon pools
    friend bool operator==(const PityLists&, const PityLists&) = default;
};

// Pool key (as the records hold it, in order of first occurrence) -> lists.
// A pool is a weapon pool when its first record is a weapon-pool record;
// records of the other shape inside a pool are skipped. Reads the catalogue;
// does not change the records. GUI thread (the catalogue's).
OrderedMap<PityLists> _compute_pity_hits(std::span<const GachaRecord> records);

}  // namespace vyx
