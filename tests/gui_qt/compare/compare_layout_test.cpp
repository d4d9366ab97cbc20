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
    CharStatsMap stats;
    const struct {
        const std::string& name;
        int64_t hits;
        double damage;
    } members[] = {{test::YUNXIAO, 16495, 135268954}, {test::ZEL, 32497, 219587223}};
    double total = 0;
    for (const auto& m : members) {
        CharStats& entry = stats[m.name];
        entry.hits = m.hits;
        entry.total_f0 = m.damage;
        // Skill keys without a table name show as their handle.
        for (const char* key : {"4660", "4661", "1234567890", ""}) {
            entry.skills[key].hits = m.hits / 4;
            entry.skills[key].total = m.damage / 4;
        }
        total += m.damage;
    }
    const HitStore no_hits;
    for (const char* locale : {"zh_TW", "zh_CN", "en"}) {
        set_locale(locale);
        CompareWidget compare({std::filesystem::path(folder.path().toStdString())});
        compare.resize(1000, 560);
        compare.show();
        QCoreApplication::processEvents();
        const QSize size = compare.size();
        compare.feed_live(stats, {test::ZEL, test::YUNXIAO}, total, total / 1800, 1800.0, no_hits);
        for (_CompareGroup* side : {compare.group_a(), compare.group_b()}) {
            side->_rank_panel()->set_selected(test::ZEL);
            side->_detail_panel()->show_char(test::ZEL, &stats.find(test::ZEL)->skills, 18.1);
        }
        QCoreApplication::processEvents();
        EXPECT_THAT(test::layout_problems(compare, size), IsEmpty()) << locale;
    }
}

}  // namespace
}  // namespace vyx
