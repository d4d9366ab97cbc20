// One QApplication for the run, the offscreen platform, and a base
// directory holding the fixture catalogue, character table and icons for
// the whole run (the catalogue and the theme's tables are read once).
#include "gacha_fixture.h"

#include "engine/combat/characters.h"
#include "engine/settings/i18n.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

namespace vyx::test {
namespace {

// The entries differ in which fields they leave out: 1002 has no color, 1003 has no avatar. 1002
// names an avatar file that with_app never writes; only yunxiao.png exists on disk.
const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5B9BF0", "avatar": "yunxiao.png"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "avatar": "zel.png"},
    "1003": {"name_zh": "琳恩", "name_en": "Lynn", "codename": "lynn", "color": "#7BD88F"}
  }
})";

// Ids, fields and letter case vary on purpose of the tests: ForkLottery_A features FORK_KITE while
// the item is fork_Kite, and fork_Kite carries no rarity of its own. 1001 stands in both rank
// lists, and the tests expect it to count as S.
const char* GACHA_ITEMS_JSON = R"({
  "items": {
    "fork_Kite": {"zh": "鳶翔", "en": "Kite Wing"},
    "fork_Lance": {"zh": "破陣槍", "en": "Breaker Lance"},
    "Dice_ticket_01": {"zh": "金色骰券", "en": "Gold Dice", "icon": "gold_chequer"},
    "Fashion_Star": {"zh": "星夜禮服", "en": "", "type": "fashion", "rarity": "S"},
    "Fashion_Plain": {"zh": "便服", "type": "fashion", "rarity": "A"},
    "Relic_S": {"zh": "聖遺物", "en": "Relic", "rarity": "S"},
    "Bee": {"zh": "蜂", "rarity": "B", "icon": "fork_kite"},
    "Costume_Odd": {"zh": "怪裝", "type": "Fashion"},
    "Empty_entry": {}
  },
  "pools": {
    "cardpool_Star": {"zh": "星池", "en": "Star Pool"},
    "ForkLottery_A": {"zh": "甲池", "en": "Pool A", "featured": "FORK_KITE"},
    "ForkLottery_B": {"zh": "乙池", "en": "Pool B"}
  },
  "char_rank_a_ids": ["1002", "1001"],
  "char_rank_s": ["1001"],
  "rarity_colors": {"S": "#ffaa00", "A": "#aa66ff"}
})";

// Empty until with_app fills it, so gacha_base_dir() is of use only once the application setup has
// run.
std::filesystem::path g_base_dir;

}  // namespace

const std::filesystem::path& gacha_base_dir() { return g_base_dir; }

GachaRecord roll(int64_t step, std::string tile, std::vector<std::string> rewards, std::string pool, int64_t ticks) {
    return GachaRecord::monopoly(step, std::move(tile), std::move(rewards), std::move(pool), ticks);
}

GachaRecord pull(std::string item, std::string pool, int64_t ticks) {
    return GachaRecord::fork(std::move(item), std::move(pool), ticks);
}

void write_png(const std::filesystem::path& path, int width, int height, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    // A new QImage holds undefined pixels, so the fill below is what gives the file its one flat
    // colour.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    // ASSERT_TRUE needs a function returning void and leaves only this one; a caller carries on
    // after a failed save.
    ASSERT_TRUE(image.save(to_qstring(path), "PNG")) << path;
}

void flush_deletions() {
    // Deferred deletes are sent by hand because processEvents alone leaves them queued while no
    // event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The initialiser saves the current locale before the body switches it; nested scopes therefore
// unwind in reverse order.
LocaleScope::LocaleScope(std::string_view locale) : previous_(get_locale()) { set_locale(locale); }
LocaleScope::~LocaleScope() { set_locale(previous_); }

namespace {

void with_app(WidgetTestRun& run) {
    // The directory is emplaced in run, not held in a local, so it outlives this function and the
    // stored path stays valid for the tests.
    const TempBaseDir& base = run.base_dir.emplace();
    g_base_dir = base.path();
    base.write("data/characters.json", CHARACTERS_JSON);
    base.write("data/gacha_items.json", GACHA_ITEMS_JSON);
    const auto assets = base.path() / "assets";
    write_png(assets / "char" / "yunxiao.png", 64, 64, QColor(0, 0, 255));
    write_png(assets / "item" / "unknown.png", 32, 32, QColor(128, 128, 128));
    write_png(assets / "item" / "gacha" / "fork_Lance.png", 44, 22, QColor(0, 255, 0));
    write_png(assets / "item" / "gacha" / "gold_chequer_256.png", 32, 32, QColor(255, 255, 0));
    // Differs from the id fork_Kite in the case of both name and extension, and is the one icon
    // placed under s_rank.
    write_png(assets / "item" / "gacha" / "s_rank" / "FORK_KITE.PNG", 32, 32, QColor(255, 0, 0));
    // These loads come after all the writes above, since tables read once would otherwise keep a
    // state without the fixture's files.
    display_tables();
    character_table();
    gacha_catalogue();
    load_fonts();
}

}  // namespace

}  // namespace vyx::test

int main(int argc, char** argv) {
    // release_fonts is the counterpart of the load_fonts call that ends with_app.
    return vyx::test::run_widget_tests(argc, argv,
                                       {.with_app = vyx::test::with_app, .after = vyx::test::release_fonts});
}
