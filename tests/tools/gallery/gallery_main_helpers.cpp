// The gallery's widgets need one QApplication set up as start-up does, over
// the program directory the gallery binary lives in (its data and assets).
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/widget_test_main.h"
#include "tools/gallery/gallery.h"

#include <cstdlib>
#include <filesystem>

namespace {

void before_app(vyx::test::WidgetTestRun&) {
    ::setenv("VYX_BASE_DIR", std::filesystem::path(VYX_GALLERY_BINARY).parent_path().c_str(), 1);
}

void with_app(vyx::test::WidgetTestRun&) { vyx::gallery::prepare_application(); }

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv,
                                       {.before_app = before_app, .with_app = with_app, .after = vyx::test::release_fonts});
}
