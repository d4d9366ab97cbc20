// One QApplication for the whole run, on the offscreen platform unless one is
// chosen, and the theme's avatar table read once from a fixture before any
// test runs (tests point the base directory elsewhere for their pictures).
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

namespace {

const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "avatar": "yunxiao.png"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "avatar": "zel.png"},
    "1003": {"name_zh": "壞圖", "name_en": "Broken", "codename": "broken", "avatar": "broken.png"},
    "1004": {"name_zh": "琳恩", "name_en": "Lynn", "codename": "lynn", "avatar": "lynn.png"}
  }
})";

void with_app(vyx::test::WidgetTestRun&) {
    {
        vyx::test::TempBaseDir base;
        base.write("data/characters.json", CHARACTERS_JSON);
        vyx::display_tables();
    }
    vyx::load_fonts();
}

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv, {.with_app = with_app, .after = vyx::test::release_fonts});
}
