// The event bridge over a core with a fake capture engine, driven by hand
// (_poll, _heartbeat) with a fake wall clock, and through its timers.
#include "engine/bridge/vyx_bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "bridge_test_helpers.h"
#include "engine/capture/sniff_engine.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

// The tests that move the wall clock set it to this base plus or minus an offset in seconds, so
// only the differences matter when reading them.
constexpr double WALL = 1750000000.0;

// Counts health checks; can be told to fail them.
class CountingEngine final : public CaptureEngine {
public:
    void start() override {}
    void stop() override {}
    void check_health() override {
        // The count goes up before the throw, so a failed check is counted too.
        ++health_checks;
        if (fail_health) {
            throw std::runtime_error("health broke");
        }
    }
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}

    std::atomic<int> health_checks{0};
    bool fail_health = false;
};

HitRecord hit_named(const std::string& name) {
    HitRecord hit;
    hit.char_name = name;
    return hit;
}

// Most tests do not start the bridge. They put events straight into the core's queue and call
// _poll() or _heartbeat() themselves, so each delivery happens at a known point and a known wall
// time.
class VyxBridgeTest : public ::testing::Test {
protected:
    VyxBridgeTest() {
        test::ensure_qt_app();
        // The core calls this factory to get its engine and owns the result. The fixture keeps a
        // plain pointer to count the checks or make them fail.
        core = std::make_unique<VyxCore>([this](CaptureEngine::PacketCallback, CaptureEngine::StatusCallback) {
            auto made = std::make_unique<CountingEngine>();
            engine = made.get();
            return made;
        });
        bridge = std::make_unique<VyxBridge>(*core);
        test::FakeClock::set_wall(WALL);
    }

    void put_hit(const std::string& name, double elapsed) { core->event_queue.put(CoreEvent{"hit", hit_named(name), elapsed}); }
    // Events without data, such as "reset", use the default payload. The elapsed time is set to
    // zero because only the hit callbacks receive one.
    void put(std::string type, decltype(CoreEvent::payload) payload = std::monostate{}) {
        core->event_queue.put(CoreEvent{std::move(type), std::move(payload), 0.0});
    }
    // Logs every event type into log.
    void subscribe_all() {
        bridge->on_hit([this](const HitRecord& hit, double elapsed) {
            // std::to_string(1.5) gives "1.500000", and the first three characters are "1.5". This
            // holds for elapsed times below 10, which is all the tests use.
            log.push_back("hit " + hit.char_name + " " + std::to_string(elapsed).substr(0, 3));
        });
        bridge->on_status([this](const std::string& status) { log.push_back("status " + status); });
        bridge->on_reset([this] { log.push_back("reset"); });
        bridge->on_session_event([this](const SessionTransition& transition) {
            log.push_back("session " + std::string(session_action_name(transition.action)));
        });
        bridge->on_gacha_event([this](const GachaEvent& event) { log.push_back("gacha " + std::to_string(event.added)); });
        bridge->on_update([this] { log.push_back("update"); });
    }
    // The log is emptied as it is returned, so each check sees only what was delivered since the
    // one before.
    std::vector<std::string> take_log() { return std::exchange(log, {}); }
    // The bridge's own console lines (the core prints about its data files).
    std::vector<std::string> bridge_lines() const {
        std::vector<std::string> lines;
        for (const auto& line : console.lines()) {
            if (line.rfind("[BRIDGE]", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    test::TempBaseDir base;
    test::ConsoleCapture console;
    test::FakeClock clock{1000.0, WALL};
    // Valid only as long as the core made in the constructor is alive.
    CountingEngine* engine = nullptr;
    // The core is declared before the bridge, so the bridge, which was built on a reference to it,
    // is destroyed first.
    std::unique_ptr<VyxCore> core;
    std::unique_ptr<VyxBridge> bridge;
    std::vector<std::string> log;
};

TEST_F(VyxBridgeTest, DeliversABatchInQueueOrderThenOneUpdate) {
    subscribe_all();
    put_hit("A", 1.5);
    put("status", std::string("sniff:monitoring"));
    put_hit("B", 1.6);
    // One call drains the whole queue. The two hits share a single update, which comes after the
    // last event and not after each hit.
    bridge->_poll();
    // The first update is never held back.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"hit A 1.5", "status sniff:monitoring", "hit B 1.6", "update"}));
    EXPECT_EQ(core->event_queue.size(), 0u);
}

TEST_F(VyxBridgeTest, EachEventGoesToItsSubscribersInSubscriptionOrderWithTheSameObject) {
    std::vector<const HitRecord*> seen;
    std::vector<std::string> order;
    bridge->on_hit([&](const HitRecord& hit, double) {
        order.push_back("first");
        seen.push_back(&hit);
    });
    // This subscriber stands between the two for hits and must not be called for one.
    bridge->on_status([&](const std::string&) { order.push_back("status only"); });
    bridge->on_hit([&](const HitRecord& hit, double) {
        order.push_back("second");
        seen.push_back(&hit);
    });
    put_hit("A", 1.0);
    bridge->_poll();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(seen.size(), 2u);
    // Equal addresses show that the subscribers get one shared object and not a copy each. The
    // pointers are only compared, since the hit need not outlive the poll.
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(VyxBridgeTest, PayloadsArriveTyped) {
    subscribe_all();
    put("reset");
    put("session_event", SessionTransition{SessionAction::save_and_new, json::Object{{"mode", "free"}}});
    put("gacha_event", GachaEvent{3, 1, 40});
    put("status", std::string("sniff:error:LOOPBACK_UNAVAILABLE"));
    bridge->_poll();
    // None of these makes an update pending.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"reset", "session save_and_new", "gacha 3",
                                                    "status sniff:error:LOOPBACK_UNAVAILABLE"}));
    // A heartbeat sends a pending update no matter how recent the last one was, so its silence
    // shows that none was pending.
    bridge->_heartbeat();
    EXPECT_TRUE(take_log().empty());
}

TEST_F(VyxBridgeTest, UpdatesAreThrottledTo200MillisecondsOfTheWallClock) {
    subscribe_all();
    struct Step {
        double wall_offset_s;
        bool hit;
        std::vector<std::string> expected;
    };
    // The hits at 50 and 120 ms only leave an update pending. It goes out at 200 ms, with no new
    // event needed, and that moment starts the next interval. At 300 ms just 100 ms have passed,
    // so the hit waits; at 433 ms it is 233 ms, and one update covers both hits.
    const std::vector<Step> steps = {
        {0.000, true, {"hit A 1.0", "update"}},
        {0.050, true, {"hit A 1.0"}},
        {0.120, true, {"hit A 1.0"}},
        {0.199, false, {}},
        {0.200, false, {"update"}},  // 200 itself passes
        {0.260, false, {}},          // nothing pending
        {0.300, true, {"hit A 1.0"}},
        {0.433, true, {"hit A 1.0", "update"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.wall_offset_s);
        test::FakeClock::set_wall(WALL + step.wall_offset_s);
        if (step.hit) {
            put_hit("A", 1.0);
        }
        // The poll also runs in steps without a hit, because an empty queue must not keep a
        // pending update back.
        bridge->_poll();
        EXPECT_EQ(take_log(), step.expected);
    }
}

TEST_F(VyxBridgeTest, TheHeartbeatFlushesAPendingUpdateAndRunsTheHealthCheck) {
    subscribe_all();
    bridge->_heartbeat();  // nothing pending: only the health check
    EXPECT_TRUE(take_log().empty());
    // The health check belongs to every beat, whether or not there is an update to send.
    EXPECT_EQ(engine->health_checks, 1);

    put_hit("A", 1.0);
    bridge->_poll();
    test::FakeClock::set_wall(WALL + 0.050);
    put_hit("A", 1.0);
    bridge->_poll();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"hit A 1.0", "update", "hit A 1.0"}));
    bridge->_heartbeat();  // 50 ms after the last update: flushed at once
    EXPECT_EQ(take_log(), (std::vector<std::string>{"update"}));
    EXPECT_EQ(engine->health_checks, 2);

    // The heartbeat's moment is the last update now.
    test::FakeClock::set_wall(WALL + 0.200);
    put_hit("A", 1.0);
    // It is 200 ms since the first update but only 150 ms since the one the heartbeat sent at 50
    // ms, so this one has to wait.
    bridge->_poll();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"hit A 1.0"}));
    test::FakeClock::set_wall(WALL + 0.250);
    // 250 minus 50 is 200 ms, which is just enough.
    bridge->_poll();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"update"}));
}

// The time since the last update is negative after the clock goes back. That is below 200 ms, so
// polls would hold updates until the clock had caught up again; the heartbeat, which does not look
// at the interval, limits the wait.
TEST_F(VyxBridgeTest, AWallClockSetBackHoldsUpdatesUntilTheHeartbeat) {
    subscribe_all();
    put_hit("A", 1.0);
    bridge->_poll();
    take_log();
    test::FakeClock::set_wall(WALL - 10.0);
    put_hit("A", 1.0);
    bridge->_poll();
    // One second has passed on the new clock, but it still reads nine seconds before the last
    // update.
    test::FakeClock::set_wall(WALL - 9.0);
    bridge->_poll();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"hit A 1.0"}));
    // This sends the update and also takes the set-back time, WALL - 9, as the new last moment.
    bridge->_heartbeat();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"update"}));
    test::FakeClock::set_wall(WALL - 8.75);
    put_hit("A", 1.0);
    // WALL - 8.75 is 250 ms after the heartbeat's update, so the normal throttling works again.
    bridge->_poll();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"hit A 1.0", "update"}));
}

TEST_F(VyxBridgeTest, AFailingSubscriberIsPrintedAndTheRestIsDelivered) {
    // This one is subscribed before the logging subscribers, so they are reached only if the
    // exception is caught for each call separately.
    bridge->on_hit([](const HitRecord&, double) { throw std::runtime_error("boom"); });
    subscribe_all();
    // For "update" the failing subscriber comes last, after the logging one.
    bridge->on_update([] { throw std::runtime_error("update broke"); });
    put_hit("A", 1.0);
    put("status", std::string("sniff:monitoring"));
    bridge->_poll();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"hit A 1.0", "status sniff:monitoring", "update"}));
    // The printed line names the event type and the text of the exception.
    EXPECT_EQ(bridge_lines(), (std::vector<std::string>{"[BRIDGE] \"hit\" subscriber failed: boom",
                                                         "[BRIDGE] \"update\" subscriber failed: update broke"}));
    // The update was delivered to the others: it is not repeated.
    bridge->_heartbeat();
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(engine->health_checks, 1);
}

TEST_F(VyxBridgeTest, AFailingHealthCheckIsPrintedAndRunsAgainNextBeat) {
    engine->fail_health = true;
    bridge->_heartbeat();
    bridge->_heartbeat();
    // The second beat still runs the check: an exception neither escapes _heartbeat() nor switches
    // later checks off.
    EXPECT_EQ(engine->health_checks, 2);
    EXPECT_EQ(bridge_lines(), (std::vector<std::string>{"[BRIDGE] heartbeat failed: health broke",
                                                         "[BRIDGE] heartbeat failed: health broke"}));
}

TEST_F(VyxBridgeTest, DuplicateSubscriptionsAreCalledTwiceAndOffTakesOneBack) {
    int calls = 0;
    const auto counter = [&](const HitRecord&, double) { ++calls; };
    const VyxBridge::Token first = bridge->on_hit(counter);
    const VyxBridge::Token second = bridge->on_hit(counter);
    // The same callable gives two different tokens, so a token stands for one subscription and not
    // for the function.
    EXPECT_NE(first, second);
    put_hit("A", 1.0);
    bridge->_poll();
    EXPECT_EQ(calls, 2);
    bridge->off(first);
    bridge->off(first);  // spent: nothing more
    put_hit("A", 1.0);
    bridge->_poll();
    // Two calls from the first hit and one from the second make three: exactly one subscription is
    // left, although its twin was taken back twice.
    EXPECT_EQ(calls, 3);
    bridge->off(second);
    // A token with an unknown event name and a default one are both ignored without a message.
    bridge->off(VyxBridge::Token{"never_subscribed", 77});
    bridge->off(VyxBridge::Token{});
    put_hit("A", 1.0);
    bridge->_poll();
    // With no subscriber left the hit is still taken from the queue, but the count stays at three.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(bridge_lines().empty());
}

TEST_F(VyxBridgeTest, UnknownEventTypesAreSkippedAndUnusedSubscriptionsNeverCalled) {
    subscribe_all();
    bool odd_called = false;
    // Subscribing under an unknown name is accepted, but an event of the same name is not
    // delivered to it. The known types alone decide what goes out.
    bridge->on("bogus", [&](const BridgeEvent&) { odd_called = true; });
    put("status", std::string("sniff:waiting"));
    // The unknown event sits between two known ones to show that skipping it does not end the
    // batch.
    put("bogus");
    put("reset");
    bridge->_poll();
    EXPECT_EQ(take_log(), (std::vector<std::string>{"status sniff:waiting", "reset"}));
    EXPECT_FALSE(odd_called);
}

TEST_F(VyxBridgeTest, TheTimersDeliverUntilStopAndResumeAfterStart) {
    subscribe_all();
    bridge->start();
    EXPECT_TRUE(bridge->is_running());
    put_hit("A", 1.0);
    // From here on the real timers do the work while the test pumps events. They run in real time
    // even though the clock behind the throttle is fake.
    ASSERT_TRUE(test::pump_until([&] { return log.size() >= 2; }, 1000ms));
    EXPECT_EQ(take_log(), (std::vector<std::string>{"hit A 1.0", "update"}));
    ASSERT_TRUE(test::pump_until([&] { return engine->health_checks >= 1; }, 2500ms));

    bridge->stop();
    EXPECT_FALSE(bridge->is_running());
    // The count is read after the stop, because more than one beat may have run by then.
    const int checks = engine->health_checks;
    put("reset");
    put("status", std::string("sniff:stopped"));
    // Pumps for the whole 1.1 seconds, so a timer that was still running would have the chance to
    // deliver something.
    test::pump_until([] { return false; }, 1100ms);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(engine->health_checks, checks);
    // Stopping the bridge does not empty the core's queue; both events wait there until it starts
    // again.
    EXPECT_EQ(core->event_queue.size(), 2u);

    bridge->start();
    ASSERT_TRUE(test::pump_until([&] { return log.size() >= 2; }, 1000ms));
    // The events kept during the stop arrive in their old order. Neither of them is a hit, so no
    // update follows.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"reset", "status sniff:stopped"}));
}

// Live capture on this machine, end to end: a SniffEngine on "lo" made by
// the core, its status through the bridge, and datagrams into the core.
TEST_F(VyxBridgeTest, LiveCaptureOnLoReachesTheCoreAndTheBridge) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "live capture on lo needs root (CAP_NET_RAW and CAP_NET_ADMIN); run the tests as root";
    }
    // The bridge refers to the fixture's core, so it has to go before that core is replaced.
    bridge.reset();
    core = std::make_unique<VyxCore>([](CaptureEngine::PacketCallback packet, CaptureEngine::StatusCallback status) {
        // Only the search for the game process and the choice of connection are replaced, so no
        // game has to run. The rest of the environment, the capture included, is the real one.
        SniffEnvironment environment = live_sniff_environment();
        environment.find_game_pid = [](std::string_view) { return std::optional<std::string>("100"); };
        environment.classify_connections = [](const std::optional<std::string>& pid, int) {
            CandidateTarget loopback;
            loopback.type = "direct";
            loopback.interface = "lo";
            loopback.port = GAME_PORT;
            // The core is expected to report this address as its local one at the end of the test.
            loopback.local_ip = "127.0.0.1";
            DetectionResult result;
            result.game_pid = pid;
            result.candidates = {loopback};
            return result;
        };
        return std::make_unique<SniffEngine>(std::move(packet), std::move(status), GAME_EXE, GAME_PORT,
                                             std::move(environment));
    });
    bridge = std::make_unique<VyxBridge>(*core);
    subscribe_all();
    core->start();
    bridge->_poll();
    // All three are in the queue by the time start() returns, since a single poll right after it
    // finds them.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"status sniff:detecting", "status sniff:detecting",
                                                    "status sniff:monitoring"}));

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);  // discard: nobody listens, the datagram still crosses lo
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The process id keeps datagrams of another test run on the same machine from being taken for
    // this one's.
    const std::string marker = "vyx-bridge-live-" + std::to_string(::getpid());
    auto frame_has_marker = [&] {
        for (const auto& [wall, frame] : core->copy_export_buffer()) {
            // The marker is searched for anywhere in the frame because the network headers come
            // before the datagram's content.
            if (std::search(frame.begin(), frame.end(), marker.begin(), marker.end()) != frame.end()) {
                return true;
            }
        }
        return false;
    };
    // A new datagram is sent on each try, so one that is missed does not decide the result. The
    // short sleep gives the capture time to hand the frame over before the buffer is searched.
    const bool arrived = test::pump_until(
        [&] {
            ::sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
            std::this_thread::sleep_for(20ms);
            return frame_has_marker();
        },
        3000ms);
    ::close(fd);
    EXPECT_TRUE(arrived) << "the datagram did not reach the core through the lo capture";
    EXPECT_EQ(core->local_ip(), "127.0.0.1");
    bridge->_heartbeat();  // the real health check, within the silence: nothing to do
    core->stop();
    // The final status is put in the queue by stop(), so it takes one more poll to reach the
    // subscribers.
    bridge->_poll();
    // The marker datagrams reached the core's buffer but caused no hit and no update, so the
    // status is the only entry.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"status sniff:stopped"}));
}

}  // namespace
}  // namespace vyx
