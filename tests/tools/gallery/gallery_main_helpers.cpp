// The gallery's widgets need one QApplication set up as start-up does, over
// the program directory the gallery binary lives in (its data and assets).
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "tools/gallery/gallery.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::setenv("VYX_BASE_DIR", std::filesystem::path(VYX_GALLERY_BINARY).parent_path().c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        vyx::gallery::prepare_application();
        result = RUN_ALL_TESTS();
        vyx::test::release_fonts();
    }
    return result;
}
