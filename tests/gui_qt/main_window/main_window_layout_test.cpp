// A long fight in the main window (30 minutes, 48 992 hits, 354 856 177
// damage, and a thousand and 10^17 times that): every text reads whole and the window keeps its size, at its
// default and its least width, in each locale. Painted through the layout
// check.
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/main_window/main_window.h"
#include "main_window_fixture.h"
#include "support/each_locale.h"
#include "support/long_fight.h"
#include "support/text_layout_check.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace vyx {
namespace {

using Access = MainWindowAccess;
using ::testing::IsEmpty;

class MainWindowLayoutTest : public ::testing::Test {
protected:
    void TearDown() override {
        set_locale("zh_TW");
        std::filesystem::remove(settings_path());
    }

    // scale 1: the fight of the report; 1000: 12-digit damage; 1e17: past
    // 2^64, as a saved report may hold.
    void long_fight(double scale) {
        const test::LongFight fight = test::long_fight(scale);
        core.snapshot = {};
        core.snapshot.char_stats = fight.stats;
        core.snapshot.hit_count = fight.hits;
        core.snapshot.total_f0 = fight.total;
        bridged.hit(test::make_hit(test::YUNXIAO, 0.0, 100.0), 0.0);
        bridged.hit(test::make_hit(test::ZEL, fight.duration_s, 100.0), fight.duration_s);
        bridged.update();
        QCoreApplication::processEvents();
    }

    test::CallLog log;
    test::RecordingCore core{log};
    test::Bridged bridged;
    std::unique_ptr<VyxMainWindow> window = std::make_unique<VyxMainWindow>(core, *bridged.bridge);
};

TEST_F(MainWindowLayoutTest, ALongFightReadsWholeAndKeepsTheWindowsSize) {
    window->show();
    test::in_each_locale([&](const std::string& locale) {
        window->refresh_locale();  // the menu passes the change on
        QCoreApplication::processEvents();
        for (const int width : {700, window->minimumWidth()}) {
            for (const double scale : {1.0, 1000.0, 1e17}) {
                window->resize(width, 420);
                QCoreApplication::processEvents();
                // Not even the locale's texts push the window past 700 px.
                const QSize size(width, 420);
                long_fight(scale);
                EXPECT_THAT(test::layout_problems(*window, size), IsEmpty())
                    << locale << " at " << width << " px, damage x" << scale;
            }
        }
    });
    window->hide();
}

}  // namespace
}  // namespace vyx
