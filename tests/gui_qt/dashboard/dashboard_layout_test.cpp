// The dashboard at its opening size with figures far past 2^64 (report
// files hold any number) and a boss with a long name, on each tab and in each
// locale: every text reads whole, the cards stay in the window and the
// tables' columns in view. Painted through the layout check.
#include "gui_qt/dashboard/dashboard_dialog.h"

#include "engine/settings/i18n.h"
#include "gui_qt/dashboard/dashboard_images.h"
#include "gui_qt/dashboard/line_chart.h"
#include "dashboard_fixture.h"
#include "support/each_locale.h"
#include "support/test_support.h"
#include "support/text_layout_check.h"

#include <QFontMetrics>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyx::dashboard {
namespace {

using ::testing::IsEmpty;

class DashboardLayoutTest : public ::testing::Test {
protected:
    // The locale outlives the dialog, so it is put back even when an assertion ends the test
    // early.
    void TearDown() override { set_locale("zh_TW"); }
    vyx::test::TempBaseDir base;
};

// Six reports against the long-named boss. The first character falls from 3.4e25 to about 5.7e24.
// The second stays at 1.8e19, as doubles that large lie 2048 apart and adding 0 to 5 changes
// nothing, so its fights all tie.
_DashboardData huge_figures() {
    const char* long_boss = R"({"mode": "weekly", "boss_name_zh": "碎裂北方鐵軌的遠古巨像守衛者", )"
                            R"("boss_name_en": "Ancient Colossus Warden of the Shattered Northern Rails", "stage": 12})";
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> reports;
    std::vector<SessionPtr> sessions;
    for (int i = 0; i < 6; ++i) {
        reports.push_back({fixture::ts_of(i), {{"雲霄", 3.4e25 / (i + 1)}, {"澤爾", 1.8e19 + i}}});
        sessions.push_back(fixture::session(long_boss));
    }
    return fixture::data_of(reports, sessions);
}

TEST_F(DashboardLayoutTest, FiguresFarPast2To64ReadWholeOnEveryTab) {
    vyx::test::in_each_locale([](const std::string&) {
        // The last argument stands in for the scan and hands back the prepared figures whatever
        // the progress object says.
        DashboardDialog dialog({}, nullptr, nullptr, [](const ScanProgress&) { return huge_figures(); });
        // Qt treats the dialog as shown and lays it out without putting a window on the screen.
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        // The data arrives and the tables fill through the event loop; the wait ends after 500
        // turns of 5 ms, about 2.5 s.
        for (int i = 0; i < 500 && (!dialog.last_data() || dialog.filling()); ++i) QTest::qWait(5);
        ASSERT_NE(dialog.last_data(), nullptr);
        // Taken before the tabs are visited, so a tab that would stretch the dialog is still
        // measured against the opening size.
        const QSize size = dialog.size();
        for (int tab = 0; tab < dialog.tabs()->count(); ++tab) {
            SCOPED_TRACE("tab " + std::to_string(tab));
            dialog.tabs()->setCurrentIndex(tab);
            // Lets the newly shown tab finish its layout before it is measured.
            QCoreApplication::processEvents();
            EXPECT_THAT(vyx::test::layout_problems(dialog, size), IsEmpty());
            // No column lies past a table's right edge.
            for (QTableWidget* table : dialog.tabs()->currentWidget()->findChildren<QTableWidget*>()) {
                // Tables on hidden inner pages may not have their final geometry yet.
                if (!table->isVisible()) continue;
                const int last = table->columnCount() - 1;
                // The left edge of the last column plus its width must stay within the viewport,
                // or the table would need sideways scrolling.
                EXPECT_LE(table->columnViewportPosition(last) + table->columnWidth(last), table->viewport()->width());
            }
        }
        dialog.hide();
    });
}

TEST(DashboardFigures, GroupedWhileTheyFitElseShort) {
    const QFont font(QStringLiteral("JetBrains Mono"), 10);
    const QFontMetrics metrics(font);
    struct Case {
        double value;
        int width;
        const char* text;
    };
    // Fractions are cut, not rounded: 1234567.9 reads 1,234,567. A width exactly equal to the text
    // still fits, and one pixel less switches to 1.23M. Zero has no shorter form, so it stays "0"
    // even with no room.
    const Case cases[] = {
        {1234567.9, 400, "1,234,567"},
        {1234567.9, metrics.horizontalAdvance("1,234,567"), "1,234,567"},
        {1234567.9, metrics.horizontalAdvance("1,234,567") - 1, "1.23M"},
        {3.4e19, 130, "3.40e19"},
        {0, 0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_fitted_number(c.value, metrics, c.width).toStdString(), c.text) << c.value << " in " << c.width;
    }
    // A shortened cell tells its whole figure on hover.
    std::unique_ptr<QTableWidgetItem> whole(_number_item(1234.0, font, 130));
    EXPECT_EQ(whole->text(), "1,234");
    // A figure shown whole needs no tooltip.
    EXPECT_EQ(whole->toolTip(), "");
    std::unique_ptr<QTableWidgetItem> shortened(_number_item(3.4e19, font, 130));
    EXPECT_EQ(shortened->text(), "3.40e19");
    EXPECT_EQ(shortened->toolTip(), "34,000,000,000,000,000,000");
}

// The value labels left of the plot: whole in their 54 px, in one form.
TEST(DashboardFigures, ChartLabelsFitTheirRoom) {
    struct Case {
        double top;
        std::vector<QString> labels;
    };
    // The labels are quarters of the top value, from the bottom up: 3.4M / 4 = 850K, then 1.7M,
    // 2.55M cut to 2.5M, and 3.4M.
    const Case cases[] = {
        {3400000, {"0", "850K", "1.7M", "2.5M", "3.4M"}},
        {3.4e19, {"0", "8.50e18", "1.70e19", "2.55e19", "3.40e19"}},
    };
    for (const Case& c : cases) {
        _LineChart chart;
        chart.resize(500, 260);
        chart.set_data({{"_total", {{"20250101_120000", 0.0}, {"20250102_120000", c.top}}}}, {});
        std::vector<QString> labels;
        for (const vyx::test::DrawnMark& mark : vyx::test::collect_texts(chart)) {
            // Only texts that end left of the plot are value labels; this leaves out whatever is
            // drawn under or inside it.
            if (mark.rect.right() < _CHART_PAD_L) labels.push_back(mark.text);
        }
        EXPECT_EQ(labels, c.labels) << c.top;
        EXPECT_THAT(vyx::test::layout_problems(chart), IsEmpty()) << c.top;
    }
}

}  // namespace
}  // namespace vyx::dashboard
