/*
 * Drives the dashboard window through its life: it opens on a scan page, receives the report data
 * through the event loop, fills its tabs step by step, follows locale changes and stops following
 * them once closed. Reports are read from a temporary base directory; some tests pass their own
 * scan function, or an empty one and then hand the data to _on_data_ready themselves. Links are
 * recorded by a WebLinkStandIn, so their exact text can be compared. Tabs may be read only after
 * wait_data or wait_filled has succeeded.
 */
#include "gui_qt/dashboard/dashboard_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

#include "engine/online/identity_store.h"
#include "gui_qt/dashboard/character_tab.h"
#include <QLabel>
#include "gui_qt/dashboard/overview_tab.h"
#include "gui_qt/dashboard/trend_tab.h"
#include "gui_qt/desktop/web_links.h"
#include "gui_qt/theme/theme.h"
#include "support/each_locale.h"
#include "support/test_support.h"

namespace vyx::dashboard {
namespace {

// One fight with two entries in char_stats. The tests expect a single character from it, so MOB
// must not be counted as one.
const char* kReport = R"({"version": 4, "timestamp": "20250105_101010", "total_f0": 300,
  "char_stats": {"雲霄": {"total_f0": 200}, "MOB": {"total_f0": 100}},
  "hits": [{"elapsed": 0.0}, {"elapsed": 20.0}]})";

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale is global to the process, so it is set before each test and put back
        // afterwards.
        set_locale("zh_TW");
        base.write("reports/a.json", kReport);
    }
    void TearDown() override { set_locale("zh_TW"); }
    static bool wait_data(DashboardDialog& dlg) {
        // qWait runs the event loop, without which the result would not be delivered. 500 turns of
        // 5 ms bound the wait to roughly 2.5 seconds, after which the helper returns false.
        for (int i = 0; i < 500 && !dlg.last_data(); ++i) QTest::qWait(5);
        return dlg.last_data() != nullptr;
    }
    // The tabs fill one per event-loop turn; runs the loop until they have.
    static bool wait_filled(DashboardDialog& dlg) {
        for (int i = 0; i < 500 && dlg.filling(); ++i) QTest::qWait(5);
        return !dlg.filling();
    }
    test::TempBaseDir base;
    std::vector<std::string> opened;
    WebLinkStandIn links{[this](const QUrl& url, QWidget*) {
        // The fully encoded form keeps the percent escapes, which the link tests compare.
        opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return true;
    }};
};

TEST_F(DialogTest, OpensEmptyThenFillsFromTheScan) {
    DashboardDialog dlg({});
    EXPECT_EQ(dlg.windowTitle(), "個人數據中心");
    EXPECT_EQ(dlg.minimumSize(), QSize(780, 660));
    ASSERT_EQ(dlg.tabs()->count(), 4);
    EXPECT_EQ(dlg.tabs()->tabText(3), "副本成長曲線");
    EXPECT_EQ(dlg.tabs()->currentIndex(), 0);
    EXPECT_EQ(dlg.lang_combo()->currentIndex(), 0);
    EXPECT_FALSE(dlg.last_data());  // delivered through the event loop only
    ASSERT_TRUE(wait_data(dlg));
    EXPECT_EQ(dlg.last_data()->total_fights, 1);
    EXPECT_EQ(dlg.overview_tab()->char_buttons().size(), 1u);
    EXPECT_EQ(dlg.char_tab()->bar()->rows().size(), 1u);
}

TEST_F(DialogTest, LocaleChangeRelabelsAndRefillsWithoutANewScan) {
    DashboardDialog dlg({});
    // Before the result: only the window's own texts follow.
    set_locale("en");
    EXPECT_EQ(dlg.windowTitle(), "Personal Dashboard");
    // The selector's order is zh_TW, zh_CN, en, so English is index 2.
    EXPECT_EQ(dlg.lang_combo()->currentIndex(), 2);
    ASSERT_TRUE(wait_data(dlg));
    // Kept as a bare address: the same address after the locale change shows that the data was
    // reused.
    const _DashboardData* first = dlg.last_data().get();
    // The report stores the Chinese name; the tooltip shows the character's name in the current
    // locale.
    EXPECT_EQ(dlg.trend_tab()->char_buttons()[1].second->toolTip(), "Yunxiao");
    // A second report on disk makes a new scan visible: it would count 2 fights, while the window
    // must stay at 1.
    base.write("reports/b.json", kReport);
    set_locale("zh_CN");
    ASSERT_TRUE(wait_filled(dlg));
    EXPECT_EQ(dlg.last_data().get(), first);
    EXPECT_EQ(dlg.last_data()->total_fights, 1);
    EXPECT_EQ(dlg.tabs()->tabText(0), QString::fromStdString(t("dashboard_tab_overview")));
    EXPECT_EQ(dlg.pairings_button()->text(), QString::fromStdString(t("rm_btn_pairings")));
    EXPECT_EQ(dlg.lang_combo()->currentIndex(), 1);
    EXPECT_EQ(dlg.char_tab()->title()->text(), QString::fromStdString(t("dashboard_char_usage_title")));
}

TEST_F(DialogTest, StagedFillTakesTheNewestResultAndTheLocaleChangedMidway) {
    // a is scanned with one report on disk and b with two, so they are separate results, and the
    // pointer tells which one the window kept.
    auto a = std::make_shared<const _DashboardData>(_scan_reports());
    base.write("reports/b.json", kReport);
    auto b = std::make_shared<const _DashboardData>(_scan_reports());
    DashboardDialog dlg({}, nullptr, nullptr, {});
    dlg._on_data_ready(a);
    EXPECT_TRUE(dlg.filling());
    // last_data stays empty until the fill has ended, so it also serves as the sign that the tabs
    // are ready.
    EXPECT_FALSE(dlg.last_data());
    dlg._on_data_ready(b);  // before the first fill has ended
    set_locale("en");       // midway: the remaining tabs and the done ones follow
    ASSERT_TRUE(wait_filled(dlg));
    EXPECT_EQ(dlg.last_data(), b);
    EXPECT_EQ(dlg.char_tab()->title()->text(), QString::fromStdString(t("dashboard_char_usage_title")));
    EXPECT_EQ(dlg.trend_tab()->char_buttons()[1].second->toolTip(), "Yunxiao");
    // Both reports name the same character, so there is still one button.
    EXPECT_EQ(dlg.overview_tab()->char_buttons().size(), 1u);

    // Destroyed midway: the queued steps die with the window.
    auto* gone = new DashboardDialog({}, nullptr, nullptr, {});
    gone->_on_data_ready(a);
    delete gone;
    // Gives a leftover step its chance to run; one that outlived the window would use freed memory
    // here.
    QCoreApplication::processEvents();
}

TEST_F(DialogTest, ScanPageCountsThenTabsAndALocaleChangeNeverScansAgain) {
    // Shared between the scan and the test, hence atomic. They are declared before the window and
    // so outlive it.
    std::atomic<int> scans{0};
    std::atomic<bool> release{false};
    // The scan stays in its loop until the test sets release. It therefore has to run on another
    // thread, or the event loop could never show the counts.
    ScanFunction scan = [&](const ScanProgress& progress) {
        ++scans;
        progress(1, 3);
        QThread::msleep(150);  // past the window's pause between two counts
        progress(2, 3);
        while (!release) QThread::msleep(2);
        return _scan_reports(progress);
    };
    DashboardDialog dlg({}, nullptr, nullptr, scan);
    // Before any count: the page says the reports are being read.
    EXPECT_EQ(dlg.scan_label()->text(), QString::fromStdString(t("dashboard_scanning")));
    const auto count_text = [](int done, int total) {
        // The text is looked up on each call, so the same helper gives the expected wording in
        // whichever locale is current.
        return QString::fromStdString(t("dashboard_scanning_count"))
            .replace("{count}", QString::number(done))
            .replace("{total}", QString::number(total));
    };
    // Waits for the second count only, as the first may already have been replaced.
    for (int i = 0; i < 500 && dlg.scan_label()->text() != count_text(2, 3); ++i) QTest::qWait(5);
    ASSERT_EQ(dlg.scan_label()->text(), count_text(2, 3));
    // The window is never shown in this test; isVisibleTo tells what would be visible if it were.
    EXPECT_TRUE(dlg.scan_label()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.tabs()->isVisibleTo(&dlg));
    // The count follows the language while the scan runs.
    test::in_each_locale([&](const std::string& locale) {
        EXPECT_EQ(dlg.scan_label()->text(), count_text(2, 3)) << locale;
        EXPECT_TRUE(count_text(2, 3).endsWith("2 / 3")) << locale;
    });
    // Must come before the wait, since the scan cannot return its data until then.
    release = true;
    ASSERT_TRUE(wait_data(dlg));
    EXPECT_TRUE(dlg.tabs()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.scan_label()->isVisibleTo(&dlg));
    dlg._on_scan_progress(1, 3);  // late: the tabs stay
    EXPECT_TRUE(dlg.tabs()->isVisibleTo(&dlg));
    const DataPtr first = dlg.last_data();
    test::in_each_locale([&](const std::string& locale) {
        ASSERT_TRUE(wait_filled(dlg));
        EXPECT_EQ(dlg.last_data(), first) << locale;
    });
    // Leaves time for an unwanted scan to start before the scans are counted.
    QTest::qWait(50);
    EXPECT_EQ(scans.load(), 1);
}

TEST_F(DialogTest, LanguageSelector) {
    DashboardDialog dlg({});
    int calls = 0;
    // Counts real locale changes, not calls: an index outside the three entries, or the language
    // already in use, must not notify anyone.
    LocaleChangeSubscription count([&] { ++calls; });
    dlg._on_lang_changed(-1);
    dlg._on_lang_changed(3);
    dlg._on_lang_changed(0);  // already current
    EXPECT_EQ(calls, 0);
    dlg.lang_combo()->setCurrentIndex(2);
    // Exactly one: the window updating its own selector in answer to the change must not set off
    // another.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(get_locale(), "en");
    EXPECT_EQ(dlg.lang_combo()->itemData(2).toString(), "en");
    EXPECT_EQ(dlg.lang_combo()->itemText(1), "简体中文");
}

TEST_F(DialogTest, MoreDataOpensTheConnectLink) {
    // The token wins over the device id, which is used when the token is empty; with both empty no
    // link opens. In the last case "/" becomes %2F, "+" %2B, "=" %3D and the space %20, so the
    // value cannot break up the query.
    struct Case {
        DashboardIdentity id;
        bool opens;
        std::string token;
    } cases[] = {
        {{"", ""}, false, ""},
        {{"", "dev-1"}, true, "dev-1"},
        {{"tok", "dev-1"}, true, "tok"},
        {{"a/b+c=d e", ""}, true, "a%2Fb%2Bc%3Dd%20e"},
    };
    for (const auto& c : cases) {
        opened.clear();
        // The identity is copied into the function, which then does not depend on the loop
        // variable.
        DashboardDialog dlg([id = c.id] { return id; });
        dlg.pairings_button()->click();
        if (!c.opens) {
            EXPECT_TRUE(opened.empty());
            continue;
        }
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], std::string(DEFAULT_STATS_SITE_URL) + "/connect?token=" + c.token +
                                 "&redirect=/compositions");
    }
    base.write("settings.json", R"({"stats_site_url": "https://x"})");
    // The site now comes from the settings file. The redirect gains a leading slash that stays
    // unescaped, while its space is encoded; the one Chinese character becomes its three UTF-8
    // bytes.
    EXPECT_EQ(connect_link("雲", "a b"), "https://x/connect?token=%E9%9B%B2&redirect=/a%20b");
}

TEST_F(DialogTest, CommunityAndMenuButtons) {
    QMenu menu;
    menu.addAction("x");
    DashboardDialog dlg({}, &menu);
    dlg.move(0, 0);
    dlg.show();
    dlg.discord_button()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://discord.gg/vyxdps");
    dlg.menu_button()->click();
    EXPECT_TRUE(menu.isVisible());
    // The lower left corner of the button in screen coordinates, which is where the menu should
    // open.
    QPoint expected = dlg.menu_button()->mapToGlobal(QPoint(0, dlg.menu_button()->height()));
    // Just below the button; the offscreen screen is narrower than the
    // window, so the menu may be pushed left to stay on it.
    EXPECT_NEAR(menu.pos().y(), expected.y(), 2);
    EXPECT_LE(menu.pos().x(), expected.x() + 2);
    menu.hide();
    DashboardDialog alone({});
    alone.menu_button()->click();  // no menu: nothing
}

TEST_F(DialogTest, ClosedOrDestroyedWindowGetsNothing) {
    {
        auto* dlg = new DashboardDialog({});
        delete dlg;  // before the scan result arrives
        // Time for the scan begun by the deleted window to end and try to deliver its result.
        QTest::qWait(100);
        QCoreApplication::processEvents();
    }
    DashboardDialog dlg({});
    ASSERT_TRUE(wait_data(dlg));
    dlg.show();
    dlg.close();
    set_locale("en");
    // The closed window still exists but no longer follows the locale, so it keeps the title it
    // had when it was closed.
    EXPECT_EQ(dlg.windowTitle(), "個人數據中心");
    // The next window must open with the Chinese title, otherwise the last check would prove
    // nothing.
    set_locale("zh_TW");
    DashboardDialog esc({}, nullptr, nullptr, {});
    esc.show();
    // Escape is a second way to close the window and must stop the locale updates just as close()
    // does.
    QTest::keyClick(&esc, Qt::Key_Escape);
    EXPECT_FALSE(esc.isVisible());
    set_locale("en");
    EXPECT_EQ(esc.windowTitle(), "個人數據中心");
}

}  // namespace
}  // namespace vyx::dashboard

namespace vyx::dashboard {
namespace {

TEST(DashboardHeader, ButtonsSitAtTheRightEndAndPaint) {
    test::TempBaseDir base;
    // The scan returns empty data at once, so the header is checked without any report.
    DashboardDialog dlg({}, nullptr, nullptr, [](const ScanProgress&) { return _DashboardData{}; });
    // Lets show() lay the window out without putting it on the screen.
    dlg.setAttribute(Qt::WA_DontShowOnScreen);
    dlg.show();
    QCoreApplication::processEvents();
    QPushButton* more = dlg.pairings_button();
    QImage img = dlg.grab().toImage();
    QPoint c = more->mapTo(&dlg, more->rect().center());
    // The point lies 3 pixels inside the button's left edge at half height, where it meets the
    // background and not the centred text.
    QColor px(img.pixel(c.x() - more->width() / 2 + 3, c.y()));
    EXPECT_GT(more->x(), dlg.width() / 2);
    EXPECT_EQ(px, ACCENT);
}

}  // namespace
}  // namespace vyx::dashboard

namespace vyx::dashboard {
namespace {

TEST(DashboardIdentityStore, TokenThenDeviceIdFromTheIdentityHolder) {
    test::TempBaseDir base;
    std::vector<std::string> opened;
    WebLinkStandIn links([&](const QUrl& url, QWidget*) {
        opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return true;
    });
    base.write("settings.json", R"({"device_id": "dev 7", "analytics_token": "tok/1"})");
    // Each store is made after the settings file it is meant to see has been written.
    IdentityStore with_token;
    DashboardDialog a(&with_token, nullptr, nullptr);
    a.pairings_button()->click();
    base.write("settings.json", R"({"device_id": "dev 7"})");
    IdentityStore device_only;
    DashboardDialog b(&device_only, nullptr, nullptr);
    b.pairings_button()->click();
    // The cast selects the constructor that takes a store. Without one there is no identity, so
    // this click adds no link and the count stays at 2.
    DashboardDialog none(static_cast<IdentityStore*>(nullptr));
    none.pairings_button()->click();
    ASSERT_EQ(opened.size(), 2u);
    // Only the end of the link is compared, which leaves the site's address out of this test.
    EXPECT_NE(opened[0].find("/connect?token=tok%2F1&redirect=/compositions"), std::string::npos) << opened[0];
    EXPECT_NE(opened[1].find("/connect?token=dev%207&redirect=/compositions"), std::string::npos) << opened[1];
}

}  // namespace
}  // namespace vyx::dashboard
