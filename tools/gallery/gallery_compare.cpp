// Gallery entries of the comparison and the skill ranking: two fixture
// reports side by side, a fixture report beside a live fight, and the
// ranking dialog over the shipped skill damage file.
#include "tools/gallery/gallery.h"

#include "engine/base/file_io.h"
#include "engine/json/json.h"
#include "gui_qt/compare/compare_group.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/skill_ranking/skill_ranking_dialog.h"
#include "gui_qt/theme/theme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPalette>
#include <QTableWidget>
#include <QTemporaryDir>

#include <bit>
#include <cmath>

namespace vyx::gallery {
namespace {

// The first handle goes with plain hits and the second with skill hits; the first one is the same
// number for all the fixture characters.
struct FixtureCharacter {
    const char* id;
    const char* name;
    double damage;  // per hit, before the spread
    int handles[2];
};

// session must be valid JSON, since report_json uses the parsed value without a check, and all
// three character slots must be filled, since fight_hits picks among three.
struct FixtureFight {
    const char* stamp;
    const char* session;  // JSON
    double length_s;
    FixtureCharacter characters[3];
};

// The first fight also serves as the live one in feed_live_fight. 1001 and 1003 appear in both
// fights while 1002 and 1004 appear in one each, so the comparison has shared characters as well
// as characters found on one side only.
const FixtureFight kFights[] = {
    {"20250612_213015", R"({"mode": "advvision", "boss_key": "AdvVision_Boss01", "stage": 3})", 150.0,
     {{"1001", "雲霄", 2600.0, {4660, 4661}}, {"1002", "澤爾", 1900.0, {4660, 4662}},
      {"1003", "琳恩", 900.0, {4660, 4663}}}},
    {"20250611_204500", R"({"mode": "weekly", "boss_key": "WeeklyClone_Boss2"})", 165.0,
     {{"1001", "雲霄", 2300.0, {4660, 4661}}, {"1004", "劍鳴", 2100.0, {4660, 4664}},
      {"1003", "琳恩", 850.0, {4660, 4663}}}},
};

// A deterministic spread of hits: each character hits about every 0.4 s.
json::Array fight_hits(const FixtureFight& fight) {
    json::Array hits;
    // The seed starts afresh on each call, so a fight gives the same hits every time and the
    // pictures can be compared between runs. Adding, removing or reordering a next() call changes
    // the hits that follow.
    unsigned seed = 11;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Unsigned overflow in the step above wraps by definition. Bits 8 to 23 of the seed are
        // scaled to 0 through 1, with 1 itself possible.
        return static_cast<double>((seed >> 8) & 0xffff) / 65535.0;
    };
    for (double t = 0.5; t < fight.length_s; t += 0.13 + next() * 0.1) {
        // Because next() can return exactly 1, the factor is 2.99 and not 3: the largest product,
        // 2.99, still truncates to index 2.
        const FixtureCharacter& character = fight.characters[static_cast<int>(next() * 2.99)];
        const bool skill = next() < 0.25;
        // A skill hit counts three times the base, and the spread runs from 0.6 to 1.4. With a
        // base of 2600 a plain hit lands between 1560 and 3640, and a skill hit between 4680 and
        // 10920.
        const int64_t damage = std::llround(character.damage * (skill ? 3.0 : 1.0) * (0.6 + next() * 0.8));
        hits.push_back(json::Object{
            {"F0", json::Object{{"int", damage}, {"f32", static_cast<double>(damage)}, {"sep", 0}, {"len", 4}}},
            {"char_id", character.id},
            {"char_name", character.name},
            {"elapsed", std::round(t * 1000) / 1000},
            {"ge_handle", character.handles[skill ? 1 : 0]},
            {"direction", "C2S"}});
    }
    return hits;
}

// Builds a report around the generated hits. hit_count and total_f0 stay at zero, so the damage is
// carried by the hits array alone.
std::string report_json(const FixtureFight& fight) {
    json::Object char_stats;
    for (const FixtureCharacter& character : fight.characters) {
        char_stats.set(character.name, json::Object{{"hps", 0.8}});
    }
    const json::Value session = *json::parse(fight.session).value;
    const json::Value report = json::Object{
        {"version", 4},     {"tool", "vyx"},           {"timestamp", fight.stamp},   {"duration", fight.length_s},
        {"hit_count", 0},   {"total_f0", 0.0},         {"hps", 2.4},                 {"ect", nullptr},
        {"session", session}, {"char_stats", char_stats}, {"hits", fight_hits(fight)}};
    return json::dump(report, {.indent = 2});
}

// The fixture reports in a fresh folder.
std::unique_ptr<QTemporaryDir> write_fixture_reports() {
    // QTemporaryDir deletes its folder when it is destroyed, so the caller has to keep the
    // returned object for as long as the reports are needed.
    auto dir = std::make_unique<QTemporaryDir>();
    const std::filesystem::path folder = dir->path().toStdString();
    for (const FixtureFight& fight : kFights) {
        // The stamp makes the file name, for example fields_20250612_213015.json, so two fights
        // need different stamps.
        write_file_atomic(folder / (std::string("fields_") + fight.stamp + ".json"), report_json(fight));
    }
    return dir;
}

// The timelines draw at their 500 ms throttle's timeout.
void let_timelines_draw() {
    // A timer fires only while events are handled, so this keeps the event loop turning for 600
    // ms, a little past the throttle, instead of sleeping.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The live fight of the other side: the first fixture fight's characters,
// counted as the main window counts them.
void feed_live_fight(CompareWidget& compare) {
    const FixtureFight& fight = kFights[0];
    const json::Array hits = fight_hits(fight);
    CharStatsMap stats;
    HitStore store;
    double total = 0.0;
    // A negative value means no hit seen yet; the generated times start at 0.5, so it cannot be
    // mistaken for a real one.
    double first = -1.0;
    double last = 0.0;
    // A slower live run: two thirds of each hit's damage.
    for (const json::Value& item : hits) {
        // The lookups are dereferenced unchecked and rely on fight_hits writing these keys with
        // these types; rename a key there and it must change here too.
        const std::string name = *item.find("char_name")->as_string();
        // Rounded back to whole damage: a hit of 2600 counts as 1733.
        const double damage = std::round(*item.find("F0")->find("int")->as_number() * 2.0 / 3.0);
        const double elapsed = *item.find("elapsed")->as_number();
        CharStats& entry = stats[name];
        ++entry.hits;
        entry.total_f0 += damage;
        // Skills are keyed by the handle written as decimal text, such as "4661".
        SkillStats& skill = entry.skills[std::to_string(*item.find("ge_handle")->as_int64())];
        ++skill.hits;
        skill.total += damage;
        total += damage;
        if (first < 0) first = elapsed;
        last = elapsed;
        auto record = std::make_shared<HitRecord>();
        // The record stores the bit pattern of the 32-bit float, not its numeric value, hence the
        // bit_cast.
        record->f0_bits = std::bit_cast<uint32_t>(static_cast<float>(damage));
        record->has_core_fields = true;
        record->elapsed = elapsed;
        record->char_name = name;
        store[name].push_back(std::move(record));
    }
    std::vector<std::string> order;
    for (const auto& [name, entry] : stats) order.push_back(name);
    // Highest total first; equal totals keep the order of the stats map. The find calls cannot
    // miss, because the names were taken from the same map.
    std::stable_sort(order.begin(), order.end(), [&stats](const std::string& a, const std::string& b) {
        return stats.find(a)->total_f0 > stats.find(b)->total_f0;
    });
    // The duration runs from the first hit to the last and not over the fight's nominal length.
    // The check below avoids dividing by zero when there are fewer than two distinct times.
    const double duration = last - first;
    compare.feed_live(stats, order, total, duration > 0 ? total / duration : 0.0, duration, store);
}

std::unique_ptr<QWidget> make_compare(bool beside_live) {
    // dir owns the folder until the widget exists; then release() hands it to the destroyed
    // handler below, so the reports go away with the widget.
    std::unique_ptr<QTemporaryDir> dir = write_fixture_reports();
    auto compare = std::make_unique<CompareWidget>(std::vector<std::filesystem::path>{dir->path().toStdString()});
    // The folder lives as long as the widget.
    QObject::connect(compare.get(), &QObject::destroyed, [folder = dir.release()] { delete folder; });
    compare->resize(1100, 460);
    // The main window's background, which the comparison leaves to its host.
    QPalette palette = compare->palette();
    palette.setColor(QPalette::Window, BG);
    compare->setPalette(palette);
    // render() leaves out the window background, so without auto fill the palette colour would not
    // be painted and the gaps would stay transparent.
    compare->setAutoFillBackground(true);
    compare->group_a()->_combo_box()->setCurrentIndex(1);
    if (beside_live) {
        feed_live_fight(*compare);
    } else {
        compare->group_b()->_combo_box()->setCurrentIndex(2);
    }
    // Has to come after both sides are filled and before the widget is handed over: render()
    // handles events just once, which does not wait for the throttle.
    let_timelines_draw();
    return compare;
}

// Multipliers of nine to twelve digits, the longest skill names and a
// character the tables lack, known by its long codename alone.
std::string huge_skill_file() {
    // Thirteen levels, each adding 8 % of the first rate, so the last one is 1.96 times the first:
    // 123456789 grows to about 241975306.
    const auto rates = [](double first) {
        json::Array list;
        for (int level = 0; level < 13; ++level) list.push_back(first * (1.0 + level * 0.08));
        return list;
    };
    const auto skill = [&](const char* name, const char* category, double first) {
        return json::Object{{"name", name}, {"source_category", category}, {"atk_rate", rates(first)}};
    };
    const auto character = [&](const char* element, double first) {
        return json::Object{
            {"element", element},
            {"skills", json::Array{skill("Melee1", "A", first), skill("Melee4_Finish", "A", first * 1.7),
                                   skill("Thunder_Slash_Followup", "E", first * 3.1),
                                   skill("Storm_Sovereign", "Q", first * 9.9),
                                   skill("QTE_Lightning_Cut", "H", first * 2.2),
                                   skill("Static_Field_Passive", "P", first * 1.3)}}};
    };
    // zel starts at only 1234.5, so short figures share the table with the very long ones and the
    // column widths are tested with both.
    const json::Value file = json::Object{
        {"characters", json::Object{{"yunxiao", character("COSMOS", 123456789.0)},
                                    {"ancient_colossus_warden_of_the_rails", character("INCANTATION", 98765432.1)},
                                    {"zel", character("CHAOS", 1234.5)}}}};
    return json::dump(file, {.indent = 2});
}

std::unique_ptr<QWidget> make_skill_ranking(bool huge = false) {
    // Stays empty for the shipped file, so nothing temporary is made and no cleanup is connected.
    std::unique_ptr<QTemporaryDir> dir;
    std::filesystem::path skill_file = SKILL_DATA_PATH();
    if (huge) {
        dir = std::make_unique<QTemporaryDir>();
        skill_file = std::filesystem::path(dir->path().toStdString()) / "skill_damage.json";
        write_file_atomic(skill_file, huge_skill_file());
    }
    SkillRankingDialogResult made = make_skill_ranking_dialog(nullptr, skill_file);
    // When the dialog cannot be made, the error text itself becomes the widget, so the gallery
    // still yields a picture that shows the reason. A temporary folder is then deleted on return.
    if (!made.dialog) {
        auto label = std::make_unique<QLabel>(QString::fromStdString(made.error));
        label->setStyleSheet(QStringLiteral("background: %1; color: %2;").arg(BG.name(), RED.name()));
        label->resize(700, 60);
        return label;
    }
    // A row chosen, so the breakdown shows.
    made.dialog->table()->setCurrentCell(0, SkillRankingDialog::COL_CHAR);
    // The file lives as long as the window, which reads it again on a level change.
    if (dir) QObject::connect(made.dialog.get(), &QObject::destroyed, [folder = dir.release()] { delete folder; });
    // The move is needed because the dialog is a member of made; returning a member does not move
    // it by itself.
    return std::move(made.dialog);
}

}  // namespace

// The "_en" entries use the same factories as their counterparts; only the suffix, which run()
// looks for, makes them English. The lambdas delay the work, so listing the names writes no
// fixture files.
void add_compare_entries(std::vector<Entry>& list) {
    list.push_back({"compare_reports", "comparison of two fixture reports (A against B)",
                    [] { return make_compare(false); }});
    list.push_back({"compare_live", "comparison of a fixture report (A) with the live fight (B)",
                    [] { return make_compare(true); }});
    list.push_back({"compare_reports_en", "comparison of two fixture reports in English: the names read",
                    [] { return make_compare(false); }});
    list.push_back({"skill_ranking", "skill multiplier ranking over the shipped skill damage file, first row chosen",
                    [] { return make_skill_ranking(); }});
    list.push_back({"skill_ranking_huge", "skill multiplier ranking: multipliers of 9 to 12 digits, a long codename",
                    [] { return make_skill_ranking(true); }});
    list.push_back({"skill_ranking_huge_en", "skill multiplier ranking in English with the same file",
                    [] { return make_skill_ranking(true); }});
}

}  // namespace vyx::gallery
