// The windows the menu opens: single-instance ones through their makers,
// the hotkey dialog behind its manager, the announcement anew each time,
// and the interface choice by hand and by itself at most once per run.
#include "gui_qt/menu/app_menu.h"

#include "gui_qt/main_window/header_bar.h"
#include "gui_qt/menu/hotkey_dialog.h"
#include "gui_qt/menu/interface_dialog.h"
#include "gui_qt/menu/window_factories.h"
#include "gui_qt/reports/report_sidebar.h"
#include "menu_fixture.h"
#include "support/http_test_server.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::MenuRig;

// Makers that count their windows; the registry is emptied afterwards.
struct CountingFactories {
    // Fills the registry with makers that count their calls and keep the pointers they were given,
    // so tests can check what the menu passed on. The windows come without a parent; showing and
    // tracking them is left to the menu.
    CountingFactories() {
        auto& f = menu_window_factories();
        f.report_manage = [this](IdentityStore* identity) {
            ++made["report"];
            identities.push_back(identity);
            // A QDialog where the other makers give a plain QWidget: the report manager's closing
            // is followed through the finished signal.
            return new QDialog();
        };
        f.dashboard = [this](IdentityStore* identity, AppMenu* menu) {
            ++made["dashboard"];
            identities.push_back(identity);
            menus.push_back(menu);
            return new QWidget();
        };
        f.cultivation = [this] {
            ++made["cultivation"];
            return new QWidget();
        };
        f.gacha = [this](VyxCore& core, VyxBridge& bridge, IdentityStore* identity, AppMenu* menu) {
            ++made["gacha"];
            cores.push_back(&core);
            bridges.push_back(&bridge);
            identities.push_back(identity);
            menus.push_back(menu);
            return new QWidget();
        };
    }
    // The makers hold a pointer to this object, so they must leave the registry with it. Tests
    // declare it before the rig, which keeps the makers valid for as long as the rig's menu lives.
    ~CountingFactories() { menu_window_factories() = MenuWindowFactories{}; }

    // The keys are the same words as SingleInstance::name, which the table test uses to look up
    // its counts.
    std::map<std::string, int> made;
    std::vector<IdentityStore*> identities;
    std::vector<AppMenu*> menus;
    std::vector<VyxCore*> cores;
    std::vector<VyxBridge*> bridges;
};

struct SingleInstance {
    const char* name;
    // A pointer to a member, because the table is built before any menu exists. The test applies
    // it to its own menu.
    QAction* AppMenu::*entry;
    QWidget* (*held)(const AppMenu&);
};

// The report getter returns a QDialog pointer, so its lambda names QWidget* as return type;
// without that it would not convert to the function pointer in the struct.
const SingleInstance kSingleInstance[] = {
    {"report", &AppMenu::_report_action, [](const AppMenu& m) -> QWidget* { return m.report_dialog(); }},
    {"dashboard", &AppMenu::_dashboard_action, [](const AppMenu& m) { return m.dashboard_dialog(); }},
    {"cultivation", &AppMenu::_cultivation_action, [](const AppMenu& m) { return m.cultivation_dialog(); }},
    {"gacha", &AppMenu::_gacha_action, [](const AppMenu& m) { return m.gacha_dialog(); }},
};

// Takes each kind through its whole life: made on the first request, kept on the second, deleted
// and forgotten on closing, then made again.
TEST(AppMenuOpeners, SingleInstanceWindowsComeToTheFrontAndAreRemadeAfterClosing) {
    for (const SingleInstance& kind : kSingleInstance) {
        CountingFactories factories;
        MenuRig rig;
        AppMenu& menu = rig.make_menu();
        (menu.*kind.entry)->trigger();
        QPointer<QWidget> first = kind.held(menu);
        ASSERT_NE(first, nullptr) << kind.name;
        EXPECT_TRUE(first->isVisible()) << kind.name;
        EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose)) << kind.name;
        // Without a parent nothing else would delete the window, so its clean-up rests on
        // WA_DeleteOnClose.
        EXPECT_EQ(first->parentWidget(), nullptr) << kind.name;

        (menu.*kind.entry)->trigger();
        EXPECT_EQ(kind.held(menu), first.data()) << kind.name;
        // The pointer alone could hide a window that was made and thrown away, so the maker's
        // count is checked as well.
        EXPECT_EQ(factories.made[kind.name], 1) << kind.name;

        first->close();
        test::run_deferred_deletes();
        EXPECT_EQ(first, nullptr) << kind.name << " deleted when closed";
        EXPECT_EQ(kind.held(menu), nullptr) << kind.name;
        (menu.*kind.entry)->trigger();
        ASSERT_NE(kind.held(menu), nullptr) << kind.name;
        EXPECT_EQ(factories.made[kind.name], 2) << kind.name;
        kind.held(menu)->close();
        test::run_deferred_deletes();

        // A maker records only the arguments it takes. For cultivation, which takes none, these
        // loops have nothing to go through, and cores and bridges are filled by gacha alone.
        for (IdentityStore* identity : factories.identities) EXPECT_EQ(identity, &*rig.identity) << kind.name;
        for (AppMenu* passed : factories.menus) EXPECT_EQ(passed, &menu) << kind.name;
        for (VyxCore* core : factories.cores) EXPECT_EQ(core, &rig.core);
        for (VyxBridge* bridge : factories.bridges) EXPECT_EQ(bridge, &rig.bridge);
    }
}

// The public calls and the menu entries must go through the same check. Were they tracked apart,
// each pair would make two windows and the counts would be 2.
TEST(AppMenuOpeners, PublicOperationsShareTheSingleInstanceRule) {
    CountingFactories factories;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    menu.open_report_manage();
    menu._report_action->trigger();
    menu.open_dashboard();
    menu._dashboard_action->trigger();
    EXPECT_EQ(factories.made["report"], 1);
    EXPECT_EQ(factories.made["dashboard"], 1);
    menu.report_dialog()->close();
    menu.dashboard_dialog()->close();
    test::run_deferred_deletes();
}

// When the report manager finishes, the menu must refresh the sidebar and drop its pointer, both
// within its own handler for the signal.
TEST(AppMenuOpeners, ClosingTheReportManagerRefreshesTheReportsFirst) {
    CountingFactories factories;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    auto* sidebar = rig.main_win.findChild<ReportSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    menu.open_report_manage();
    QDialog* dialog = menu.report_dialog();
    // Each wrong outcome keeps its own value: -1 if the slot never ran, -2 if the menu still held
    // the dialog. With a count of 0 before, the expected result is 1.
    int refreshes_seen_when_emptied = -1;
    // Taken after the window is open, so a refresh caused by opening it would not be counted.
    const int before = sidebar->refresh_count();
    QObject::connect(dialog, &QDialog::finished, dialog, [&] {
        // Connected after the menu's handler, so it runs after it.
        refreshes_seen_when_emptied = menu.report_dialog() == nullptr ? sidebar->refresh_count() : -2;
    });
    // reject emits finished before it returns, so the value is already set on the next line and
    // the locals captured by reference are still alive.
    dialog->reject();
    EXPECT_EQ(refreshes_seen_when_emptied, before + 1);
    EXPECT_EQ(menu.report_dialog(), nullptr);
    test::run_deferred_deletes();
}

// The menu hands the main window its menu for the header and its openers
// for the drawer's buttons, and takes both back when it goes.
TEST(AppMenuOpeners, TheMainWindowsHeaderAndDrawerReachTheMenuWhileItLives) {
    CountingFactories factories;
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    auto* header = rig.main_win.findChild<HeaderBar*>();
    auto* sidebar = rig.main_win.findChild<ReportSidebar*>();
    ASSERT_NE(header, nullptr);
    ASSERT_NE(sidebar, nullptr);
    // The click returns with the menu still showing, so it is popped up without blocking.
    header->btn_menu()->click();
    EXPECT_TRUE(menu.qmenu()->isVisible());
    menu.qmenu()->hide();
    sidebar->_btn_manage->click();
    sidebar->_btn_dashboard->click();
    // The whole map is compared, so a window of some other kind would fail the test too.
    EXPECT_EQ(factories.made, (std::map<std::string, int>{{"dashboard", 1}, {"report", 1}}));
    const struct {
        int button;  // in the platform choice, top down
        const char* redirect;
    } pages[] = {{0, "&redirect=/rankings"}, {1, "&redirect=/compositions"}};
    for (const auto& page : pages) {
        // The platform button opens a modal choice and its click does not return until that
        // closes. The timer is queued beforehand and fires inside the dialog's own event loop,
        // where it presses the wanted button.
        QTimer::singleShot(0, [&page] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            dialog->findChildren<QPushButton*>().value(page.button)->click();
        });
        sidebar->_btn_platform->click();
        ASSERT_FALSE(rig.links.urls.empty());
        EXPECT_TRUE(rig.links.urls.back().endsWith(QString::fromUtf8(page.redirect)))
            << rig.links.urls.back().toStdString();
    }
    EXPECT_EQ(rig.links.urls.size(), 2u);
    menu.report_dialog()->close();
    menu.dashboard_dialog()->close();
    test::run_deferred_deletes();

    // The header and the sidebar belong to the main window and outlive the menu. A callback left
    // behind would now run on a destroyed object, so the clicks below must do nothing.
    rig.menu.reset();
    header->btn_menu()->click();  // no menu: nothing to pop up
    sidebar->_btn_manage->click();
    sidebar->_btn_dashboard->click();
    // No timer is queued this time, so a choice that did open would block the test here.
    sidebar->_btn_platform->click();  // no pages: no choice opens
    EXPECT_EQ(factories.made, (std::map<std::string, int>{{"dashboard", 1}, {"report", 1}}));
    EXPECT_EQ(rig.links.urls.size(), 2u);
}

// No makers are registered in this test. Each entry then leaves its pointer null and prints one
// line, which makes 4 lines for the 4 triggers.
TEST(AppMenuOpeners, WindowsNotInThisBuildOpenNothingAndSaySoOnce) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    for (QAction* entry : {menu._report_action, menu._dashboard_action, menu._cultivation_action, menu._gacha_action}) {
        entry->trigger();
    }
    EXPECT_EQ(menu.report_dialog(), nullptr);
    EXPECT_EQ(menu.dashboard_dialog(), nullptr);
    EXPECT_EQ(menu.cultivation_dialog(), nullptr);
    EXPECT_EQ(menu.gacha_dialog(), nullptr);
    const auto lines = rig.console.lines();
    const auto said = std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("[MENU] "); });
    EXPECT_EQ(said, 4);
}

TEST(AppMenuOpeners, HotkeyDialogNeedsAManagerAndIsSingleInstance) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    menu._hotkey_action->trigger();
    EXPECT_EQ(menu.hotkey_dialog(), nullptr) << "no manager yet";

    // The manager arrives after the menu was made, and the same entry then works, so the menu has
    // to look for it at each request and not once at the start.
    rig.give_hotkey_manager();
    menu._hotkey_action->trigger();
    QPointer<HotkeyDialog> dialog = menu.hotkey_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(dialog->isModal());
    menu._hotkey_action->trigger();
    EXPECT_EQ(menu.hotkey_dialog(), dialog.data());

    dialog->reject();
    // Null right after reject, before the deferred delete has run. A request in between therefore
    // makes a new dialog and does not raise one that is about to go.
    EXPECT_EQ(menu.hotkey_dialog(), nullptr) << "emptied on finished";
    test::run_deferred_deletes();
    EXPECT_EQ(dialog, nullptr);
    menu._hotkey_action->trigger();
    ASSERT_NE(menu.hotkey_dialog(), nullptr);
    menu.hotkey_dialog()->reject();
    test::run_deferred_deletes();
}

// Each request fetches the file anew and makes a new window once it is in.
TEST(AppMenuOpeners, EveryAnnouncementRequestMakesANewWindow) {
    MenuRig rig;
    test::LocalHttpServer server;
    // The server must be up first, as its origin is part of the setting.
    rig.base.write("settings.json", "{\"announcement_url\": \"" + server.origin() + "/latest.json\"}");
    AppMenu& menu = rig.make_menu();
    menu._announcement_action->trigger();
    // The window appears once the answer has arrived, not when the entry is triggered, hence the
    // wait.
    ASSERT_TRUE(test::wait_until([&] { return menu.announcement_dialog() != nullptr; }));
    QPointer<QDialog> first = menu.announcement_dialog();
    menu._announcement_action->trigger();
    // The getter goes on giving the first window until the second answer is in, so a change of
    // pointer is the sign to wait for.
    ASSERT_TRUE(test::wait_until([&] { return menu.announcement_dialog() != first; }));
    QPointer<QDialog> second = menu.announcement_dialog();
    // The first window must survive the second: the menu lets go of its pointer to it but does not
    // close it.
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    first->close();
    second->close();
    test::run_deferred_deletes();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(menu.announcement_dialog(), nullptr);
}

// Two entries, so a list count of 2 shows that neither was left out.
std::vector<InterfaceEntry> two_interfaces() {
    return {InterfaceEntry{"eth0", "Ethernet", "192.168.1.5", false, false, 30031},
            InterfaceEntry{"lo", "Loopback", "127.0.0.1", false, true, 30031}};
}

// Unlike the single-instance windows, each request resets the engine and makes a new dialog. The
// older one stays open, and the getter moves on to the newer.
TEST(AppMenuInterfaceChoice, ByHandRestartsDetectionEveryTimeAndKeepsTheNewest) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    rig.engine->interfaces = two_interfaces();
    menu._iface_action->trigger();
    QPointer<InterfaceDialog> first = menu.interface_dialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.engine->resets, 1);
    EXPECT_EQ(first->list()->count(), 2);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));

    rig.engine->interfaces = {};
    menu._iface_action->trigger();
    QPointer<InterfaceDialog> second = menu.interface_dialog();
    EXPECT_EQ(rig.engine->resets, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->list()->count(), 0) << "the choice opens with an empty list too";

    // Re-detect calls reset on the engine and closes.
    second->_do_retry();
    // Two requests and one retry add up to 3.
    EXPECT_EQ(rig.engine->resets, 3);
    first->close();
    test::run_deferred_deletes();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(menu.interface_dialog(), nullptr);
    // This record outlives the window. The pointer is null again by now and could not tell a
    // closed choice from one that was never made.
    EXPECT_TRUE(menu.interface_dialog_made());
}

TEST(AppMenuInterfaceChoice, OpensByItselfOnlyOnTheFirstSelectingWithInterfaces) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    struct Step {
        const char* state;
        // nullopt pushes a state without an interface list, which is kept apart from a list that
        // is there but empty. Neither may open the choice.
        std::optional<std::vector<InterfaceEntry>> probed;
        bool opens;
    };
    // The choice opens at the sixth step, the first with both the selecting state and a filled
    // list. The two earlier selecting steps must not use up the one chance, and the seventh, equal
    // to the sixth, must not open it again.
    const Step steps[] = {
        {"monitoring", std::nullopt, false},
        {"detecting", std::nullopt, false},
        {"error", std::nullopt, false},
        {"selecting", std::nullopt, false},
        {"selecting", std::vector<InterfaceEntry>{}, false},
        {"selecting", two_interfaces(), true},
        {"selecting", two_interfaces(), false},
    };
    for (const Step& step : steps) {
        rig.engine->push(step.state, step.probed);
        // Read between push and poll: the pushed state takes effect in the poll, so a changed
        // pointer belongs to this step alone.
        const InterfaceDialog* before = menu.interface_dialog();
        rig.poll();
        EXPECT_EQ(menu.interface_dialog() != before, step.opens) << step.state;
    }
    QPointer<InterfaceDialog> automatic = menu.interface_dialog();
    ASSERT_NE(automatic, nullptr);
    EXPECT_TRUE(automatic->isVisible());
    EXPECT_EQ(automatic->list()->count(), 2);
    EXPECT_EQ(rig.engine->resets, 0) << "the automatic choice does not restart detection";
    automatic->_do_retry();
    EXPECT_EQ(rig.engine->resets, 1);
    test::run_deferred_deletes();
    EXPECT_EQ(automatic, nullptr);

    // Closed and deleted: still never again in this run.
    rig.engine->push("selecting", two_interfaces());
    // The pointer is already null at this point, so what keeps the choice closed has to be the
    // record that one was made, not a window still open.
    rig.poll();
    EXPECT_EQ(menu.interface_dialog(), nullptr);
}

// A choice opened by hand counts as the one of this run. A poll with the same state and list that
// would otherwise open it must leave the existing dialog in place.
TEST(AppMenuInterfaceChoice, AChoiceByHandRulesOutTheAutomaticOne) {
    MenuRig rig;
    AppMenu& menu = rig.make_menu();
    rig.engine->interfaces = two_interfaces();
    menu._show_interface_dialog();
    QPointer<InterfaceDialog> by_hand = menu.interface_dialog();
    rig.engine->push("selecting", two_interfaces());
    rig.poll();
    EXPECT_EQ(menu.interface_dialog(), by_hand.data());
    by_hand->close();
    test::run_deferred_deletes();
}

}  // namespace
}  // namespace vyx
