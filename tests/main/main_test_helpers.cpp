// One QApplication for the whole run (offscreen unless a platform is
// chosen), over a base directory of its own with the fixture characters.
#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

namespace {

void before_app(vyx::test::WidgetTestRun& run) {
    run.base_dir.emplace().write("data/characters.json",
                                 R"({"characters": {"1012": {"name_zh": "雲霄", "name_en": "Yunxiao"}}})");
}

void with_app(vyx::test::WidgetTestRun&) {
    QApplication::setQuitOnLastWindowClosed(false);
    vyx::init_locale();
    vyx::load_fonts();
}

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv,
                                       {.before_app = before_app, .with_app = with_app, .after = vyx::test::release_fonts});
}
