// One QApplication for the whole run, on the offscreen platform unless one is
// chosen, and the fixture base directory, made before any table is read.
#include "engine/combat/characters.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"
#include "support/test_support.h"

#include "panel_fixture.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <optional>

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

}  // namespace

std::filesystem::path fixture_base_dir() { return g_base_dir; }

}  // namespace vyx::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        vyx::test::TempBaseDir base;
        vyx::test::g_base_dir = base.path();
        base.write("data/characters.json", vyx::test::CHARACTERS_JSON);
        base.write("data/ge_handles.json", vyx::test::GE_HANDLES_JSON);
        QApplication app(argc, argv);
        vyx::test::write_png(base.path() / "assets" / "known.png", 30, 30, QColor(0, 200, 0));
        vyx::test::write_png(base.path() / "assets" / "unknown.png", 30, 30, QColor(255, 0, 255));
        vyx::test::write_png(base.path() / "assets" / "char" / "yunxiao.png", 40, 40, QColor(0, 255, 255));
        vyx::load_fonts();
        // The tables are read once; tests that point the base directory
        // elsewhere for pictures keep the fixture's characters.
        vyx::display_tables();
        vyx::character_table();
        result = RUN_ALL_TESTS();
        // Fonts belong to the application's font database.
        vyx::FONT_NUM.reset();
        vyx::FONT_NUM_SM.reset();
        vyx::FONT_ZH.reset();
        vyx::FONT_TITLE.reset();
    }
    return result;
}
