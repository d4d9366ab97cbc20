// Live on this machine's "lo" (needs root for capture; skips otherwise):
// the silence rule gives up on its only candidate and resets detection, the
// menu opens the interface choice by itself with the machine's interfaces,
// the probes count real traffic on lo, and choosing lo restarts capture.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "engine/capture/net_detect.h"
#include "engine/capture/sniff_engine.h"
#include "menu_fixture.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

// Sends small datagrams to a bound socket on 127.0.0.1 while it lives.
class LoopbackChatter {
public:
    LoopbackChatter() : receiver_(::socket(AF_INET, SOCK_DGRAM, 0)), sender_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(receiver_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        ::getsockname(receiver_, reinterpret_cast<sockaddr*>(&address), &size);
        thread_ = std::thread([this, address] {
            const std::string text = "vyx-menu-live-" + std::to_string(::getpid());
            while (running_) {
                ::sendto(sender_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    ~LoopbackChatter() {
        running_ = false;
        thread_.join();
        ::close(sender_);
        ::close(receiver_);
    }

private:
    int receiver_;
    int sender_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

TEST(InterfaceChoiceLive, AfterTheSilenceResetTheChoiceListsInterfacesAndRestartsCapture) {
    if (::geteuid() != 0) GTEST_SKIP() << "live capture on lo needs root (CAP_NET_RAW and CAP_NET_ADMIN)";
    test::TempBaseDir base;
    test::FakeClock clock(1000.0);
    test::ConsoleCapture console;
    test::FakeDesktop desktop;

    // This machine's capture library and interfaces; detection names lo as
    // the game's only connection.
    SniffEnvironment environment = live_sniff_environment();
    environment.find_game_pid = [](std::string_view) { return std::optional<std::string>("100"); };
    environment.classify_connections = [](const std::optional<std::string>& pid, int port) {
        CandidateTarget lo;
        lo.type = "direct";
        lo.interface = "lo";
        lo.port = port;
        lo.local_ip = "127.0.0.1";
        lo.connections = 1;
        DetectionResult result;
        result.game_pid = pid;
        result.candidates = {lo};
        result.loopback_name = "lo";
        return result;
    };
    // Heap-held: a probe on a quiet device may outlive the test (see the end).
    auto* core_ptr = new VyxCore([&](CaptureEngine::PacketCallback packet, CaptureEngine::StatusCallback status) {
        return std::make_unique<SniffEngine>(std::move(packet), std::move(status), GAME_EXE, GAME_PORT, environment);
    });
    VyxCore& core = *core_ptr;
    auto* bridge_ptr = new VyxBridge(core);
    VyxBridge& bridge = *bridge_ptr;
    auto* menu_ptr = new AppMenu({.core = &core, .bridge = &bridge, .desktop = &desktop, .end_process = [](int) {}});
    AppMenu& menu = *menu_ptr;

    core.start();
    bridge._poll();
    ASSERT_EQ(core.sniff_status()->state, "monitoring");
    ASSERT_EQ(core.sniff_status()->detection.interface, "lo");
    ASSERT_EQ(menu.interface_dialog(), nullptr);

    // Ten seconds without a game packet on the only candidate: reset.
    test::FakeClock::advance(11.0);
    ASSERT_TRUE(test::wait_until(
        [&] {
            core.check_sniff_health();
            bridge._poll();
            return menu.interface_dialog() != nullptr;
        },
        15000ms))
        << "the menu opens the choice on sniff:selecting";
    const auto lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[SNIFF] 🔄 用戶觸發重置"), lines.end());
    InterfaceDialog* dialog = menu.interface_dialog();
    ASSERT_TRUE(core.sniff_status()->probed_interfaces.has_value());
    const std::vector<InterfaceEntry> listed = *core.sniff_status()->probed_interfaces;
    ASSERT_EQ(dialog->list()->count(), static_cast<int>(listed.size()));
    int lo_row = -1;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (listed[i].name == "lo" && !listed[i].pppoe && listed[i].port == GAME_PORT) lo_row = static_cast<int>(i);
    }
    ASSERT_GE(lo_row, 0) << "lo is offered";
    EXPECT_TRUE(dialog->list()->item(lo_row)->text().startsWith(QStringLiteral("  ...  lo (127.0.0.1) :30031")));

    // Real probes: traffic on lo shows on its row.
    {
        LoopbackChatter chatter;
        ASSERT_TRUE(test::wait_until(
            [&] { return dialog->list()->item(lo_row)->text().startsWith(QStringLiteral("  \u2714  lo :30031")); }, 9000ms))
            << dialog->list()->item(lo_row)->text().toStdString();
    }

    // Choosing lo restarts capture there.
    const QRect rect = dialog->list()->visualItemRect(dialog->list()->item(lo_row));
    dialog->show();
    QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(dialog->select_button()->isEnabled());
    dialog->select_button()->click();
    bridge._poll();
    EXPECT_EQ(core.sniff_status()->state, "monitoring");
    const auto after = console.lines();
    EXPECT_NE(std::find(after.begin(), after.end(), "[SNIFF] 用戶手動選擇: lo port=30031 (standard)"), after.end());
    const size_t before = core.packet_dump_size();
    {
        LoopbackChatter chatter;
        EXPECT_TRUE(test::wait_until([&] { return core.packet_dump_size() > before; }, 5000ms))
            << "captured frames reach the core again";
    }
    test::run_deferred_deletes();
    delete menu_ptr;
    delete bridge_ptr;
    // Probe threads use the engine until they return. A probe on a device
    // that sees no packet at all can block past its deadline in the capture
    // library; then the core stays alive rather than be freed under it.
    if (test::wait_until([&] { return InterfaceDialog::running_probe_threads(core.sniff_engine_ref()) == 0; }, 10000ms)) {
        delete core_ptr;
    } else {
        std::printf("[note] a probe outlived its deadline; the core is left alive\n");
        core_ptr->stop();
    }
}

}  // namespace
}  // namespace vyx
