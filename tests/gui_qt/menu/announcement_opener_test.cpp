// The announcement from the menu: the file is fetched off the GUI thread,
// so the program goes on while the fetch is held, and the window follows
// the fetch with what the start-up window would show.
#include "gui_qt/online/announcement_dialog.h"
#include "menu_fixture.h"
#include "support/http_test_server.h"
#include "support/stand_in_resolver.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

namespace vyx {
namespace {

using namespace std::chrono_literals;

// Triggers the menu's announcement action and follows the fetch to its window, with a name server
// that holds its answer or a local HTTP server that replies. Results come back through the event
// loop, so the tests wait by processing events. Windows are found by scanning the application's
// top-level widgets, which is why each test that opens some closes them at its end.
std::vector<AnnouncementDialog*> shown_announcements() {
    std::vector<AnnouncementDialog*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<AnnouncementDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) shown.push_back(dialog);
    }
    return shown;
}

// Works on a copied list, so closing does not disturb the loop. Running the deferred deletes then
// removes the closed dialogs, so none is left for the next test.
void close_announcements() {
    for (AnnouncementDialog* dialog : shown_announcements()) dialog->close();
    test::run_deferred_deletes();
}

// Counts a 10 ms timer's turns: the GUI thread's pulse.
struct Pulse {
    // The timer is also the connection's context object, so the lambda cannot run once the Pulse
    // is gone.
    Pulse() {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { ++turns; });
        timer.start(10);
    }
    QTimer timer;
    int turns = 0;
};

// The address goes into the JSON unescaped, so it must hold no quote or backslash.
void write_url(test::MenuRig& rig, const std::string& url) {
    rig.base.write("settings.json", "{\"announcement_url\": \"" + url + "\"}");
}

// The name server never answers: the menu and its timers go on, and each
// request's window follows its own fetch's failure.
TEST(AnnouncementOpener, TheProgramRunsOnWhileTheFetchIsHeld) {
    test::MenuRig rig;
    write_url(rig, std::string("https://") + test::UNANSWERED_HOST + "/latest.json");
    AppMenu& menu = rig.make_menu();
    Pulse pulse;
    // The look-up count runs on across tests, so only the difference from this value means
    // anything.
    const int lookups = test::unanswered_lookups();

    QElapsedTimer took;
    took.start();
    menu._announcement_action->trigger();
    EXPECT_LT(took.elapsed(), 1000) << "the request returns at once";
    // Waits until the first look-up is really held, so the second request is made while the first
    // is still open.
    ASSERT_TRUE(test::wait_until([&] { return test::unanswered_lookups() > lookups; }));
    menu._announcement_action->trigger();
    const int turns = pulse.turns;
    // A condition that is never true simply processes events for 300 ms. A 10 ms timer could turn
    // about 30 times, so 10 leaves room for a slow machine.
    test::wait_until([] { return false; }, 300ms);
    EXPECT_GE(pulse.turns - turns, 10) << "the GUI thread keeps turning while the look-up is held";
    EXPECT_TRUE(shown_announcements().empty()) << "the window waits for the file";

    test::release_unanswered_lookups();
    ASSERT_TRUE(test::wait_until([] { return shown_announcements().size() == 2; }));
    EXPECT_EQ(test::unanswered_lookups(), lookups + 2) << "a fetch for each request";
    const std::vector<AnnouncementDialog*> shown = shown_announcements();
    // The two fetches may end in either order, so the menu may hold either window.
    EXPECT_TRUE(menu.announcement_dialog() == shown.front() || menu.announcement_dialog() == shown.back());
    for (AnnouncementDialog* dialog : shown) {
        // With no file to read, the window falls back to its built-in greeting.
        EXPECT_EQ(dialog->_greeting()->text().toStdString(), "歡迎使用 Vyx DPS Dizer");
    }
    const std::vector<std::string> lines = rig.console.lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests for a prefix; the rest of the line, the reason, may differ
    // between systems.
    EXPECT_EQ(lines.back().rfind("[Announcement] latest.json fetch failed: ", 0), 0u);
    close_announcements();
}

// The greeting differs from the built-in one, so seeing it proves that the file arrived.
constexpr const char* kFile =
    R"({"announcement": {"greeting": "歡迎回來", "changelog": ["繁中一", "https://example.org/notes"]}})";

TEST(AnnouncementOpener, TheWindowFollowsTheFetchWithTheStartUpContents) {
    test::MenuRig rig;
    test::LocalHttpServer server;
    test::HttpReply reply;
    reply.body = kFile;
    server.set_reply(reply);
    write_url(rig, server.origin() + "/latest.json");
    AppMenu& menu = rig.make_menu();

    menu._announcement_action->trigger();
    ASSERT_TRUE(test::wait_until([] { return !shown_announcements().empty(); }));
    AnnouncementDialog* fetched = shown_announcements().front();
    EXPECT_EQ(menu.announcement_dialog(), fetched);

    // What the start-up window, fetching by itself, shows of the same file.
    AnnouncementDialog gate;
    EXPECT_TRUE(fetched->_latest_file() == gate._latest_file());
    EXPECT_EQ(fetched->_greeting()->text().toStdString(), "歡迎回來");
    EXPECT_EQ(fetched->_greeting()->text().toStdString(), gate._greeting()->text().toStdString());
    EXPECT_EQ(fetched->_build_changelog_html().toStdString(), gate._build_changelog_html().toStdString());
    EXPECT_EQ(fetched->_update_button()->text().toStdString(), gate._update_button()->text().toStdString());
    EXPECT_EQ(fetched->_enter_button()->text().toStdString(), gate._enter_button()->text().toStdString());
    EXPECT_EQ(fetched->windowModality(), gate.windowModality());
    EXPECT_TRUE(fetched->testAttribute(Qt::WA_DeleteOnClose));
    // One request from the menu and one from the reference window. The assertion also guards the
    // two indexes that follow.
    ASSERT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), server.requests()[1].header("User-Agent"));
    close_announcements();
}

// The menu goes while the file is fetched: the fetch's end calls nothing.
TEST(AnnouncementOpener, AMenuGoneBeforeTheFetchEndsIsNotCalled) {
    test::MenuRig rig;
    write_url(rig, std::string("https://") + test::UNANSWERED_HOST + "/latest.json");
    const int lookups = test::unanswered_lookups();
    rig.make_menu()._announcement_action->trigger();
    ASSERT_TRUE(test::wait_until([&] { return test::unanswered_lookups() > lookups; }));
    // The menu must go before the look-up is released, so that the fetch ends with nobody left to
    // tell.
    rig.menu.reset();
    test::release_unanswered_lookups();
    // Gives a late result 300 ms to open a window, which must not happen.
    test::wait_until([] { return false; }, 300ms);
    EXPECT_TRUE(shown_announcements().empty());
}

}  // namespace
}  // namespace vyx
