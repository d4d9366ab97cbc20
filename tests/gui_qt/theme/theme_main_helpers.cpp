// The theme's widget tests share one QApplication.
#include "support/gui_fonts.h"
#include "support/widget_test_main.h"

int main(int argc, char** argv) { return vyx::test::run_widget_tests(argc, argv, {.after = vyx::test::release_fonts}); }
