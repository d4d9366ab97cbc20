// The interface choice by hand over the real capture engine, whose devices
// are the fake capture backend's: the menu's reset stops the capture while
// the dialog is open, and every way out of the dialog leaves the player
// capturing: on the chosen device after Confirm, else on what detection
// finds (or waiting for the game as at start).
#include "engine/capture/sniff_engine.h"
#include "engine/capture/sniff_test_helpers.h"
#include "gui_qt/menu/interface_dialog.h"
#include "menu_fixture.h"

#include <gtest/gtest.h>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyx {
namespace {

using namespace std::chrono_literals;

const DetectionResult kGameOnEth0 = test::result_of({test::direct_candidate("eth0", {"203.0.113.7"})});

// A core over a SniffEngine on scripted detection and the fake backend, its
// bridge and a menu; the game on eth0, or not running yet.
struct CaptureRig {
    explicit CaptureRig(bool game_running) {
        detection.set_interfaces({{"eth0", "eth0", "", "192.168.1.5"}, {"eth1", "eth1", "", "10.0.0.5"}});
        if (game_running) detection.set("100", kGameOnEth0);
        bridge.on_status([this](const std::string& text) { texts.push_back(text); });
        core.start();
        bridge._poll();
    }
    ~CaptureRig() {
        if (menu.interface_dialog() != nullptr) menu.interface_dialog()->close();
        test::run_deferred_deletes();
        // Probe threads use the engine until they return.
        EXPECT_TRUE(test::wait_until([&] { return InterfaceDialog::running_probe_threads(core.sniff_engine_ref()) == 0; }));
    }

    std::string state() const { return core.sniff_status() ? core.sniff_status()->state : std::string(); }
    std::string device() const { return core.sniff_status()->detection.interface.value_or(""); }
    // Heartbeats (health check, then the bridge's poll) until the state is
    // pushed anew: after the status texts delivered up to since.
    bool tick_until(const std::string& wanted, size_t since) {
        return test::wait_until([&] {
            core.check_sniff_health();
            bridge._poll();
            return std::find(texts.begin() + static_cast<long>(std::min(since, texts.size())), texts.end(),
                             "sniff:" + wanted) != texts.end();
        }, 3000ms);
    }
    bool tick_until(const std::string& wanted) { return tick_until(wanted, texts.size()); }
    // A frame on device reaches the core's packet dump.
    bool captured_on(const std::string& device_name) {
        const size_t before = core.packet_dump_size();
        backend->inject(device_name, test::udp_frame("192.168.1.5", "203.0.113.7", test::bytes_of("fight")));
        return test::wait_until([&] { return core.packet_dump_size() > before; }, 2000ms);
    }

    test::TempBaseDir base;
    test::FakeClock clock{1000.0};
    test::ConsoleCapture console;
    test::ScriptedDetection detection;
    std::shared_ptr<test::FakeBackend> backend = std::make_shared<test::FakeBackend>();
    VyxCore core{[this](CaptureEngine::PacketCallback packet, CaptureEngine::StatusCallback status) {
        return std::make_unique<SniffEngine>(std::move(packet), std::move(status), GAME_EXE, GAME_PORT,
                                             detection.environment(backend));
    }};
    VyxBridge bridge{core};
    test::FakeDesktop desktop;
    std::vector<std::string> texts;  // the status texts the bridge delivered
    AppMenu menu{{.core = &core, .bridge = &bridge, .desktop = &desktop, .end_process = [](int) {}}};
};

void confirm_eth1(InterfaceDialog& dialog) {
    int row = 0;
    while (dialog.rows().at(static_cast<size_t>(row)).name != "eth1") ++row;
    const QRect rect = dialog.list()->visualItemRect(dialog.list()->item(row));
    QTest::mouseClick(dialog.list()->viewport(), Qt::LeftButton, {}, rect.center());
    dialog.select_button()->click();
}

TEST(InterfaceChoiceResume, EveryWayOutLeavesThePlayerCapturing) {
    enum class Opened { capturing, waiting_for_the_game };
    const struct {
        const char* way;
        std::function<void(InterfaceDialog&)> leave;
        Opened opened;
        const char* state;   // right after the leave has been taken
        const char* device;  // that captures then (once the game is there)
    } rows[] = {
        {"Confirm", confirm_eth1, Opened::capturing, "monitoring", "eth1"},
        {"Close", [](InterfaceDialog& d) { d.close_button()->click(); }, Opened::capturing, "monitoring", "eth0"},
        {"Escape",
         [](InterfaceDialog& d) { QTest::keyClick(d.focusWidget() ? d.focusWidget() : d.list(), Qt::Key_Escape); },
         Opened::capturing, "monitoring", "eth0"},
        {"window close", [](InterfaceDialog& d) { d.windowHandle()->close(); }, Opened::capturing, "monitoring", "eth0"},
        {"Re-detect", [](InterfaceDialog& d) { d.retry_button()->click(); }, Opened::capturing, "monitoring", "eth0"},
        {"Confirm", confirm_eth1, Opened::waiting_for_the_game, "monitoring", "eth1"},
        {"Close", [](InterfaceDialog& d) { d.close_button()->click(); }, Opened::waiting_for_the_game, "waiting", "eth0"},
        {"Escape",
         [](InterfaceDialog& d) { QTest::keyClick(d.focusWidget() ? d.focusWidget() : d.list(), Qt::Key_Escape); },
         Opened::waiting_for_the_game, "waiting", "eth0"},
        {"window close", [](InterfaceDialog& d) { d.windowHandle()->close(); }, Opened::waiting_for_the_game, "waiting",
         "eth0"},
        {"Re-detect", [](InterfaceDialog& d) { d.retry_button()->click(); }, Opened::waiting_for_the_game, "waiting",
         "eth0"},
    };
    for (const auto& row : rows) {
        // The dialog is left once the reset's outcome has been taken
        // ("selecting"), or at once, before it.
        for (const bool in_selecting : {true, false}) {
            SCOPED_TRACE(std::string(row.way) + (row.opened == Opened::capturing ? ", capturing" : ", waiting") +
                         (in_selecting ? ", left in selecting" : ", left at once"));
            // A failed assertion ends this case only.
            [&] {
                CaptureRig rig(row.opened == Opened::capturing);
                ASSERT_EQ(rig.state(), row.opened == Opened::capturing ? "monitoring" : "waiting");

                // The probes fail at once, so that the test need not sit out
                // their three seconds; the captures afterwards open normally.
                rig.backend->fail_open("eth0", 1);
                rig.backend->fail_open("eth1", 1);
                rig.menu._iface_action->trigger();
                QPointer<InterfaceDialog> dialog = rig.menu.interface_dialog();
                ASSERT_NE(dialog, nullptr);
                ASSERT_TRUE(test::wait_until(
                    [&] { return InterfaceDialog::running_probe_threads(rig.core.sniff_engine_ref()) == 0; }));
                if (in_selecting) {
                    ASSERT_TRUE(rig.tick_until("selecting"));
                }

                const size_t before_leaving = rig.texts.size();
                row.leave(*dialog);
                test::run_deferred_deletes();
                EXPECT_EQ(dialog, nullptr) << "the dialog is gone";
                ASSERT_TRUE(rig.tick_until(row.state, before_leaving));
                EXPECT_EQ(rig.state(), row.state);
                if (row.opened == Opened::waiting_for_the_game && std::string(row.state) == "waiting") {
                    rig.detection.set("100", kGameOnEth0);
                    ASSERT_TRUE(rig.tick_until("monitoring")) << "the game, once there, is captured";
                }
                EXPECT_EQ(rig.device(), row.device);
                EXPECT_TRUE(rig.captured_on(row.device)) << "a fight on " << row.device << " reaches the core";
                EXPECT_EQ(rig.menu.interface_dialog(), nullptr) << "no dialog opens by itself afterwards";
            }();
        }
    }
}

// The dialog that opens by itself after a failed detection keeps its
// ways: closing it leaves the engine where it is.
TEST(InterfaceChoiceResume, TheAutomaticChoiceLeavesTheEngineAsItIs) {
    CaptureRig rig(true);
    rig.backend->fail_open("eth0", 1);
    rig.backend->fail_open("eth1", 1);
    rig.core.sniff_engine_ref().reset();
    ASSERT_TRUE(rig.tick_until("selecting"));
    QPointer<InterfaceDialog> dialog = rig.menu.interface_dialog();
    ASSERT_NE(dialog, nullptr) << "opened by itself on selecting";
    ASSERT_TRUE(test::wait_until([&] { return InterfaceDialog::running_probe_threads(rig.core.sniff_engine_ref()) == 0; }));
    dialog->close_button()->click();
    test::run_deferred_deletes();
    for (int i = 0; i < 3; ++i) {
        rig.core.check_sniff_health();
        rig.bridge._poll();
    }
    EXPECT_EQ(rig.state(), "selecting");
}

}  // namespace
}  // namespace vyx
