// Each side of the comparison, at about 500 px, with a long fight and its
// selected character's skills: every text reads whole, in each locale.
// Painted through the layout check.
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/compare/compare_group.h"
#include "gui_qt/compare/compare_widget.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "compare_fixture.h"
#include "support/each_locale.h"
#include "support/long_fight.h"
#include "support/text_layout_check.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace vyx {
namespace {

using ::testing::IsEmpty;

class CompareLayoutTest : public ::testing::Test {
protected:
    void TearDown() override {
        set_locale("zh_TW");
        std::filesystem::remove(settings_path());
    }
};

TEST_F(CompareLayoutTest, EachSideReadsWholeWithALongFight) {
    QTemporaryDir folder;
    // No skill names in this folder's tables: the skills show as their handles.
    const test::LongFight fight = test::long_fight();
    const HitStore no_hits;
    test::in_each_locale([&](const std::string& locale) {
        CompareWidget compare({std::filesystem::path(folder.path().toStdString())});
        compare.resize(1000, 560);
        compare.show();
        QCoreApplication::processEvents();
        const QSize size = compare.size();
        compare.feed_live(fight.stats, fight.order, fight.total, fight.dps(), fight.duration_s, no_hits);
        for (_CompareGroup* side : {compare.group_a(), compare.group_b()}) {
            side->_rank_panel()->set_selected(test::ZEL);
            side->_detail_panel()->show_char(test::ZEL, &fight.stats.find(test::ZEL)->skills, 18.1);
        }
        QCoreApplication::processEvents();
        EXPECT_THAT(test::layout_problems(compare, size), IsEmpty()) << locale;
    });
}

}  // namespace
}  // namespace vyx
