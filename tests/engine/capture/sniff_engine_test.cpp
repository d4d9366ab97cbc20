// The capture engine's lifecycle and status: construction, each kind of
// start, the capture thread over a fake backend, the waiting loop and stop.
#include "engine/capture/sniff_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "engine/json/json.h"
#include "sniff_test_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::direct_candidate;
using test::lines_with;
using test::proxy_candidate;
using test::result_of;

// Tests script detection before calling start(), because start() asks detection and pushes its
// statuses before it returns. What the engine did is then read from the pushed statuses, the
// console lines, the delivered packets and the list of captures the backend opened. The waiting
// loop, the capture and a reset run on real threads and only post their outcome. A status that
// depends on them therefore appears after a check_health() call, so such tests poll with a tick
// inside the condition. Silence is measured on a fake clock that moves only when a test advances
// it.
class SniffEngineTest : public test::SniffFixture {};

TEST_F(SniffEngineTest, ConstructionBuildsTheStoppedMapWithoutPushingIt) {
    SniffEngine& sniff = make();
    // The exact text pins number types and key order too: before a start seconds_since_last_packet
    // is the integer 0, while the dumps taken after a start expect 0.0.
    EXPECT_EQ(json::dump(sniff.status().to_value()),
              R"({"state": "stopped", "detection": {"mode": null, "interface": null, "port": 30031, )"
              R"("game_pid": null, "proxy": null, "candidates": [], "selected_index": 0, "failed_indices": []}, )"
              R"("health": {"packets_since_start": 0, "seconds_since_last_packet": 0, "reconnect_count": 0}, )"
              R"("error": null})");
    EXPECT_TRUE(statuses.pushed.empty());
    EXPECT_FALSE(sniff.running());
    EXPECT_EQ(sniff.local_ip(), std::nullopt);
    EXPECT_EQ(sniff.live_thread_count(), 0u);
    EXPECT_TRUE(backend->opens().empty());
    EXPECT_EQ(detection.pid_queries(), 0);
}

TEST_F(SniffEngineTest, StartWithoutTheGameWaitsAndKeepsLooking) {
    SniffEngine& sniff = make();
    sniff.start();
    // No polling is needed, since start() has pushed both statuses by the time it returns. The
    // test ends here on a mismatch, because the indexed dumps below need two entries.
    ASSERT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "waiting"}));
    const std::string expected_detection =
        R"("detection": {"mode": null, "interface": null, "port": 30031, "game_pid": null, "proxy": null, )"
        R"("candidates": [], "selected_index": 0, "failed_indices": []}, )"
        R"("health": {"packets_since_start": 0, "seconds_since_last_packet": 0.0, "reconnect_count": 0}, )"
        R"("error": null})";
    EXPECT_EQ(status_json(0), R"({"state": "detecting", )" + expected_detection);
    EXPECT_EQ(status_json(1), R"({"state": "waiting", )" + expected_detection);
    EXPECT_EQ(sniff_lines(), (std::vector<std::string>{"[SNIFF] ⚠️ 未找到任何候選項，進入等待模式（每 5 秒重試）"}));
    // The waiting loop asks again and again while nothing is found.
    EXPECT_TRUE(test::eventually([&] { return detection.pid_queries() >= 4; }));
    EXPECT_TRUE(backend->opens().empty());
}

TEST_F(SniffEngineTest, StartOnAProxyWithoutLoopbackIsTheLoopbackError) {
    // The error needs both gaps: a proxy candidate without an interface and a result without a
    // loopback device. With a loopback device in the result, a proxy that lacks an interface only
    // leads to waiting.
    detection.set("100", result_of({proxy_candidate(std::nullopt, 7000, "uu.exe", "UU加速器")}, std::nullopt));
    SniffEngine& sniff = make();
    sniff.start();
    ASSERT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "error"}));
    EXPECT_EQ(status_json(1),
              R"({"state": "error", "detection": {"mode": "proxy", "interface": null, "port": 30031, )"
              R"("game_pid": "100", "proxy": {"name": "UU加速器", "pid": "4242"}, "candidates": [{"type": "proxy", )"
              R"("port": 7000, "process": "uu.exe", "connections": 2, "accelerator": "UU加速器", "server_ips": []}], )"
              R"("selected_index": 0, "failed_indices": []}, )"
              R"("health": {"packets_since_start": 0, "seconds_since_last_packet": 0.0, "reconnect_count": 0}, )"
              R"("error": "LOOPBACK_UNAVAILABLE"})");
    const std::vector<std::string> lines = sniff_lines();
    // Must hold before the next line, where size() - 2 is unsigned and would wrap around for fewer
    // than two lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[SNIFF] 偵測到加速器代理，但 Loopback 介面不存在");
    EXPECT_EQ(lines.back(), "[SNIFF] 請重新安裝 Npcap 並勾選「Support loopback traffic」");
    // The waiting loop runs all the same.
    const int queries = detection.pid_queries();
    // The count was taken after start() returned, so the three or more further queries needed here
    // come from the loop. The error state does not keep the engine from looking again.
    EXPECT_TRUE(test::eventually([&] { return detection.pid_queries() > queries + 2; }));
}

TEST_F(SniffEngineTest, ACandidateWithoutADeviceWaits) {
    struct Case {
        const char* name;
        CandidateTarget candidate;
    };
    // Two ways of lacking a device have to end alike: an interface that is absent and one given as
    // an empty string. The direct case builds its candidate first and then clears the interface to
    // get the absent form.
    const std::vector<Case> cases = {
        {"direct without device", [] {
             CandidateTarget c = direct_candidate("", {"203.0.113.7"});
             c.interface.reset();
             return c;
         }()},
        {"proxy with loopback present", proxy_candidate("", 7000, "uu.exe", std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded statuses outlive each engine, and the check below compares the whole list,
        // so the entries of the previous case have to go.
        statuses.pushed.clear();
        detection.set("100", result_of({c.candidate}, "lo"));
        SniffEngine& sniff = make();
        sniff.start();
        EXPECT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "waiting"}));
        EXPECT_EQ(sniff_lines().back(), "[SNIFF] ⚠️ 候選項無可用介面，進入等待模式");
        EXPECT_TRUE(backend->opens().empty());
        // The engine goes before the next case changes the detection it keeps querying and clears
        // the statuses it pushes to.
        engine.reset();
    }
}

TEST_F(SniffEngineTest, StartOnACandidateWithADeviceMonitorsIt) {
    detection.set_interfaces({{"eth0", "eth0", "", "192.168.1.5"}, {"lo loopback", "lo", "Loopback", "127.0.0.1"}});
    detection.set("100", result_of({direct_candidate("eth0", {"203.0.113.7", "203.0.113.9"}),
                                    proxy_candidate("lo", 7000, "uu.exe", std::nullopt)}));
    SniffEngine& sniff = make();
    sniff.start();
    ASSERT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "monitoring"}));
    // This refers into the recorded list, so it is read before anything else can be pushed.
    const CaptureStatus& monitoring = statuses.pushed[1];
    EXPECT_EQ(monitoring.detection.mode, "direct");
    EXPECT_EQ(monitoring.detection.interface, "eth0");
    EXPECT_EQ(monitoring.detection.port, 30031);
    EXPECT_EQ(monitoring.detection.selected_index, 0);
    EXPECT_EQ(monitoring.detection.proxy, std::nullopt);
    EXPECT_EQ(monitoring.detection.candidates.size(), 2u);
    EXPECT_EQ(sniff.local_ip(), "192.168.1.5");
    // The server addresses are joined inside parentheses and all UDP is let through beside them.
    // With servers .7 and .9, a TCP frame from a third host is filtered out, but a UDP frame from
    // it still reaches the engine.
    EXPECT_EQ(backend->opens(),
              (std::vector<test::FakeBackend::Open>{{"eth0", "(host 203.0.113.7 or host 203.0.113.9) or udp"}}));
    // The two candidate lines carry no [SNIFF] tag, so the whole console is compared. The order
    // counts as well: interfaces, candidates, chosen mode, filter, then the statistics handle.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                 "[SNIFF] Npcap 介面: {'192.168.1.5': 'eth0'}, Loopback: lo",
                                 "[SNIFF] 偵測到 2 個候選項:",
                                 "  ✅ [0] direct:30031 (direct, 1 連線, servers: 203.0.113.7, 203.0.113.9)",
                                 "     [1] proxy:7000 (uu.exe, 2 連線, servers: -)",
                                 "[SNIFF] 模式: 直連 (介面: eth0, servers: 203.0.113.7, 203.0.113.9)",
                                 "[SNIFF] 介面: eth0, BPF: (host 203.0.113.7 or host 203.0.113.9) or udp",
                                 "[SNIFF] pcap_stats 診斷已啟用",
                             }));
}

TEST_F(SniffEngineTest, AProxyWithoutLabelOrProcessIsAnUnknownProxy) {
    CandidateTarget proxy = proxy_candidate("lo", 7000, std::nullopt, std::nullopt, "4242", 3);
    detection.set("100", result_of({proxy}));
    SniffEngine& sniff = make();
    sniff.start();
    ASSERT_EQ(statuses.states().back(), "monitoring");
    const json::Value value = statuses.pushed.back().to_value();
    // The status keeps the missing name as null; the words for an unknown proxy belong only to the
    // description meant for reading.
    EXPECT_EQ(json::dump(*value.find("detection")->find("proxy")), R"({"name": null, "pid": "4242"})");
    EXPECT_EQ(SniffEngine::_describe_candidate(proxy), "加速器代理 port 7000 (未知代理, 3 條連線)");
    EXPECT_EQ(sniff.local_ip(), "127.0.0.1");
}

// The description depends on the candidate alone and is a static function, so neither an engine
// nor the fixture is needed.
TEST(SniffEngineDescribeTest, DescribesEachKindOfCandidate) {
    struct Case {
        CandidateTarget candidate;
        std::string expected;
    };
    // A proxy is named by its accelerator label, else by its process, else as unknown, which ports
    // 7000, 7001 and 7002 show in turn. A direct candidate with no known server prints a question
    // mark in place of the list.
    const std::vector<Case> cases = {
        {direct_candidate("eth0", {"203.0.113.7", "203.0.113.9"}),
         "直連 (介面: eth0, servers: 203.0.113.7, 203.0.113.9)"},
        {direct_candidate("eth0", {}), "直連 (介面: eth0, servers: ?)"},
        {proxy_candidate("lo", 7000, "uu.exe", "UU加速器"), "加速器代理 port 7000 (UU加速器, 2 條連線)"},
        {proxy_candidate("lo", 7001, "clash.exe", std::nullopt), "加速器代理 port 7001 (clash.exe, 2 條連線)"},
        {proxy_candidate("lo", 7002, std::nullopt, std::nullopt), "加速器代理 port 7002 (未知代理, 2 條連線)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SniffEngine::_describe_candidate(c.candidate), c.expected);
    }
}

TEST_F(SniffEngineTest, FramesReachThePacketCallbackDissected) {
    detection.set("100", result_of({direct_candidate("eth0", {"203.0.113.7"})}));
    make().start();
    backend->inject("eth0", test::udp_frame("203.0.113.7", "192.168.1.5", test::bytes_of("first")));
    backend->inject("eth0", test::udp_frame("192.168.1.5", "203.0.113.7", test::bytes_of("second")));
    // Frames are delivered on the capture thread, so the test waits for both before it looks at
    // either.
    ASSERT_TRUE(packets.wait_for([](const auto& seen) { return seen.size() == 2; }));
    // A copy, so the checks below work on one fixed list while the capture is still running.
    const auto seen = packets.seen();
    EXPECT_TRUE(seen[0].has_ipv4);
    EXPECT_TRUE(seen[0].has_payload);
    EXPECT_EQ(seen[0].source, "203.0.113.7");
    EXPECT_EQ(seen[0].payload, test::bytes_of("first"));
    EXPECT_EQ(seen[1].source, "192.168.1.5");
    EXPECT_EQ(seen[1].payload, test::bytes_of("second"));
}

TEST_F(SniffEngineTest, AFailingStatusCallbackIsPrintedAndTheNextPushCallsItAgain) {
    int calls = 0;
    // Built by hand instead of with make(), because this test needs its own status callback in
    // place of the recorder.
    engine = std::make_unique<SniffEngine>(
        packets.callback(),
        [&](const CaptureStatus& status) {
            // Counted before the throw, so the failed call for detecting and the later one for
            // waiting add up to 2.
            ++calls;
            if (status.state == "detecting") {
                throw std::runtime_error("window gone");
            }
        },
        GAME_EXE, GAME_PORT, detection.environment(backend));
    engine->start();
    EXPECT_EQ(calls, 2);
    // Asked of the engine itself, since the recorder is not connected here.
    EXPECT_EQ(engine->status().state, "waiting");
    const auto lines = sniff_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[SNIFF] status change callback error: window gone");
}

TEST_F(SniffEngineTest, SecondsSinceLastPacketCountFromStartInTenths) {
    SniffEngine& sniff = make();
    sniff.start();
    test::FakeClock::advance(3.25);  // a tie on the exact binary value: to the even tenth
    // Health is read from pushed statuses, and stop() is what pushes one here.
    sniff.stop();
    ASSERT_EQ(statuses.states().back(), "stopped");
    // Compared exactly, so the rounding has to yield the same double as the literal 3.2.
    EXPECT_EQ(statuses.pushed.back().health.seconds_since_last_packet, 3.2);
    // This stretch must not count: the packet that follows restarts the clock, so only the later
    // 1.04 seconds remain and read 1.0. Had the 0.3 been kept, 1.34 would read 1.3.
    test::FakeClock::advance(0.3);
    // A packet is counted even though the engine has been stopped; the second stop() pushes again
    // and shows the count of 1.
    sniff.update_packet_time();
    test::FakeClock::advance(1.04);
    sniff.check_health();
    sniff.stop();
    EXPECT_EQ(json::dump(statuses.pushed.back().health.to_value()),
              R"({"packets_since_start": 1, "seconds_since_last_packet": 1.0, "reconnect_count": 0})");
}

TEST_F(SniffEngineTest, StopWithoutACaptureReportsStoppedAtOnce) {
    SniffEngine& sniff = make();
    // The real clock is used because the limit is on time actually spent inside stop(); the fake
    // clock would show no difference.
    const auto begun = std::chrono::steady_clock::now();
    sniff.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 100ms);
    EXPECT_EQ(statuses.states(), (std::vector<std::string>{"stopped"}));
}

TEST_F(SniffEngineTest, StopEndsTheCaptureAndEveryWorkerPromptly) {
    // A long poll interval: stop must wake the waiting loop, not sleep it out.
    detection.set("100", result_of({proxy_candidate(std::nullopt, 7000, "uu.exe", "UU加速器")}, std::nullopt));
    // Ten times the limit checked below, so a stop() that let the loop finish its sleep would be
    // noticed.
    SniffEngine& sniff = make(5.0);
    sniff.start();
    // Puts a capture thread beside the waiting loop, as the detection ended in an error and opened
    // nothing by itself.
    sniff.select_candidate_manual("eth0");
    sniff.reset();
    // A lower bound only, since how far the reset worker has got by now depends on scheduling.
    ASSERT_GE(sniff.live_thread_count(), 2u);
    const auto begun = std::chrono::steady_clock::now();
    sniff.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 500ms);
    // Checked at once, without ticks or polling: stop() itself has to see its threads end before
    // it returns.
    EXPECT_EQ(sniff.live_thread_count(), 0u);
    EXPECT_FALSE(sniff.running());
    EXPECT_EQ(statuses.states().back(), "stopped");
    // What the reset worker posted is dropped with the capture it belonged to.
    sniff.check_health();
    EXPECT_EQ(statuses.states().back(), "stopped");
}

TEST_F(SniffEngineTest, TheWaitingLoopsResultStartsCaptureAtTheNextTick) {
    SniffEngine& sniff = make();
    sniff.start();
    ASSERT_EQ(statuses.states().back(), "waiting");
    // A first candidate without a device is not worth posting.
    detection.set("100", result_of({proxy_candidate(std::nullopt, 7000, "uu.exe", "UU加速器")}));
    const int queries = detection.pid_queries();
    // Several rounds are awaited so that the loop has surely looked at the new result. Only then
    // does an unchanged state after the tick show that nothing was posted.
    ASSERT_TRUE(test::eventually([&] { return detection.pid_queries() > queries + 2; }));
    sniff.check_health();
    EXPECT_EQ(statuses.states().back(), "waiting");

    detection.set("100", result_of({proxy_candidate("lo", 7000, "uu.exe", "UU加速器")}));
    // Moves the silence clock off zero, so the 0.0 checked below proves a restart. It stays under
    // the 10 seconds at which the silence rule would step in during the ticks.
    test::FakeClock::advance(4.0);
    // The loop only posts what it found; the tick inside the condition is what opens the capture
    // and pushes the new state.
    ASSERT_TRUE(test::eventually([&] {
        sniff.check_health();
        return statuses.states().back() == "monitoring";
    }));
    const CaptureStatus& monitoring = statuses.pushed.back();
    EXPECT_EQ(monitoring.detection.interface, "lo");
    // For a proxy the reported port becomes the relay's own, 7000, in place of the game port 30031
    // shown while waiting.
    EXPECT_EQ(monitoring.detection.port, 7000);
    EXPECT_EQ(monitoring.detection.game_pid, "100");
    EXPECT_EQ(monitoring.health.seconds_since_last_packet, 0.0);  // the capture restarts the silence clock
    // The proxy filter names the relay's TCP port and no host, and again lets all UDP through.
    EXPECT_EQ(backend->opens().back(), (test::FakeBackend::Open{"lo", "tcp port 7000 or udp"}));
    const auto lines = sniff_lines();
    // Searched for rather than taken by position, as this test does not fix what else is printed
    // around it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[SNIFF] ✅ 偵測到安全介面: lo"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[SNIFF] 模式: 加速器代理 port 7000 (UU加速器, 2 條連線), BPF: tcp port 7000 or udp"),
              lines.end());
    // The loop ended after posting once.
    const int after = detection.pid_queries();
    // Nothing happens that could be waited for, so the time is fixed. The check means something
    // only while the fixture's poll interval is well below 60 ms.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(detection.pid_queries(), after);
}

// The game's UDP ports are read for a proxy candidate before its capture
// starts (by the first detection and by the waiting loop's result), and a
// manual choice, which is no candidate, lets them go.
TEST_F(SniffEngineTest, AProxyCandidateStartsWithTheGamesUdpPortsReadAfresh) {
    detection.set_interfaces({{"lo loopback", "lo", "Loopback", "127.0.0.1"}});
    detection.set("100", result_of({proxy_candidate("lo", 7000, "uu.exe", "UU加速器")}));
    detection.set_game_udp_ports({50000});
    SniffEngine& sniff = make();
    // Both ends of these packets are loopback addresses, so without a proxy candidate nothing
    // tells the game from the relay.
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::unknown);
    sniff.start();
    ASSERT_EQ(statuses.states().back(), "monitoring");
    EXPECT_EQ(detection.udp_port_queries(), (std::vector<std::optional<std::string>>{"100"}));
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::from_game);
    // Any UDP source port outside the set that was read counts as the other side; 50001 differs
    // from the game's port by one and is already the server's.
    EXPECT_EQ(test::loopback_udp_from(sniff, 50001), PacketDirection::from_server);

    // The same device and port as the candidate, chosen by hand: the rule follows from the
    // candidate, not from the device being captured.
    sniff.select_candidate_manual("lo", false, 7000);
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::unknown);

    // The game left and came back with another socket.
    sniff.stop();
    detection.set(std::nullopt, DetectionResult{});
    sniff.start();
    ASSERT_EQ(statuses.states().back(), "waiting");
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::unknown);
    detection.set_game_udp_ports({50010});
    detection.set("200", result_of({proxy_candidate("lo", 7000, "uu.exe", "UU加速器")}, "lo", "200"));
    ASSERT_TRUE(test::eventually([&] {
        sniff.check_health();
        return statuses.states().back() == "monitoring";
    }));
    // The ports are asked for under the new process id, not the one known from the first start.
    EXPECT_EQ(detection.udp_port_queries().back(), "200");
    // The new set replaces the old one: 50000 was the game's before and now counts as the
    // server's. Merging the sets would leave it on the game's side.
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::from_server);
    EXPECT_EQ(test::loopback_udp_from(sniff, 50010), PacketDirection::from_game);
}

// While a proxy candidate is captured the engine tells the side of a
// packet between loopback addresses only; every other packet is left to
// the core's address rule. The rule belongs to the capture: a stop ends it,
// so a start that finds nothing captures under no stale rule.
TEST_F(SniffEngineTest, OnlyLoopbackPacketsOfAProxyCaptureHaveTheEnginesSide) {
    detection.set_interfaces({{"lo loopback", "lo", "Loopback", "127.0.0.1"}});
    detection.set("100", result_of({proxy_candidate("lo", 7000, "uu.exe", "UU加速器")}));
    detection.set_game_udp_ports({50000});
    SniffEngine& sniff = make();
    sniff.start();
    ASSERT_EQ(statuses.states().back(), "monitoring");
    const struct {
        const char* name;
        uint32_t src;
        uint32_t dst;
        bool is_udp;
        uint16_t src_port;
        PacketDirection direction;
    } cases[] = {
        {"the game to the relay", 0x7F000001, 0x7F000001, true, 50000, PacketDirection::from_game},
        {"the relay to the game", 0x7F000001, 0x7F000001, true, 7100, PacketDirection::from_server},
        {"TCP from the game's port number", 0x7F000001, 0x7F000001, false, 50000, PacketDirection::from_server},
        {"any loopback address", 0x7F000002, 0x7F030405, true, 50000, PacketDirection::from_game},
        {"from the adapter", 0xC0A80105, 0x7F000001, true, 50000, PacketDirection::unknown},
        {"to the adapter", 0x7F000001, 0xC0A80105, true, 50000, PacketDirection::unknown},
        {"off loopback", 0xC0A80105, 0xCB007109, true, 50000, PacketDirection::unknown},
    };
    for (const auto& c : cases) {
        Packet pkt;
        pkt.has_ipv4 = pkt.has_payload = true;
        pkt.src_ip = c.src;
        pkt.dst_ip = c.dst;
        pkt.is_udp = c.is_udp;
        pkt.src_port = c.src_port;
        EXPECT_EQ(sniff.direction_of(pkt), c.direction) << c.name;
    }

    sniff.stop();
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::unknown);
    detection.set("100", result_of({proxy_candidate(std::nullopt, 7000, "uu.exe", "UU加速器")}));
    sniff.start();
    ASSERT_EQ(statuses.states().back(), "waiting");
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::unknown);
    EXPECT_EQ(detection.udp_port_queries().size(), 1u);  // a start without a capture reads nothing
}

// A capture that fails does not leave the state at monitoring: the next
// tick reports the failure.
TEST_F(SniffEngineTest, AFailedCaptureIsReportedAtTheNextTick) {
    // The start's own lines end with start_line (GUI thread); the capture
    // thread prints error_line once, whenever it fails: before, between or
    // after the start's lines.
    struct Case {
        const char* name;
        std::function<void(test::FakeBackend&)> arrange;
        std::string start_line;
        std::string error_line;
        std::string error;
    };
    // In the first case the handle opens and reading from it fails. In the second the statistics
    // handle fails during start() and the plain capture it falls back to fails as well, on the
    // capture thread.
    const std::vector<Case> cases = {
        {"device went away while capturing", [](test::FakeBackend& b) { b.fail_dispatch("eth0"); },
         "[SNIFF] pcap_stats 診斷已啟用", "Sniff error: fake device went down", "fake device went down"},
        {"device cannot be opened at all", [](test::FakeBackend& b) { b.fail_open("eth0"); },
         "[SNIFF] pcap_stats 初始化失敗: eth0: No such device exists，退回標準模式",
         "Sniff error: eth0: No such device exists", "eth0: No such device exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The console keeps the lines of earlier cases, so their number is noted here and cut off
        // further down.
        const size_t lines_before = console.lines().size();
        // A fresh backend carries no failure over from the case before. It has to be in place
        // before make(), which hands it to the engine.
        backend = std::make_shared<test::FakeBackend>();
        c.arrange(*backend);
        statuses.pushed.clear();
        detection.set("100", result_of({direct_candidate("eth0", {"203.0.113.7"})}));
        SniffEngine& sniff = make();
        sniff.start();
        // Holds even where the device could never be opened, because start() does not wait for the
        // capture thread and a failure shows only at a tick.
        EXPECT_EQ(statuses.states().back(), "monitoring");
        ASSERT_TRUE(test::eventually([&] {
            sniff.check_health();
            return statuses.states().back() == "error";
        }));
        EXPECT_EQ(statuses.pushed.back().error, c.error);
        std::vector<std::string> lines = console.lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(lines_before));
        EXPECT_EQ(test::lines_with(lines, "Sniff error"), (std::vector<std::string>{c.error_line}));
        // The error line may stand anywhere among the start's lines. Once it is taken out, the
        // last remaining line is the same on every run.
        std::erase(lines, c.error_line);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.start_line);
        engine.reset();
    }
}

TEST_F(SniffEngineTest, APacketCallbackThatThrowsEndsThatCaptureWithAReport) {
    detection.set("100", result_of({direct_candidate("eth0", {"203.0.113.7"})}));
    // Thrown on the capture thread, where an exception that left the thread's function would end
    // the whole process. The engine has to catch it and turn its text into the reported error.
    engine = std::make_unique<SniffEngine>([](const Packet&) { throw std::runtime_error("callback broke"); },
                                           statuses.callback(), GAME_EXE, GAME_PORT, detection.environment(backend));
    engine->start();
    backend->inject("eth0", test::udp_frame("203.0.113.7", "192.168.1.5", test::bytes_of("x")));
    ASSERT_TRUE(test::eventually([&] {
        engine->check_health();
        return statuses.states().back() == "error";
    }));
    EXPECT_EQ(statuses.pushed.back().error, "callback broke");
    EXPECT_EQ(test::lines_with(console.lines(), "Sniff error: "), (std::vector<std::string>{"Sniff error: callback broke"}));
}

TEST_F(SniffEngineTest, AFailingStatisticsHandleFallsBackToAPlainCapture) {
    // Only the first open fails. That one is the statistics handle, so the plain capture that
    // follows gets its device.
    backend->fail_open("eth0", 1);
    detection.set("100", result_of({direct_candidate("eth0", {"203.0.113.7"})}));
    SniffEngine& sniff = make();
    sniff.start();
    EXPECT_EQ(sniff_lines().back(), "[SNIFF] pcap_stats 初始化失敗: eth0: No such device exists，退回標準模式");
    // Both attempts count, the failed one and the one that succeeded.
    ASSERT_TRUE(test::eventually([&] { return backend->open_count("eth0") == 2; }));
    // A nonzero figure, so that a total of 0 below means it was not read, rather than that nothing
    // was dropped.
    backend->set_dropped("eth0", 9);
    // A frame is sent on every poll, so more than one may arrive; the test asks only for at least
    // one.
    ASSERT_TRUE(test::eventually([&] {
        backend->inject("eth0", test::udp_frame("203.0.113.7", "192.168.1.5", test::bytes_of("y")));
        return packets.size() > 0;
    }));
    sniff.check_health();
    EXPECT_EQ(sniff.pcap_drop_total(), 0);  // no handle of the engine's own: nothing to read
    EXPECT_EQ(statuses.states().back(), "monitoring");
}

TEST_F(SniffEngineTest, SwitchingCapturesEndsTheOldOneAndOnlyTheNewOneDelivers) {
    detection.set("100", result_of({direct_candidate("eth0", {"203.0.113.7"})}));
    SniffEngine& sniff = make();
    sniff.start();
    sniff.select_candidate_manual("wlan0");
    // The old capture is told to stop and ends by itself within its read time-out.
    ASSERT_TRUE(test::eventually([&] {
        sniff.check_health();
        // The old and the new capture overlap after the switch; the count falls to 1 once a tick
        // has cleared away the ended thread.
        return sniff.live_thread_count() == 1;
    }));
    // Sent before the frame on the new device, so a capture still reading eth0 would have every
    // chance to deliver it.
    backend->inject("eth0", test::udp_frame("203.0.113.7", "192.168.1.5", test::bytes_of("old")));
    backend->inject("wlan0", test::udp_frame("203.0.113.7", "192.168.1.5", test::bytes_of("new")));
    ASSERT_TRUE(packets.wait_for([](const auto& seen) { return !seen.empty(); }));
    // Gives a late frame from the old device time to show up before the count is checked.
    std::this_thread::sleep_for(50ms);
    const auto seen = packets.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].payload, test::bytes_of("new"));
}

TEST_F(SniffEngineTest, UpdatePacketTimeCountsAndRestartsTheSilence) {
    SniffEngine& sniff = make();
    sniff.start();
    test::FakeClock::advance(7.0);
    sniff.update_packet_time();
    sniff.update_packet_time();
    test::FakeClock::advance(2.0);
    sniff.stop();
    // Refers into the recorded list, so it must not be used after the start() below, whose pushes
    // make the list grow.
    const CaptureHealth& health = statuses.pushed.back().health;
    EXPECT_EQ(health.packets_since_start, 2);
    // Counted from the last packet and not from the start, which would give 9.0.
    EXPECT_EQ(health.seconds_since_last_packet, 2.0);
    // A new start counts afresh.
    sniff.start();
    EXPECT_EQ(statuses.pushed.back().health.packets_since_start, 0);
}

}  // namespace
}  // namespace vyx
