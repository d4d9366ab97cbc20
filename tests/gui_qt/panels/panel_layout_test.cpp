// Every text of the ranking and the skill table reads whole: figures of 9 to
// 12 digits, the longest skill names, in each locale, from the panels' least
// width up. Painted through the layout check.
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "panel_fixture.h"
#include "support/each_locale.h"
#include "support/long_fight.h"
#include "support/text_layout_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace vyx {
namespace {

using ::testing::IsEmpty;

class PanelLayoutTest : public ::testing::Test {
protected:
    void TearDown() override {
        set_locale("zh_TW");
        std::filesystem::remove(settings_path());
    }
};

TEST_F(PanelLayoutTest, RankRowsAndSkillTableReadWholeAtAnyValue) {
    test::in_each_locale([](const std::string& locale) {
        for (const double scale : {1.0, 1000.0}) {
            const test::LongFight fight = test::long_fight(scale);
            for (const int width : {200, 280, 420}) {
                const std::string where = locale + " x" + std::to_string(static_cast<int>(scale)) + " at " +
                                          std::to_string(width) + " px";
                RankPanel rank;
                rank.resize(width, 300);
                rank.update_data(fight.stats, fight.order, fight.total, fight.dps(), fight.duration_s, 27.2);
                EXPECT_THAT(test::layout_problems(rank, rank.size()), IsEmpty()) << "ranking, " << where;

                DetailPanel detail;
                detail.resize(std::max(width, 280), 300);
                detail.show_char(test::YUNXIAO, &fight.stats.find(test::YUNXIAO)->skills, 9.2);
                EXPECT_THAT(test::layout_problems(detail, detail.size()), IsEmpty()) << "skill table, " << where;
            }
        }
    });
}

// More skills than rows: the scroll range joins the title line.
TEST_F(PanelLayoutTest, TheTitleLineKeepsItsTextsApart) {
    OrderedMap<SkillStats> skills;
    for (int i = 0; i < 40; ++i) {
        SkillStats& skill = skills[std::to_string(4600 + i)];
        skill.hits = 1234567;
        skill.total = 123456789012.0 / (i + 1);
    }
    test::in_each_locale([&](const std::string& locale) {
        for (const int width : {280, 420}) {
            DetailPanel detail;
            detail.resize(width, 300);
            detail.show_char(test::YUNXIAO, &skills, 12345.6);
            EXPECT_THAT(test::layout_problems(detail, detail.size()), IsEmpty()) << locale << " at " << width;
        }
    });
}

}  // namespace
}  // namespace vyx
