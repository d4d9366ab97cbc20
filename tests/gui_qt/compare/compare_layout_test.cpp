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

// One side with far more hits and damage than the other: both skill tables
// put their columns at the same distance from their right edge.
TEST_F(CompareLayoutTest, BothSidesShowTheSameColumns) {
    QTemporaryDir folder;
    CompareWidget compare({std::filesystem::path(folder.path().toStdString())});
    compare.resize(1000, 560);
    compare.show();
    QCoreApplication::processEvents();
    OrderedMap<SkillStats> many;
    many["4660"] = SkillStats{21804, 582264120000.0};
    OrderedMap<SkillStats> few;
    few["4660"] = SkillStats{87, 539620};
    compare.group_a()->_detail_panel()->show_char(test::ZEL, &many);
    compare.group_b()->_detail_panel()->show_char(test::YUNXIAO, &few);
    QCoreApplication::processEvents();
    // The hits of each side's row: how far their ink ends from the panel's edge.
    std::vector<double> from_edge;
    for (const test::DrawnMark& mark : test::collect_texts(compare)) {
        if (mark.widget.endsWith(QStringLiteral("DetailPanel")) && mark.text.endsWith(u'x')) {
            from_edge.push_back(mark.visible.right() - mark.rect.right());
        }
    }
    ASSERT_EQ(from_edge.size(), 2u);
    EXPECT_EQ(from_edge[0], from_edge[1]);
}

}  // namespace
}  // namespace vyx
