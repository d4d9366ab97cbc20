// One QApplication for the whole run, on the offscreen platform unless one is
// chosen, and the fixture base directory, made before any table is read.
#include "engine/combat/characters.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/widget_test_main.h"

#include "panel_fixture.h"

namespace vyx::test {
namespace {

std::filesystem::path g_base_dir;

const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5B9BF0", "avatar": "yunxiao.png"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "color": "#E0604F", "avatar": "zel.png"},
    "1003": {"name_zh": "琳恩", "name_en": "Lynn", "codename": "lynn", "color": "#7BD88F"}
  }
})";

const char* GE_HANDLES_JSON = R"({
  "4660": {"name": {"zh_TW": "普通攻擊", "en": "Basic Attack"}, "skill": "Common_Attack"},
  "4661": {"name": {"zh_TW": "雷霆斬", "en": "Thunder Slash"}, "skill": "Yunxiao_Skill_01"},
  "4662": {"name": {}, "skill": "Yunxiao_Ult"},
  "4663": {"name": {"zh_TW": "九霄雷霆萬鈞破滅連斬", "en": "Ninefold Heaven-Splitting Thunder Strike"}, "skill": "Yunxiao_Skill_02"}
})";

void before_app(WidgetTestRun& run) {
    g_base_dir = run.base_dir.emplace().path();
    run.base_dir->write("data/characters.json", CHARACTERS_JSON);
    run.base_dir->write("data/ge_handles.json", GE_HANDLES_JSON);
}

void with_app(WidgetTestRun& run) {
    const auto assets = run.base_dir->path() / "assets";
    write_png(assets / "known.png", 30, 30, QColor(0, 200, 0));
    write_png(assets / "unknown.png", 30, 30, QColor(255, 0, 255));
    write_png(assets / "char" / "yunxiao.png", 40, 40, QColor(0, 255, 255));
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
    return vyx::test::run_widget_tests(
        argc, argv,
        {.before_app = vyx::test::before_app, .with_app = vyx::test::with_app, .after = vyx::test::release_fonts});
}
