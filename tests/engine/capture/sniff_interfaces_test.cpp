// The interface choice: the interface list, probes and the manual selection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/capture/sniff_engine.h"
#include "sniff_test_helpers.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::direct_candidate;
using test::proxy_candidate;
using test::result_of;

// Runs the engine on the fixture's fakes: detection supplies the interface list, backend records
// the opened captures and takes injected frames, and statuses, console and packets collect what
// the engine gives out.
class SniffInterfacesTest : public test::SniffFixture {
protected:
    // Puts a detection result in force without starting a capture.
    void put_in_force(DetectionResult result) {
        // The result travels as a reset_complete command, and check_health() follows on the
        // calling thread so that it is in force when the helper returns. The list test reads the
        // interfaces straight afterwards, without waiting.
        WorkerCommand command;
        command.kind = "reset_complete";
        command.result = std::make_shared<const DetectionResult>(std::move(result));
        engine->post_command(std::move(command));
        engine->check_health();
    }
};

// Nine devices go in and five stay. The one without a name, tailscale0 and both WAN miniports,
// matched whatever their letter case, are left out. A device without an address gets a second,
// PPPoE entry unless it is a loopback, so ppp0 has two entries and eth0 and docker0 one each.
TEST_F(SniffInterfacesTest, ListsDevicesWithPppoeVariantsAndProxiesAfterEachLoopback) {
    detection.set_interfaces({
        {"", "", "Unnamed", "10.0.0.9"},
        {"wan0", "wan0", "WAN Miniport (IPv6)", ""},
        {"eth0", "eth0", "Intel Ethernet", "192.168.1.5"},
        {"ppp0", "ppp0", "", ""},
        {"npf_lo", "npf_lo", "Npcap Loopback Adapter", ""},
        {"tailscale0", "tailscale0", "", "100.64.0.1"},
        {"any", "any", "Pseudo-device that captures on all interfaces", ""},
        {"Wired", "Wired", "wan MINIPORT", "192.168.2.2"},
        {"docker0", "docker0", "", "172.17.0.1"},
    });
    SniffEngine& sniff = make();
    CandidateTarget duplicate = proxy_candidate("lo", 7001, "x.exe", "X");
    // Port 7001 comes before 7000 and appears twice, so the expected list shows that proxy ports
    // are sorted and listed once. The direct candidate adds no entry.
    put_in_force(result_of({
        proxy_candidate("lo", 7001, "x.exe", "X"),
        proxy_candidate("lo", 7000, std::nullopt, std::nullopt),
        proxy_candidate("lo", 30031, "game-port.exe", "OnGamePort"),  // the game port: no entry
        duplicate,
        direct_candidate("eth0", {"203.0.113.7"}),
    }));
    mark();
    const std::vector<InterfaceEntry> entries = sniff.list_all_interfaces();
    // The two flags are PPPoE, then loopback. The PPPoE suffix is appended to the description, and
    // with ppp0's empty one its leading space remains. Proxy entries take the name of the loopback
    // they follow, but always the address 127.0.0.1.
    EXPECT_EQ(entries, (std::vector<InterfaceEntry>{
                           {"eth0", "Intel Ethernet", "192.168.1.5", false, false, 30031},
                           {"ppp0", "", "", false, false, 30031},
                           {"ppp0", " (PPPoE)", "", true, false, 30031},
                           {"npf_lo", "Npcap Loopback Adapter", "", false, true, 30031},
                           {"npf_lo", "代理 port 7000", "127.0.0.1", false, true, 7000},
                           {"npf_lo", "代理 port 7001 (X)", "127.0.0.1", false, true, 7001},
                           {"any", "Pseudo-device that captures on all interfaces", "", false, true, 30031},
                           {"any", "代理 port 7000", "127.0.0.1", false, true, 7000},
                           {"any", "代理 port 7001 (X)", "127.0.0.1", false, true, 7001},
                           {"docker0", "", "172.17.0.1", false, false, 30031},
                       }));
    // Five devices, one PPPoE variant and two proxy ports under each of two loopbacks make 5 + 1 +
    // 4 = 10. The figure in brackets counts distinct proxy ports, so it is 2 and not 4.
    EXPECT_EQ(lines_since_mark(), (std::vector<std::string>{"[SNIFF] 列出 10 個可用介面 (含 2 個代理 port)"}));
}

TEST_F(SniffInterfacesTest, WithoutADetectionThereAreNoProxyEntries) {
    // The first two fields differ for the loopback, and the entry carries the second, "lo".
    detection.set_interfaces({{"lo loopback", "lo", "Loopback", "127.0.0.1"}, {"eth0", "eth0", "", "192.168.1.5"}});
    const std::vector<InterfaceEntry> entries = make().list_all_interfaces();
    EXPECT_EQ(entries, (std::vector<InterfaceEntry>{
                           {"lo", "Loopback", "127.0.0.1", false, true, 30031},
                           {"eth0", "", "192.168.1.5", false, false, 30031},
                       }));
    EXPECT_EQ(sniff_lines(), (std::vector<std::string>{"[SNIFF] 列出 2 個可用介面 (含 0 個代理 port)"}));
}

TEST_F(SniffInterfacesTest, TheGamePortOfTheEngineIsTheEntriesPort) {
    // With no address, eth0 also yields the PPPoE entry, so the port is checked on both kinds.
    detection.set_interfaces({{"eth0", "eth0", "", ""}});
    // Replaces the fixture's engine with one whose game port is 31000, so a fixed 30031 in the
    // entries would show up.
    engine = std::make_unique<SniffEngine>(packets.callback(), statuses.callback(), GAME_EXE, 31000,
                                           detection.environment(backend));
    const std::vector<InterfaceEntry> entries = engine->list_all_interfaces();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].port, 31000);
    EXPECT_EQ(entries[1].port, 31000);
}

TEST_F(SniffInterfacesTest, AProbeCountsTheFramesOfItsFilter) {
    struct Case {
        const char* name;
        bool pppoe;
        int port;
        std::string filter;
    };
    // Port 0 stands for the engine's game port. In PPPoE the whole port filter is put in brackets
    // behind "pppoes and", so that the condition covers both sides of the "or".
    const std::vector<Case> cases = {
        {"game port", false, 0, "tcp port 30031 or udp"},
        {"game port in PPPoE", true, 0, "pppoes and (tcp port 30031 or udp)"},
        {"proxy port", false, 7000, "tcp port 7000 or udp"},
    };
    SniffEngine& sniff = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one device, so the count before the probe is what tells this case's open
        // from the earlier ones.
        const int opens = backend->open_count("eth0");
        // probe_interface() blocks its caller until the time is up, so the frames have to come
        // from a second thread, and only once the probe's capture is open.
        std::thread injector([&] {
            ASSERT_TRUE(test::eventually([&] { return backend->open_count("eth0") > opens; }));
            for (int i = 0; i < 3; ++i) {
                backend->inject("eth0", test::udp_frame("203.0.113.7", "192.168.1.5", test::bytes_of("p")));
            }
        });
        // The same plain UDP frames count in the PPPoE case too, so the fake does not apply the
        // filter. That is why the filter text is compared separately below.
        EXPECT_EQ(sniff.probe_interface("eth0", c.pppoe, c.port, 0.3), 3);
        injector.join();
        EXPECT_EQ(backend->opens().back(), (test::FakeBackend::Open{"eth0", c.filter}));
    }
    // The probe leaves the engine alone.
    EXPECT_TRUE(statuses.pushed.empty());
    EXPECT_TRUE(console.lines().empty());
    // Frames counted by a probe do not reach the packet callback.
    EXPECT_EQ(packets.size(), 0u);
}

// Keeps two results apart: -1 means that the capture failed, 0 that it worked but saw no frame.
TEST_F(SniffInterfacesTest, AProbeThatCannotCaptureIsMinusOneAndAQuietOneIsZero) {
    SniffEngine& sniff = make();
    backend->fail_open("gone0");
    EXPECT_EQ(sniff.probe_interface("gone0"), -1);
    // This device opens but fails while being read, which must give -1 as well, not the count so
    // far.
    backend->fail_dispatch("flaky0");
    EXPECT_EQ(sniff.probe_interface("flaky0", false, 0, 0.2), -1);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(sniff.probe_interface("quiet0", false, 0, 0.2), 0);
    // A quiet probe has to use its full 0.2 s before it may report 0. The time is real, not that
    // of FakeClock.
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 200ms);
}

TEST_F(SniffInterfacesTest, AManualChoiceCapturesWithThePortFilter) {
    struct Case {
        const char* name;
        std::string iface;
        bool pppoe;
        int port;
        bool lock;
        std::string line;
        std::string filter;
        int status_port;
    };
    const std::vector<Case> cases = {
        // eth0 is the direct candidate with known servers: still the port filter.
        {"game port", "eth0", false, 0, false, "[SNIFF] 用戶手動選擇: eth0 port=30031 (standard)",
         "tcp port 30031 or udp", 30031},
        {"pppoe, locked", "ppp0", true, 7000, true, "[SNIFF] 用戶手動選擇: ppp0 port=7000 (PPPoE, 鎖定)",
         "pppoes and (tcp port 7000 or udp)", 7000},
    };
    // The direct candidate has index 0 and the proxy index 1, which the indices below refer to.
    detection.set("100", result_of({direct_candidate("eth0", {"203.0.113.7"}), proxy_candidate("lo", 7000, "uu.exe", "UU加速器")}));
    SniffEngine& sniff = make();
    sniff.start();
    test::FakeClock::advance(10);
    sniff.check_health();  // a rotation: failed_indices [0], candidate 1 selected
    // A precondition for the loop: with an index already marked as failed, the empty list after a
    // manual choice shows that the choice cleared it.
    ASSERT_EQ(statuses.pushed.back().detection.failed_indices, (std::vector<int>{0}));
    // Both cases run on the same engine, so the second choice replaces the first one's capture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        sniff.select_candidate_manual(c.iface, c.pppoe, c.port, c.lock);
        EXPECT_EQ(lines_since_mark().front(), c.line);
        EXPECT_EQ(backend->opens().back(), (test::FakeBackend::Open{c.iface, c.filter}));
        const CaptureStatus& status = statuses.pushed.back();
        EXPECT_EQ(status.state, "monitoring");
        EXPECT_EQ(status.detection.interface, c.iface);
        // The status carries the resolved port: the first case passes 0 and gets 30031.
        EXPECT_EQ(status.detection.port, c.status_port);
        EXPECT_TRUE(status.detection.failed_indices.empty());
        // The detection in force still describes the candidates.
        EXPECT_EQ(status.detection.mode, "proxy");
        // A manual choice replaces only the interface and port in the status. Even with eth0
        // chosen, the device of candidate 0, the index stays at the 1 left by the rotation.
        EXPECT_EQ(status.detection.selected_index, 1);
        EXPECT_EQ(status.detection.candidates.size(), 2u);
        // The packet timer starts again with the choice, although the clock had moved on by 10
        // without a packet.
        EXPECT_EQ(status.health.seconds_since_last_packet, 0.0);
    }
}

}  // namespace
}  // namespace vyx
