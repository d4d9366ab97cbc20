// Every text of the ranking and the skill table reads whole: figures of 9 to
// 12 digits and past 2^64, the longest skill names, in each locale, from the
// panels' least width up. Painted through the layout check. Figures
// shortened to fit read whole in the tool tip.
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/rank_panel.h"
#include "panel_fixture.h"
#include "support/each_locale.h"
#include "support/long_fight.h"
#include "support/text_layout_check.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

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
        for (const double scale : {1.0, 1000.0, 1e17}) {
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
            // At 280 px in English the skill handles read whole beside
            // these figures only in their shortest form ("123B", "1.2Mx").
            EXPECT_THAT(test::layout_problems(detail, detail.size()), IsEmpty()) << locale << " at " << width;
        }
    });
}

// Counts the paints of the widget it watches.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The figures are chosen with the data and the size: a tool tip over a
// shortened figure gives it whole, and none shows where every figure is
// whole, before the panel ever paints.
TEST_F(PanelLayoutTest, ToolTipsKnowTheShortenedFiguresBeforeAnyPaint) {
    const test::LongFight fight = test::long_fight(1000);
    const auto rank_panel = [&](int width) {
        auto rank = std::make_unique<RankPanel>();
        rank->resize(width, 300);
        rank->update_data(fight.stats, fight.order, fight.total, fight.dps(), fight.duration_s, 27.2);
        return std::unique_ptr<QWidget>(std::move(rank));
    };
    const auto detail_panel = [&](int width) {
        auto detail = std::make_unique<DetailPanel>();
        detail->resize(width, 300);
        detail->show_char(test::YUNXIAO, &fight.stats.find(test::YUNXIAO)->skills, 9.2);
        return std::unique_ptr<QWidget>(std::move(detail));
    };
    const struct {
        const char* where;
        std::function<std::unique_ptr<QWidget>(int)> make;
        int width;
        QPoint at;
        QString tip;  // empty: none
    } cases[] = {
        {"ranking strip", rank_panel, 200, {150, 10}, "354856177000  197142321/s  27.2hps  30:00"},
        {"ranking bar", rank_panel, 200, {100, 40}, "澤爾  32497x  219587223000"},
        {"skill row", detail_panel, 280, {100, 65}, "6598x  54,107,581,600"},
        {"wide ranking strip", rank_panel, 1400, {150, 10}, ""},
        {"wide ranking bar", rank_panel, 1400, {100, 40}, ""},
        {"wide skill row", detail_panel, 1400, {100, 65}, ""},
    };
    for (const auto& c : cases) {
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const std::unique_ptr<QWidget> panel = c.make(c.width);
        PaintCount count;
        panel->installEventFilter(&count);
        QHelpEvent help(QEvent::ToolTip, c.at, panel->mapToGlobal(c.at));
        QApplication::sendEvent(panel.get(), &help);
        EXPECT_EQ((QToolTip::isVisible() ? QToolTip::text() : QString()).toStdString(), c.tip.toStdString()) << c.where;
        EXPECT_EQ(count.paints, 0) << c.where;
        QToolTip::hideText();
    }
}

}  // namespace
}  // namespace vyx
