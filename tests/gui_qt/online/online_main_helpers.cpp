// One QApplication for the online dialogs' tests, offscreen unless a
// platform is chosen, with the locale table and the theme fonts.
#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        vyx::init_locale();
        vyx::load_fonts();
        result = RUN_ALL_TESTS();
        vyx::test::release_fonts();
    }
    return result;
}
