// One QApplication for the whole run (offscreen unless a platform is
// chosen) over a temporary base directory, with the theme's fonts.
#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

namespace {

void before_app(vyx::test::WidgetTestRun& run) { run.base_dir.emplace(); }

void with_app(vyx::test::WidgetTestRun&) {
    vyx::init_locale();
    vyx::load_fonts();
}

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv,
                                       {.before_app = before_app, .with_app = with_app, .after = vyx::test::release_fonts});
}
