// One QApplication for the online dialogs' tests, offscreen unless a
// platform is chosen, with the locale table and the theme fonts.
#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/widget_test_main.h"

namespace {

void with_app(vyx::test::WidgetTestRun&) {
    vyx::init_locale();
    vyx::load_fonts();
}

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv, {.with_app = with_app, .after = vyx::test::release_fonts});
}
