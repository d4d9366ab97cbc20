// The four tabs filled from hand-made scan results: avatar rows, cards,
// fight tables, chart series, usage bars and the stage growth groups, and
// their texts after a locale change.
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "engine/settings/i18n.h"
#include "gui_qt/dashboard/character_tab.h"
#include "gui_qt/dashboard/line_chart.h"
#include "gui_qt/dashboard/overview_tab.h"
#include "gui_qt/dashboard/progress_tab.h"
#include "gui_qt/dashboard/trend_tab.h"
#include "gui_qt/theme/game_card.h"
#include "gui_qt/theme/theme.h"
#include "support/test_support.h"
#include "dashboard_fixture.h"

namespace vyx::dashboard {
namespace {

using fixture::data_of;
using fixture::session;
using fixture::ts_of;

// Collects the descendants of type T from the widgets placed directly in the layout, in layout
// order. Going through the layout leaves out old widgets that were taken out of it but still await
// deletion. Spacers and nested layouts have no widget and are skipped, and a T placed directly in
// the layout is not returned itself.
template <typename T>
std::vector<T*> widgets_in(QLayout* layout) {
    std::vector<T*> out;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget())
            for (T* t : w->findChildren<T*>()) out.push_back(t);
    return out;
}

// Expected texts are English unless a test switches the locale, and zh_TW is restored afterwards
// because the setting is shared by the whole run.
class TabsTest : public ::testing::Test {
protected:
    void SetUp() override { set_locale("en"); }
    void TearDown() override { set_locale("zh_TW"); }
    test::TempBaseDir base;
};

TEST_F(TabsTest, OverviewShowsFirstCharacterCardsAndTables) {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> reps;
    // The first character's damage cycles through 0 to 6000, so its best is reached at reports 6,
    // 13 and 20. The other peaks at 9000 in the first three reports.
    for (int i = 0; i < 25; ++i) reps.push_back({ts_of(i), {{"雲霄", 1000.0 * (i % 7)}, {"Other", i < 3 ? 9000.0 : 1.0}}});
    reps.push_back({"", {{"雲霄", 6000.0}}});  // no timestamp: oldest, ties the best
    // The fixture expects reports oldest first, and an empty timestamp sorts before the rest.
    std::sort(reps.begin(), reps.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The single session goes to index 0 after sorting, which is the report without a timestamp.
    _DashboardData d = data_of(reps, {session(R"({"mode": "weekly", "boss_name_en": "Warden", "stage": 3})")});
    _OverviewTab tab;
    tab.populate(d);
    ASSERT_EQ(tab.char_buttons().size(), 2u);
    EXPECT_EQ(tab.char_buttons()[0].first, "Other");  // 9000 beats 6000
    EXPECT_TRUE(tab.char_buttons()[0].second->isChecked());
    EXPECT_EQ(tab.char_buttons()[1].second->toolTip(), "Yunxiao");
    tab._select_char("雲霄");
    // Selecting the active character again must not toggle its button off.
    tab._select_char("雲霄");
    EXPECT_TRUE(tab.char_buttons()[1].second->isChecked());
    EXPECT_FALSE(tab.char_buttons()[0].second->isChecked());
    // Switching characters drops the old content with deferred deletion, which has to be delivered
    // by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVBoxLayout* content = tab.content_layout();
    ASSERT_EQ(content->count(), 3);
    auto tables = widgets_in<QTableWidget>(content);
    ASSERT_EQ(tables.size(), 2u);
    // The first table lists all 26 fights of the character, best damage first, in a box of limited
    // height.
    EXPECT_EQ(tables[0]->rowCount(), 26);
    EXPECT_EQ(tables[0]->height(), 260);
    EXPECT_EQ(tables[0]->item(0, 0)->text(), "6,000");
    // The best fight is the older of the two 6000s: the one without timestamp.
    EXPECT_EQ(tables[0]->item(0, 4)->text(), "");
    EXPECT_EQ(tables[0]->item(0, 2)->text(), "Warden III");
    // The next fight also dealt 6000 but has no session, so a dash stands in for the boss.
    EXPECT_EQ(tables[0]->item(1, 2)->text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(tables[0]->item(0, 3)->text(), "0:10");
    EXPECT_EQ(tables[0]->horizontalHeaderItem(0)->text(), "Damage");
    // The second table holds just the ten latest fights, newest first.
    EXPECT_EQ(tables[1]->rowCount(), 10);
    EXPECT_EQ(tables[1]->item(0, 4)->text(), "01/01 12:00");
    EXPECT_EQ(tables[1]->item(0, 0)->text(), "3,000");  // report 24: 24 % 7 = 3
    QLabel* line = content->itemAt(0)->widget()->findChild<QLabel*>("dashboard_damage_line");
    ASSERT_TRUE(line);
    // The best fight has no timestamp, so nothing follows the dot.
    EXPECT_EQ(line->text(), QString::fromUtf8("Warden III  \u00b7  "));
    auto values = content->itemAt(0)->widget()->findChildren<QLabel*>("dashboard_stat_value");
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0]->text(), "600");  // best DPS 6000 / 10 s
    EXPECT_EQ(values[1]->text(), "26");
    EXPECT_EQ(content->itemAt(0)->widget()->findChild<QLabel*>("dashboard_damage_value")->text(), "6,000");

    // Refill after a locale change: first character again, texts in zh_TW.
    set_locale("zh_TW");
    // A refill drops the earlier selection and goes back to the character with the highest damage.
    tab.populate(d);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tab.active_char(), "Other");
    EXPECT_EQ(tab.char_buttons()[1].second->toolTip(), "雲霄");
    EXPECT_EQ(widgets_in<QTableWidget>(tab.content_layout())[0]->horizontalHeaderItem(0)->text(), "傷害");
}

TEST_F(TabsTest, OverviewWithoutCharactersStaysEmpty) {
    _OverviewTab tab;
    // MOB alone leaves no character to show, so there are neither buttons nor content.
    _DashboardData d = data_of({{"20250101_000000", {{"MOB", 5}}}});
    tab.populate(d);
    EXPECT_TRUE(tab.char_buttons().empty());
    EXPECT_EQ(tab.content_layout()->count(), 0);
    // The card comes back without a parent and is deleted by the test. With no rows the table
    // shrinks to 40 px.
    auto* card = _OverviewTab::_build_fight_table("t", {});
    EXPECT_EQ(card->findChild<QTableWidget*>()->height(), 40);
    delete card;
}

TEST_F(TabsTest, TrendButtonsAndSeries) {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> reps;
    // 13 characters, c0 in every report, the rest once; c5 deals 0.
    for (int i = 0; i < 13; ++i)
        reps.push_back({ts_of(i), {{"c0", 100.0 + i}, {std::string("c").append(std::to_string(i + 1)), i == 4 ? 0.0 : 50.0}}});
    _DashboardData d = data_of(reps);
    _TrendTab tab;
    tab.populate(d);
    // The names run from c0 to c13, but the tab offers only the 12 most used besides the ALL
    // button.
    ASSERT_EQ(tab.char_buttons().size(), 13u);  // ALL and 12 characters
    EXPECT_EQ(tab.char_buttons()[0].first, "_all");
    EXPECT_TRUE(tab.char_buttons()[0].second->isChecked());
    EXPECT_EQ(tab.char_buttons()[1].first, "c0");
    ASSERT_EQ(tab.chart()->series().size(), 1u);
    EXPECT_EQ(tab.chart()->series()[0].first, "_total");
    EXPECT_EQ(tab.chart()->series()[0].second.size(), 13u);
    EXPECT_EQ(tab.chart()->colors().at("_total"), "#fcbe5c");
    tab._select_char("c0");
    EXPECT_FALSE(tab.char_buttons()[0].second->isChecked());
    EXPECT_TRUE(tab.char_buttons()[1].second->isChecked());
    EXPECT_EQ(tab.chart()->series()[0].first, "c0");
    // A name missing from the character tables gets the fallback grey.
    EXPECT_EQ(tab.chart()->colors().at("c0"), "#ccc");
    tab._select_char("c5");
    // The only fight of c5 dealt 0 damage, and zero points are left out, so no series remains.
    EXPECT_TRUE(tab.chart()->series().empty());
    tab._select_char("c2");
    // Reports without the character add no point: c2 fought only in report 1.
    ASSERT_EQ(tab.chart()->series()[0].second.size(), 1u);
    EXPECT_EQ(tab.chart()->series()[0].second[0].first, ts_of(1));
    tab.populate(d);
    // Having no active character stands for ALL, and a refill returns to it.
    EXPECT_FALSE(tab.active_char());
    EXPECT_EQ(tab.chart()->series()[0].first, "_total");

    _TrendTab empty;
    _DashboardData none;
    empty.populate(none);
    EXPECT_EQ(empty.char_buttons().size(), 1u);
    EXPECT_TRUE(empty.chart()->series().empty());
}

TEST_F(TabsTest, UsageBarsOrderRatiosAndFillWidths) {
    _CharUsageBar bar;
    OrderedMap<int64_t> usage;
    usage["one"] = 1;
    usage["ten"] = 10;
    usage["five"] = 5;
    usage["five_b"] = 5;
    // With a total of zero fights no rows are made, even though the usage map has entries.
    bar.set_data(usage, 0);
    EXPECT_TRUE(bar.rows().empty());
    bar.set_data(usage, 16);
    ASSERT_EQ(bar.rows().size(), 4u);
    EXPECT_EQ(bar.rows()[0].name, "ten");
    EXPECT_EQ(bar.rows()[1].name, "five");
    EXPECT_EQ(bar.rows()[2].name, "five_b");
    // The ratio is taken against the most used character, not the total: 5 / 10 = 0.5, whereas 5 /
    // 16 would be about 0.31.
    EXPECT_DOUBLE_EQ(bar.rows()[1].ratio, 0.5);
    bar.resize(600, 200);
    QImage img = bar.grab().toImage();
    // Rows start 31 px apart, and the sample sits 3 px below the row's top edge. A pixel counts as
    // filled when it differs from the bar's empty track colour.
    auto filled = [&](int x, int row) { return QColor(img.pixel(x, row * 31 + 3)) != QColor(40, 42, 48); };
    EXPECT_TRUE(filled(590, 0));
    // Of the 600 px width, a ratio of 0.5 fills 300, so x 290 is filled and x 310 is not. In row 3
    // a ratio of 0.1 fills 60, which lies between the samples at 50 and 70.
    EXPECT_TRUE(filled(290, 1));
    EXPECT_FALSE(filled(310, 1));
    EXPECT_TRUE(filled(50, 3));
    EXPECT_FALSE(filled(70, 3));

    OrderedMap<int64_t> tiny;
    tiny["big"] = 100;
    tiny["small"] = 1;
    _CharUsageBar narrow;
    // A ratio of 1 / 100 would fill only 2 of the 200 px, too little to see, so a minimum width
    // applies.
    narrow.set_data(tiny, 101);
    narrow.resize(200, 200);
    QImage n = narrow.grab().toImage();
    EXPECT_NE(QColor(n.pixel(20, 31 + 3)), QColor(40, 42, 48));  // raised to 28 px
    EXPECT_EQ(QColor(n.pixel(40, 31 + 3)), QColor(40, 42, 48));

    _CharacterTab tab;
    tab.populate(data_of({{"20250101_000000", {{"a", 1}}}}));
    EXPECT_EQ(tab.title()->text(), "Character Usage");
    EXPECT_EQ(tab.bar()->rows().size(), 1u);
}

TEST_F(TabsTest, ProgressGroupsByModeAndTagWithRunningBest) {
    auto weekly = session(R"({"mode": "weekly", "boss_name_zh": "守衛", "boss_name_en": "Warden", "stage": 2})");
    // The extra key makes this a different session object with the same mode, boss and stage, so
    // its fight must join the same group.
    auto weekly_other = session(R"({"mode": "weekly", "boss_name_zh": "守衛", "boss_name_en": "Warden", "stage": 2, "extra": 1})");
    auto high_risk = session(R"({"mode": "high_risk", "boss_name_en": "Hydra", "stage": 1})");
    auto free = session(R"({"mode": "free"})");
    auto odd = session(R"({"mode": "other", "boss_name_en": "X"})");
    auto abyss10 = session(R"({"mode": "abyss", "boss_name_en": "Rails", "station": 10, "half": 0})");
    auto abyss2 = session(R"({"mode": "abyss", "boss_name_en": "Rails", "station": 2, "half": 1})");
    _DashboardData d = data_of(
        {
            {"20250101_000001", {{"a", 100}, {"MOB", 900}}},
            {"20250101_000002", {{"a", 80}}},
            {"20250101_000003", {{"a", 150}}},
            {"20250101_000004", {{"MOB", 120}}},
            {"20250101_000005", {{"a", 7}}},
            {"20250101_000006", {{"a", 1234567.9}}},
            {"20250101_000007", {{"a", 5}}},
            {"20250101_000008", {{"a", 5}}},
            {"20250101_000009", {{"a", 5}}},
            {"20250101_000010", {{"a", 5}}},
        },
        {weekly, weekly_other, weekly, weekly, high_risk, high_risk, free, odd, abyss10, abyss2});
    _ProgressTab tab;
    // Chosen before the data arrives, to show that filling the tab keeps the page the user is on.
    tab.mode_tabs()->setCurrentIndex(2);
    tab.populate(d);
    EXPECT_EQ(tab.mode_tabs()->currentIndex(), 2);
    EXPECT_EQ(tab.mode_tabs()->tabText(0), "High-Risk Commission");
    _ModeSubTab* w = tab.sub_tab("weekly");
    ASSERT_EQ(w->combo()->count(), 1);
    // All four weekly reports count as fights, including the one in which only MOB dealt damage.
    EXPECT_EQ(w->combo()->itemText(0), "Warden II  (4 fights)");
    const ChartSeries& s = w->chart()->series();
    ASSERT_EQ(s.size(), 1u);
    std::vector<double> values;
    for (const auto& p : s[0].second) values.push_back(p.second);
    // The chart follows the best so far, so the 80 after 100 stays at 100 and the MOB-only report
    // keeps 150. The 900 by MOB in the first report is ignored, or the line would start at 900.
    EXPECT_EQ(values, (std::vector<double>{100, 100, 150, 150}));
    EXPECT_EQ(w->chart()->colors().at("Warden II"), "#fcbe5c");
    EXPECT_EQ(w->table()->rowCount(), 1);
    EXPECT_EQ(w->table()->item(0, 1)->text(), "150");
    EXPECT_EQ(w->table()->item(0, 2)->text(), "4");
    // Sessions of mode high_risk are shown on the page keyed advvision.
    _ModeSubTab* a = tab.sub_tab("advvision");
    ASSERT_EQ(a->combo()->count(), 1);
    EXPECT_EQ(a->combo()->itemData(0).toString(), "Hydra I");
    EXPECT_EQ(a->table()->item(0, 1)->text(), "1,234,567");
    // No session here belongs to this mode, so its page stays empty.
    EXPECT_EQ(tab.sub_tab("anomaly_hunt")->combo()->count(), 0);
    EXPECT_EQ(tab.sub_tab("anomaly_hunt")->table()->rowCount(), 0);
    EXPECT_TRUE(tab.sub_tab("anomaly_hunt")->chart()->series().empty());
    _ModeSubTab* ab = tab.sub_tab("abyss");
    ASSERT_EQ(ab->combo()->count(), 2);
    // Half 0 reads as 1st and half 1 as 2nd.
    EXPECT_EQ(ab->combo()->itemData(0).toString(), "Rails S10 1st");  // text order: "1" < "2"
    EXPECT_EQ(ab->combo()->itemData(1).toString(), "Rails S2 2nd");
    ab->combo()->setCurrentIndex(1);
    EXPECT_EQ(ab->chart()->series()[0].first, "Rails S2 2nd");
    // Choosing a tag changes the chart only; the table goes on listing both tags.
    EXPECT_EQ(ab->table()->rowCount(), 2);

    set_locale("zh_TW");
    // The pages are refilled in place, so the pointers taken earlier stay valid and show the new
    // language.
    tab.populate(d);
    EXPECT_EQ(tab.mode_tabs()->tabText(0), "危險委託");
    EXPECT_EQ(w->combo()->itemText(0), "守衛 II  (4 場)");
    EXPECT_EQ(w->table()->horizontalHeaderItem(1)->text(), "最大傷害");
    // The combo was on index 1 before the refill, which puts it back on the first tag.
    EXPECT_EQ(ab->combo()->currentIndex(), 0);
}

}  // namespace
}  // namespace vyx::dashboard

namespace vyx::dashboard {
namespace {

// Data set before a mode page exists must still reach it, whether the page is built by being shown
// or by being asked for.
TEST_F(TabsTest, ProgressModePagesBuiltOnFirstShowShowTheTagsSetBefore) {
    auto weekly = session(R"({"mode": "weekly", "boss_name_en": "Warden", "stage": 2})");
    _DashboardData d = data_of({{"20250101_000001", {{"a", 100}}}, {"20250101_000002", {{"a", 150}}}},
                               {weekly, weekly});
    _ProgressTab tab;
    tab.setAttribute(Qt::WA_DontShowOnScreen);
    tab.resize(800, 600);
    tab.mode_tabs()->setCurrentIndex(1);  // weekly
    tab.populate(d);
    tab.show();
    // Delivers the show and layout events, without which the chart could still have no height.
    QCoreApplication::processEvents();
    _ModeSubTab* w = tab.sub_tab("weekly");
    EXPECT_TRUE(w->combo()->isVisible());
    EXPECT_TRUE(w->table()->isVisible());
    EXPECT_GT(w->chart()->height(), 0);
    EXPECT_EQ(w->table()->rowCount(), 1);
    EXPECT_EQ(w->table()->item(0, 1)->text(), "150");
    // A page never shown builds on first access with the same contents.
    _ModeSubTab* a = tab.sub_tab("abyss");
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(a->combo()->count(), 0);
    EXPECT_EQ(a->table()->rowCount(), 0);
}

}  // namespace
}  // namespace vyx::dashboard

namespace vyx::dashboard {
namespace {

TEST_F(TabsTest, LargeFightTableFillsInChunksAndDiesWithItsTable) {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> reps;
    // Two full steps and a remainder of 7 rows, so the fill cannot finish in one go and ends on a
    // partial step.
    const int n = _OverviewTab::_ROWS_PER_STEP * 2 + 7;
    // Damage falls from n to 1, so the order by damage equals the input order and the last row
    // reads 1. Starting at 100000 keeps the time part six digits wide, so the timestamps sort as
    // text.
    for (int i = 0; i < n; ++i) reps.push_back({"20250101_" + std::to_string(100000 + i), {{"a", double(n - i)}}});
    _DashboardData d = data_of(reps);
    _OverviewTab tab;
    tab.populate(d);
    auto tables = widgets_in<QTableWidget>(tab.content_layout());
    ASSERT_EQ(tables.size(), 2u);
    QTableWidget* history = tables[0];
    // The row count is final at once while the cells follow in steps, so the last row has no item
    // yet.
    EXPECT_EQ(history->rowCount(), n);
    EXPECT_TRUE(tab.filling());
    EXPECT_TRUE(history->item(0, 0));
    EXPECT_FALSE(history->item(n - 1, 0));
    // The bound on the turns makes a fill that never ends fail the next check instead of hanging
    // the run.
    for (int i = 0; i < 100 && tab.filling(); ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(tab.filling());
    EXPECT_EQ(history->item(n - 1, 0)->text(), "1");
    EXPECT_EQ(tables[1]->rowCount(), 10);

    // Refilled while rows are pending: the old table's chunks die with it.
    tab.populate(d);
    // The second refill replaces a table whose rows are still pending. Delivering the deletions
    // then destroys the old tables, and the remaining steps must touch only the new one and still
    // come to an end.
    tab.populate(d);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 100 && tab.filling(); ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(tab.filling());
}

}  // namespace
}  // namespace vyx::dashboard
