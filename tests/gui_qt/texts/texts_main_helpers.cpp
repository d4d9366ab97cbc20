// The texts' tests share one QApplication.
#include "support/widget_test_main.h"

int main(int argc, char** argv) { return vyx::test::run_widget_tests(argc, argv); }
