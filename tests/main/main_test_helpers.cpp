// One QApplication for the whole run (offscreen unless a platform is
// chosen), over a base directory of its own with the fixture characters.
#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        vyx::test::TempBaseDir base;
        base.write("data/characters.json", R"({"characters": {"1012": {"name_zh": "雲霄", "name_en": "Yunxiao"}}})");
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        vyx::init_locale();
        vyx::load_fonts();
        result = RUN_ALL_TESTS();
        vyx::test::release_fonts();
    }
    return result;
}
