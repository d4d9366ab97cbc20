// One QApplication for the whole run, on the offscreen platform unless one is
// chosen, over a fixture base directory made before any table is read: the
// characters and solid-colour pictures of overlay_fixture.h.
//
// Started as "HTGame.exe --stand-in-game" the program is the stand-in game
// of the X11 test instead (stand_in_game_helpers.cpp).
#include "engine/combat/characters.h"
#include "engine/settings/i18n.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

#include "overlay_fixture.h"
#include "stand_in_game.h"
#include "support/gui_fonts.h"
#include "support/widget_test_main.h"

#include <cstring>

namespace vyx::test {
namespace {

std::filesystem::path g_base_dir;

const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5B9BF0", "avatar": "yunxiao.png"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "color": "#E0604F", "avatar": "zel.png"},
    "1003": {"name_zh": "琳恩", "name_en": "Lynn", "codename": "lynn", "color": "#7BD88F"},
    "1004": {"name_zh": "劍鳴", "name_en": "Kenmei", "codename": "kenmei", "color": "#F2C14E", "avatar": "kenmei.png"},
    "1005": {"name_zh": "諾瓦", "name_en": "Nova", "color": "#B083F0"},
    "1006": "not an entry"
  }
})";

void write_pictures(const std::filesystem::path& assets) {
    write_png(assets / "UI_YH_Common_Title_Bkg_01.png", 100, 100, IDLE_CIRCLE_COLOUR);
    write_png(assets / "UI_icon_noitems.png", 100, 100, IDLE_PARTICLES_COLOUR);
    write_png(assets / "char" / "unknown.png", 50, 50, UNKNOWN_COLOUR);
    write_png(assets / "char" / "switch.png", 60, 30, SWITCH_COLOUR);
    write_png(assets / "char" / "head.png", 50, 50, HEAD_COLOUR);
    write_png(assets / "YH_UI_juexingdi_Iteration_08.png", 60, 60, RING_COLOUR);
    write_png(assets / "char" / "yunxiao.png", 120, 80, YUNXIAO_COLOUR);
    write_png(assets / "char" / "kenmei.png", 40, 40, KENMEI_COLOUR);
    write_png(assets / "dmg1.png", 20, 20, DMG_ICON_COLOUR);
    write_png(assets / "hit1.png", 20, 20, HIT_ICON_COLOUR);
    write_png(assets / "dps1.png", 20, 20, DPS_ICON_COLOUR);
    write_png(assets / "hps1.png", 20, 20, HPS_ICON_COLOUR);
    write_png(assets / "ect1.png", 20, 20, ECT_ICON_COLOUR);
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string name = std::to_string(digit) + ".png";
        write_png(assets / "fonts" / "numbers" / "grop1" / ("d_" + name), 20, 30, MAIN_DIGIT_COLOUR);
        write_png(assets / "fonts" / "numbers" / "grop2" / ("w_" + name), 10, 20, WAIT_DIGIT_COLOUR);
    }
}

void before_app(WidgetTestRun& run) {
    register_x11_child_tests();
    g_base_dir = run.base_dir.emplace().path();
    run.base_dir->write("data/characters.json", CHARACTERS_JSON);
}

void with_app(WidgetTestRun& run) {
    QApplication::setQuitOnLastWindowClosed(false);
    write_pictures(run.base_dir->path() / "assets");
    init_locale();
    load_fonts();
    // The tables are read once; tests that point the base directory
    // elsewhere for pictures keep the fixture's characters.
    display_tables();
    character_table();
}

}  // namespace

std::filesystem::path fixture_base_dir() { return g_base_dir; }

}  // namespace vyx::test

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--stand-in-game") == 0) return vyx::test::run_stand_in_game(argc, argv);
    return vyx::test::run_widget_tests(
        argc, argv,
        {.before_app = vyx::test::before_app, .with_app = vyx::test::with_app, .after = vyx::test::release_fonts});
}
