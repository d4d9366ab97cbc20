/*
 * Turns the AdvVision JSON into two tables keyed by marker prefix and answers stage questions from
 * them. build first parses the bosses once, dropping malformed parts with a log line, then walks
 * the prefixes: hp_boss_keys yield the (stage, HP) pairs and mob_spawn yields the summed HP per
 * stage. During a fight HpObservations counts the maximum HP values seen; match_stage compares
 * them with the pairs, and total_for then reads the sum for a known stage. The tables must be
 * built before either query can find anything, and a prefix without usable data simply has no
 * entry.
 */
#include "engine/session/stage_tables.h"

#include "engine/json/json_file.h"
#include "engine/json/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace vyx {
namespace {

// A share of the table's HP, not of the observed value: a stage with 100000 HP accepts
// observations from 95000 to 105000, both ends included.
constexpr double STAGE_TOLERANCE = 0.05;

struct ParsedStage {
    int64_t stage = 0;
    json::Value hp_max_base;  // a finite number, as written
};

// Boss key to its valid stage objects, in file order. Bosses that are null
// or empty objects are left out silently, as if absent.
using ParsedBosses = std::unordered_map<std::string, std::vector<ParsedStage>>;

void skipped(std::vector<std::string>& logs, const std::string& what, std::string_view why) {
    logs.push_back("[SESSION] advvision_mob.json: skipped " + what + " (" + std::string(why) + ")");
}

// Checked before a value is stored or multiplied, so that later code can dereference as_number()
// without testing it again.
bool is_finite_number(const json::Value& value) {
    auto number = value.as_number();
    return number && std::isfinite(*number);
}

// Errors are contained at the smallest level: a bad stage object costs that stage, a bad "stages"
// value costs that boss, and the rest is still parsed. A boss object without "stages", or with no
// valid stage left, is kept with an empty list and adds nothing to either table.
ParsedBosses parse_bosses(const json::Object& bosses, std::vector<std::string>& logs) {
    ParsedBosses parsed;
    for (const auto& [key, boss_value] : bosses) {
        if (boss_value.is_null()) {
            continue;
        }
        const json::Object* boss = boss_value.as_object();
        if (boss == nullptr) {
            skipped(logs, "boss " + key, "not an object");
            continue;
        }
        if (boss->empty()) {
            continue;
        }
        std::vector<ParsedStage> stages;
        if (const json::Value* stages_value = boss->find("stages")) {
            const json::Array* list = stages_value->as_array();
            if (list == nullptr) {
                skipped(logs, "boss " + key, "stages is not a list");
                continue;
            }
            for (size_t i = 0; i < list->size(); ++i) {
                const json::Value* stage = (*list)[i].find("stage");
                const json::Value* hp = (*list)[i].find("HPMaxBase");
                std::optional<int64_t> number = stage != nullptr ? stage->as_int64() : std::nullopt;
                if (!number || hp == nullptr || !is_finite_number(*hp)) {
                    // The index is the position in the file's list, counted from 0 and including
                    // skipped items, so it points at the faulty object directly.
                    skipped(logs, "stage " + std::to_string(i) + " of boss " + key,
                            "needs an integer stage and a finite HPMaxBase");
                    continue;
                }
                stages.push_back({*number, *hp});
            }
        }
        parsed.insert_or_assign(key, std::move(stages));
    }
    return parsed;
}

// An exact integer sum while every term is an integer that fits, else a
// double, as adding integer and floating-point HP values gives.
class HpSum {
public:
    // Adds hp × count and stays exact as long as it can. Example: 1000 × 3 gives the integer 3000;
    // adding 500.5 × 2 then switches to double and gives 4001.0. The switch is final, since
    // is_exact_ is never set back. The caller must pass two finite numbers, because the fallback
    // dereferences as_number().
    void add_product(const json::Value& hp, const json::Value& count) {
        std::optional<__int128> product;
        auto hp_int = to_int128(hp);
        auto count_int = to_int128(count);
        __int128 exact_product = 0;
        // The builtin returns true on overflow, so product is set only when the exact result fits
        // into 128 bits.
        if (hp_int && count_int && !__builtin_mul_overflow(*hp_int, *count_int, &exact_product)) {
            product = exact_product;
        }
        __int128 exact_sum = 0;
        if (is_exact_ && product && !__builtin_add_overflow(integer_, *product, &exact_sum)) {
            integer_ = exact_sum;
            return;
        }
        // Reached with a product when only the sum overflowed or an earlier term was already
        // inexact; converting the exact product rounds once instead of rounding each factor first.
        double term = product ? static_cast<double>(*product) : *hp.as_number() * *count.as_number();
        // At the first inexact term the integer sum so far moves into real_; afterwards real_
        // alone carries the sum and integer_ is stale.
        real_ = (is_exact_ ? static_cast<double>(integer_) : real_) + term;
        is_exact_ = false;
    }

    json::Value value() const {
        if (!is_exact_) {
            return real_;
        }
        json::Integer result;
        result.negative = integer_ < 0;
        // Negates after the cast to unsigned, because the lowest __int128 has no positive
        // counterpart and negating it as signed would overflow.
        result.magnitude = integer_ < 0 ? -static_cast<unsigned __int128>(integer_) : static_cast<unsigned __int128>(integer_);
        return result;
    }

private:
    static std::optional<__int128> to_int128(const json::Value& value) {
        const json::Integer* integer = value.as_integer();
        // Magnitudes above the signed maximum are refused before the cast, so the negation below
        // cannot overflow either. Such a value then counts as inexact and goes through double.
        if (integer == nullptr || integer->magnitude > static_cast<unsigned __int128>(std::numeric_limits<__int128>::max())) {
            return std::nullopt;
        }
        auto magnitude = static_cast<__int128>(integer->magnitude);
        return integer->negative ? -magnitude : magnitude;
    }

    bool is_exact_ = true;
    __int128 integer_ = 0;
    double real_ = 0.0;
};

// The pointer refers into the map and is valid only while that map lives unchanged; build keeps
// its parsed bosses local and const in use for the whole walk.
const std::vector<ParsedStage>* find_boss(const ParsedBosses& bosses, const std::string& key) {
    auto found = bosses.find(key);
    return found == bosses.end() ? nullptr : &found->second;
}

}  // namespace

// index_ maps a value to its position in entries_. After 5000, 7000, 5000 the entries are {5000,
// 2} and {7000, 1}, and the index holds 5000 → 0 and 7000 → 1. Positions stay valid because
// entries are only appended, or cleared together with the index.
void HpObservations::add(double value) {
    // Also keeps NaN out of the map: it never equals itself, so each one would add a new entry.
    if (!std::isfinite(value) || !(value > 0.0)) {
        return;
    }
    auto [position, inserted] = index_.try_emplace(value, entries_.size());
    if (inserted) {
        entries_.push_back({value, 1});
    } else {
        ++entries_[position->second].count;
    }
}

void HpObservations::clear() {
    entries_.clear();
    index_.clear();
}

std::optional<double> HpObservations::most_frequent() const {
    const Entry* best = nullptr;
    for (const auto& entry : entries_) {
        // The strict comparison makes ties go to the earlier entry; with >= the last one would
        // win.
        if (best == nullptr || entry.count > best->count) {
            best = &entry;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->value;
}

std::vector<double> HpObservations::by_frequency() const {
    std::vector<const Entry*> order;
    order.reserve(entries_.size());
    for (const auto& entry : entries_) {
        order.push_back(&entry);
    }
    // Must be a stable sort, since entries_ is in order of first observation and equal counts have
    // to keep that order.
    std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->count > b->count; });
    std::vector<double> values;
    values.reserve(order.size());
    for (const Entry* entry : order) {
        values.push_back(entry->value);
    }
    return values;
}

void StageTables::build_from_file(const std::filesystem::path& path,
                                  const std::vector<std::pair<std::string, AdvVisionEntry>>& prefixes,
                                  std::vector<std::string>& logs) {
    // Cleared before reading, so a failed read cannot leave the tables of an earlier file in use.
    // build clears again because it can be called directly.
    _hp_lookup.clear();
    _total_hp_lookup.clear();
    json::DataFile file = json::read_data_file(path);
    if (!file.value) {
        return;
    }
    build(*file.value, prefixes, logs);
}

void StageTables::build(const json::Value& root, const std::vector<std::pair<std::string, AdvVisionEntry>>& prefixes,
                        std::vector<std::string>& logs) {
    _hp_lookup.clear();
    _total_hp_lookup.clear();
    const json::Object* top = root.as_object();
    if (top == nullptr) {
        return;
    }
    // An empty stand-by object lets an absent, null or malformed "bosses" value run through the
    // same path as an empty one; the pointer is never null below.
    static const json::Object no_bosses;
    const json::Object* bosses_object = &no_bosses;
    if (const json::Value* bosses_value = top->find("bosses")) {
        bosses_object = bosses_value->as_object();
        if (bosses_object == nullptr) {
            if (!bosses_value->is_null()) {
                skipped(logs, "bosses", "not an object");
            }
            bosses_object = &no_bosses;
        }
    }
    ParsedBosses bosses = parse_bosses(*bosses_object, logs);

    for (const auto& [prefix, entry] : prefixes) {
        std::vector<StageHp> pairs;
        for (const auto& key : entry.hp_boss_keys) {
            const auto* stages = find_boss(bosses, key);
            if (stages == nullptr) {
                continue;
            }
            for (const auto& stage : *stages) {
                double hp = *stage.hp_max_base.as_number();
                // Several boss keys of one prefix may list the same pair, which is kept once. The
                // same stage with a different HP is a separate pair and stays, so a stage may
                // match through more than one HP value.
                bool seen = std::any_of(pairs.begin(), pairs.end(), [&](const StageHp& pair) {
                    return pair.stage == stage.stage && pair.hp_max_base == hp;
                });
                if (!seen) {
                    pairs.push_back({stage.stage, hp});
                }
            }
        }
        if (!pairs.empty()) {
            // Ascending order also decides ties in match_stage: with two equally distant HP
            // values, the lower stage is met first and wins.
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const StageHp& a, const StageHp& b) { return a.stage < b.stage; });
            _hp_lookup.insert_or_assign(prefix, std::move(pairs));
        }

        const json::Value& mob_spawn = entry.mob_spawn;
        if (mob_spawn.is_null()) {
            // Skips only the totals; the pairs of this prefix are already stored above.
            continue;
        }
        const json::Array* items = mob_spawn.as_array();
        if (items == nullptr) {
            skipped(logs, "mob_spawn of " + prefix, "not a list");
            continue;
        }
        // An ordered map, so the list copied from it below is ascending by stage without a sort.
        std::map<int64_t, HpSum> totals;
        for (size_t i = 0; i < items->size(); ++i) {
            const json::Value* key = (*items)[i].find("key");
            const json::Value* count = (*items)[i].find("count");
            if (key == nullptr || !key->is_string() || count == nullptr || !is_finite_number(*count)) {
                skipped(logs, "mob_spawn item " + std::to_string(i) + " of " + prefix,
                        "needs a text key and a finite count");
                continue;
            }
            const auto* stages = find_boss(bosses, *key->as_string());
            if (stages == nullptr) {
                // A mob key without a parsed boss adds nothing and leaves no line here.
                continue;
            }
            for (const auto& stage : *stages) {
                // A new stage starts as an exact zero sum. Nothing is deduplicated, unlike the
                // pairs above: two items with the same key both count. With 1000 HP × 2 and 300 HP
                // × 5 at one stage the total is 3500.
                totals[stage.stage].add_product(stage.hp_max_base, *count);
            }
        }
        if (!totals.empty()) {
            std::vector<StageTotal> list;
            list.reserve(totals.size());
            for (const auto& [stage, sum] : totals) {
                list.push_back({stage, sum.value()});
            }
            _total_hp_lookup.insert_or_assign(prefix, std::move(list));
        }
    }

    // Counts pairs, not distinct stages: two prefixes with 3 and 4 pairs are logged as "2 boss, 7
    // stages".
    size_t pair_count = 0;
    for (const auto& [prefix, pairs] : _hp_lookup) {
        pair_count += pairs.size();
    }
    if (pair_count > 0) {
        logs.push_back("[SESSION] HP lookup: " + std::to_string(_hp_lookup.size()) + " boss, " +
                       std::to_string(pair_count) + " stages");
    }
    if (!_total_hp_lookup.empty()) {
        logs.push_back("[SESSION] Multi-target HP lookup: " + std::to_string(_total_hp_lookup.size()) + " entries");
    }
}

// Tries the observations from most to least frequent and stops at the first that fits any stage.
// Within one observation the nearest HP wins: 103000 lies within tolerance of both 100000 (off by
// 3000, limit 5000) and 108000 (off by 5000, limit 5400), so the first is chosen. A rare but
// closer value never beats a frequent one that matched.
std::optional<int64_t> StageTables::match_stage(const HpObservations& observations, std::string_view boss_key,
                                                std::vector<std::string>& logs) const {
    if (observations.empty() || boss_key.empty()) {
        return std::nullopt;
    }
    auto found = _hp_lookup.find(std::string(boss_key));
    if (found == _hp_lookup.end()) {
        return std::nullopt;
    }
    for (double observed : observations.by_frequency()) {
        std::optional<int64_t> best_stage;
        double best_difference = std::numeric_limits<double>::infinity();
        for (const auto& pair : found->second) {
            double difference = std::fabs(observed - pair.hp_max_base);
            double tolerance = pair.hp_max_base * STAGE_TOLERANCE;
            // Starting from infinity lets the first pair within tolerance through; the strict
            // comparison keeps the earlier pair on a tie.
            if (difference <= tolerance && difference < best_difference) {
                best_stage = pair.stage;
                best_difference = difference;
            }
        }
        if (best_stage) {
            logs.push_back("[SESSION] HP match: observed=" + round_to_integer(observed).to_string() + " → stage " +
                           std::to_string(*best_stage));
            return best_stage;
        }
    }
    return std::nullopt;
}

// A plain scan is enough, since each stage occurs once in the list. The value keeps its JSON kind,
// integer or double, as HpSum left it.
std::optional<json::Value> StageTables::total_for(std::string_view boss_key, int64_t stage) const {
    auto found = _total_hp_lookup.find(std::string(boss_key));
    if (found == _total_hp_lookup.end()) {
        return std::nullopt;
    }
    for (const auto& pair : found->second) {
        if (pair.stage == stage) {
            return pair.total;
        }
    }
    return std::nullopt;
}

}  // namespace vyx
