// Gallery entries of the live panels, fed one fixture fight: five of the
// example characters, MOB and an unresolved id, their skills, and a two
// minute timeline with fast bursts, pauses and changes of character.
#include "tools/gallery/gallery.h"

#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/rank_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <bit>
#include <cmath>

namespace vyx::gallery {
namespace {

// These strings are the keys of the hit store and of both fights' stats, and they also select,
// flash and look up characters in the panels. Using the constants keeps all those places on
// exactly the same key.
const std::string YUNXIAO = "雲霄";
const std::string ZEL = "澤爾";
const std::string LYNN = "琳恩";
const std::string KENMEI = "劍鳴";
const std::string NOVA = "諾瓦";

// Builds one record the way the panels read it. The damage is narrowed to a 32-bit float and
// stored as its bit pattern, so 500 becomes 0x43FA0000; a plain integer conversion would store 500
// and read back as a tiny number. The time is rounded to milliseconds: 1.23456 s becomes 1.235.
HitPtr hit(const std::string& name, double elapsed, double damage, HitEvent event = HitEvent::none) {
    auto record = std::make_shared<HitRecord>();
    record->f0_bits = std::bit_cast<uint32_t>(static_cast<float>(damage));
    record->event = event;
    record->has_core_fields = true;
    record->elapsed = std::round(elapsed * 1000) / 1000;
    record->char_name = name;
    return record;
}

// Rotations of three characters: bursts of quick hits, a slower skill, a
// big finisher, then a pause; a boss marker at the end.
HitStore fixture_hits() {
    HitStore store;
    const std::string rotation[] = {YUNXIAO, ZEL, LYNN, YUNXIAO, NOVA};
    double t = 0.0;
    // A fixed seed gives the same timeline on every run, so pictures can be compared.
    unsigned seed = 7;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, so the overflow here is harmless. The result
        // uses 16 middle bits of the state and lies between 0 and 1, both included.
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xffff) / 65535.0;
    };
    // The limit is tested only between rounds, so the last rotation is always finished and its
    // hits may lie a few seconds past 120.
    for (int round = 0; t < 120.0; ++round) {
        const std::string& name = rotation[round % 5];
        // Gives 6 to 15 hits, and 16 only when next() returns exactly 1.
        const int burst = 6 + static_cast<int>(next() * 10);
        for (int i = 0; i < burst; ++i) {
            // Time only moves forward, so each character's list is in time order without sorting.
            t += 0.04 + next() * 0.09;
            store[name].push_back(hit(name, t, 800 + next() * 1500));
        }
        t += 0.2 + next() * 0.25;
        store[name].push_back(hit(name, t, 4000 + next() * 3000));
        t += 0.55 + next() * 0.6;
        store[name].push_back(hit(name, t, 9000 + next() * 6000));
        t += 0.6 + next() * 1.2;
        // Rounds 0, 4, 8 and so on add a MOB hit. The pause just added is at least 0.6 s, so
        // stepping back 0.3 s still lands after this round's finisher and before the next round's
        // first hit.
        if (round % 4 == 0) store["MOB"].push_back(hit("MOB", t - 0.3, 500));
    }
    // Placed at the final time, after every other hit, and with zero damage, so it marks the end
    // without adding to the fight.
    store["MOB"].push_back(hit("MOB", t, 0, HitEvent::boss_dead));
    return store;
}

// Hits and total are taken as given, not summed from the skills, so the caller has to keep them in
// step. For the first character of fixture_fight, 301 + 86 + 25 gives the 412 hits. A skill key
// listed twice keeps only its last values.
CharStats char_stats(int64_t hits, double total, std::initializer_list<std::tuple<const char*, int64_t, double>> skills) {
    CharStats stats;
    stats.hits = hits;
    stats.total_f0 = total;
    for (const auto& [key, skill_hits, skill_total] : skills) stats.skills[key] = SkillStats{skill_hits, skill_total};
    return stats;
}

// The order list names the keys of stats in display order, and total leaves MOB out. The duration
// must not be zero, because the panel makers divide by it.
struct Fight {
    CharStatsMap stats;
    std::vector<std::string> order;
    double total = 0;
    double duration = 118.4;
};

Fight fixture_fight() {
    Fight fight;
    fight.stats[YUNXIAO] = char_stats(412, 1284500, {{"4660", 301, 402100}, {"4661", 86, 512400}, {"4662", 25, 370000}});
    fight.stats[ZEL] = char_stats(233, 802250, {{"4710", 190, 500250}, {"4711", 43, 302000}});
    fight.stats[LYNN] = char_stats(198, 455300, {{"4760", 170, 255300}, {"4761", 28, 200000}});
    fight.stats[NOVA] = char_stats(140, 301000, {{"4860", 122, 201000}, {"4861", 18, 100000}});
    fight.stats[KENMEI] = char_stats(12, 20400, {{"4810", 12, 20400}});
    fight.stats["MOB"] = char_stats(30, 15000, {{"", 30, 15000}});
    fight.stats["10423"] = char_stats(9, 4500, {{"5120", 9, 4500}});
    fight.order = {YUNXIAO, ZEL, LYNN, NOVA, KENMEI, "MOB", "10423"};
    // MOB is skipped but the unresolved id 10423 counts, which gives 2 867 950. Over 118.4 s that
    // is about 24 223 damage per second.
    for (const auto& [name, stats] : fight.stats) {
        if (name != "MOB") fight.total += stats.total_f0;
    }
    return fight;
}

// The largest figures a saved report gives the panels at their least
// widths: twelve digits and past 2^64, millions of hits, the longest skill
// name of the shipped table ("Ninefold Thunderfall") and a skill known by
// its handle only.
Fight huge_fight() {
    Fight fight;
    fight.duration = 86399.0;
    fight.stats[YUNXIAO] = char_stats(12345678, 3.4e25, {{"4662", 9876543, 2.9e25}, {"1234567890", 2469135, 5e24}});
    // This total is exactly 2^64, one more than an unsigned 64-bit integer can hold, and its two
    // skills add up to it.
    fight.stats[ZEL] = char_stats(2469135, 1.8446744073709552e19,
                                  {{"4710", 2000000, 1.2e19}, {"4711", 469135, 6.446744073709552e18}});
    fight.stats[LYNN] = char_stats(98765, 987654321098.0, {{"4760", 98765, 987654321098.0}});
    fight.stats["MOB"] = char_stats(3000, 1.5e12, {{"", 3000, 1.5e12}});
    // Written by hand and not sorted by damage: MOB comes last although its 1.5e12 is more than
    // the total of the character before it.
    fight.order = {YUNXIAO, ZEL, LYNN, "MOB"};
    for (const auto& [name, stats] : fight.stats) {
        if (name != "MOB") fight.total += stats.total_f0;
    }
    return fight;
}

std::unique_ptr<QWidget> make_rank_panel(bool unknown_tab, bool huge = false) {
    auto panel = std::make_unique<RankPanel>();
    panel->resize(huge ? 200 : 420, 260);
    const Fight fight = huge ? huge_fight() : fixture_fight();
    int64_t hits = 0;
    for (const auto& [name, stats] : fight.stats) {
        // Leaves MOB out as fight.total does, so that hits per second and damage per second cover
        // the same characters. In the fixture fight that is 1004 hits, about 8.5 per second.
        if (name != "MOB") hits += stats.hits;
    }
    panel->update_data(fight.stats, fight.order, fight.total, fight.total / fight.duration, fight.duration,
                       hits / fight.duration);
    panel->set_selected(ZEL);
    panel->flash_bar(YUNXIAO);
    // The animation is advanced by hand, so the fade is at the same point in every picture
    // whatever the timing of the run.
    for (int i = 0; i < 6; ++i) panel->tick();  // a flash partly faded
    if (unknown_tab) {
        // The tab buttons are the panel's only push buttons; the second is "unknown".
        const auto buttons = panel->findChildren<QPushButton*>();
        // If the panel ever has another number of push buttons, nothing is clicked and the picture
        // shows the tab the panel opens with.
        if (buttons.size() == 2) buttons[1]->click();
    }
    return panel;
}

std::unique_ptr<QWidget> make_detail_panel(bool empty, bool huge = false) {
    auto panel = std::make_unique<DetailPanel>();
    panel->resize(huge ? 280 : 420, 200);
    if (!empty) {
        const Fight fight = huge ? huge_fight() : fixture_fight();
        // The result is used without a null check, so both fights must contain this character. The
        // pointer leads into the local fight and is valid only until the end of this block.
        const CharStats* stats = fight.stats.find(YUNXIAO);
        panel->show_char(YUNXIAO, &stats->skills, stats->hits / fight.duration);
    }
    return panel;
}

// Fed through update_hits and shown once the throttle has delivered.
std::unique_ptr<QWidget> make_ecg_panel(int zoom_steps) {
    auto panel = std::make_unique<EcgPanel>();
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->resize(640, 160);
    panel->show();
    panel->update_hits(fixture_hits());
    QElapsedTimer waited;
    waited.start();
    // Runs the event loop in slices of up to 20 ms until the canvas has its hits. After 3 s it
    // gives up and goes on with an empty canvas, so a missing delivery cannot hang the gallery.
    while (panel->canvas()->hits().empty() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    _HeartbeatCanvas* canvas = panel->canvas();
    for (int i = 0; i < zoom_steps; ++i) {
        const QPointF at(canvas->width() * 0.5, 50);
        // An angle delta of 120 is one notch of an ordinary mouse wheel, and Control is held. The
        // pointer sits at the middle of the canvas width.
        QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent returns after the canvas has handled the event, so a stack object is enough
        // and each step builds on the zoom left by the one before.
        QCoreApplication::sendEvent(canvas, &wheel);
    }
    return panel;
}

}  // namespace

// Every entry builds its own panel and fixture data when it is run, so clicks, ticks and zoom
// steps in one picture cannot reach another.
void add_panels_entries(std::vector<Entry>& list) {
    list.push_back({"rank_panel", "RankPanel: a fight's known characters, one selected, one flashing",
                    [] { return make_rank_panel(false); }});
    list.push_back({"rank_panel_unknown", "RankPanel: the unknown tab (MOB and an unresolved id)",
                    [] { return make_rank_panel(true); }});
    list.push_back({"detail_panel", "DetailPanel: one character's skills", [] { return make_detail_panel(false); }});
    list.push_back({"rank_panel_huge", "RankPanel at its least width: twelve digits and past 2^64, millions of hits",
                    [] { return make_rank_panel(false, true); }});
    list.push_back({"rank_panel_huge_en", "RankPanel in English at its least width with the same figures",
                    [] { return make_rank_panel(false, true); }});
    list.push_back({"detail_panel_huge", "DetailPanel at its least width: figures past 2^64, the longest skill name",
                    [] { return make_detail_panel(false, true); }});
    list.push_back({"detail_panel_huge_en", "DetailPanel in English at its least width with the same figures",
                    [] { return make_detail_panel(false, true); }});
    list.push_back({"detail_panel_empty", "DetailPanel: no character chosen", [] { return make_detail_panel(true); }});
    list.push_back({"ecg_panel", "EcgPanel: a two-minute timeline at the newest hit", [] { return make_ecg_panel(0); }});
    list.push_back({"ecg_panel_zoomed", "EcgPanel: the same, zoomed in four steps", [] { return make_ecg_panel(4); }});
}

}  // namespace vyx::gallery
