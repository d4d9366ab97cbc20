// One QApplication for the whole run, on the offscreen platform, and the
// theme's character tables read once from a fixture: names with and without
// avatars, colours, full-body and hero pictures (the picture files are
// written by each test under its own base directory).
#include "engine/combat/characters.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

namespace {

const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "color": "#5b9bf0", "avatar": "yunxiao.png"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "color": "#e0604f"},
    "1003": {"name_zh": "寬圖", "name_en": "Wide", "codename": "wide", "avatar": "wide.png"},
    "1004": {"name_zh": "壞圖", "name_en": "Broken", "codename": "broken", "avatar": "broken.png"},
    "1005": {"name_zh": "晚到", "name_en": "Late", "codename": "late", "avatar": "late.png"},
    "1006": {"name_zh": "肖像", "name_en": "Portrait", "codename": "portrait"}
  },
  "full_body": {"雲霄": "yunxiao.png", "壞圖": "broken.png", "肖像": "portrait.png"},
  "hero_bg": {"雲霄": "hero/yunxiao_bg.png", "壞圖": "hero/broken.png", "肖像": "hero/portrait_bg.png"}
})";

void with_app(vyx::test::WidgetTestRun&) {
    {
        vyx::test::TempBaseDir base;
        base.write("data/characters.json", CHARACTERS_JSON);
        vyx::display_tables();
        vyx::character_table();
    }
    vyx::load_fonts();
}

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv, {.with_app = with_app, .after = vyx::test::release_fonts});
}
