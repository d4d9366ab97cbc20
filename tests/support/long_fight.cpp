/*
 * Builds the fixture from two small tables, members and skill shares, and adds up the fight's
 * totals from the members' entries as it goes.
 */
#include "support/long_fight.h"

namespace vyx::test {

LongFight long_fight(double scale) {
    LongFight fight;
    const struct {
        const char* name;
        int64_t hits;
        double damage;
    } members[] = {{"雲霄", 16495, 135268954}, {"澤爾", 32497, 219587223}};
    const struct {
        const char* key;
        double share;
    } skills[] = {{"4663", 0.4}, {"4661", 0.3}, {"4660", 0.2}, {"1234567890", 0.05}, {"", 0.05}};
    for (const auto& member : members) {
        CharStats& entry = fight.stats[member.name];
        entry.hits = member.hits;
        entry.total_f0 = member.damage * scale;
        for (const auto& skill : skills) {
            SkillStats& stats = entry.skills[skill.key];
            // The cast cuts fractions: 16495 hits at 0.3 are 4948.5 and become 4948, so the
            // skills' hits can add up to slightly less than the member's.
            stats.hits = static_cast<int64_t>(static_cast<double>(member.hits) * skill.share);
            stats.total = member.damage * scale * skill.share;
        }
        fight.hits += member.hits;
        fight.total += entry.total_f0;
    }
    fight.order = {"澤爾", "雲霄"};
    return fight;
}

}  // namespace vyx::test
