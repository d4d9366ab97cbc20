// Start-up's small pieces and the quit: the tray's double click, the
// overlay hotkey, the menu's main-window toggle, the whole quit chain
// ending the loop with 0 even when the final save fails, and SIGTERM.
#include "main/startup.h"

#include "engine/bridge/vyx_bridge.h"
#include "support/hit_fixture_helpers.h"
#include "engine/core/vyx_core.h"
#include "engine/settings/settings.h"
#include "gui_qt/main_window/main_window.h"
#include "gui_qt/menu/app_menu.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/vyx_overlay.h"
#include "gui_qt/theme/theme.h"
#include "main/quit_signals.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QElapsedTimer>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Satisfies the capture interface without ever delivering a packet, so a test that needs traffic
// has to call the core's packet callback itself.
class IdleEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}
};

// Qt Test is not linked here: the wait for an activation by hand.
bool wait_active(QWidget* widget) {
    // Activation arrives as an event some time after show() or activateWindow() returns, so events
    // are pumped in slices of up to 20 ms for at most 5 seconds. The state is read once more at
    // the end, so a timeout returns false.
    QElapsedTimer timer;
    timer.start();
    while (!widget->isActiveWindow() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return widget->isActiveWindow();
}

// Everything start-up makes, over a core whose capture does nothing.
struct Program {
    Program()
        : core([](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
              return std::unique_ptr<CaptureEngine>(new IdleEngine());
          }),
          bridge(core),
          main_win(core, bridge),
          overlay(core, bridge),
          classic_overlay(core, bridge),
          menu({.core = &core,
                .bridge = &bridge,
                .main_win = &main_win,
                .overlay = &overlay,
                .classic_overlay = &classic_overlay,
                .tray = &tray,
                .app = static_cast<QApplication*>(QCoreApplication::instance())}) {
        // One QMenu serves the tray and both overlays. The tray does not take ownership of it.
        tray.setContextMenu(menu.qmenu());
        overlay.set_context_menu(menu.qmenu());
        classic_overlay.set_context_menu(menu.qmenu());
    }

    // Members are built in this order whatever the initialiser list says: the core first, then the
    // bridge and the windows that refer to it, and the menu last because it holds pointers to all
    // the others. Destruction runs in reverse, so the menu goes while those pointers are still
    // valid.
    VyxCore core;
    VyxBridge bridge;
    VyxMainWindow main_win;
    VyxOverlay overlay;
    ClassicOverlay classic_overlay;
    QSystemTrayIcon tray;
    AppMenu menu;
};

TEST(StartupTray, OnlyADoubleClickTogglesTheMainWindow) {
    Program p;
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::Unknown}) {
        on_tray_activated(p.menu, reason);
        EXPECT_FALSE(p.main_win.isVisible()) << reason;
    }
    on_tray_activated(p.menu, QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(p.main_win.isVisible());
    // The wait matters for the next double click: toggling hides the window only when it is
    // active, and otherwise just brings it to the front.
    EXPECT_TRUE(wait_active(&p.main_win));
    on_tray_activated(p.menu, QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(p.main_win.isVisible());
}

TEST(StartupMenu, SharedMenuAndMainWindowToggle) {
    Program p;
    ASSERT_NE(p.menu.qmenu(), nullptr);
    EXPECT_EQ(p.tray.contextMenu(), p.menu.qmenu());
    EXPECT_EQ(p.overlay.context_menu(), p.menu.qmenu());
    EXPECT_EQ(p.classic_overlay.context_menu(), p.menu.qmenu());
    std::vector<QString> texts;
    for (QAction* action : p.menu.qmenu()->actions()) {
        // Separators are left out, so the first and last entries compared below are real labels.
        if (!action->isSeparator()) texts.push_back(action->text());
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), QStringLiteral("主視窗"));
    // The quit test triggers the last action of this menu, so the exit entry has to stay at the
    // end.
    EXPECT_EQ(texts.back(), QStringLiteral("退出"));

    // Visible but behind another window: brought to the front, not hidden.
    p.menu.toggle_main();
    // The window must really be active before another one takes over, or the next toggle would not
    // test the change from behind to front.
    ASSERT_TRUE(wait_active(&p.main_win));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(wait_active(&other));
    p.menu.toggle_main();
    EXPECT_TRUE(p.main_win.isVisible());
    EXPECT_TRUE(wait_active(&p.main_win));
    // Now it is both visible and active, so the same call hides it.
    p.menu.toggle_main();
    EXPECT_FALSE(p.main_win.isVisible());
}

TEST(StartupOverlay, HotkeyShowsAndHidesTheActiveOverlay) {
    {
        Program p;
        EXPECT_EQ(p.menu.active_overlay(), &p.overlay);
        toggle_overlay(p.menu);
        EXPECT_TRUE(p.overlay.isVisible());
        EXPECT_FALSE(p.classic_overlay.isVisible());
        toggle_overlay(p.menu);
        EXPECT_FALSE(p.overlay.isVisible());
    }
    // Written before the second Program is built, which then has to pick the classic overlay for
    // the same hotkey call.
    update_setting("classic_overlay", true);
    {
        Program p;
        EXPECT_EQ(p.menu.active_overlay(), &p.classic_overlay);
        toggle_overlay(p.menu);
        EXPECT_TRUE(p.classic_overlay.isVisible());
        EXPECT_FALSE(p.overlay.isVisible());
    }
    // The base directory is shared by the whole run, so the setting is put back for the tests that
    // follow.
    update_setting("classic_overlay", false);
}

TEST(StartupQuit, EveryStepRunsAndTheLoopEndsWithZero) {
    Program p;
    // The windows and the tray icon are shown and the bridge and core started, so that the checks
    // after the loop see a real change.
    p.main_win.show();
    p.overlay.show();
    p.tray.show();
    p.bridge.start();
    p.core.start();
    // One kept hit, so the core's shutdown has a fight to save.
    test::RecordSpec spec;
    spec.char_id = "1012";
    const Bytes payload = test::payload_with(spec);
    p.core.packet_callback(Packet{true, true, 0xC0A80102, payload, payload});
    // Stops here if the hit was not counted, since without a fight to save the failure line
    // expected at the end could not appear.
    ASSERT_EQ(p.core.get_stats_snapshot().hit_count, 1);
    // Saving fails: a file stands where the reports folder should be.
    std::error_code ec;
    // The error code overload does not throw when the folder cannot be removed.
    std::filesystem::remove_all(REPORTS_DIR(), ec);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // quit begins.
    std::ofstream(REPORTS_DIR()) << "in the way";

    // Starts after the set-up, so the captured lines come from the quit.
    test::ConsoleCapture console;
    // A zero timer fires only once exec() is running, so the quit has a loop to end. It triggers
    // the menu's last action, the same path as a click on it.
    QTimer::singleShot(0, &p.main_win, [&p] { p.menu.qmenu()->actions().back()->trigger(); });
    const int code = QApplication::exec();
    // Removed before the checks, so the path is free again for later tests.
    std::filesystem::remove(REPORTS_DIR());

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(p.main_win.shutting_down());
    EXPECT_TRUE(p.overlay.is_shut_down());
    EXPECT_FALSE(p.overlay.isVisible());
    EXPECT_TRUE(p.classic_overlay.is_shut_down());
    EXPECT_FALSE(p.bridge.is_running());
    EXPECT_FALSE(p.core.running());
    EXPECT_FALSE(p.tray.isVisible());
    const auto lines = console.lines();
    // Only the start of the line is compared, because the rest may carry details of the failure.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("[!] 戰報儲存失敗"); }))
        << "the core's own failure line";
}

TEST(StartupQuit, TerminationSignalRunsTheQuitOnTheGuiThread) {
    int calls = 0;
    {
        // The exit code 3 differs from the 0 of an ordinary quit, so exec() returning 3 shows that
        // this callback ended the loop.
        QuitSignals quit_signals([&calls] {
            ++calls;
            QCoreApplication::exit(3);
        });
        ASSERT_TRUE(quit_signals.installed());
        // Raised from inside the running loop, because an exit requested before exec() starts
        // would have no effect on it.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        EXPECT_EQ(QApplication::exec(), 3);
        EXPECT_EQ(calls, 1);
        // A second signal now takes the default way; the handler is gone.
        struct sigaction current {};
        // Passing null as the new action only reads the current one. This happens while
        // quit_signals is still alive, so the default is back because of the first signal and not
        // because of the destructor.
        sigaction(SIGTERM, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
    struct sigaction after {};
    // SIGINT was never raised here, and it too must be at its default once the object is gone.
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace vyx
