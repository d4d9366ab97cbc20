// The report drawer at its 250 px with long session names in every locale:
// a row too long for the list is shortened in the middle of its name, so
// the time before it and the stage after it, which tell two fights of one
// boss apart, always read whole.
#include "gui_qt/reports/report_sidebar.h"

#include "engine/settings/i18n.h"
#include "reports_fixture.h"
#include "support/control_text_check.h"
#include "support/each_locale.h"
#include "support/test_support.h"
#include "support/text_layout_check.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QToolTip>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::report_text;

TEST(ReportListLabel, ShortensOnlyTheNameInItsMiddle) {
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("✓ 01/05 21:30  Colossus of the Shattered Northern Rails VII");
    const qsizetype start = text.indexOf("Colossus");
    const qsizetype length = QStringLiteral("Colossus of the Shattered Northern Rails").size();
    const int whole = metrics.horizontalAdvance(text);
    const QString head = text.left(start);
    const QString tail = QStringLiteral(" VII");
    struct Case {
        const char* name;
        int width;
        qsizetype start;
        qsizetype length;
        bool shortened;
    };
    const Case cases[] = {
        {"fits", whole, start, length, false},
        {"a little short", whole - 10, start, length, true},
        {"half", whole / 2, start, length, true},
        {"no room for the name", metrics.horizontalAdvance(head + tail), start, length, true},
        {"no name to shorten", whole / 2, 0, 0, false},
        {"range past the end", whole / 2, start, text.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = _fit_list_label(text, c.start, c.length, metrics, c.width);
        if (!c.shortened) {
            EXPECT_EQ(fitted, text);
            continue;
        }
        EXPECT_TRUE(fitted.startsWith(head)) << fitted.toStdString();
        EXPECT_TRUE(fitted.endsWith(tail)) << fitted.toStdString();
        EXPECT_TRUE(fitted.contains(QStringLiteral("…"))) << fitted.toStdString();
        if (c.width > metrics.horizontalAdvance(head + QStringLiteral("…") + tail)) {
            EXPECT_FALSE(fitted.contains(QStringLiteral("… VII"))) << "the name keeps its end: " << fitted.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(fitted), c.width) << fitted.toStdString();
            EXPECT_TRUE(fitted.mid(start).startsWith('C')) << "the name keeps its start: " << fitted.toStdString();
        }
    }
}

class ReportDrawerLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(test::reports_fixture_base() / "data", base_.path() / "data",
                              std::filesystem::copy_options::recursive);
        // Two fights of one boss with a long name, told apart by the stage;
        // an abyss station with its half; one uploaded.
        const std::string boss = R"("boss_key": "Unlisted_Boss", "boss_name_zh": "碎裂北方鐵軌的遠古巨像守衛者", )"
                                 R"("boss_name_en": "Ancient Colossus Warden of the Shattered Northern Rails")";
        write("fields_20251219_113000.json", R"({"mode": "advvision", )" + boss + R"(, "stage": 3})");
        write("fields_20251219_112000.json", R"({"mode": "advvision", )" + boss + R"(, "stage": 7})");
        write("fields_20251219_111000.json", R"({"mode": "weekly", )" + boss + R"(, "stage": 12})", true);
        write("fields_20251219_110000.json", R"({"mode": "abyss", )" + boss + R"(, "station": 3, "half": 1})");
        write("fields_20251219_100000.json", R"({"mode": "advvision", "boss_key": "Unlisted", "boss_name_en": "Tiny", )"
                                             R"("boss_name_zh": "小", "stage": 1})");
    }
    void TearDown() override { set_locale("zh_TW"); }
    void write(const std::string& name, const std::string& session, bool uploaded = false) {
        base_.write(std::filesystem::path("reports") / name,
                    report_text(session, {"雲霄"}, {}, "1.0",
                                uploaded ? ",\n  \"uploaded_at\": \"20251219_120000\"" : ""));
    }

    test::TempBaseDir base_;
};

TEST_F(ReportDrawerLayoutTest, LongNamesAreShortenedInTheirMiddleInEveryLocale) {
    test::in_each_locale([&](const std::string& locale) {
        ReportSidebar drawer;
        drawer.setFixedWidth(SIDEBAR_WIDTH);
        drawer.resize(SIDEBAR_WIDTH, 600);
        drawer.refresh_list();
        ASSERT_TRUE(test::wait_until([&] { return !drawer._index_building && drawer._list->count() == 5; }));

        // The index knows where each label names its session.
        for (const ReportIndexEntry& entry : drawer._report_index) {
            ASSERT_GT(entry.name_length, 0) << entry.label.toStdString();
            const QString name = entry.label.mid(entry.name_start, entry.name_length);
            EXPECT_TRUE(name == "Tiny" || name == "小" || name.size() > 10) << name.toStdString();
            EXPECT_EQ(entry.label.left(entry.name_start).size(), QStringLiteral("12/19 11:30  ").size());
        }

        drawer.show();  // the shown list lays its rows out as wide as the longest text
        QCoreApplication::processEvents();
        const QSize size = drawer.size();
        EXPECT_THAT(test::layout_problems(drawer, size), ::testing::IsEmpty());
        EXPECT_THAT(test::lone_shortcut_markers(drawer), ::testing::IsEmpty());

        // What the rows paint: the time first, the stage or station last.
        const bool english = std::string_view(locale) == "en";
        const std::vector<std::pair<QString, QString>> rows = {
            {"12/19 11:30  ", " III"},
            {"12/19 11:20  ", " VII"},
            {"✓ 12/19 11:10  ", " 12"},
            {"12/19 11:00  ", english ? " S3 2nd" : " S3 下半"},
            {"12/19 10:00  ", english ? "Tiny I" : "小 I"},
        };
        std::vector<QString> painted;
        const QRectF viewport = drawer._list->viewport()->geometry();
        for (const test::DrawnMark& mark : test::collect_texts(*drawer._list)) {
            painted.push_back(mark.text);
            // The list never scrolls sideways: what lies past its edge is lost.
            EXPECT_LE(mark.rect.right(), viewport.right() + 1.0) << mark.text.toStdString();
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& [head, tail] = rows[i];
            const auto found = std::find_if(painted.begin(), painted.end(), [&](const QString& text) {
                return text.startsWith(head) && text.endsWith(tail);
            });
            EXPECT_NE(found, painted.end()) << i << " " << head.toStdString() << "…" << tail.toStdString();
        }
        const auto shortened = std::count_if(painted.begin(), painted.end(),
                                             [](const QString& text) { return text.contains(QStringLiteral("…")); });
        EXPECT_GE(shortened, 3) << "the long names do not fit 250 px";
        EXPECT_EQ(drawer.size(), size);

        // A shortened row tells its whole label on hover; a whole one adds nothing.
        for (int row : {4, 0}) {
            QToolTip::hideText();
            const QRect rect = drawer._list->visualItemRect(drawer._list->item(row));
            QHelpEvent hover(QEvent::ToolTip, rect.center(), drawer._list->viewport()->mapToGlobal(rect.center()));
            QCoreApplication::sendEvent(drawer._list->viewport(), &hover);
            const bool whole = row == 4;
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(),
                      whole ? QString() : drawer._list->item(row)->text()) << row;
        }
        QToolTip::hideText();
        drawer.hide();
    });
}

// The empty search box shows its whole hint in every locale, also after a
// switch of the locale in a drawer already shown.
TEST_F(ReportDrawerLayoutTest, TheSearchHintReadsWholeInEveryLocale) {
    set_locale("zh_TW");
    ReportSidebar drawer;
    drawer.setFixedWidth(SIDEBAR_WIDTH);
    drawer.resize(SIDEBAR_WIDTH, 600);
    drawer.setAttribute(Qt::WA_DontShowOnScreen);
    drawer.show();
    const auto hint_reads_whole = [&] {
        drawer.refresh_locale();
        QCoreApplication::processEvents();
        const QString hint = QString::fromStdString(t("sb_search_hint"));
        ASSERT_EQ(drawer._search->placeholderText(), hint);
        std::vector<QString> painted;
        for (const test::DrawnMark& mark : test::collect_texts(*drawer._search)) painted.push_back(mark.text);
        EXPECT_THAT(painted, ::testing::Contains(hint));
        EXPECT_GE(drawer._search->font().pointSizeF(), 8.0);
    };
    test::in_each_locale([&](const std::string&) { hint_reads_whole(); });
    // Back from English's longer hint to the first locale's.
    SCOPED_TRACE("back in " + std::string(get_locale()));
    hint_reads_whole();
    drawer.hide();
}

}  // namespace
}  // namespace vyx
