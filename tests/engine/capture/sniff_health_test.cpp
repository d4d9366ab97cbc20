// The health tick with a fake monotonic clock: worker commands, drop
// statistics, the silence rule, candidate rotation and reset.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <thread>

#include "engine/capture/sniff_engine.h"
#include "sniff_test_helpers.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::direct_candidate;
using test::FakeClock;
using test::proxy_candidate;
using test::result_of;

class SniffHealthTest : public test::SniffFixture {
protected:
    // Three candidates with devices: eth0 direct, lo 7000 (UU), lo 7001 (clash).
    static DetectionResult three_candidates() {
        return result_of({direct_candidate("eth0", {"203.0.113.7"}), proxy_candidate("lo", 7000, "uu.exe", "UU加速器"),
                          proxy_candidate("lo", 7001, "clash.exe", std::nullopt)});
    }
    void start_with(DetectionResult result) {
        detection.set_interfaces({{"eth0", "eth0", "", "192.168.1.5"}, {"lo loopback", "lo", "Loopback", "127.0.0.1"}});
        detection.set("100", std::move(result));
        make().start();
        ASSERT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "monitoring"}));
        mark();
    }
    const CaptureStatus& last() const { return statuses.pushed.back(); }
    // The reset worker prints on its own thread once it runs.
    std::vector<std::string> first_lines_since_mark(size_t count) const {
        std::vector<std::string> lines = lines_since_mark();
        lines.resize(std::min(count, lines.size()));
        return lines;
    }
};

TEST_F(SniffHealthTest, SilenceRotatesThroughEveryCandidateThenResets) {
    start_with(three_candidates());
    SniffEngine& sniff = *engine;

    FakeClock::advance(9.5);
    sniff.check_health();
    EXPECT_EQ(statuses.pushed.size(), 2u);  // under 10 s: nothing
    EXPECT_TRUE(lines_since_mark().empty());

    FakeClock::advance(0.5);
    sniff.check_health();
    EXPECT_EQ(lines_since_mark(), (std::vector<std::string>{
                                      "[SNIFF] 🔄 候選項輪替: direct:30031 → proxy:7000 (UU加速器)",
                                      "[SNIFF] pcap_stats 診斷已啟用",
                                      "[SNIFF] ⚠️ 10s 無封包，自動切換至下一個候選項",
                                  }));
    EXPECT_EQ(last().state, "monitoring");
    EXPECT_EQ(last().detection.failed_indices, (std::vector<int>{0}));
    EXPECT_EQ(last().detection.selected_index, 1);
    EXPECT_EQ(last().detection.mode, "proxy");
    EXPECT_EQ(last().detection.interface, "lo");
    EXPECT_EQ(last().detection.port, 7000);
    EXPECT_EQ(backend->opens().back(), (test::FakeBackend::Open{"lo", "tcp port 7000 or udp"}));
    EXPECT_EQ(sniff.local_ip(), "127.0.0.1");

    // The new candidate gets a fresh 10 seconds.
    mark();
    FakeClock::advance(9.9);
    sniff.check_health();
    EXPECT_TRUE(lines_since_mark().empty());
    FakeClock::advance(0.1);
    sniff.check_health();
    EXPECT_EQ(lines_since_mark(), (std::vector<std::string>{
                                      "[SNIFF] 🔄 候選項輪替: proxy:7000 → proxy:7001 (clash.exe)",
                                      "[SNIFF] pcap_stats 診斷已啟用",
                                      "[SNIFF] ⚠️ 10s 無封包，自動切換至下一個候選項",
                                  }));
    EXPECT_EQ(last().detection.failed_indices, (std::vector<int>{0, 1}));
    EXPECT_EQ(last().detection.selected_index, 2);

    mark();
    const size_t pushes = statuses.pushed.size();
    FakeClock::advance(10.4);
    sniff.check_health();
    EXPECT_EQ(first_lines_since_mark(2), (std::vector<std::string>{
                                                "[SNIFF] ⚠️ 10s 無封包，所有候選項已嘗試",
                                                "[SNIFF] 🔄 用戶觸發重置",
                                            }));
    EXPECT_EQ(statuses.pushed.size(), pushes);  // a reset pushes nothing when it begins

    ASSERT_TRUE(tick_until_state("selecting"));
    EXPECT_EQ(last().detection.failed_indices, std::vector<int>{});
    EXPECT_EQ(last().detection.selected_index, 0);
    EXPECT_EQ(last().health.reconnect_count, 1);
    ASSERT_TRUE(last().probed_interfaces.has_value());
    EXPECT_EQ(last().probed_interfaces->size(), 4u);  // eth0, lo and its two proxy ports
    // No capture runs in selecting, and the silence rule stays quiet.
    EXPECT_TRUE(test::eventually([&] {
        sniff.check_health();  // joins what has ended
        return sniff.live_thread_count() == 0;
    }));
    mark();
    FakeClock::advance(60);
    sniff.check_health();
    EXPECT_TRUE(lines_since_mark().empty());
}

// Behind a relay on loopback the game's own UDP ports tell its packets
// apart: each rotation onto a proxy reads them afresh, a rotation onto the
// adapter lets them go.
TEST_F(SniffHealthTest, EachRotationOntoAProxyReadsTheGamesUdpPortsAfresh) {
    start_with(result_of({direct_candidate("eth0", {"203.0.113.7"}), proxy_candidate("lo", 7000, "uu.exe", "UU加速器"),
                          proxy_candidate("lo", 7001, "clash.exe", std::nullopt),
                          direct_candidate("wlan0", {}, std::nullopt)}));
    SniffEngine& sniff = *engine;
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::unknown);  // a direct candidate: the address rule
    EXPECT_TRUE(detection.udp_port_queries().empty());

    detection.set_game_udp_ports({50000, 50001});
    FakeClock::advance(10);
    sniff.check_health();
    ASSERT_EQ(last().detection.port, 7000);
    EXPECT_EQ(detection.udp_port_queries(), (std::vector<std::optional<std::string>>{"100"}));
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::from_game);
    EXPECT_EQ(test::loopback_udp_from(sniff, 50001), PacketDirection::from_game);
    EXPECT_EQ(test::loopback_udp_from(sniff, 7000), PacketDirection::from_server);

    // The game bound another socket meanwhile.
    detection.set_game_udp_ports({50002});
    FakeClock::advance(10);
    sniff.check_health();
    ASSERT_EQ(last().detection.port, 7001);
    EXPECT_EQ(detection.udp_port_queries().size(), 2u);
    EXPECT_EQ(test::loopback_udp_from(sniff, 50000), PacketDirection::from_server);
    EXPECT_EQ(test::loopback_udp_from(sniff, 50002), PacketDirection::from_game);

    FakeClock::advance(10);
    sniff.check_health();
    ASSERT_EQ(last().detection.interface, "wlan0");
    EXPECT_EQ(test::loopback_udp_from(sniff, 50002), PacketDirection::unknown);
    EXPECT_EQ(detection.udp_port_queries().size(), 2u);
}

TEST_F(SniffHealthTest, ASingleCandidateResetsAtTheFirstSilence) {
    start_with(result_of({direct_candidate("eth0", {"203.0.113.7"})}));
    FakeClock::advance(10);
    engine->check_health();
    EXPECT_EQ(first_lines_since_mark(2), (std::vector<std::string>{
                                                "[SNIFF] ⚠️ 10s 無封包，所有候選項已嘗試",
                                                "[SNIFF] 🔄 用戶觸發重置",
                                            }));
    ASSERT_TRUE(tick_until_state("selecting"));
}

TEST_F(SniffHealthTest, ACandidateWithoutADeviceIsSkipped) {
    start_with(result_of({direct_candidate("eth0", {"203.0.113.7"}), proxy_candidate(std::nullopt, 7000, "uu.exe", "UU加速器"),
                          proxy_candidate("lo", 7001, "clash.exe", std::nullopt)}));
    FakeClock::advance(10);
    engine->check_health();
    EXPECT_EQ(lines_since_mark(), (std::vector<std::string>{
                                      "[SNIFF] 🔄 候選項輪替: direct:30031 → proxy:7000 (UU加速器)",
                                      "[SNIFF] 候選項 [1] 無可用介面，跳過",
                                      "[SNIFF] 🔄 候選項輪替: proxy:7000 → proxy:7001 (clash.exe)",
                                      "[SNIFF] pcap_stats 診斷已啟用",
                                      "[SNIFF] ⚠️ 10s 無封包，自動切換至下一個候選項",
                                  }));
    EXPECT_EQ(last().detection.failed_indices, (std::vector<int>{0, 1}));
    EXPECT_EQ(last().detection.selected_index, 2);
    EXPECT_EQ(last().detection.port, 7001);
}

TEST_F(SniffHealthTest, SilenceAfterPacketsWarnsOncePerSilence) {
    start_with(three_candidates());
    for (int i = 0; i < 3; ++i) {
        engine->update_packet_time();
    }
    FakeClock::advance(12.4);
    engine->check_health();
    FakeClock::advance(30);
    engine->check_health();
    EXPECT_EQ(lines_since_mark(), (std::vector<std::string>{"[SNIFF] ⚠️ 12s 無封包，持續監聽中（已收過 3 個封包）"}));

    // A packet ends the silence; the next one warns again.
    engine->update_packet_time();
    FakeClock::advance(10.6);
    engine->check_health();
    EXPECT_EQ(lines_since_mark().back(), "[SNIFF] ⚠️ 11s 無封包，持續監聽中（已收過 4 個封包）");
    // The capture is never switched.
    EXPECT_EQ(backend->opens().size(), 1u);
    EXPECT_EQ(statuses.pushed.size(), 2u);
}

TEST_F(SniffHealthTest, GameNotRunningResetsThenTheWaitingLoopTakesOver) {
    detection.set_interfaces({{"lo loopback", "lo", "Loopback", "127.0.0.1"}});
    make().start();
    ASSERT_EQ(statuses.states().back(), "waiting");
    mark();
    FakeClock::advance(10.5);
    engine->check_health();
    EXPECT_EQ(first_lines_since_mark(2), (std::vector<std::string>{
                                                "[SNIFF] ⚠️ 10s 無封包，所有候選項已嘗試",
                                                "[SNIFF] 🔄 用戶觸發重置",
                                            }));
    ASSERT_TRUE(tick_until_state("selecting"));
    EXPECT_TRUE(last().detection.candidates.empty());
    EXPECT_EQ(last().detection.game_pid, std::nullopt);

    // The game starts: the waiting loop's result is taken, also while selecting.
    detection.set("100", result_of({proxy_candidate("lo", 7000, "uu.exe", "UU加速器")}));
    ASSERT_TRUE(tick_until_state("monitoring"));
    EXPECT_EQ(last().detection.interface, "lo");
    EXPECT_EQ(last().detection.port, 7000);
}

TEST_F(SniffHealthTest, ALockedManualChoiceSilencesTheRuleButTakesCommands) {
    start_with(three_candidates());
    engine->select_candidate_manual("wlan0", false, 0, true);
    EXPECT_EQ(lines_since_mark().front(), "[SNIFF] 用戶手動選擇: wlan0 port=30031 (standard, 鎖定)");
    mark();
    for (int i = 0; i < 5; ++i) {
        FakeClock::advance(30);
        engine->check_health();
    }
    EXPECT_TRUE(lines_since_mark().empty());

    // A waiting-loop result replaces the manual capture; the lock stays.
    WorkerCommand found;
    found.kind = "wait_detected";
    found.result = std::make_shared<const DetectionResult>(result_of({proxy_candidate("lo", 7000, "uu.exe", "UU加速器")}));
    engine->post_command(found);
    engine->check_health();
    EXPECT_EQ(last().state, "monitoring");
    EXPECT_EQ(last().detection.interface, "lo");
    mark();
    FakeClock::advance(30);
    engine->check_health();
    EXPECT_TRUE(lines_since_mark().empty());

    // reset lifts the lock: the rule acts again on the next silence. (The
    // choice restarts the silence clock, so the rule cannot act before the
    // reset's own result is taken.)
    engine->select_candidate_manual("wlan0", false, 0, true);
    engine->reset();
    ASSERT_TRUE(tick_until_state("selecting"));
    engine->select_candidate_manual("wlan0");
    mark();
    FakeClock::advance(10);
    engine->check_health();
    EXPECT_EQ(lines_since_mark().back(), "[SNIFF] ⚠️ 10s 無封包，自動切換至下一個候選項");
}

// Once the rule has ended in a reset, a new capture (here an unlocked manual
// choice) must bring the rule back: otherwise recovery stops for good.
TEST_F(SniffHealthTest, ANewCaptureAfterAResetRearmsTheSilenceRule) {
    start_with(result_of({direct_candidate("eth0", {"203.0.113.7"})}));
    FakeClock::advance(10);
    engine->check_health();
    ASSERT_TRUE(tick_until_state("selecting"));
    engine->select_candidate_manual("eth0");
    mark();
    FakeClock::advance(9);
    engine->check_health();
    EXPECT_TRUE(lines_since_mark().empty());
    FakeClock::advance(1);
    engine->check_health();
    EXPECT_EQ(first_lines_since_mark(2), (std::vector<std::string>{
                                                "[SNIFF] ⚠️ 10s 無封包，所有候選項已嘗試",
                                                "[SNIFF] 🔄 用戶觸發重置",
                                            }));
}

// Keeps the calling thread, and the threads it starts, on one processor:
// a thread just started then runs only once the caller waits.
class OneProcessor {
public:
    OneProcessor() {
        saved_ok_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::max(0, ::sched_getcpu()), &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() {
        if (saved_ok_) ::sched_setaffinity(0, sizeof saved_, &saved_);
    }

private:
    cpu_set_t saved_{};
    bool saved_ok_ = false;
};

// The menu resets and the user picks an interface at once: the reset's
// worker stops only the capture that ran when the reset was asked for, and
// its result does not turn the running choice into "selecting".
TEST_F(SniffHealthTest, AManualChoiceRightAfterAResetKeepsRunning) {
    start_with(three_candidates());
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            OneProcessor pinned;
            engine->reset();
            engine->select_candidate_manual("wlan0", false, 0, true);
        }
        // The worker has posted its result once it is gone; one more tick takes it.
        ASSERT_TRUE(test::eventually([&] {
            engine->check_health();
            return engine->live_thread_count() <= 1;
        }));
        engine->check_health();
        EXPECT_EQ(last().state, "monitoring");
        EXPECT_EQ(last().detection.interface, "wlan0");
        const std::string text = "after reset " + std::to_string(round);
        backend->inject("wlan0", test::udp_frame("192.168.1.5", "203.0.113.7", test::bytes_of(text)));
        EXPECT_TRUE(packets.wait_for([&](const auto& seen) {
            return !seen.empty() && seen.back().payload == test::bytes_of(text);
        })) << "the manual capture was stopped";
    }
    // Without a choice in between, a reset still ends in "selecting" with no capture.
    engine->reset();
    ASSERT_TRUE(tick_until_state("selecting"));
    EXPECT_TRUE(test::eventually([&] {
        engine->check_health();
        return engine->live_thread_count() == 0;
    }));
}

TEST_F(SniffHealthTest, TwoResetsGiveTwoSelectingPushes) {
    start_with(three_candidates());
    engine->reset();
    engine->reset();
    ASSERT_TRUE(test::eventually([&] {
        engine->check_health();
        return statuses.states().size() == 4;
    }));
    EXPECT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "monitoring", "selecting", "selecting"}));
    EXPECT_EQ(last().health.reconnect_count, 2);
}

TEST_F(SniffHealthTest, AResetWithoutTheGameListsTheEarlierProxies) {
    start_with(three_candidates());
    detection.set(std::nullopt, DetectionResult{});
    engine->reset();
    ASSERT_TRUE(tick_until_state("selecting"));
    EXPECT_TRUE(last().detection.candidates.empty());
    EXPECT_EQ(last().detection.mode, std::nullopt);
    ASSERT_TRUE(last().probed_interfaces.has_value());
    EXPECT_EQ(*last().probed_interfaces,
              (std::vector<InterfaceEntry>{
                  {"eth0", "", "192.168.1.5", false, false, 30031},
                  {"lo", "Loopback", "127.0.0.1", false, true, 30031},
                  {"lo", "代理 port 7000 (UU加速器)", "127.0.0.1", false, true, 7000},
                  {"lo", "代理 port 7001 (clash.exe)", "127.0.0.1", false, true, 7001},
              }));
    EXPECT_EQ(json::dump(last().to_value().find("probed_interfaces")->as_array()->at(2)),
              R"j({"name": "lo", "description": "代理 port 7000 (UU加速器)", "ip": "127.0.0.1", "pppoe": false, )j"
              R"j("is_loopback": true, "port": 7000})j");
    EXPECT_EQ(engine->local_ip(), std::nullopt);
}

TEST_F(SniffHealthTest, AFailedResetIsReportedAsTheErrorState) {
    start_with(three_candidates());
    detection.fail_interfaces(true);
    engine->reset();
    ASSERT_TRUE(tick_until_state("error"));
    EXPECT_EQ(last().error, "interface table unreadable");
    EXPECT_EQ(last().health.reconnect_count, 1);  // steps done before the failure stay done
    EXPECT_EQ(lines_since_mark().back(), "[SNIFF] reset 失敗: interface table unreadable");
    EXPECT_TRUE(test::eventually([&] {
        engine->check_health();
        return engine->live_thread_count() == 0;
    }));
}

TEST_F(SniffHealthTest, CommandsOfUnknownKindAreDroppedAndTheRestApplied) {
    start_with(three_candidates());
    WorkerCommand bogus;
    bogus.kind = "bogus";
    WorkerCommand failed;
    failed.kind = "reset_failed";
    failed.error = "no device";
    engine->post_command(bogus);
    engine->post_command(failed);
    engine->check_health();
    EXPECT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "monitoring", "error"}));
    EXPECT_EQ(last().error, "no device");
}

TEST_F(SniffHealthTest, DropStatisticsAddOnlyIncreases) {
    start_with(three_candidates());
    // Waits until a dispatch began and ended after the change, so the
    // capture thread has published it.
    auto settle = [&] {
        const int seen = backend->dispatches();
        ASSERT_TRUE(test::eventually([&] { return backend->dispatches() >= seen + 2; }));
    };
    struct Step {
        std::optional<uint64_t> dropped;  // nullopt: pcap_stats fails
        int64_t total;
    };
    const std::vector<Step> steps = {{5, 5}, {7, 7}, {7, 7}, {std::nullopt, 7}, {9, 9}};
    for (const auto& step : steps) {
        backend->set_dropped("eth0", step.dropped);
        settle();
        engine->check_health();
        EXPECT_EQ(engine->pcap_drop_total(), step.total);
    }
    // A new handle starts a new baseline.
    backend->set_dropped("lo", 3);
    FakeClock::advance(10);
    engine->check_health();
    ASSERT_EQ(last().detection.interface, "lo");
    settle();
    engine->check_health();
    EXPECT_EQ(engine->pcap_drop_total(), 12);
}

TEST_F(SniffHealthTest, AfterAResetStoppedTheCaptureStatisticsReadNothing) {
    start_with(three_candidates());
    backend->set_dropped("eth0", 4);
    engine->reset();
    ASSERT_TRUE(tick_until_state("selecting"));
    backend->set_dropped("eth0", 50);
    for (int i = 0; i < 3; ++i) {
        engine->check_health();
    }
    EXPECT_LE(engine->pcap_drop_total(), 4);
}


// The player leaves the choice that follows a reset without choosing (the
// menu tells the engine): capture resumes on what the reset's own detection
// found, or waits for the game as at start, whenever the leave comes.
TEST_F(SniffHealthTest, LeavingTheChoiceResumesOnTheResetsDetection) {
    enum class Found { eth1, nothing, failure };
    enum class Left { after_the_outcome, before_the_outcome, with_a_second_reset };
    const struct {
        const char* name;
        Found found;
        Left left;
        std::vector<std::string> states;  // pushed from the reset to the capture on eth1
    } cases[] = {
        {"found, left in selecting", Found::eth1, Left::after_the_outcome, {"selecting", "monitoring"}},
        {"found, left at once", Found::eth1, Left::before_the_outcome, {"monitoring"}},
        {"found, re-detected at once", Found::eth1, Left::with_a_second_reset, {"selecting", "monitoring"}},
        {"game gone, left in selecting", Found::nothing, Left::after_the_outcome, {"selecting", "waiting", "monitoring"}},
        {"game gone, left at once", Found::nothing, Left::before_the_outcome, {"waiting", "monitoring"}},
        {"reset failed, left in error", Found::failure, Left::after_the_outcome, {"error", "monitoring"}},
        {"reset failed, left at once", Found::failure, Left::before_the_outcome, {"error", "monitoring"}},
    };
    const DetectionResult on_eth1 = result_of({direct_candidate("eth1", {"203.0.113.9"})});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed assertion ends this case only.
        [&] {
            engine.reset();
            statuses.pushed.clear();
            detection.fail_interfaces(false);
            start_with(result_of({direct_candidate("eth0", {"203.0.113.7"})}));
            if (c.found == Found::eth1) detection.set("100", on_eth1);
            if (c.found == Found::nothing) detection.set(std::nullopt, DetectionResult{});
            if (c.found == Found::failure) detection.fail_interfaces(true);

            engine->reset();
            if (c.left == Left::after_the_outcome) {
                ASSERT_TRUE(tick_until_state(c.found == Found::failure ? "error" : "selecting"));
            } else if (c.left == Left::with_a_second_reset) {
                engine->reset();
            }
            engine->resume_after_reset();
            // The game (back) on eth1: the waiting loop finds it where one runs.
            if (c.found != Found::eth1) {
                ASSERT_TRUE(test::eventually([&] {
                    engine->check_health();
                    return statuses.pushed.size() >= 3 && statuses.pushed.back().state != "monitoring";
                }));
                detection.fail_interfaces(false);
                detection.set("100", on_eth1);
            }
            ASSERT_TRUE(test::eventually([&] {
                engine->check_health();
                return statuses.pushed.size() >= c.states.size() + 2;
            }));
            std::vector<std::string> states = statuses.states();
            states.erase(states.begin(), states.begin() + 2);  // detecting, monitoring on eth0
            EXPECT_EQ(states, c.states);
            EXPECT_EQ(last().detection.interface, "eth1");
            backend->inject("eth1", test::udp_frame("192.168.1.5", "203.0.113.9", test::bytes_of(c.name)));
            EXPECT_TRUE(packets.wait_for([&](const auto& seen) {
                return !seen.empty() && seen.back().payload == test::bytes_of(c.name);
            })) << "frames on eth1 reach the core";
            EXPECT_TRUE(test::eventually([&] {
                engine->check_health();
                return statuses.states().size() == c.states.size() + 2 && engine->live_thread_count() == 1;
            })) << "nothing further: one capture, no worker";
        }();
    }
}

// Leaving the choice changes nothing where a capture started meanwhile, or
// where no reset is in question.
TEST_F(SniffHealthTest, LeavingTheChoiceLeavesACaptureThatRunsAlone) {
    const struct {
        const char* name;
        std::function<void(SniffEngine&)> arrange;  // ends with the leave
        std::string device;                         // captured afterwards
    } cases[] = {
        {"chosen in selecting, then left", [this](SniffEngine& e) {
             e.reset();
             ASSERT_TRUE(tick_until_state("selecting"));
             e.select_candidate_manual("wlan0");
             e.resume_after_reset();
         }, "wlan0"},
        {"left at once, then chosen", [](SniffEngine& e) {
             e.reset();
             e.resume_after_reset();
             e.select_candidate_manual("wlan0");
         }, "wlan0"},
        {"no reset at all", [](SniffEngine& e) { e.resume_after_reset(); }, "eth0"},
        {"left twice", [this](SniffEngine& e) {
             e.reset();
             ASSERT_TRUE(tick_until_state("selecting"));
             e.resume_after_reset();
             e.resume_after_reset();
         }, "eth0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        statuses.pushed.clear();
        start_with(result_of({direct_candidate("eth0", {"203.0.113.7"})}));
        c.arrange(*engine);
        ASSERT_TRUE(test::eventually([&] {
            engine->check_health();
            return engine->live_thread_count() == 1;
        }));
        const size_t opens = backend->opens().size();
        const size_t pushes = statuses.pushed.size();
        for (int i = 0; i < 3; ++i) engine->check_health();
        EXPECT_EQ(last().state, "monitoring");
        EXPECT_EQ(last().detection.interface, c.device);
        EXPECT_EQ(backend->opens().size(), opens);
        EXPECT_EQ(statuses.pushed.size(), pushes);
    }

    // Stopped: a leave starts nothing, and no outcome of a reset asked
    // before the stop resumes later.
    engine->reset();
    engine->resume_after_reset();
    engine->stop();
    const size_t opens = backend->opens().size();
    engine->resume_after_reset();
    engine->check_health();
    EXPECT_EQ(statuses.states().back(), "stopped");
    EXPECT_EQ(backend->opens().size(), opens);
}

}  // namespace
}  // namespace vyx
