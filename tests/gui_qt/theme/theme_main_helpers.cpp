// Widget tests need one QApplication for the whole run; made after GoogleTest
// has taken its flags, on the offscreen platform unless one is chosen.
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
        result = RUN_ALL_TESTS();
        // Fonts belong to the application's font database.
        vyx::test::release_fonts();
    }
    return result;
}
